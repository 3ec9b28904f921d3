/*
 * Turns the core's C payloads into Qt values and keeps the book of clipboard requests that await
 * an answer. handleAction reads the payload member that matches the tag, converts it and calls a
 * hook, a delegate interface or both; an unset hook or a delegate without the interface is passed
 * over. Clipboard requests take a second path: registerPending notes the core's state pointer, and
 * resolve or denyAllPendingClipboardRequests takes it out before answering, so whichever comes
 * first wins. The mutex covers that map alone.
 */
#include "QuorrelTerminal/TerminalCallbackBridge.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuorrelTerminal/TerminalDebugLog.h"

namespace quorrel::view {

namespace {

// Null and empty both come out as an empty QString, so a caller that must tell them apart tests
// the pointer first, as the title and pwd cases do.
QString textOf(const char* s) { return s ? QString::fromUtf8(s) : QString(); }
QString textOf(const char* s, std::size_t len) {
    return s && len > 0 ? QString::fromUtf8(s, static_cast<qsizetype>(len)) : QString();
}

void logAction(std::uint16_t category, const std::function<std::string()>& message) {
    TerminalDebugLog::log(category, message);
}

std::string quotedText(const QString& text) { return TerminalDebugLog::quoted(text.toStdString()); }

std::string_view nameOf(TerminalOpenURLKind kind) {
    switch (kind) {
    case TerminalOpenURLKind::text: return "text";
    case TerminalOpenURLKind::html: return "html";
    default: return "unknown";
    }
}

std::string_view nameOf(TerminalProgressState state) {
    switch (state) {
    case TerminalProgressState::remove: return "remove";
    case TerminalProgressState::error: return "error";
    case TerminalProgressState::indeterminate: return "indeterminate";
    case TerminalProgressState::pause: return "pause";
    default: return "set";
    }
}

template <class T>
std::string orNil(const std::optional<T>& value) {
    return value ? TerminalDebugLog::text("{}", *value) : std::string("nil");
}

// The number the core put in an enum field, which may be one the enum does not name.
template <class E>
std::int32_t rawValue(const E& field) {
    // memcpy takes the bytes as they lie, so an unnamed number such as 7 comes out as 7 and can be
    // compared as a plain integer. The min keeps the copy inside both objects whatever size the
    // enum has.
    std::int32_t v = 0;
    std::memcpy(&v, &field, std::min(sizeof v, sizeof field));
    return v;
}

// Without a surface there is nobody to tell, so only a log line is left. Both callers have already
// dropped the pending entry by then.
void denyOn(quorrel_surface_t surface, void* statePtr) {
    if (!surface) {
        TerminalDebugLog::log(TerminalDebugCategory::input,
                              [] { return std::string("clipboard confirm resolve skipped: missing surface"); });
        return;
    }
    quorrel_surface_deny_clipboard_request(surface, statePtr);
    TerminalDebugLog::log(TerminalDebugCategory::input, [] { return std::string("clipboard confirm denied"); });
}

}  // namespace

// Several numbers share a shape: 6, 8 and 9 all give text, 13 and 14 both give notAllowed. A
// number not listed, say 5, gives other and not defaultShape.
TerminalMouseShape mouseShapeFrom(std::uint32_t raw) {
    switch (raw) {
    case 0: return TerminalMouseShape::defaultShape;
    case 3: return TerminalMouseShape::pointer;
    case 6:
    case 8:
    case 9: return TerminalMouseShape::text;
    case 13:
    case 14: return TerminalMouseShape::notAllowed;
    default: return TerminalMouseShape::other;
    }
}

// The payload's pointers are read only during this call. Texts reach the delegate as QString
// copies, so it may keep them.
void TerminalCallbackBridge::handleAction(const quorrel_action_s& action) {
    constexpr auto actions = TerminalDebugCategory::actions;
    const auto& a = action.action;
    switch (action.tag) {
    case QUORREL_ACTION_CELL_SIZE:
        logAction(actions, [&] {
            return TerminalDebugLog::text("callback action=cell_size width={} height={}", a.size.width, a.size.height);
        });
        if (onCellSizeChange) onCellSizeChange(a.size.width, a.size.height);
        return;
    case QUORREL_ACTION_SCROLLBAR:
        logAction(actions, [&] {
            return TerminalDebugLog::text("callback action=scrollbar total={} offset={} len={}", a.scrollbar.total,
                                          a.scrollbar.offset, a.scrollbar.len);
        });
        if (auto* d = delegateAs<TerminalSurfaceScrollbarDelegate>(delegate))
            d->terminalDidUpdateScrollbar({a.scrollbar.total, a.scrollbar.offset, a.scrollbar.len});
        return;
    case QUORREL_ACTION_RENDERER_HEALTH:
        logAction(actions, [&] {
            return TerminalDebugLog::text("callback action=renderer_health value={}", a.renderer_health.status);
        });
        // Status 0 is healthy, and its reason is left unread; any other status counts as
        // unhealthy.
        if (onRendererHealth)
            onRendererHealth(a.renderer_health.status == 0,
                             a.renderer_health.status == 0 ? QString() : textOf(a.renderer_health.reason));
        return;
    case QUORREL_ACTION_RENDER:
    case QUORREL_ACTION_CONFIG_CHANGE:
        logAction(action.tag == QUORREL_ACTION_RENDER ? TerminalDebugCategory::render : actions,
                  [&] { return "callback action=" + TerminalDebugLog::describeAction(action.tag); });
        if (onRenderRequest) onRenderRequest();
        return;
    case QUORREL_ACTION_DESKTOP_NOTIFICATION: {
        const QString title = textOf(a.desktop_notification.title), body = textOf(a.desktop_notification.body);
        logAction(actions, [&] {
            return "callback action=desktop_notification title=" + quotedText(title) + " body=" + quotedText(body);
        });
        if (auto* d = delegateAs<TerminalSurfaceDesktopNotificationDelegate>(delegate))
            d->terminalDidRequestDesktopNotification(title, body);
        return;
    }
    case QUORREL_ACTION_SET_TITLE:
        // Only a null pointer is ignored; an empty title still reaches the delegate, as an empty
        // string.
        if (!a.set_title.title) return;
        logAction(actions, [&] { return "callback action=set_title title=" + quotedText(textOf(a.set_title.title)); });
        if (auto* d = delegateAs<TerminalSurfaceTitleDelegate>(delegate))
            d->terminalDidChangeTitle(textOf(a.set_title.title));
        return;
    case QUORREL_ACTION_PWD:
        if (!a.pwd.pwd) return;
        logAction(actions, [&] { return "callback action=pwd pwd=" + quotedText(textOf(a.pwd.pwd)); });
        if (auto* d = delegateAs<TerminalSurfacePwdDelegate>(delegate))
            d->terminalDidChangeWorkingDirectory(textOf(a.pwd.pwd));
        return;
    case QUORREL_ACTION_MOUSE_SHAPE:
        logAction(actions, [&] { return TerminalDebugLog::text("callback action=mouse_shape value={}", a.u32); });
        // The hook gets the core's raw number and the delegate the mapped shape: 8 arrives as 8 in
        // one and as text in the other.
        if (onMouseShape) onMouseShape(a.u32);
        if (auto* d = delegateAs<TerminalSurfaceMouseShapeDelegate>(delegate))
            d->terminalDidChangeMouseShape(mouseShapeFrom(a.u32));
        return;
    case QUORREL_ACTION_MOUSE_OVER_LINK: {
        // A missing or zero-length url becomes nullopt, and the delegate is called with that too,
        // so it can drop what it showed for the last link.
        std::optional<QString> link;
        if (a.mouse_over_link.url && a.mouse_over_link.len > 0)
            link = textOf(a.mouse_over_link.url, a.mouse_over_link.len);
        logAction(actions, [&] {
            return "callback action=mouse_over_link url=" + (link ? quotedText(*link) : std::string("nil"));
        });
        if (auto* d = delegateAs<TerminalSurfaceHoverLinkDelegate>(delegate)) d->terminalDidHoverLink(link);
        return;
    }
    case QUORREL_ACTION_RING_BELL:
        logAction(actions, [] { return std::string("callback action=ring_bell"); });
        if (auto* d = delegateAs<TerminalSurfaceBellDelegate>(delegate)) d->terminalDidRingBell();
        return;
    case QUORREL_ACTION_OPEN_URL: {
        const QString url = textOf(a.open_url.url, a.open_url.len);
        const int raw = rawValue(a.open_url.kind);
        const auto kind = raw == 1   ? TerminalOpenURLKind::text
                          : raw == 2 ? TerminalOpenURLKind::html
                                     : TerminalOpenURLKind::unknown;
        logAction(actions, [&] {
            return TerminalDebugLog::text("callback action=open_url kind={} url={}", nameOf(kind), quotedText(url));
        });
        if (auto* d = delegateAs<TerminalSurfaceOpenURLDelegate>(delegate)) d->terminalDidRequestOpenURL(url, kind);
        return;
    }
    case QUORREL_ACTION_PROGRESS_REPORT: {
        const int raw = rawValue(a.progress_report.state);
        // The cast relies on TerminalProgressState numbering its states 0 to 4 as the core does.
        // The range test guards it: 3 is cast as it stands, while 7 or -1 falls back to set.
        const auto state = raw >= 0 && raw <= 4 ? static_cast<TerminalProgressState>(raw) : TerminalProgressState::set;
        std::optional<int> percent;
        // A negative progress carries no percentage: -1 leaves nullopt, while 0 is kept as 0.
        if (a.progress_report.progress >= 0) percent = a.progress_report.progress;
        logAction(actions, [&] {
            return TerminalDebugLog::text("callback action=progress_report state={} percent={}", nameOf(state),
                                          orNil(percent));
        });
        if (auto* d = delegateAs<TerminalSurfaceProgressReportDelegate>(delegate))
            d->terminalDidReportProgress(state, percent);
        return;
    }
    case QUORREL_ACTION_COMMAND_FINISHED: {
        std::optional<int> exit;
        // The same rule as for progress: an exit code of -1 becomes nullopt, so the delegate can't
        // mistake it for a code the command returned.
        if (a.command_finished.exit_code >= 0) exit = a.command_finished.exit_code;
        logAction(actions, [&] {
            return TerminalDebugLog::text("callback action=command_finished exit={} duration_ns={}", orNil(exit),
                                          a.command_finished.duration);
        });
        if (auto* d = delegateAs<TerminalSurfaceCommandFinishedDelegate>(delegate))
            d->terminalDidFinishCommand(exit, a.command_finished.duration);
        return;
    }
    case QUORREL_ACTION_TMUX_QUESTION:
        if (const auto question = tmuxQuestionFrom(a.tmux_question)) handleTmuxQuestion(*question);
        else
            logAction(actions, [&] {
                return TerminalDebugLog::text("callback action=tmux_question ignored: state={}",
                                              rawValue(a.tmux_question.state));
            });
        return;
    case QUORREL_ACTION_CHILD_EXITED:
        // The plain shell's "ended" bar hangs on this.
        if (onChildExited) onChildExited(a.child_exited.exit_code);
        return;
    default:
        logAction(actions, [&] { return "callback action=" + TerminalDebugLog::describeAction(action.tag); });
        return;
    }
}

// At most one side hears of a read. A text that is present but empty still counts as text and goes
// to the hook.
void TerminalCallbackBridge::handlePasteRead(const std::optional<QString>& text, const QString& failure) {
    if (text) {
        if (onUserPaste) onUserPaste(*text);
    } else if (auto* d = delegateAs<TerminalSurfacePasteDelegate>(delegate)) {
        d->terminalPasteFailed(failure);
    }
}

// The hook runs before the delegate, and both get the same flag.
void TerminalCallbackBridge::handleClose(bool processAlive) {
    TerminalDebugLog::log(TerminalDebugCategory::lifecycle,
                          [&] { return TerminalDebugLog::text("callback close processAlive={}", processAlive); });
    if (onClose) onClose(processAlive);
    if (auto* d = delegateAs<TerminalSurfaceCloseDelegate>(delegate)) d->terminalDidClose(processAlive);
}

// The holder's name is copied, so the result may outlive the payload; the callback that carries a
// question to the main thread depends on this. Only an open question has its holder filled in.
std::optional<TerminalTmuxQuestion> tmuxQuestionFrom(const quorrel_action_tmux_question_s& payload) {
    using State = TerminalTmuxQuestion::State;
    TerminalTmuxQuestion out{.id = payload.id};
    switch (rawValue(payload.state)) {
    case QUORREL_TMUX_QUESTION_OPEN:
        out.state = State::open;
        out.holder = textOf(payload.holder, payload.holder_len);
        return out;
    case QUORREL_TMUX_QUESTION_CLOSED: out.state = State::closed; return out;
    case QUORREL_TMUX_QUESTION_TOO_LARGE: out.state = State::tooLarge; return out;
    default: return std::nullopt;
    }
}

void TerminalCallbackBridge::handleTmuxQuestion(const TerminalTmuxQuestion& question) {
    TerminalDebugLog::log(TerminalDebugCategory::actions, [&] {
        // Indexed by the enum's number, so the order must match the declaration of
        // TerminalTmuxQuestion::State, and a new state needs an entry here or the index runs past
        // the end.
        constexpr std::string_view states[] = {"open", "closed", "too_large"};
        return TerminalDebugLog::text("callback action=tmux_question id={} state={} holder={}", question.id,
                                      states[static_cast<int>(question.state)], quotedText(question.holder));
    });
    if (auto* d = delegateAs<TerminalSurfaceTmuxQuestionDelegate>(delegate)) d->terminalDidAskTmuxQuestion(question);
}

// The pointer's value is the key, so registering the same one twice leaves a single entry. The map
// owns nothing. The lock is needed because the core may register from another thread while the
// main thread resolves.
void TerminalCallbackBridge::registerPending(void* statePtr) {
    std::lock_guard g(lock_);
    pending_[reinterpret_cast<std::uintptr_t>(statePtr)] = statePtr;
}

std::size_t TerminalCallbackBridge::pendingCount() {
    std::lock_guard g(lock_);
    return pending_.size();
}

// True means this call took the request, whether it ended allowed or denied; false means nothing
// was sent to the core.
bool TerminalCallbackBridge::resolve(void* statePtr, bool allow, const QList<TerminalClipboardContent>& contents,
                                     const QStringList& available) {
    {
        // Erasing comes first: of two answers to one request, the first finds the entry and the
        // second gets 0 and returns false. The lock ends before the core is called, since
        // std::mutex is not recursive and a callback that came back into registerPending would
        // deadlock.
        std::lock_guard g(lock_);
        if (pending_.erase(reinterpret_cast<std::uintptr_t>(statePtr)) == 0) return false;
    }
    if (!allow || !rawSurface) {
        denyOn(rawSurface, statePtr);
        return true;
    }
    completeClipboardRequest(rawSurface, statePtr, contents, available, true);
    TerminalDebugLog::log(TerminalDebugCategory::input, [] { return std::string("clipboard confirm allowed"); });
    return true;
}

void TerminalCallbackBridge::denyAllPendingClipboardRequests() {
    std::map<std::uintptr_t, void*> taken;
    {
        std::lock_guard g(lock_);
        // The swap empties pending_ in one locked step, so a later resolve for any of these finds
        // nothing and returns false. A request registered during the loop below stays pending for
        // its own answer.
        taken.swap(pending_);
    }
    for (const auto& [key, state] : taken) denyOn(rawSurface, state);
}

// Builds the C arrays the core takes from locals, so the pointers hold only until this returns.
// The type names are converted copies; the data bytes are borrowed from `contents`.
void completeClipboardRequest(quorrel_surface_t surface, void* statePtr,
                              const QList<TerminalClipboardContent>& contents, const QStringList& available,
                              bool confirmed) {
    std::vector<QByteArray> mimes, availableBytes;
    std::vector<quorrel_clipboard_content_s> items;
    std::vector<const char*> availablePtrs;
    // `items` points into the strings held by `mimes`, so those must live until the core has been
    // called. Reserving up front means no push_back has to move them.
    mimes.reserve(static_cast<std::size_t>(contents.size()));
    for (const auto& c : contents) {
        mimes.push_back(c.mime.toUtf8());
        items.push_back({mimes.back().constData(), reinterpret_cast<const uint8_t*>(c.data.constData()),
                         static_cast<size_t>(c.data.size())});
    }
    availableBytes.reserve(static_cast<std::size_t>(available.size()));
    for (const auto& m : available) {
        availableBytes.push_back(m.toUtf8());
        availablePtrs.push_back(availableBytes.back().constData());
    }
    quorrel_clipboard_complete_s payload{};
    // An empty list goes out as null with length 0. The answer that only lists what is available
    // takes this form.
    payload.contents = items.empty() ? nullptr : items.data();
    payload.contents_len = items.size();
    payload.available_mimes = availablePtrs.empty() ? nullptr : availablePtrs.data();
    payload.available_len = availablePtrs.size();
    payload.confirmed = confirmed;
    quorrel_surface_complete_clipboard_request(surface, &payload, statePtr);
}

}  // namespace quorrel::view
