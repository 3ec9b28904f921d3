#pragma once
// Closing a surface: whether it needs the user's confirmation, and the request to the host.

#include "config/Config.h"
#include "quorrel.h"

namespace quorrel::apprt {

// What the close decision looks at; the terminal facts are read under the
// surface's renderer-state mutex by the caller.
struct CloseFacts {
    bool readonly = false;
    bool childExited = false;
    config::ConfirmCloseSurface confirm = config::ConfirmCloseSurface::true_;
    bool alternateScreen = false;
    bool cursorRowIsPrompt = false;     // the cursor's row carries a prompt mark
    bool cursorContentIsOutput = true;  // semantic content under the cursor
};

bool needsConfirmQuit(const CloseFacts& facts);

// Hands the request to the host's close_surface callback, or logs when there is none
// (the surface then stays open).
void requestClose(const quorrel_runtime_callbacks_s& callbacks, void* surfaceUserdata, bool needsConfirm);

}  // namespace quorrel::apprt
