// OSC 5522 in the terminal stream handler: reads through `clipboard_read`,
// write sessions ending in `clipboard_write`, and the replies.

#include <array>
#include <cstddef>
#include <memory_resource>
#include <new>
#include <vector>

#include "os/Log.h"
#include "terminal/parser/Stream.h"
#include "terminal/screen/Terminal.h"

namespace quorrel {

namespace {

using Type = KittyClipboardType;
using Status = KittyClipboardStatus;

// Falls back to the default resource, so the handler also works without a terminal or with one
// that has no allocator set.
std::pmr::memory_resource* allocatorOf(const TerminalStreamHandler& h) noexcept {
    return h.terminal && h.terminal->allocator ? h.terminal->allocator : std::pmr::get_default_resource();
}

void logError(std::string_view text, Error e) noexcept {
    log::emit(log::Scope::stream_terminal, log::Level::warning, text, log::ErrorValue(e));
}

// Encodes and sends one reply; nothing on a failure or without `write`.
template <class Encode>
bool sendEncoded(TerminalStreamHandler& h, Encode&& encode) noexcept {
    // Having nowhere to send counts as success; false is returned only when memory ran out.
    if (!h.write) return true;
    try {
        std::array<std::byte, 1024> stack;
        // Small replies fit in the stack buffer and larger ones spill into the handler's
        // allocator. All of it is released on return, so the bytes passed to write are valid only
        // during that call.
        std::pmr::monotonic_buffer_resource mem(stack.data(), stack.size(), allocatorOf(h));
        std::pmr::string out(&mem);
        encode(out);
        // Sent only after encoding has finished, so a failure puts no partial reply on the wire
        // and the caller can still send another status.
        h.write(h.ctx, {reinterpret_cast<const std::uint8_t*>(out.data()), out.size()});
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void send(TerminalStreamHandler& h, const KittyClipboardReply& reply) noexcept {
    sendEncoded(h, [&](std::pmr::string& out) { reply.encode(out); });
}

void sendStatus(TerminalStreamHandler& h, Type type, Status status, std::string_view id, OscTerminator term) noexcept {
    send(h, KittyClipboardReply{id, std::nullopt, std::nullopt, {}, type, status, false, term});
}

// KittyClipboardSession.finish: the write's status, then the session is gone.
void finishSession(TerminalStreamHandler& h, Status status, OscTerminator term) noexcept {
    // The id is a view into the session, so the reply has to go out before the reset. A session
    // must exist here, and references to it are dead afterwards.
    sendStatus(h, Type::write, status, h.clipboard_session->id, term);
    h.clipboard_session.reset();
}

// Looks the password up; a transient grant is used up by the look-up.
bool checkGrant(ClipboardGrants& grants, std::string_view pw, bool forWrite) noexcept {
    const auto i = grants.find(pw);
    if (!i) return false;
    const ClipboardGrant& g = (*grants.list)[*i];
    // The answer is read before removeAt, which overwrites or destroys the entry g refers to. A
    // transient grant is removed even when it does not cover the direction asked for.
    const bool granted = forWrite ? g.write : g.read;
    if (g.transient) grants.removeAt(*i);
    return granted;
}

// Lives on the stack of read, and its views point into the request and the decoded payload there,
// so the completion may run only while the clipboard_read callback is running.
struct ReadContext {
    TerminalStreamHandler* handler;
    std::string_view id;
    std::string_view pw;
    std::span<const std::string_view> types;
    bool primary;
    bool list;
    OscTerminator terminator;
    bool replied = false;
};

// Lives on the stack of endWrite under the same rule. The completion only stores the status here;
// endWrite sends it once the callback has returned.
struct WriteContext {
    TerminalStreamHandler* handler;
    std::string_view pw;
    Status status = Status::E_PERM;
    bool replied = false;
};

void completeClipboardRead(void* context, const ClipboardReadResult& result) noexcept {
    auto& ctx = *static_cast<ReadContext*>(context);
    TerminalStreamHandler& h = *ctx.handler;
    if (ctx.replied) {
        log::emit(log::Scope::stream_terminal, log::Level::warning, "clipboard read replied more than once, ignoring");
        return;
    }
    // Set before anything is sent, so a further completion is logged and ignored whatever the
    // outcome of this one.
    ctx.replied = true;
    Status status = Status::E_PERM;
    switch (result.tag) {
    case ClipboardReadResult::Tag::denied: status = Status::E_PERM; break;
    case ClipboardReadResult::Tag::unsupported: status = Status::E_NOSYS; break;
    case ClipboardReadResult::Tag::busy: status = Status::E_BUSY; break;
    case ClipboardReadResult::Tag::io_error: status = Status::E_IO; break;
    case ClipboardReadResult::Tag::data: status = Status::OK; break;
    }
    // A failure is answered with this single status packet, with no data and no DONE after it.
    if (status != Status::OK) {
        sendStatus(h, Type::read, status, ctx.id, ctx.terminator);
        return;
    }
    // The password in the context is empty when the request gave no name, so such a request is
    // never remembered. A failure to record is only logged and the data still goes out.
    if (result.remember && !ctx.pw.empty())
        if (auto r = h.clipboard_grants.record(allocatorOf(h), ctx.pw, false, false); !r)
            logError("error recording clipboard grant err=", r.error());
    if (!h.write) return;
    const bool sent = sendEncoded(h, [&](std::pmr::string& out) {
        // Uses the same buffer as the reply text, and both are released together when sendEncoded
        // returns.
        std::pmr::vector<KittyClipboardEntry> picked(out.get_allocator());
        // The outer loop runs over the requested types, which gives the reply the order of the
        // request. The first entry with a matching type is taken; a type with no entry, or with an
        // empty one, is left out without an error.
        for (std::string_view type : ctx.types)
            for (const KittyClipboardEntry& e : result.entries)
                if (e.mime == type) {
                    if (!e.data.empty()) picked.push_back(e);
                    break;
                }
        clipboardReadReply::encode(
            {ctx.id, std::nullopt, ctx.primary, ctx.list, result.available_types, picked, ctx.terminator}, out);
    });
    // Nothing of the long reply was sent, so the program gets one short E_IO packet instead.
    if (!sent) {
        logError("error replying to clipboard read err=", Error::OutOfMemory);
        sendStatus(h, Type::read, Status::E_IO, ctx.id, ctx.terminator);
    }
}

void completeClipboardWrite(void* context, const ClipboardWriteResult& result) noexcept {
    auto& ctx = *static_cast<WriteContext*>(context);
    TerminalStreamHandler& h = *ctx.handler;
    if (ctx.replied) {
        log::emit(log::Scope::stream_terminal, log::Level::warning, "clipboard write replied more than once, ignoring");
        return;
    }
    switch (result.tag) {
    case ClipboardWriteResult::Tag::denied: ctx.status = Status::E_PERM; break;
    case ClipboardWriteResult::Tag::unsupported: ctx.status = Status::E_NOSYS; break;
    case ClipboardWriteResult::Tag::busy: ctx.status = Status::E_BUSY; break;
    case ClipboardWriteResult::Tag::invalid: ctx.status = Status::E_INVAL; break;
    case ClipboardWriteResult::Tag::io_error: ctx.status = Status::E_IO; break;
    case ClipboardWriteResult::Tag::ok: ctx.status = Status::DONE; break;
    }
    // Only a write that succeeded is remembered, and only with a password that came with a name.
    if (result.tag == ClipboardWriteResult::Tag::ok && result.remember && !ctx.pw.empty())
        if (auto r = h.clipboard_grants.record(allocatorOf(h), ctx.pw, true, false); !r)
            logError("error recording clipboard grant err=", r.error());
    ctx.replied = true;
}

void read(TerminalStreamHandler& h, const KittyClipboardRequest& req, std::optional<std::string_view> payload,
          OscTerminator term) noexcept {
    // The payload is a base64 list of MIME types. An absent payload counts as empty text and so
    // asks for no types.
    auto text = base64::decodeAlloc(allocatorOf(h), payload.value_or(""));
    // Bad base64, bad UTF-8 and lack of memory all end the request without a reply; only the last
    // is logged.
    if (!text) {
        if (text.error() == base64::DecodeError::OutOfMemory)
            logError("error handling kitty clipboard err=", Error::OutOfMemory);
        return;
    }
    if (!isValidUtf8(*text)) return;
    if (!h.clipboard_read) {
        sendStatus(h, Type::read, Status::E_PERM, req.id, term);
        return;
    }
    // The types are views into the decoded text, which therefore has to live until the callback
    // has returned.
    std::array<std::string_view, 4> types;
    std::size_t count = 0;
    bool list = false;
    std::string_view rest = *text;
    constexpr std::string_view ws = " \t\n\v\f\r";
    while (true) {
        const std::size_t start = rest.find_first_not_of(ws);
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        // Without further white space find_first_of returns npos, and the minimum turns that into
        // the rest of the text.
        const std::size_t end = std::min(rest.find_first_of(ws), rest.size());
        const std::string_view token = rest.substr(0, end);
        rest.remove_prefix(end);
        // The word "." asks for the list of available types and takes no slot: "text/plain .
        // text/html" gives two types and list set. Types after the fourth are ignored, but a later
        // "." still counts.
        if (token == ".") list = true;
        else if (count < types.size()) types[count++] = token;
    }
    const bool hasPassword = !req.name.empty() && !req.pw.empty();
    // The order of the tests matters, since checkGrant uses up a transient grant: a request that
    // names no type or carries no usable password must not reach it.
    const bool granted = count > 0 && hasPassword && checkGrant(h.clipboard_grants, req.pw, false);

    ReadContext ctx{&h,
                    req.id,
                    req.name.empty() ? std::string_view() : std::string_view(req.pw),
                    {types.data(), count},
                    req.loc == ClipboardLocation::primary,
                    list,
                    term};
    ClipboardReadRequest r;
    r.mime_types = {types.data(), count};
    r.name = req.name;
    r.completion_ctx = &ctx;
    r.complete = completeClipboardRead;
    r.loc = req.loc;
    r.list = list;
    r.granted = granted;
    r.has_password = hasPassword;
    h.clipboard_read(h.ctx, r);
    // The callback returned without completing, which is answered as a refusal so the program is
    // not left waiting.
    if (!ctx.replied) {
        ctx.replied = true;  // a late completion must not reach this context
        sendStatus(h, Type::read, Status::E_PERM, req.id, term);
    }
}

// Closes the running write and hands its entries to the embedder. Needs a session, and every path
// ends in finishSession, which sends one status and destroys it; s must not be used after that.
void endWrite(TerminalStreamHandler& h, OscTerminator term) noexcept {
    KittyClipboardSession& s = *h.clipboard_session;
    auto done = KittyClipboardWrite::finish(s, allocatorOf(h));
    if (!done) {
        if (done.error() == KittyClipboardWrite::WriteError::OutOfMemory) {
            logError("error handling kitty clipboard err=", Error::OutOfMemory);
            finishSession(h, Status::E_IO, term);
        } else {
            finishSession(h, Status::E_INVAL, term);
        }
        return;
    }
    // Tested again although the write request already did so, because the callback may have been
    // cleared while the chunks were arriving.
    if (!h.clipboard_write) {
        finishSession(h, Status::E_NOSYS, term);
        return;
    }
    const bool hasPassword = !s.name.empty() && !s.pw.empty();
    // As with reads, the look-up uses up a transient grant, so it comes after every check that can
    // still end the write early.
    const bool granted = hasPassword && checkGrant(h.clipboard_grants, s.pw, true);
    WriteContext ctx{&h, s.name.empty() ? std::string_view() : std::string_view(s.pw)};
    ClipboardWriteRequest r;
    r.entries = done->entries;
    r.name = s.name;
    r.completion_ctx = &ctx;
    r.complete = completeClipboardWrite;
    r.loc = s.loc;
    r.granted = granted;
    r.has_password = hasPassword;
    h.clipboard_write(h.ctx, r);
    // A callback that returned without completing counts as a refusal.
    const Status status = ctx.replied ? ctx.status : Status::E_PERM;
    ctx.replied = true;
    done->entries = std::pmr::vector<KittyClipboardEntry>(allocatorOf(h));  // views into the session go first
    finishSession(h, status, term);
}

}  // namespace

void TerminalStreamHandler::kittyClipboard(std::string_view metadata, std::optional<std::string_view> payload,
                                           OscTerminator terminator) noexcept {
    std::pmr::memory_resource* alloc = allocatorOf(*this);
    auto parsed = KittyClipboardRequest::parse(alloc, metadata);
    if (!parsed) {
        if (parsed.error() == Error::OutOfMemory) {
            logError("error handling kitty clipboard err=", Error::OutOfMemory);
            return;
        }
        // A value could not be decoded, but the type is still readable. For a data or alias packet
        // the running write can no longer be complete, so it ends with E_INVAL. A broken read or
        // write request is dropped without a reply and leaves a running session alone.
        const auto type = KittyClipboardKey::parse(metadata);
        if (clipboard_session && type && (*type == Type::walias || *type == Type::wdata))
            finishSession(*this, Status::E_INVAL, terminator);
        return;
    }
    const KittyClipboardRequest& req = *parsed;
    // Malformed metadata or an unknown type is ignored, and a running write goes on.
    if (!req.valid) return;

    switch (req.type) {
    case Type::read: read(*this, req, payload, terminator); return;
    case Type::write: {
        // A new write request discards an unfinished one without sending a status for it, even if
        // the new one is then refused.
        clipboard_session.reset();
        if (!clipboard_write) {
            sendStatus(*this, Type::write, Status::E_NOSYS, req.id, terminator);
            return;
        }
        // Opening a session sends no reply; the program hears of the write when it ends or fails.
        // If this allocation fails no session exists, and the data packets that follow are
        // ignored.
        auto s = KittyClipboardSession::init(alloc, req, clipboard_write_limit);
        if (!s) {
            logError("error handling kitty clipboard err=", s.error());
            return;
        }
        clipboard_session.reset(*s);
        return;
    }
    case Type::wdata: {
        // Data without a session is ignored. This also swallows the chunks still arriving after a
        // failed one, so a write that broke off gets one status and not one per chunk.
        if (!clipboard_session) return;
        // A data packet without a MIME type marks the end of the write; its payload is not looked
        // at.
        if (req.mime.empty()) {
            endWrite(*this, terminator);
            return;
        }
        auto r = KittyClipboardWrite::addData(*clipboard_session, req.mime, payload.value_or(""));
        // A stored chunk is not acknowledged. Any error ends the whole session, and the reply
        // carries the session's id, not the one in this packet.
        if (r) return;
        switch (r.error()) {
        case KittyClipboardWrite::WriteError::TooLarge: finishSession(*this, Status::E_FBIG, terminator); break;
        case KittyClipboardWrite::WriteError::Invalid: finishSession(*this, Status::E_INVAL, terminator); break;
        case KittyClipboardWrite::WriteError::OutOfMemory:
            logError("error handling kitty clipboard err=", Error::OutOfMemory);
            finishSession(*this, Status::E_IO, terminator);
            break;
        }
        return;
    }
    case Type::walias: {
        if (!clipboard_session) return;
        // The MIME type is the target of the aliases, so unlike in a data packet it is required,
        // and its absence ends the write as invalid.
        if (req.mime.empty()) {
            finishSession(*this, Status::E_INVAL, terminator);
            return;
        }
        auto r = KittyClipboardWrite::addAlias(*clipboard_session, req.mime, payload.value_or(""));
        if (r) return;
        // Aliases have no size error of their own, so everything except lack of memory is reported
        // as E_INVAL.
        if (r.error() == KittyClipboardWrite::WriteError::OutOfMemory) {
            logError("error handling kitty clipboard err=", Error::OutOfMemory);
            finishSession(*this, Status::E_IO, terminator);
        } else {
            finishSession(*this, Status::E_INVAL, terminator);
        }
        return;
    }
    }
}

}  // namespace quorrel
