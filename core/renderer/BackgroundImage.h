#pragma once
// The configured background image: read the file, recognise its type, decode
// PNG or JPEG into rgba pixels and hand them to the renderer's background
// image for upload. Nothing here fails the surface: every problem with the
// file is a warning and leaves the previous image in place.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "os/Log.h"
#include "renderer/RenderError.h"
#include "renderer/RendererImage.h"

namespace quorrel {

enum class ImageFileType : std::uint8_t { jpeg, png, gif, bmp, qoi, webp };

std::string_view fileTypeName(ImageFileType t) noexcept;
// By content first, then by the path's extension.
std::optional<ImageFileType> detectImageFileType(std::span<const std::uint8_t> bytes, std::string_view path) noexcept;

// What a decode may allocate: each side at most the largest texture, and at
// most `maxBytes` of pixels, so a small file cannot ask for gigabytes.
struct ImageLimits {
    std::uint32_t maxSide = 16384;
    std::uint64_t maxBytes = 256ull << 20;
};

// Refuses an empty image (DecodeError) or one beyond the limits (ImageTooLarge, with a warning).
std::expected<void, RenderError> checkImageSize(std::uint64_t width, std::uint64_t height, const ImageLimits& limits,
                                                log::Scope scope);

std::expected<PixelData, RenderError> decodePng(std::span<const std::uint8_t> bytes, const ImageLimits& limits);
std::expected<PixelData, RenderError> decodeJpeg(std::span<const std::uint8_t> bytes, const ImageLimits& limits);

// Loads `path` (nothing: unload the current image) into `image`.
void loadBackgroundImage(const std::optional<std::string>& path, std::optional<RendererImage>& image,
                         const ImageLimits& limits);

}  // namespace quorrel
