// Clipboard reads the host answers: pastes, OSC 52 and kitty clipboard reads,
// kitty clipboard writes and paste events, with their replies to the program.

#include <sys/random.h>

#include <algorithm>
#include <array>

#include "apprt/EmbeddedApp.h"
#include "apprt/EmbeddedSurface.h"
#include "os/Log.h"
#include "terminal/screen/KittyClipboard.h"

namespace quorrel::apprt {

namespace log = quorrel::log;

namespace {

using Status = KittyClipboardStatus;
using Type = KittyClipboardType;

std::span<const std::uint8_t> clipboardBytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Null data gives an empty view whatever length the host states, so a length without data is not
// read.
std::string_view textOf(const quorrel_clipboard_content_s& c) {
    return {reinterpret_cast<const char*>(c.data), c.data ? c.len : 0};
}

// The first content, in the host's order, that is text.
std::optional<std::string_view> firstText(const quorrel_clipboard_complete_s& complete) {
    // A null list counts as empty, and entries without a type are skipped. A text entry with no
    // data still ends the search and yields empty text, which differs from finding no text at all.
    for (std::size_t i = 0; complete.contents && i < complete.contents_len; ++i) {
        const auto& c = complete.contents[i];
        if (c.mime && isTextMimeType(c.mime)) return textOf(c);
    }
    return std::nullopt;
}

// The views point into the host's strings and are good only as long as the completion is. The
// limit counts the names kept, so null entries do not use it up.
std::vector<std::string_view> availableOf(const quorrel_clipboard_complete_s& complete, std::size_t limit) {
    std::vector<std::string_view> out;
    for (std::size_t i = 0; complete.available_mimes && i < complete.available_len && out.size() < limit; ++i)
        if (complete.available_mimes[i]) out.emplace_back(complete.available_mimes[i]);
    return out;
}

// A plain cast, so the two enumerations must keep the same numbering.
quorrel_clipboard_e clipboardOf(ClipboardLocation loc) { return static_cast<quorrel_clipboard_e>(loc); }

}  // namespace

// True means the host took the request, not that anything was pasted: the text arrives through
// completeClipboardRequest(), during this call or later. An empty clipboard and a host without
// clipboard reads both give false.
bool EmbeddedSurface::requestClipboard(quorrel_clipboard_e clipboard, quorrel_clipboard_request_e kind) {
    return readClipboard(ClipboardRequest{kind, clipboard, {}, {}}) == QUORREL_CLIPBOARD_READ_COMPLETED;
}

// Starts a read: picks the types to ask for, stores the request, and hands its address to the host
// as the token to answer with. The host answers through completeClipboardRequest() or
// denyClipboardRequest().
quorrel_clipboard_read_result_e EmbeddedSurface::readClipboard(ClipboardRequest request) {
    if (!app_.callbacks().read_clipboard) return QUORREL_CLIPBOARD_READ_UNSUPPORTED;
    if (request.kind == QUORREL_CLIPBOARD_REQUEST_PASTE) {
        // With mode 5522 set, a paste becomes a paste event, which asks for the list of types
        // instead of the text. The lock ends with this block, so it is not held while the host is
        // called; a host that answers at once leads to code that takes it again.
        std::lock_guard lock(rendererState_.mutex);
        if (terminal_.modes.get(Mode::mode_5522)) request.kind = QUORREL_CLIPBOARD_REQUEST_PASTE_EVENT;
    }
    std::vector<const char*> mimes;
    bool list = false;
    switch (request.kind) {
    case QUORREL_CLIPBOARD_REQUEST_PASTE_EVENT: list = true; break;
    case QUORREL_CLIPBOARD_REQUEST_KITTY_READ:
        // At most four types are passed on. Text types are all asked for as text/plain, so two of
        // them put that name in the list twice. The other pointers refer to strings in the shared
        // kitty request, which do not move when the request is stored below.
        for (const std::string& m : request.kittyRead->mimeTypes)
            if (mimes.size() < 4) mimes.push_back(isTextMimeType(m) ? "text/plain" : m.c_str());
        list = request.kittyRead->dot;
        break;
    default: mimes.push_back("text/plain"); break;
    }
    // Stored before the host is called, because the answer may come from inside the callback and
    // is looked up in this list. Each request has its own allocation, so its address stays the
    // same when the vector grows.
    clipboardRequests_.push_back(std::make_unique<ClipboardRequest>(std::move(request)));
    ClipboardRequest* state = clipboardRequests_.back().get();
    const auto result =
        app_.callbacks().read_clipboard(options_.userdata, state->clipboard, state, mimes.data(), mimes.size(), list);
    // Anything but a completion leaves nothing that will come back for this state.
    if (result != QUORREL_CLIPBOARD_READ_COMPLETED)
        std::erase_if(clipboardRequests_, [&](const auto& r) { return r.get() == state; });
    return result;
}

// Each outcome gets the program one reply. A completed read is answered when the request finishes,
// so nothing is sent here; an empty clipboard gets a reply without data, and any other result the
// status E_NOSYS.
void EmbeddedSurface::kittyClipboardRead(std::shared_ptr<const KittyClipboardReadRequest> request) {
    const KittyClipboardReadRequest& r = *request;
    // With access set to deny, the program is refused straight away and the host is not called.
    if (config_->clipboard_read == config::ClipboardAccess::deny) {
        log::emit(log::Scope::surface, log::Level::info,
                  "application attempted to read clipboard, but 'clipboard-read' is set to deny");
        replyKittyClipboardStatus(Type::read, r.id, r.terminator, Status::E_PERM);
        return;
    }
    switch (
        readClipboard(ClipboardRequest{QUORREL_CLIPBOARD_REQUEST_KITTY_READ, clipboardOf(r.location), request, {}})) {
    case QUORREL_CLIPBOARD_READ_COMPLETED: return;
    case QUORREL_CLIPBOARD_READ_EMPTY:
        if (auto sent = replyKittyClipboardRead(r, {}); !sent)
            log::emit(log::Scope::surface, log::Level::warning,
                      "error replying to kitty clipboard read err=", log::ErrorValue(sent.error()));
        return;
    default: replyKittyClipboardStatus(Type::read, r.id, r.terminator, Status::E_NOSYS); return;
    }
}

void EmbeddedSurface::kittyClipboardWrite(std::shared_ptr<const KittyClipboardWriteRequest> request) {
    const KittyClipboardWriteRequest& r = *request;
    if (config_->clipboard_write == config::ClipboardAccess::deny) {
        log::emit(log::Scope::surface, log::Level::info,
                  "application attempted to write clipboard, but 'clipboard-write' is set to deny");
        replyKittyClipboardStatus(Type::write, r.id, r.terminator, Status::E_PERM);
        return;
    }
    const quorrel_clipboard_e clipboard = clipboardOf(r.location);
    // The primary clipboard is always refused here, and the selection clipboard is refused when
    // the host has not said it supports one.
    if (clipboard == QUORREL_CLIPBOARD_PRIMARY ||
        (clipboard == QUORREL_CLIPBOARD_SELECTION && !app_.callbacks().supports_selection_clipboard)) {
        replyKittyClipboardStatus(Type::write, r.id, r.terminator, Status::E_NOSYS);
        return;
    }
    // Nothing to read: the request is finished at once, or waits for the host's approval.
    clipboardRequests_.push_back(std::make_unique<ClipboardRequest>(
        ClipboardRequest{QUORREL_CLIPBOARD_REQUEST_KITTY_WRITE, clipboard, {}, std::move(request)}));
    // An empty, unconfirmed completion sends the write through the same path as reads: it finishes
    // now if allowed, or is put to the host for approval. The stored request keeps r alive until
    // then, so r must not be used after this call, which may erase it.
    quorrel_clipboard_complete_s none{};
    completeClipboardRequest(none, clipboardRequests_.back().get());
}

// Carries out one answered request. UnsafePaste and UnauthorizedPaste are returned before anything
// has been sent, so completeClipboardRequest() can keep the request and run it again from the
// start once the host confirms.
std::expected<void, SurfaceError> EmbeddedSurface::finishClipboardRequest(
    const ClipboardRequest& request, const quorrel_clipboard_complete_s& complete) {
    using Access = config::ClipboardAccess;
    switch (request.kind) {
    case QUORREL_CLIPBOARD_REQUEST_PASTE: {
        const auto text = firstText(complete);
        // A clipboard without text is a finished paste with nothing to insert, not an error.
        return text ? paste(*text, complete.confirmed) : std::expected<void, SurfaceError>{};
    }
    case QUORREL_CLIPBOARD_REQUEST_OSC_52_READ:
        // The program is waiting for a reply, so a clipboard without text is answered with empty
        // data.
        return replyOsc52Read(firstText(complete).value_or(""), request.clipboard, complete.confirmed);
    case QUORREL_CLIPBOARD_REQUEST_KITTY_READ: {
        const KittyClipboardReadRequest& r = *request.kittyRead;
        // Approval is needed only when the setting is ask, the host has not confirmed, no earlier
        // grant applies and actual data is wanted. A request that names no types, and so just
        // lists what is available, passes without it.
        if (config_->clipboard_read == Access::ask && !complete.confirmed && !r.granted && !r.mimeTypes.empty())
            return std::unexpected(SurfaceError::UnauthorizedPaste);
        // A grant is recorded against the password the program sent, so a request without one
        // cannot be remembered even if the host asks for it.
        if (complete.remember && !r.password.empty()) queueGrant(false, r.password);
        return replyKittyClipboardRead(r, complete);
    }
    case QUORREL_CLIPBOARD_REQUEST_KITTY_WRITE: {
        const KittyClipboardWriteRequest& r = *request.kittyWrite;
        if (config_->clipboard_write == Access::ask && !complete.confirmed && !r.granted)
            return std::unexpected(SurfaceError::UnauthorizedPaste);
        if (complete.remember && !r.password.empty()) queueGrant(true, r.password);
        std::vector<quorrel_clipboard_content_s> contents;
        // These entries borrow the request's own strings, which live in the stored request until
        // the callback has returned.
        for (const auto& e : r.entries)
            contents.push_back({e.mime.c_str(), reinterpret_cast<const std::uint8_t*>(e.data.data()), e.data.size()});
        // A write without entries is passed on as one empty text entry, so the host does not get
        // an empty list.
        if (contents.empty()) contents.push_back({"text/plain", reinterpret_cast<const std::uint8_t*>(""), 0});
        if (app_.callbacks().write_clipboard)
            app_.callbacks().write_clipboard(options_.userdata, request.clipboard, contents.data(), contents.size(),
                                             false);
        replyKittyClipboardStatus(Type::write, r.id, r.terminator, Status::DONE);
        return {};
    }
    case QUORREL_CLIPBOARD_REQUEST_PASTE_EVENT: return pasteEvent(request.clipboard, complete);
    default: return {};
    }
}

// Called with the host's answer, possibly twice for one request: the first answer may need
// approval, in which case the request stays in the list and the second comes with confirmed set.
// Other outcomes, errors included, remove it.
void EmbeddedSurface::completeClipboardRequest(const quorrel_clipboard_complete_s& complete, void* state) {
    auto it = std::find_if(clipboardRequests_.begin(), clipboardRequests_.end(),
                           [&](const auto& r) { return r.get() == state; });
    if (it == clipboardRequests_.end()) return;  // not ours, or already answered
    const ClipboardRequest& request = **it;
    const auto r = finishClipboardRequest(request, complete);
    // Only these two errors can be cured by asking the user; the rest are logged below and end the
    // request.
    const bool needsApproval =
        !r && (r.error() == SurfaceError::UnsafePaste || r.error() == SurfaceError::UnauthorizedPaste);
    if (needsApproval && !app_.callbacks().confirm_read_clipboard) {
        denyClipboardRequest(state);  // nobody can approve it
        return;
    }
    if (needsApproval) {
        const char* label = nullptr;
        bool rememberable = false;
        // The name and password come from the program's kitty request. An empty name is passed as
        // null, and the choice to remember is offered only when there is a password to record it
        // under.
        if (request.kittyRead) {
            label = request.kittyRead->name.empty() ? nullptr : request.kittyRead->name.c_str();
            rememberable = !request.kittyRead->password.empty();
        } else if (request.kittyWrite) {
            label = request.kittyWrite->name.empty() ? nullptr : request.kittyWrite->name.c_str();
            rememberable = !request.kittyWrite->password.empty();
        }
        const quorrel_clipboard_confirm_s confirm{
            complete.contents, complete.contents_len, complete.available_mimes, complete.available_len, label,
            rememberable};
        // The host may answer from inside this callback and so erase the request, which is why
        // nothing after it touches the request. The confirmation struct and its strings are
        // borrowed for the call.
        app_.callbacks().confirm_read_clipboard(options_.userdata, &confirm, state, request.kind);
        return;  // the request waits for the host's next answer
    }
    if (!r) {
        log::emit(log::Scope::embedded_window, log::Level::error,
                  "error completing clipboard request err=", log::ErrorValue(r.error()));
    }
    // Looked up again by address, because the earlier iterator would no longer hold if requests
    // were added or removed while this one was being finished.
    std::erase_if(clipboardRequests_, [&](const auto& q) { return q.get() == state; });
}

// Ends a request without its data. Programs that asked through an escape sequence get a reply, so
// they are not left waiting; pastes started by the user just disappear.
void EmbeddedSurface::denyClipboardRequest(void* state) {
    auto it = std::find_if(clipboardRequests_.begin(), clipboardRequests_.end(),
                           [&](const auto& r) { return r.get() == state; });
    if (it == clipboardRequests_.end()) return;
    const ClipboardRequest& r = **it;
    switch (r.kind) {
    case QUORREL_CLIPBOARD_REQUEST_OSC_52_READ:
        // Passing confirmed as true gets the empty reply past the ask check in replyOsc52Read(),
        // which would otherwise return an error and send nothing.
        if (auto sent = replyOsc52Read("", r.clipboard, true); !sent)
            log::emit(log::Scope::surface, log::Level::warning,
                      "error replying to OSC 52 clipboard read err=", log::ErrorValue(sent.error()));
        break;
    case QUORREL_CLIPBOARD_REQUEST_KITTY_READ:
        replyKittyClipboardStatus(Type::read, r.kittyRead->id, r.kittyRead->terminator, Status::E_PERM);
        break;
    case QUORREL_CLIPBOARD_REQUEST_KITTY_WRITE:
        replyKittyClipboardStatus(Type::write, r.kittyWrite->id, r.kittyWrite->terminator, Status::E_PERM);
        break;
    default: break;
    }
    clipboardRequests_.erase(it);
}

std::expected<void, SurfaceError> EmbeddedSurface::replyOsc52Read(std::string_view data, quorrel_clipboard_e clipboard,
                                                                  bool confirmed) {
    if (config_->clipboard_read == config::ClipboardAccess::ask && !confirmed)
        return std::unexpected(SurfaceError::UnauthorizedPaste);
    static constexpr char letters[] = {'c', 's', 'p'};
    std::string reply = "\x1b]52;";
    // The clipboard's number picks its letter, and anything above 2 is treated as 2. For clipboard
    // 1 holding "hi", the reply is ESC ]52;s;aGk= ESC \.
    reply += letters[std::min<unsigned>(clipboard, 2)];
    reply += ';';
    reply += base64Encode(data);
    reply += "\x1b\\";
    queueWrite(clipboardBytes(reply), WriteLane::reply);
    return {};
}

std::expected<void, SurfaceError> EmbeddedSurface::replyKittyClipboardRead(const KittyClipboardReadRequest& r,
                                                                           const quorrel_clipboard_complete_s& c) {
    // For each type asked for: the same type, else any text for a text type.
    std::vector<KittyClipboardEntry> entries;
    // The exact search runs first, and the text search only if it found nothing. Data found by the
    // text search is sent under the name the program asked for, and a type with no match is left
    // out of the reply.
    for (const std::string& want : r.mimeTypes) {
        const quorrel_clipboard_content_s* match = nullptr;
        for (std::size_t i = 0; c.contents && i < c.contents_len && !match; ++i)
            if (c.contents[i].mime && want == c.contents[i].mime) match = &c.contents[i];
        for (std::size_t i = 0; c.contents && i < c.contents_len && !match && isTextMimeType(want); ++i)
            if (c.contents[i].mime && isTextMimeType(c.contents[i].mime)) match = &c.contents[i];
        if (match) entries.push_back({want, textOf(*match)});
    }
    const std::vector<std::string_view> available = availableOf(c, SIZE_MAX);
    try {
        std::pmr::string out;
        clipboardReadReply::encode(
            {r.id, std::nullopt, r.location == ClipboardLocation::primary, r.dot, available, entries, r.terminator},
            out);
        queueWrite(clipboardBytes(out), WriteLane::reply);
    } catch (const std::bad_alloc&) {
        // Running out of memory becomes an ordinary error, which the callers log instead of
        // letting the exception escape.
        return std::unexpected(SurfaceError::OutOfMemory);
    }
    return {};
}

// Sends a reply that carries a status and no data. It returns nothing, so a failure to build the
// reply is only logged and the callers carry on.
void EmbeddedSurface::replyKittyClipboardStatus(KittyClipboardType type, std::string_view id, OscTerminator terminator,
                                                KittyClipboardStatus status) {
    try {
        std::pmr::string out;
        KittyClipboardReply{id, std::nullopt, std::nullopt, {}, type, status, false, terminator}.encode(out);
        queueWrite(clipboardBytes(out), WriteLane::reply);
    } catch (const std::bad_alloc&) {
        log::emit(log::Scope::surface, log::Level::warning,
                  "error replying to kitty clipboard err=", log::ErrorValue(SurfaceError::OutOfMemory));
    }
}

void EmbeddedSurface::queueGrant(bool write, std::string_view name) {
    IoMessage m;
    // Failure here loses the grant but not the request: it is logged, and the read or write being
    // finished still goes ahead.
    if (!IoMessage::grant(write, name, std::pmr::new_delete_resource(), m)) {
        log::emit(log::Scope::surface, log::Level::warning,
                  "error recording clipboard grant err=", log::ErrorValue(SurfaceError::OutOfMemory));
        return;
    }
    queueIo(m);
}

std::expected<void, SurfaceError> EmbeddedSurface::pasteEvent(quorrel_clipboard_e clipboard,
                                                              const quorrel_clipboard_complete_s& complete) {
    // In read-only mode the event is dropped and the request counts as finished.
    if (readonly_) return {};
    {
        // The mode is checked again, since the program may have turned it off while the host was
        // answering. The lock is kept while the grant is recorded and the event is queued; leaving
        // this block releases it before paste() below, which locks the same mutex.
        std::unique_lock lock(rendererState_.mutex);
        if (terminal_.modes.get(Mode::mode_5522)) {
            // The program is told a paste is waiting and reads it once with this name.
            const std::string name = pasteEventName([](std::span<std::uint8_t> out) {
                // A short read from the system counts as a failure, so a name is not made from a
                // partly filled buffer.
                return ::getrandom(out.data(), out.size(), 0) == ssize_t(out.size());
            });
            if (name.empty()) return std::unexpected(SurfaceError::Unexpected);
            ClipboardGrants& grants = termio_->stream.handler.base.clipboard_grants;
            // Recorded before the event is queued, so that the grant is already in place when the
            // program reads back with this name.
            if (auto r = grants.record(std::pmr::new_delete_resource(), name, false, true); !r)
                return std::unexpected(SurfaceError::OutOfMemory);
            IoMessage m;
            try {
                // The event lists at most 16 types; later ones are left out.
                const std::vector<std::string_view> available = availableOf(complete, 16);
                std::pmr::string out;
                clipboardReadReply::encode(
                    {"", name, clipboard != QUORREL_CLIPBOARD_STANDARD, true, available, {}, OscTerminator::st}, out);
                if (!IoMessage::writeReply(clipboardBytes(out), std::pmr::new_delete_resource(), m))
                    throw std::bad_alloc();
            } catch (const std::bad_alloc&) {
                // The program will not learn this name, so the grant recorded for it is taken
                // back.
                grants.consumeTransient(name);
                return std::unexpected(SurfaceError::OutOfMemory);
            }
            // A full queue lets go of the lock while it waits for the io thread.
            writer_.push(m, &rendererState_.mutex);
            writer_.notify();
            return {};
        }
    }
    // The program stopped asking for paste events: an ordinary paste, with its safety check.
    const auto text = firstText(complete);
    return text ? paste(*text, complete.confirmed) : std::expected<void, SurfaceError>{};
}

// Types text into the program. The trusted flag carries the host's confirmation and skips the
// check, which is how a paste rejected once gets through on its second run. Empty text does
// nothing at all, not even scroll.
std::expected<void, SurfaceError> EmbeddedSurface::paste(std::string_view text, bool trusted) {
    if (text.empty()) return {};
    bool bracketed = false;
    {
        std::lock_guard lock(rendererState_.mutex);
        // Read once and used for the check, the encoding and the markers, so these agree even if
        // the program switches the mode in the meantime.
        bracketed = terminal_.modes.get(Mode::bracketed_paste);
    }
    if (config_->clipboard_paste_protection && !trusted &&
        !pasteIsSafe(text, bracketed, config_->clipboard_paste_bracketed_safe)) {
        log::emit(log::Scope::surface, log::Level::info,
                  "potentially unsafe paste detected, rejecting until confirmation");
        return std::unexpected(SurfaceError::UnsafePaste);
    }
    // Comes after the check, so a rejected paste leaves the viewport where it was.
    scrollToBottom();
    const std::string encoded = encodePaste(text, bracketed);
    // In bracketed mode the text goes out between a start and an end marker, as three writes that
    // must be queued in this order.
    if (bracketed) queueWrite(clipboardBytes("\x1b[200~"));
    queueWrite(clipboardBytes(encoded));
    if (bracketed) queueWrite(clipboardBytes("\x1b[201~"));
    return {};
}

}  // namespace quorrel::apprt
