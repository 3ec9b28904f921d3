// The per-surface object the core's callbacks reach (the surface's userdata).
#pragma once

#include <cstdint>
#include <functional>

#include "quorrel.h"

namespace quorrel::view {

class TerminalCallbackBridge {
public:
    std::function<void(std::uint32_t, std::uint32_t)> onCellSize;
    std::function<void()> onRender;
    std::function<void(std::uint32_t)> onMouseShape;
    std::function<void(std::uint32_t)> onChildExited;
    std::function<void(bool)> onClose;

    quorrel_surface_t rawSurface = nullptr;

    // Answers an action aimed at this bridge's surface; true when handled.
    bool perform(const quorrel_action_s& action);
};

}  // namespace quorrel::view
