#pragma once
// A finished frame read back from the GPU: BGRA premultiplied pixels, top
// row first, shared by reference with the host that shows it. Each frame
// knows which pixels changed against the few frames before it, so a host
// that shows an earlier one repaints only those.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "renderer/FrameDamage.h"
#include "renderer/FramePixels.h"

namespace quorrel {

struct Frame {
    // One step of the frame's history: the frame it was made from and the pixels that differ.
    struct Change {
        std::uint64_t from = 0;  // 0: made from nothing (the region is the whole frame)
        FrameRegion region;
    };
    static constexpr std::size_t historyLength = 4;

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    FramePixels pixels;                           // width × 4 bytes per row
    std::uint64_t serial = 0;                     // unique in the process; 0 for a frame made by hand
    std::array<Change, historyLength> history{};  // newest first: history[0] made this frame
    std::uint8_t historyCount = 0;

    std::uint32_t stride() const noexcept { return width * 4; }
    // The pixel at (x, y) as B, G, R, A.
    const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const noexcept {
        return pixels.data() + (std::size_t(y) * width + x) * 4;
    }
    // The pixels that differ from frame `earlier`; nothing when that frame is not
    // among the recent ones (then any pixel may differ).
    std::optional<FrameRegion> changedSince(std::uint64_t earlier) const noexcept {
        if (earlier == 0) return std::nullopt;
        if (earlier == serial) return FrameRegion{};
        FrameRegion changed;
        for (std::size_t i = 0; i < historyCount; ++i) {
            changed.add(history[i].region);
            if (history[i].from == earlier) return changed;
            if (history[i].from == 0) break;
        }
        return std::nullopt;
    }
};

using FrameRef = std::shared_ptr<const Frame>;
// Hands the newest frame to the host; called on the thread that drew it.
using PresentFn = std::function<void(FrameRef)>;

}  // namespace quorrel
