#pragma once
// Turning gathered image bytes into pixels: zlib inflation, PNG decoding,
// the size and length checks of a completed image, and pixel conversion.

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "terminal/kitty/KittyGraphicsCommand.h"

namespace quorrel::kitty {

enum class LoadError {
    UnsupportedFormat,
    InvalidData,
    UnsupportedMedium,
    TemporaryFileNotInTempDir,
    TemporaryFileNotNamedCorrectly,
    DimensionsTooLarge,
    DecompressionFailed,
    DimensionsRequired,
    InsufficientData,
    OutOfMemory,
};
// The reply text a load error gives the program.
std::string_view responseText(LoadError e) noexcept;

inline constexpr std::uint64_t kMaxImageData = 419'430'400;
inline constexpr std::uint32_t kMaxDimension = 10'000;

struct DecodedPng {
    std::vector<std::uint8_t> pixels;  // RGBA, not premultiplied, no row padding
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

enum class PngError { OutOfMemory, Overflow, TooLarge, DecodeFailed };

// Decodes the first frame of a PNG. A pixel buffer above `maxPixelBytes` is
// refused (TooLarge) before anything is allocated for it.
std::expected<DecodedPng, PngError> decodePng(std::span<const std::uint8_t> bytes,
                                              std::uint64_t maxPixelBytes = 4'294'967'296ULL) noexcept;

// Inflates one zlib stream into at most `limit` bytes.
std::expected<std::vector<std::uint8_t>, LoadError> inflateZlib(std::span<const std::uint8_t> bytes,
                                                                std::uint64_t limit = kMaxImageData) noexcept;

std::uint32_t bytesPerPixel(ImageFormat f) noexcept;

namespace pixel {
// Each converts a whole number of source pixels to RGBA.
std::vector<std::uint8_t> rgbToRgba(std::span<const std::uint8_t> in);
std::vector<std::uint8_t> grayToRgba(std::span<const std::uint8_t> in);
std::vector<std::uint8_t> grayAlphaToRgba(std::span<const std::uint8_t> in);
std::expected<std::vector<std::uint8_t>, LoadError> toRgba(ImageFormat f, std::span<const std::uint8_t> in) noexcept;
}  // namespace pixel

// An image whose data is still being gathered.
struct PendingImage {
    std::uint32_t image_id = 0, image_number = 0, placement_id = 0;
    std::uint32_t width = 0, height = 0;
    ImageFormat format = ImageFormat::rgba;
    bool compression = false;
    bool n_flag = false;
    bool implicit_id = false;
    std::vector<std::uint8_t> data;
};

// A stored image's header and pixel data.
struct KittyImage {
    std::uint32_t image_id = 0, image_number = 0;
    std::uint32_t width = 0, height = 0;
    ImageFormat format = ImageFormat::rgba;
    bool n_flag = false;
    bool implicit_id = false;
    std::uint64_t generation = 0;
    std::vector<std::uint8_t> data;
};

// Finishes a pending image: inflate, decode, check sizes and length. With
// `frame` set, longer data is cut to size and short data is an error of its
// own. On success the pending image is left empty; on failure it is intact.
std::expected<KittyImage, LoadError> completeImage(PendingImage& pending, bool frame = false) noexcept;

}  // namespace quorrel::kitty
