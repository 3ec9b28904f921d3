/*
 * Supplies the functions the core calls back and brings their work to Qt's main thread. The wakeup
 * callback finds the controller in its userdata, the clipboard and close callbacks find a bridge
 * there, and actions reach the bridge through their target surface. Work that may have to change
 * threads copies its payload first and, where it needs the bridge, holds it weakly, so it does
 * nothing once the bridge is gone. A clipboard read is served on the spot; one that needs consent
 * is registered with the bridge, put to the delegate and answered through resolve.
 */
#include "QuorrelTerminal/TerminalCallbacks.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>
#include <algorithm>
#include <memory>

#include "QuorrelTerminal/TerminalCallbackBridge.h"
#include "QuorrelTerminal/TerminalController.h"
#include "QuorrelTerminal/TerminalDebugLog.h"
#include "QuorrelTerminal/TerminalPasteboardContent.h"

namespace quorrel::view {

namespace {

constexpr auto inputLog = TerminalDebugCategory::input;

// The cast is unchecked: userdata must be a TerminalCallbackBridge pointer or null.
TerminalCallbackBridge* bridgeFrom(void* userdata) { return static_cast<TerminalCallbackBridge*>(userdata); }

// The instance is tested first because there is no thread to compare with without an application
// object; the answer is then false.
bool onMainThread() { return QCoreApplication::instance() && QThread::currentThread() == qApp->thread(); }

// Copies the bytes, so the result outlives the core's payload. An entry without a type is skipped,
// while a type without bytes is kept with empty data: three entries of which one lacks its type
// give two.
QList<TerminalClipboardContent> copyContents(const quorrel_clipboard_content_s* contents, std::size_t count) {
    QList<TerminalClipboardContent> out;
    if (!contents) return out;
    for (std::size_t i = 0; i < count; ++i) {
        if (!contents[i].mime) continue;
        QByteArray data;
        if (contents[i].data && contents[i].len > 0)
            data = QByteArray(reinterpret_cast<const char*>(contents[i].data), static_cast<qsizetype>(contents[i].len));
        out.push_back({QString::fromUtf8(contents[i].mime), data});
    }
    return out;
}

QStringList copyMimes(const char* const* mimes, std::size_t count) {
    QStringList out;
    if (!mimes) return out;
    for (std::size_t i = 0; i < count; ++i)
        if (mimes[i]) out << QString::fromUtf8(mimes[i]);
    return out;
}

std::string mimeText(const QStringList& mimes) {
    std::vector<std::string> list;
    for (const QString& mime : mimes) list.push_back(mime.toStdString());
    return TerminalDebugLog::mimeList(list);
}

QClipboard::Mode modeFor(quorrel_clipboard_e clipboard) {
    // Middle-click and OSC 52 "s"/"p" reach the X selection where the platform has one.
    const bool selection = clipboard != QUORREL_CLIPBOARD_STANDARD && QGuiApplication::clipboard()->supportsSelection();
    return selection ? QClipboard::Selection : QClipboard::Clipboard;
}

void wakeup(void* userdata) {
    if (auto* controller = static_cast<TerminalController*>(userdata)) controller->requestTurn();
}

// True tells the core that the action was taken care of. That happens only for an open-URL action
// on the main thread with a delegate that accepts it.
bool action(quorrel_app_t app, quorrel_target_s target, quorrel_action_s action) {
    if (!app || !quorrel_app_userdata(app) || target.tag != QUORREL_TARGET_SURFACE || !target.target.surface)
        return false;
    auto* bridge = bridgeFrom(quorrel_surface_userdata(target.target.surface));
    if (!bridge) return false;
    if (!onMainThread()) {
        // Texts in the payload live only for this call; only plain payloads travel.
        if (action.tag == QUORREL_ACTION_RENDER || action.tag == QUORREL_ACTION_CELL_SIZE ||
            action.tag == QUORREL_ACTION_CONFIG_CHANGE) {
            // weak_from_this gives a usable pointer only while a shared_ptr owns the bridge. The
            // posted task locks it again, as the surface may be gone by the time it runs.
            auto weak = bridge->weak_from_this();
            terminalRunOnMain([weak, action] {
                if (auto b = weak.lock()) b->handleAction(action);
            });
        } else if (action.tag == QUORREL_ACTION_TMUX_QUESTION) {
            // The holder's name is copied here; the question itself must not be lost.
            if (const auto question = tmuxQuestionFrom(action.action.tmux_question)) {
                auto weak = bridge->weak_from_this();
                terminalRunOnMain([weak, q = *question] {
                    if (auto b = weak.lock()) b->handleTmuxQuestion(q);
                });
            }
        }
        // Posted work has not run yet, so nothing can be reported as handled.
        return false;
    }
    bridge->handleAction(action);
    return action.tag == QUORREL_ACTION_OPEN_URL && delegateAs<TerminalSurfaceOpenURLDelegate>(bridge->delegate);
}

quorrel_clipboard_read_result_e readClipboard(void* userdata, quorrel_clipboard_e clipboard, void* state,
                                              const char* const* mimes, size_t mimesLen, bool listAvailable) {
    auto* bridge = bridgeFrom(userdata);
    if (!bridge || !state || !bridge->rawSurface) return QUORREL_CLIPBOARD_READ_UNSUPPORTED;
    const QStringList wanted = copyMimes(mimes, mimesLen);
    // No types asked for plus listAvailable means the core wants only the list. With no types and
    // listAvailable false, this is a plain text read.
    const bool listOnly = mimesLen == 0 && listAvailable;
    // One text type among those wanted is enough: image/png alone is refused, image/png with
    // text/plain goes on and gets the text.
    if (!listOnly && !wanted.isEmpty() && std::none_of(wanted.begin(), wanted.end(), TerminalCallbacks::isTextMime)) {
        TerminalDebugLog::log(inputLog, [&] { return "clipboard paste read unsupported mimes=" + mimeText(wanted); });
        return QUORREL_CLIPBOARD_READ_UNSUPPORTED;
    }
    // The clipboard is read once here and the text kept: a second read of a large X selection
    // may come back empty. A list of what is there asks the offer only, so the program's read
    // that follows is the one transfer.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(modeFor(clipboard));
    const PasteRead read = data ? readPaste(*data, listOnly) : PasteRead{};
    const std::optional<QString>& text = read.text;
    QStringList available;
    // A list relies on what is offered, since no text was asked for; a real read names text/plain
    // only when the text arrived.
    if ((listOnly ? read.offered : text.has_value()) && listAvailable) available << QStringLiteral("text/plain");
    if (!listOnly) {
        const bool users = bridge->userInput > 0;
        if (!text) {
            TerminalDebugLog::log(inputLog, [&] {
                return TerminalDebugLog::text("clipboard paste read empty offered={}", read.offered);
            });
            if (users)
                bridge->handlePasteRead(std::nullopt, pasteFailure(read, modeFor(clipboard) == QClipboard::Selection));
            // `state` is not completed on this path; the return value alone tells the core that
            // nothing came.
            return QUORREL_CLIPBOARD_READ_EMPTY;
        }
        // The hook hears the text before the core gets it, so it can prepare for what the paste
        // will cause.
        if (users) bridge->handlePasteRead(text, {});
        const QByteArray bytes = text->toUtf8();
        TerminalDebugLog::log(inputLog, [&] {
            return TerminalDebugLog::text("clipboard paste read bytes={} lines={}", bytes.size(),
                                          TerminalDebugLog::lineCount(bytes.toStdString()));
        });
        // The last argument marks the text as not yet confirmed by the user; resolve passes true
        // once consent was given.
        completeClipboardRequest(bridge->rawSurface, state, {{QStringLiteral("text/plain"), bytes}}, available, false);
        TerminalDebugLog::log(inputLog, [] { return std::string("clipboard paste complete"); });
        return QUORREL_CLIPBOARD_READ_COMPLETED;
    }
    TerminalDebugLog::log(inputLog, [&] { return "clipboard paste list available=" + mimeText(available); });
    completeClipboardRequest(bridge->rawSurface, state, {}, available, false);
    return QUORREL_CLIPBOARD_READ_COMPLETED;
}

void confirmReadClipboard(void* userdata, const quorrel_clipboard_confirm_s* confirm, void* state,
                          quorrel_clipboard_request_e request) {
    auto* bridge = bridgeFrom(userdata);
    if (!bridge || !confirm || !state) return;
    const auto contents = copyContents(confirm->contents, confirm->contents_len);
    const auto available = copyMimes(confirm->mimes, confirm->mimes_len);
    const QString text = TerminalCallbacks::firstTextRepresentation(contents).value_or(QString());
    const auto weak = bridge->weak_from_this();
    const int kind = static_cast<int>(request);
    // The cast to TerminalClipboardRequestKind further down needs a kind from 0 to 2. A 3 is
    // denied here at once and never registered, so the core still gets its answer.
    if (kind < 0 || kind > 2) {
        TerminalDebugLog::log(inputLog, [&] {
            return TerminalDebugLog::text("clipboard confirm denied: unrecognized request kind={}", kind);
        });
        terminalRunOnMain([weak, state] {
            if (auto b = weak.lock(); b && b->rawSurface) quorrel_surface_deny_clipboard_request(b->rawSurface, state);
        });
        return;
    }
    TerminalDebugLog::log(inputLog, [&] {
        const std::string bytes = text.toStdString();
        return TerminalDebugLog::text("clipboard paste confirm request={} bytes={} lines={}", kind, bytes.size(),
                                      TerminalDebugLog::lineCount(bytes));
    });
    // Registering must come before the post: on the main thread the task runs inline, and a
    // delegate that answers at once would otherwise find no entry and be ignored. It also lets
    // denyAllPendingClipboardRequests catch a request whose question has not been shown yet.
    bridge->registerPending(state);
    terminalRunOnMain([weak, state, contents, available, text, kind] {
        auto b = weak.lock();
        if (!b) return;
        if (auto* d = delegateAs<TerminalSurfaceClipboardConfirmationDelegate>(b->delegate)) {
            d->terminalDidRequestClipboardConfirmation(std::make_shared<TerminalClipboardConfirmationRequest>(
                text, static_cast<TerminalClipboardRequestKind>(kind), [weak, state, contents, available](bool allow) {
                    // The answer may come after the view went away; then there is nothing to answer.
                    terminalRunOnMain([weak, state, contents, available, allow] {
                        if (auto bridge = weak.lock()) bridge->resolve(state, allow, contents, available);
                    });
                }));
            return;
        }
        // With no delegate to ask, the request is denied so that the core is not left waiting.
        b->resolve(state, false, {}, {});
    });
}

void writeClipboard(void* userdata, quorrel_clipboard_e clipboard, const quorrel_clipboard_content_s* contents,
                    size_t len, bool confirm) {
    // Writes to the selection are dropped; only the standard clipboard is changed.
    if (clipboard != QUORREL_CLIPBOARD_STANDARD) return;
    const auto items = copyContents(contents, len);
    if (items.isEmpty()) return;
    TerminalDebugLog::log(inputLog, [&] {
        QStringList mimes;
        for (const auto& item : items) mimes << item.mime;
        return TerminalDebugLog::text("clipboard write count={} mimes={} confirm={}", items.size(),
                                      mimes.join(QLatin1Char(',')).toStdString(), confirm);
    });
    // Without a need for consent the write doesn't touch the bridge, so it goes through even when
    // userdata is null.
    if (!confirm) {
        terminalRunOnMain([items] { TerminalCallbacks::setPasteboardContents(items); });
        return;
    }
    auto* bridge = bridgeFrom(userdata);
    if (!bridge) return;
    const QString text = TerminalCallbacks::firstTextRepresentation(items).value_or(QString());
    const auto weak = bridge->weak_from_this();
    // Nothing is registered as pending, because the core gets no reply to a write. If the bridge
    // or a delegate to ask is missing, the write is dropped.
    terminalRunOnMain([weak, items, text] {
        auto b = weak.lock();
        auto* d = b ? delegateAs<TerminalSurfaceClipboardConfirmationDelegate>(b->delegate) : nullptr;
        if (!d) {
            TerminalDebugLog::log(inputLog, [] { return std::string("clipboard write denied"); });
            return;
        }
        d->terminalDidRequestClipboardConfirmation(std::make_shared<TerminalClipboardConfirmationRequest>(
            text, TerminalClipboardRequestKind::osc52Write, [items](bool allow) {
                TerminalDebugLog::log(inputLog, [allow] {
                    return std::string(allow ? "clipboard write allowed" : "clipboard write denied");
                });
                if (allow) terminalRunOnMain([items] { TerminalCallbacks::setPasteboardContents(items); });
            }));
    });
}

void closeSurface(void* userdata, bool processAlive) {
    auto* bridge = bridgeFrom(userdata);
    if (!bridge) return;
    const auto weak = bridge->weak_from_this();
    terminalRunOnMain([weak, processAlive] {
        if (auto b = weak.lock()) b->handleClose(processAlive);
    });
}

}  // namespace

// On the main thread the work is done before this returns, so callers must have their state in
// order first. From another thread it is queued, and without an application object it is dropped.
void terminalRunOnMain(std::function<void()> work) {
    if (onMainThread()) return work();
    if (auto* app = QCoreApplication::instance()) QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

// Queues even on the main thread, so the caller's own code finishes before the work runs.
void terminalRunOnMainNextTurn(std::function<void()> work) {
    if (auto* app = QCoreApplication::instance()) QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

namespace TerminalCallbacks {

// `controller` comes back as a void pointer in wakeup, which casts it to TerminalController, so it
// must be exactly that type or null.
quorrel_runtime_callbacks_s table(void* controller) {
    quorrel_runtime_callbacks_s cb{};
    cb.userdata = controller;
    cb.supports_selection_clipboard = true;
    cb.wakeup = wakeup;
    cb.action = action;
    cb.read_clipboard = readClipboard;
    cb.confirm_read_clipboard = confirmReadClipboard;
    cb.write_clipboard = writeClipboard;
    cb.close_surface = closeSurface;
    return cb;
}

// Parameters are allowed after a semicolon: "text/plain;charset=utf-8" matches, while
// "text/plainer" does not.
bool isTextMime(const QString& mime) {
    return mime == QLatin1String("text/plain") || mime.startsWith(QLatin1String("text/plain;"));
}

// Falls back to the first item when none is text, so its bytes are decoded as UTF-8 whatever their
// type. Only an empty list gives nullopt.
std::optional<QString> firstTextRepresentation(const QList<TerminalClipboardContent>& contents) {
    if (contents.isEmpty()) return std::nullopt;
    auto it = std::find_if(contents.begin(), contents.end(), [](const auto& c) { return isTextMime(c.mime); });
    return QString::fromUtf8((it == contents.end() ? contents.front() : *it).data);
}

void setPasteboardContents(const QList<TerminalClipboardContent>& contents) {
    auto* mime = new QMimeData;
    for (const auto& c : contents) {
        // Text goes through setText, which files it under plain text/plain and drops any
        // parameters. Of several text items the last one stays.
        if (isTextMime(c.mime)) mime->setText(QString::fromUtf8(c.data));
        else mime->setData(c.mime, c.data);
    }
    // The clipboard takes ownership of `mime`, so it must not be deleted here.
    QGuiApplication::clipboard()->setMimeData(mime);
}

}  // namespace TerminalCallbacks

}  // namespace quorrel::view
