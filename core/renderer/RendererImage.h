#pragma once
// The renderer's own copy of an image it shows: pixels waiting for their
// first upload, a texture, a texture with new pixels waiting to replace it,
// and the same three marked to be dropped by the next frame.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <vector>

#include "renderer/GpuResources.h"
#include "renderer/RenderError.h"

namespace quorrel {

enum class ImageFormat : std::uint8_t { gray = 0, gray_alpha = 1, rgb = 2, bgr = 3, rgba = 4, bgra = 5 };

constexpr std::uint32_t bytesPerPixel(ImageFormat f) noexcept {
    switch (f) {
    case ImageFormat::gray: return 1;
    case ImageFormat::gray_alpha: return 2;
    case ImageFormat::rgb:
    case ImageFormat::bgr: return 3;
    case ImageFormat::rgba:
    case ImageFormat::bgra: return 4;
    }
    return 4;
}

struct PixelData {
    std::vector<std::uint8_t> bytes;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    ImageFormat format = ImageFormat::rgba;
};

// Turns pixel data of any format into straight rgba in place. A buffer
// shorter than its size says is refused (ImageConversionError) and left as
// it was.
std::expected<void, RenderError> convertToRgba(PixelData& data);

enum class RendererImageState : std::uint8_t {
    pending = 0,
    replace = 1,
    ready = 2,
    unloadPending = 3,
    unloadReady = 4,
    unloadReplace = 5,
};

// Makes a texture of rgba pixels; the renderer's GPU side passes one.
using TextureMaker = std::function<std::expected<GpuTexture, RenderError>(const PixelData&)>;

class RendererImage {
public:
    static RendererImage makePending(PixelData pixels) noexcept;

    RendererImageState state() const noexcept { return state_; }
    bool isUnloading() const noexcept { return state_ >= RendererImageState::unloadPending; }
    bool needsUpload() const noexcept {
        return state_ == RendererImageState::pending || state_ == RendererImageState::replace;
    }
    const GpuTexture* texture() const noexcept { return hasTexture() ? &texture_ : nullptr; }
    const std::optional<PixelData>& waitingPixels() const noexcept { return pixels_; }
    std::uint64_t generation = 0;

    void markForUnload() noexcept;
    // New pixels wait for upload; a texture in use stays until they are up.
    // Drops an unload mark.
    void replacePending(PixelData incoming) noexcept;
    // Converts and uploads the waiting pixels; on failure nothing changes.
    std::expected<void, RenderError> upload(const TextureMaker& makeTexture);

private:
    bool hasTexture() const noexcept {
        return state_ == RendererImageState::replace || state_ == RendererImageState::ready ||
               state_ == RendererImageState::unloadReady || state_ == RendererImageState::unloadReplace;
    }
    RendererImageState state_ = RendererImageState::pending;
    std::optional<PixelData> pixels_;
    GpuTexture texture_;
};

}  // namespace quorrel
