/*
 * Decides whether closing should ask first, and passes that answer to the host callback.
 */
#include "apprt/CloseRequest.h"

#include "os/Log.h"

namespace quorrel::apprt {

// The first matching rule wins, so order matters: a read-only surface asks even after its child
// exited, and the alternate screen asks even when the cursor's row is a prompt.
bool needsConfirmQuit(const CloseFacts& f) {
    if (f.readonly) return true;
    if (f.childExited) return false;
    if (f.confirm == config::ConfirmCloseSurface::false_) return false;
    if (f.confirm == config::ConfirmCloseSurface::always) return true;
    if (f.alternateScreen) return true;
    if (f.cursorRowIsPrompt) return false;
    return f.cursorContentIsOutput;
}

void requestClose(const quorrel_runtime_callbacks_s& callbacks, void* surfaceUserdata, bool needsConfirm) {
    if (callbacks.close_surface) {
        callbacks.close_surface(surfaceUserdata, needsConfirm);
        return;
    }
    quorrel::log::emit(quorrel::log::Scope::embedded_window, quorrel::log::Level::info,
                       "runtime embedder does not support closing a surface");
}

}  // namespace quorrel::apprt
