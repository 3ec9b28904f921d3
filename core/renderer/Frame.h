#pragma once
// A finished frame read back from the GPU: BGRA premultiplied pixels, top
// row first, shared by reference with the host that shows it.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace quorrel {

struct Frame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width × 4 bytes per row

    std::uint32_t stride() const noexcept { return width * 4; }
    // The pixel at (x, y) as B, G, R, A.
    const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const noexcept {
        return pixels.data() + (std::size_t(y) * width + x) * 4;
    }
};

using FrameRef = std::shared_ptr<const Frame>;
// Hands the newest frame to the host; called on the thread that drew it.
using PresentFn = std::function<void(FrameRef)>;

}  // namespace quorrel
