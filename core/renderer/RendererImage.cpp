/*
 * Takes an image's pixels from staging to a texture and swaps that texture in only when it is
 * complete. Pixels go up whole, in bands of rows within a byte budget, or by way of a preparation
 * job whose result is either uploaded in bands or arrives as a texture still being written. The
 * state tells whether texture_ may be drawn, and calls repeated over several frames carry on from
 * the job, the incoming texture and the row count kept here.
 */
#include "renderer/RendererImage.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "renderer/ImagePreparer.h"

namespace quorrel {

namespace {

// The input steps by bpp and the output by 4, so `pixel` has to set all four output bytes.
template <class Pixel>
void expand(const std::uint8_t* in, std::size_t count, std::uint32_t bpp, std::uint8_t* out, Pixel&& pixel) {
    for (std::size_t i = 0; i < count; ++i) pixel(&in[i * bpp], &out[i * 4]);
}

// `count` pixels of `format` from `in` to rgba at `out`.
void toRgba(ImageFormat format, const std::uint8_t* in, std::size_t count, std::uint8_t* out) {
    const std::uint32_t bpp = bytesPerPixel(format);
    switch (format) {
    case ImageFormat::gray:
        expand(in, count, bpp, out,
               [](const std::uint8_t* s, std::uint8_t* d) { d[0] = d[1] = d[2] = s[0], d[3] = 255; });
        break;
    case ImageFormat::gray_alpha:
        expand(in, count, bpp, out,
               [](const std::uint8_t* s, std::uint8_t* d) { d[0] = d[1] = d[2] = s[0], d[3] = s[1]; });
        break;
    case ImageFormat::rgb:
        expand(in, count, bpp, out,
               [](const std::uint8_t* s, std::uint8_t* d) { d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255; });
        break;
    case ImageFormat::bgr:
        expand(in, count, bpp, out,
               [](const std::uint8_t* s, std::uint8_t* d) { d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = 255; });
        break;
    case ImageFormat::bgra:
        expand(in, count, bpp, out,
               [](const std::uint8_t* s, std::uint8_t* d) { d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = s[3]; });
        break;
    case ImageFormat::rgba: std::memcpy(out, in, count * 4); break;
    }
}

}  // namespace

// The size check comes before the allocation: it keeps the reads inside the buffer and count * 4
// from overflowing size_t.
std::expected<void, RenderError> convertToRgba(PixelData& data) {
    if (data.format == ImageFormat::rgba) return {};
    const std::uint64_t need = std::uint64_t(data.width) * data.height * bytesPerPixel(data.format);
    if (!data.whole() || need > std::numeric_limits<std::size_t>::max() / 4)
        return std::unexpected(RenderError::ImageConversionError);
    const std::size_t count = std::size_t(data.width) * data.height;
    std::vector<std::uint8_t> out(count * 4);
    toRgba(data.format, data.view().data(), count, out.data());
    data.bytes = std::move(out);
    // view() prefers the shared bytes, so keeping them would pair the old pixels with the new
    // format.
    data.shared.reset();
    data.format = ImageFormat::rgba;
    return {};
}

// Checks nothing itself: the data must be whole and the band inside the image. The pointer
// returned leads into `data` or `scratch` and lasts only as long as that buffer is unchanged.
const std::uint8_t* rgbaRows(const PixelData& data, std::uint32_t top, std::uint32_t rows,
                             std::vector<std::uint8_t>& scratch) {
    const std::size_t count = std::size_t(data.width) * rows;
    const std::uint8_t* in = data.view().data() + std::size_t(top) * data.width * bytesPerPixel(data.format);
    if (data.format == ImageFormat::rgba) return in;
    scratch.resize(count * 4);
    toRgba(data.format, in, count, scratch.data());
    return scratch.data();
}

// The image's size is stored apart from the pixels, since prepared pixels of another size may take
// their place.
RendererImage RendererImage::makePending(PixelData pixels) noexcept {
    RendererImage image;
    image.state_ = RendererImageState::pending;
    image.imageWidth_ = pixels.width;
    image.imageHeight_ = pixels.height;
    image.pixels_ = std::move(pixels);
    return image;
}

// The three unload states mirror the three live ones, so hasTexture() still answers correctly
// after the mark. Marking twice changes nothing.
void RendererImage::markForUnload() noexcept {
    if (job_) job_->cancel();
    switch (state_) {
    case RendererImageState::pending: state_ = RendererImageState::unloadPending; break;
    case RendererImageState::replace: state_ = RendererImageState::unloadReplace; break;
    case RendererImageState::ready: state_ = RendererImageState::unloadReady; break;
    default: break;
    }
}

void RendererImage::replacePending(PixelData incoming) noexcept {
    imageWidth_ = incoming.width;
    imageHeight_ = incoming.height;
    pixels_ = std::move(incoming);
    // New pixels start their preparation and upload over.
    if (job_) job_->cancel();
    job_.reset();
    kept_.reset();
    prepared_ = false;
    incoming_.reset();
    landed_ = {};
    rowsUp_ = 0;
    // hasTexture() still reads the old state here: unloadReady becomes replace and keeps its
    // texture, unloadPending becomes pending.
    state_ = hasTexture() ? RendererImageState::replace : RendererImageState::pending;
}

std::expected<bool, RenderError> RendererImage::uploadRows(const TextureRows& gpu, std::uint64_t& budget) {
    if (!pixels_) return true;
    const PixelData& px = *pixels_;
    // A zero width would make rowBytes zero and the division below fail; whole pixels keep each
    // band's reads in bounds.
    if (px.width == 0 || px.height == 0 || !px.whole()) return std::unexpected(RenderError::ImageConversionError);
    if (!incoming_) {
        auto texture = gpu.make(px.width, px.height);
        if (!texture) return std::unexpected(RenderError::UploadFailed);
        incoming_ = std::move(*texture);
        rowsUp_ = 0;
    }
    // One band: the rows the budget pays for, or one.
    const std::uint64_t rowBytes = std::uint64_t(px.width) * 4;
    // With 100-pixel rows of 400 bytes, a budget of 1000 pays for 2 rows and leaves 200. A budget
    // of 200 still sends 1 row, so the upload always advances, and the budget then stops at 0
    // instead of wrapping.
    const auto rows = std::uint32_t(std::clamp<std::uint64_t>(budget / rowBytes, 1, px.height - rowsUp_));
    std::vector<std::uint8_t> scratch;
    gpu.write(*incoming_, rowsUp_, rows, rgbaRows(px, rowsUp_, rows, scratch));
    rowsUp_ += rows;
    budget -= std::min(budget, rows * rowBytes);
    if (rowsUp_ < px.height) return false;
    // The old texture goes only now that the new one is up.
    texture_ = std::move(*incoming_);
    incoming_.reset();
    // Prepared pixels may hold only part of the image, so their region comes from the job;
    // unprepared ones cover it all.
    shownRegion_ = prepared_ ? waitingRegion_ : ImageRegion{0, 0, px.width, px.height};
    pixels_.reset();
    prepared_ = false;
    rowsUp_ = 0;
    state_ = RendererImageState::ready;
    return true;
}

// Runs as steps over repeated calls: submit the job, poll it, then upload its rows or wait for its
// texture. `region` and `size` count only in the call that submits; later values have no effect
// until a new preparation starts.
std::expected<bool, RenderError> RendererImage::prepareAndUploadRows(const TextureRows& gpu, ImagePreparer& preparer,
                                                                     const ImageRegion& region,
                                                                     const PreparedSize& size, std::uint64_t& budget) {
    if (!pixels_) return true;
    if (!prepared_) {
        if (!job_) {
            // The pixels are shared with the job and kept for later preparations: none is a copy.
            if (!pixels_->shared && !pixels_->bytes.empty()) {
                pixels_->shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(pixels_->bytes));
                pixels_->bytes = {};
            }
            kept_ = *pixels_;
            job_ = preparer.submit(*pixels_, region, size);
            return false;
        }
        // An empty result means the job is still running; a result that holds an error means it
        // failed.
        auto result = job_->take();
        if (!result) return false;
        job_.reset();
        // Dropping the kept pixels as well makes prepareAgain() refuse, so a failed image is not
        // submitted over and over. Without an old texture the image is marked to unload.
        if (!*result) {
            pixels_.reset();
            kept_.reset();
            state_ = hasTexture() ? RendererImageState::ready : RendererImageState::unloadPending;
            return std::unexpected(result->error());
        }
        pixels_ = std::move((*result)->pixels);
        waitingRegion_ = (*result)->region;
        prepared_ = true;
        if ((*result)->texture) {
            incoming_ = std::move((*result)->texture->texture);
            landed_ = std::move((*result)->texture->landed);
        }
    }
    // A texture written by the preparer needs no rows from here and leaves the budget untouched.
    if (landed_) return takeLanded();
    return uploadRows(gpu, budget);
}

