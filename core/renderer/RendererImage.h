#pragma once
// The renderer's own copy of an image it shows: pixels waiting for their
// first upload, a texture, a texture with new pixels waiting to replace it,
// and the same three marked to be dropped by the next frame.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "renderer/GpuResources.h"
#include "renderer/RenderError.h"

namespace quorrel {

class ImagePreparer;
class PreparationJob;
struct PreparedSize;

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
    // Bytes shared with their owner (a stored image, which copies them before it writes),
    // read in place of `bytes`: staging an image copies nothing.
    std::shared_ptr<const std::vector<std::uint8_t>> shared;

    std::span<const std::uint8_t> view() const noexcept {
        return shared ? std::span<const std::uint8_t>(*shared) : std::span<const std::uint8_t>(bytes);
    }
    // Whether the bytes hold every pixel the size says.
    bool whole() const noexcept { return view().size() >= std::uint64_t(width) * height * bytesPerPixel(format); }
};

// A rectangle of an image, in its pixels; empty for the whole image.
struct ImageRegion {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
    bool empty() const noexcept { return width == 0 || height == 0; }
    bool contains(const ImageRegion& o) const noexcept {
        return o.x >= x && o.y >= y && o.x + o.width <= x + width && o.y + o.height <= y + height;
    }
    friend bool operator==(const ImageRegion&, const ImageRegion&) = default;
};

// Turns pixel data of any format into straight rgba in place. A buffer
// shorter than its size says is refused (ImageConversionError) and left as
// it was.
std::expected<void, RenderError> convertToRgba(PixelData& data);

// Rows [`top`, `top` + `rows`) of whole pixel data as straight rgba: in place where they are
// rgba already, else converted into `scratch`.
const std::uint8_t* rgbaRows(const PixelData& data, std::uint32_t top, std::uint32_t rows,
                             std::vector<std::uint8_t>& scratch);

// What the GPU side gives an upload done a band of rows at a time: an empty rgba texture of a
// size, and a write of rgba rows into it.
struct TextureRows {
    std::function<std::expected<GpuTexture, RenderError>(std::uint32_t width, std::uint32_t height)> make;
    std::function<void(GpuTexture& texture, std::uint32_t top, std::uint32_t rows, const std::uint8_t* rgba)> write;
};

// A texture whose rows another thread wrote through a context sharing the renderer's objects:
// drawn only once `landed` says the writes are complete (asked with 0 it only looks).
struct TextureInFlight {
    GpuTexture texture;
    std::function<bool(std::uint64_t timeoutNs)> landed;
};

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
    // The same a band of rows at a time, so that no frame waits for a large image: uploads
    // rows worth at most `budget` bytes (at least one row), takes what they cost from it, and
    // says whether the image is up. Until it is, a texture in use stays on screen.
    std::expected<bool, RenderError> uploadRows(const TextureRows& gpu, std::uint64_t& budget);
    // The same for pixels that are first prepared for the screen on the preparer's worker
    // (the part of the image in `region`, converted and scaled to `size`): until they are,
    // the call only looks and says not yet. Pixels that cannot be prepared are dropped (an
    // old texture stays; without one the image goes). The image's pixels are kept, so that
    // another part or a larger size can be prepared again.
    std::expected<bool, RenderError> prepareAndUploadRows(const TextureRows& gpu, ImagePreparer& preparer,
                                                          const ImageRegion& region, const PreparedSize& size,
                                                          std::uint64_t& budget);
    // Whether the texture holds `region` at `scale` texture pixels per image pixel or more.
    bool covers(const ImageRegion& region, double scale) const noexcept;
    // Prepares the kept pixels again (the texture stays meanwhile); false without them.
    bool prepareAgain() noexcept;
    // The part of the image the texture on screen holds.
    const ImageRegion& shownRegion() const noexcept { return shownRegion_; }
    // The size of the image's own pixels (the newest staged).
    std::uint32_t imageWidth() const noexcept { return imageWidth_; }
    std::uint32_t imageHeight() const noexcept { return imageHeight_; }
    // Whether the waiting pixels are with the preparer, or their texture is still being written.
    bool preparing() const noexcept { return job_ != nullptr || landing(); }
    // Whether a texture the preparer made waits for its writes to be complete.
    bool landing() const noexcept { return static_cast<bool>(landed_); }
    // Rows of the waiting pixels already on the GPU.
    std::uint32_t rowsUploaded() const noexcept { return rowsUp_; }
    // Texture pixels per pixel of the image (below 1 for an image scaled down for the screen).
    float textureScaleX() const noexcept {
        return shownRegion_.width ? float(texture_.width()) / float(shownRegion_.width) : 1.f;
    }
    float textureScaleY() const noexcept {
        return shownRegion_.height ? float(texture_.height()) / float(shownRegion_.height) : 1.f;
    }

private:
    std::expected<bool, RenderError> takeLanded();
    bool hasTexture() const noexcept {
        return state_ == RendererImageState::replace || state_ == RendererImageState::ready ||
               state_ == RendererImageState::unloadReady || state_ == RendererImageState::unloadReplace;
    }
    RendererImageState state_ = RendererImageState::pending;
    std::optional<PixelData> pixels_;
    GpuTexture texture_;
    std::optional<GpuTexture> incoming_;         // the waiting pixels' texture while its rows go up
    std::function<bool(std::uint64_t)> landed_;  // set while the preparer's texture is written
    std::uint32_t rowsUp_ = 0;
    std::shared_ptr<PreparationJob> job_;
    bool prepared_ = false;          // the waiting pixels are the preparer's result
    std::optional<PixelData> kept_;  // the image's own pixels, shared with the job
    // The part of the image the waiting pixels and the texture on screen hold.
    ImageRegion waitingRegion_, shownRegion_;
    std::uint32_t imageWidth_ = 0, imageHeight_ = 0;
};

}  // namespace quorrel
