// The per-surface object the core's callbacks reach (the surface's userdata): actions to the
// owner's delegate and the coordinator's hooks, and the clipboard requests that wait for the
// user, each answered exactly once.
#pragma once

#include <QList>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "QuorrelTerminal/TerminalSurfaceDelegate.h"
#include "quorrel.h"

namespace quorrel::view {

class TerminalCallbackBridge : public std::enable_shared_from_this<TerminalCallbackBridge> {
public:
    WeakTerminalDelegate delegate;
    quorrel_surface_t rawSurface = nullptr;
    std::function<void(std::uint32_t, std::uint32_t)> onCellSizeChange;
    std::function<void()> onRenderRequest;
    // An unhealthy renderer says why (EGL's or OpenGL's words; empty when it gave none).
    std::function<void(bool healthy, const QString& reason)> onRendererHealth;
    std::function<void(std::uint32_t)> onMouseShape;
    std::function<void(std::uint32_t)> onChildExited;
    std::function<void(bool processAlive)> onClose;
    // Above zero while the user's own key or command runs on the main thread: a clipboard read
    // started then is the user's paste (a program's request is never read inside one).
    int userInput = 0;
    std::function<void(const QString&)> onUserPaste;

    // On the main thread.
    void handleAction(const quorrel_action_s& action);
    void handleClose(bool processAlive);
    void handleTmuxQuestion(const TerminalTmuxQuestion& question);
    // The user's paste as read, before its text goes to the core: `onUserPaste` hears the text,
    // the delegate why none came.
    void handlePasteRead(const std::optional<QString>& text, const QString& failure);

    // Registers a request that waits for an answer; `statePtr` is the core's.
    void registerPending(void* statePtr);
    // Answers one request at most once; false when it was answered before.
    bool resolve(void* statePtr, bool allow, const QList<TerminalClipboardContent>& contents,
                 const QStringList& available);
    void denyAllPendingClipboardRequests();
    std::size_t pendingCount();

private:
    std::mutex lock_;
    std::map<std::uintptr_t, void*> pending_;
};

// The question a tmux-question action carries, with its text copied; none for a state the core
// does not name.
std::optional<TerminalTmuxQuestion> tmuxQuestionFrom(const quorrel_action_tmux_question_s& payload);

// Completes `statePtr` on `surface` with private copies of the contents.
void completeClipboardRequest(quorrel_surface_t surface, void* statePtr,
                              const QList<TerminalClipboardContent>& contents, const QStringList& available,
                              bool confirmed);

}  // namespace quorrel::view