std::expected<bool, RenderError> RendererImage::takeLanded() {
    // Asked with 0 so the frame does not wait; the old texture stays in use until a later call
    // finds the writes complete.
    if (!landed_(0)) return false;
    // Bound afresh by every draw from here on, as a texture written elsewhere must be.
    texture_ = std::move(*incoming_);
    incoming_.reset();
    landed_ = {};
    shownRegion_ = waitingRegion_;
    pixels_.reset();
    prepared_ = false;
    rowsUp_ = 0;
    state_ = RendererImageState::ready;
    return true;
}

// The scale is capped at 1, as more texture pixels than the image has would add nothing. For a
// scale of 0.5, 495 texture pixels across 1000 image pixels pass, since 0.495 is above 0.49.
bool RendererImage::covers(const ImageRegion& region, double scale) const noexcept {
    if (!hasTexture() || !shownRegion_.contains(region)) return false;
    // A texture a little smaller than asked (rounding) does.
    return std::min(textureScaleX(), textureScaleY()) >= std::min(scale, 1.0) * 0.98;
}

// Refuses while an upload is waiting or the image is unloading, since replacePending would restart
// the one and undo the other. That call also clears kept_, which the next submission sets again.
bool RendererImage::prepareAgain() noexcept {
    if (!kept_ || needsUpload() || isUnloading()) return false;
    PixelData again = *kept_;
    replacePending(std::move(again));
    return true;
}

// Goes up in one call, whatever the size. The pixels are dropped only after the texture exists, so
// a failed attempt can be repeated.
std::expected<void, RenderError> RendererImage::upload(const TextureMaker& makeTexture) {
    if (!pixels_) return {};
    if (auto r = convertToRgba(*pixels_); !r) return r;
    auto texture = makeTexture(*pixels_);
    if (!texture) return std::unexpected(RenderError::UploadFailed);
    // The old texture goes only now that the new one exists.
    texture_ = std::move(*texture);
    shownRegion_ = ImageRegion{0, 0, pixels_->width, pixels_->height};
    pixels_.reset();
    state_ = RendererImageState::ready;
    return {};
}

}  // namespace quorrel
