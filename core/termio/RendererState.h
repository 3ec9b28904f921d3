#pragma once
// The state a surface's io and renderer sides share: the mutex that guards
// the terminal, the renderer's turn at it, and the inspector slot.

#include "os/CountedMutex.h"
#include "renderer/RendererTurn.h"

namespace quorrel {

// The terminal inspector. While one is attached, output is fed to the stream
// one byte at a time so that it can follow every action; what it records is
// its own affair.
struct Inspector {};

struct RendererState {
    CountedMutex mutex;
    RendererTurn turn;
    Inspector* inspector = nullptr;  // set while an inspector is attached
};

}  // namespace quorrel
