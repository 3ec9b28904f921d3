// The kitty clipboard protocol of the io session: reads and finished writes
// go to the application thread as records; protocol errors are answered to
// the program with a status.

#include <algorithm>

#include "os/Log.h"
#include "terminal/parser/Stream.h"
#include "termio/IoStreamHandler.h"

namespace quorrel {

namespace {

using Status = KittyClipboardStatus;
using Type = KittyClipboardType;

bool isSeparator(char c) noexcept { return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' '; }

}  // namespace

// Builds the answer to a write request, with the `id` field left out when the request had none.
std::expected<void, Error> IoStreamHandler::sendKittyClipboardStatus(Status status, std::string_view id,
                                                                     OscTerminator terminator) noexcept {
    try {
        std::string out = "\x1b]5522;type=write:status=";
        out += kittyClipboardStatusWord(status);
        if (!id.empty()) {
            out += ":id=";
            out += id;
        }
        out += terminator == OscTerminator::bel ? "\x07" : "\x1b\\";
        return reply(out);
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::OutOfMemory);
    }
}

std::expected<void, Error> IoStreamHandler::abortKittyClipboardWrite(Status status, OscTerminator terminator) noexcept {
    std::expected<void, Error> r;
    // The status needs the id held in the session, so it is sent before the reset. The session is
    // dropped even if the reply fails, and with no session open nothing is sent and the result is
    // success.
    if (base.clipboard_session) r = sendKittyClipboardStatus(status, base.clipboard_session->id, terminator);
    base.clipboard_session.reset();
    return r;
}

// Whether a remembered grant allows the request; a one-shot grant is used up.
bool IoStreamHandler::takeGrant(std::string_view password, bool forWrite) noexcept {
    const auto at = base.clipboard_grants.find(password);
    if (!at) return false;
    const ClipboardGrant& g = (*base.clipboard_grants.list)[*at];
    // Copied out before removeAt, because `g` refers to the list element that may be removed.
    const bool granted = forWrite ? g.write : g.read;
    if (g.transient) base.clipboard_grants.removeAt(*at);
    return granted;
}

std::expected<void, Error> IoStreamHandler::kittyClipboard(std::string_view metadata,
                                                           std::optional<std::string_view> payload,
                                                           OscTerminator terminator) noexcept {
    // Holds the memory parse allocates, freed together on return, so whatever outlives this call
    // must not point into it.
    std::pmr::monotonic_buffer_resource scratch(links.alloc);
    auto request = KittyClipboardRequest::parse(&scratch, metadata);
    if (!request) {
        if (request.error() == Error::OutOfMemory) return std::unexpected(Error::OutOfMemory);
        // Metadata that does not parse matters only during an open write. If its type can still be
        // read as data or alias, the whole write is aborted; otherwise the request is ignored.
        if (base.clipboard_session) {
            const auto type = KittyClipboardKey::parse(metadata);
            if (type == Type::walias || type == Type::wdata)
                return abortKittyClipboardWrite(Status::E_INVAL, terminator);
        }
        return {};
    }
    if (!request->valid) return {};
    // kittyClipboardRead and kittyClipboardData are not noexcept and may throw bad_alloc; this
    // block turns that into an error before it reaches the noexcept boundary.
    try {
        switch (request->type) {
        case Type::read: return kittyClipboardRead(*request, payload, terminator);
        case Type::write: {
            // A new write replaces an unfinished one without a status for the old one. This
            // happens even when the policy then refuses the new write, so its data packets find no
            // session and are ignored.
            base.clipboard_session.reset();
            if (clipboardWrite == ClipboardWritePolicy::deny) {
                log::emit(log::Scope::io_handler, log::Level::info,
                          "application attempted to write clipboard, but 'clipboard-write' is set to deny");
                return sendKittyClipboardStatus(Status::E_PERM, request->id, terminator);
            }
            auto session = KittyClipboardSession::init(links.alloc, *request, clipboardWriteLimit);
            if (!session) return std::unexpected(session.error());
            base.clipboard_session.reset(*session);
            return {};
        }
        case Type::wdata:
        case Type::walias: return kittyClipboardData(*request, payload, terminator);
        }
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::OutOfMemory);
    }
    return {};
}

