#include "renderer/RendererImage.h"

#include <limits>

namespace quorrel {

namespace {

template <class Pixel>
std::vector<std::uint8_t> expand(const PixelData& in, Pixel&& pixel) {
    const std::size_t count = std::size_t(in.width) * in.height;
    const std::uint32_t bpp = bytesPerPixel(in.format);
    std::vector<std::uint8_t> out(count * 4);
    for (std::size_t i = 0; i < count; ++i) pixel(&in.bytes[i * bpp], &out[i * 4]);
    return out;
}

}  // namespace

std::expected<void, RenderError> convertToRgba(PixelData& data) {
    if (data.format == ImageFormat::rgba) return {};
    const std::uint64_t need = std::uint64_t(data.width) * data.height * bytesPerPixel(data.format);
    if (need > data.bytes.size() || need > std::numeric_limits<std::size_t>::max() / 4)
        return std::unexpected(RenderError::ImageConversionError);
    std::vector<std::uint8_t> out;
    switch (data.format) {
    case ImageFormat::gray:
        out = expand(data, [](const std::uint8_t* s, std::uint8_t* d) { d[0] = d[1] = d[2] = s[0], d[3] = 255; });
        break;
    case ImageFormat::gray_alpha:
        out = expand(data, [](const std::uint8_t* s, std::uint8_t* d) { d[0] = d[1] = d[2] = s[0], d[3] = s[1]; });
        break;
    case ImageFormat::rgb:
        out = expand(data,
                     [](const std::uint8_t* s, std::uint8_t* d) { d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255; });
        break;
    case ImageFormat::bgr:
        out = expand(data,
                     [](const std::uint8_t* s, std::uint8_t* d) { d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = 255; });
        break;
    case ImageFormat::bgra:
        out = expand(
            data, [](const std::uint8_t* s, std::uint8_t* d) { d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = s[3]; });
        break;
    case ImageFormat::rgba: break;
    }
    data.bytes = std::move(out);
    data.format = ImageFormat::rgba;
    return {};
}

RendererImage RendererImage::makePending(PixelData pixels) noexcept {
    RendererImage image;
    image.state_ = RendererImageState::pending;
    image.pixels_ = std::move(pixels);
    return image;
}

void RendererImage::markForUnload() noexcept {
    switch (state_) {
    case RendererImageState::pending: state_ = RendererImageState::unloadPending; break;
    case RendererImageState::replace: state_ = RendererImageState::unloadReplace; break;
    case RendererImageState::ready: state_ = RendererImageState::unloadReady; break;
    default: break;
    }
}

void RendererImage::replacePending(PixelData incoming) noexcept {
    pixels_ = std::move(incoming);
    state_ = hasTexture() ? RendererImageState::replace : RendererImageState::pending;
}

std::expected<void, RenderError> RendererImage::upload(const TextureMaker& makeTexture) {
    if (!pixels_) return {};
    if (auto r = convertToRgba(*pixels_); !r) return r;
    auto texture = makeTexture(*pixels_);
    if (!texture) return std::unexpected(RenderError::UploadFailed);
    // The old texture goes only now that the new one exists.
    texture_ = std::move(*texture);
    pixels_.reset();
    state_ = RendererImageState::ready;
    return {};
}

}  // namespace quorrel