std::expected<void, Error> IoStreamHandler::kittyClipboardRead(const KittyClipboardRequest& request,
                                                               std::optional<std::string_view> payload,
                                                               OscTerminator terminator) {
    std::pmr::monotonic_buffer_resource scratch(links.alloc);
    // A missing payload is decoded as empty text and still leads to a read request, one without
    // types.
    auto text = base64::decodeAlloc(&scratch, payload.value_or(""));
    if (!text) {
        if (text.error() == base64::DecodeError::OutOfMemory) return std::unexpected(Error::OutOfMemory);
        return {};  // not base64: ignored
    }
    if (!isValidUtf8(*text)) return {};
    auto record = std::make_shared<KittyClipboardReadRequest>();
    std::string_view rest = *text;
    // Splits the text at whitespace. ". text/plain" sets `dot` and adds one type. Types after the
    // fourth are dropped silently, but a "." is still noticed after them.
    while (!rest.empty()) {
        while (!rest.empty() && isSeparator(rest.front())) rest.remove_prefix(1);
        if (rest.empty()) break;
        const auto end = std::find_if(rest.begin(), rest.end(), isSeparator) - rest.begin();
        const std::string_view token = rest.substr(0, std::size_t(end));
        rest.remove_prefix(std::size_t(end));
        if (token == ".") record->dot = true;
        else if (record->mimeTypes.size() < 4) record->mimeTypes.emplace_back(token);
    }
    const bool named = !request.name.empty();
    // A grant is looked up only when there are types to read and both a name and a password. This
    // keeps a one-shot grant from being spent on a request for "." alone.
    if (!record->mimeTypes.empty() && named && !request.pw.empty()) record->granted = takeGrant(request.pw, false);
    record->id = request.id;
    if (named) record->password = request.pw;
    record->name = request.name;
    record->location = request.loc;
    record->terminator = terminator;
    SurfaceMessage m;
    m.tag = SurfaceMessageTag::kitty_clipboard_read;
    m.kittyRead = std::move(record);
    post(std::move(m));
    return {};
}

// Handles the packets of an open write: an alias, a chunk of data with a type, or data without a
// type, which finishes the write.
std::expected<void, Error> IoStreamHandler::kittyClipboardData(const KittyClipboardRequest& request,
                                                               std::optional<std::string_view> payload,
                                                               OscTerminator terminator) {
    if (!base.clipboard_session) return {};  // no write open: ignored
    // An abort destroys this session, so every path that aborts must return without using the
    // reference again.
    KittyClipboardSession& session = *base.clipboard_session;
    using KittyClipboardWrite::WriteError;
    // Maps each write error to the status the program sees. For the remaining case the result of
    // sending E_IO is discarded, so that the caller gets OutOfMemory instead.
    auto failed = [&](WriteError e) -> std::expected<void, Error> {
        if (e == WriteError::TooLarge) return abortKittyClipboardWrite(Status::E_FBIG, terminator);
        if (e == WriteError::Invalid) return abortKittyClipboardWrite(Status::E_INVAL, terminator);
        (void)abortKittyClipboardWrite(Status::E_IO, terminator);
        return std::unexpected(Error::OutOfMemory);
    };
    if (request.type == Type::walias) {
        // An alias has to name the type it belongs to; the same empty field in a data packet means
        // the end of the write.
        if (request.mime.empty()) return abortKittyClipboardWrite(Status::E_INVAL, terminator);
        if (auto r = KittyClipboardWrite::addAlias(session, request.mime, payload.value_or("")); !r)
            return failed(r.error());
        return {};
    }
    if (!request.mime.empty()) {
        if (auto r = KittyClipboardWrite::addData(session, request.mime, payload.value_or("")); !r)
            return failed(r.error());
        return {};
    }
    auto done = KittyClipboardWrite::finish(session, links.alloc);
    if (!done) return failed(done.error());
    // Entries are copied into strings the shared record owns, so the message does not depend on
    // the session dropped below.
    auto record = std::make_shared<KittyClipboardWriteRequest>();
    for (const KittyClipboardEntry& e : done->entries)
        record->entries.push_back({std::string(e.mime), std::string(e.data)});
    const bool named = !done->name.empty();
    // As with reads, a password counts only together with a name; otherwise it is neither checked
    // nor passed on.
    if (named && !done->pw.empty()) record->granted = takeGrant(done->pw, true);
    record->id = std::string(done->id);
    if (named) record->password = std::string(done->pw);
    record->name = std::string(done->name);
    record->location = done->loc;
    record->terminator = terminator;
    SurfaceMessage m;
    m.tag = SurfaceMessageTag::kitty_clipboard_write;
    m.kittyWrite = std::move(record);
    post(std::move(m));
    // Closes the write once its record is posted, so stray data packets after it are ignored. No
    // success status is sent from here.
    base.clipboard_session.reset();
    return {};
}

}  // namespace quorrel
