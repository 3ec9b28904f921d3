/*
 * Describes pixels as a value tagged with its format, converts them between colour orders and
 * alpha depths, and declares the surface that stores them. CanvasSurface has no destructor:
 * initPixel allocates the buffer, deinit must release it with the same memory resource, and copies
 * share it. A PixelStride is a view into that buffer and is valid only until deinit. Lengths count
 * words for 4-byte formats and bytes for the others, so memory sizes must come from byteSize.
 */
#pragma once
// Pixel formats, tagged pixels and the pixel buffers the canvas draws into.
// Every colour on a surface is premultiplied by its alpha.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory_resource>

#include "canvas/CanvasError.h"

namespace quorrel::canvas {

// Words are copied to memory as they are, so an abgr word lies there as red, green, blue, alpha
// only on a little-endian CPU.
static_assert(std::endian::native == std::endian::little, "pixel words are little-endian");

// Names read from the high byte down, so argb holds alpha in bits 24 to 31. The numeric order
// matters: isWordFormat and isPackedFormat compare against 4, and alpha8 is neither a word nor a
// packed format.
enum class PixelFormat : std::uint8_t {
    argb = 0,
    xrgb = 1,
    xbgr = 2,
    abgr = 3,
    alpha8 = 4,
    alpha4 = 5,
    alpha2 = 6,
    alpha1 = 7,
};

constexpr bool isWordFormat(PixelFormat f) noexcept { return std::uint8_t(f) < 4; }
constexpr bool isPackedFormat(PixelFormat f) noexcept { return std::uint8_t(f) > 4; }

// Bits per pixel of a packed alpha format (4, 2, 1), 8 for alpha8, 32 otherwise.
constexpr unsigned bitsPerPixel(PixelFormat f) noexcept {
    switch (f) {
    case PixelFormat::alpha8: return 8;
    case PixelFormat::alpha4: return 4;
    case PixelFormat::alpha2: return 2;
    case PixelFormat::alpha1: return 1;
    default: return 32;
    }
}

// Bits per colour channel, the depth a dither reduces to.
constexpr unsigned channelDepth(PixelFormat f) noexcept { return isPackedFormat(f) ? bitsPerPixel(f) : 8; }

// Exchanges bits 0 to 7 with bits 16 to 23 and keeps the other two bytes: 0x11223344 becomes
// 0x11443322. Applying it twice restores the value.
constexpr std::uint32_t swapRedBlue(std::uint32_t v) noexcept {
    return (v & 0xFF00FF00u) | ((v & 0xFFu) << 16) | ((v >> 16) & 0xFFu);
}

// How value is read depends on format. Equality compares both raw fields, so the same colour in
// two formats, or with different unused bits, compares unequal.
struct Pixel {
    std::uint32_t value = 0;
    PixelFormat format = PixelFormat::abgr;

    constexpr std::uint32_t toAbgr() const noexcept;
    constexpr std::uint32_t toArgb() const noexcept;
    constexpr std::uint8_t alpha() const noexcept;
    constexpr std::uint8_t toAlpha4() const noexcept;
    constexpr std::uint8_t toAlpha2() const noexcept;
    constexpr std::uint8_t toAlpha1() const noexcept;
    constexpr bool isOpaque() const noexcept;

    friend constexpr bool operator==(const Pixel&, const Pixel&) = default;
};

// What a clear or an uncovered sample writes.
inline constexpr Pixel kTransparent{0, PixelFormat::abgr};

// Formats without alpha come out fully opaque whatever their top byte holds; alpha-only formats
// become black with that alpha.
constexpr std::uint32_t Pixel::toAbgr() const noexcept {
    switch (format) {
    case PixelFormat::argb: return swapRedBlue(value);
    case PixelFormat::xrgb: return swapRedBlue(value) | 0xFF000000u;
    case PixelFormat::xbgr: return value | 0xFF000000u;
    case PixelFormat::abgr: return value;
    default: return std::uint32_t(alpha()) << 24;
    }
}

constexpr std::uint32_t Pixel::toArgb() const noexcept {
    switch (format) {
    case PixelFormat::argb: return value;
    case PixelFormat::xrgb: return value | 0xFF000000u;
    case PixelFormat::xbgr: return swapRedBlue(value) | 0xFF000000u;
    case PixelFormat::abgr: return swapRedBlue(value);
    default: return std::uint32_t(alpha()) << 24;
    }
}

// Widens to 0..255 so that the largest value stays opaque: 15 * 17 and 3 * 85 are both 255. An
// alpha4 value of 8 becomes 136.
constexpr std::uint8_t Pixel::alpha() const noexcept {
    switch (format) {
    case PixelFormat::xrgb:
    case PixelFormat::xbgr: return 255;
    case PixelFormat::alpha8: return std::uint8_t(value);
    case PixelFormat::alpha4: return std::uint8_t((value & 15) * 17);
    case PixelFormat::alpha2: return std::uint8_t((value & 3) * 85);
    case PixelFormat::alpha1: return (value & 1) ? 255 : 0;
    default: return std::uint8_t(value >> 24);
    }
}

// Multiplying an alpha2 value by 5 repeats its two bits, so 2 becomes 10, binary 1010. Wider
// alphas keep their top four bits without rounding: 200 becomes 12.
constexpr std::uint8_t Pixel::toAlpha4() const noexcept {
    switch (format) {
    case PixelFormat::xrgb:
    case PixelFormat::xbgr: return 15;
    case PixelFormat::alpha4: return std::uint8_t(value & 15);
    case PixelFormat::alpha2: return std::uint8_t((value & 3) * 5);
    case PixelFormat::alpha1: return (value & 1) ? 15 : 0;
    default: return std::uint8_t(alpha() >> 4);
    }
}

// Narrowing keeps the top two bits, so an alpha4 value of 11, binary 1011, becomes 2.
constexpr std::uint8_t Pixel::toAlpha2() const noexcept {
    switch (format) {
    case PixelFormat::xrgb:
    case PixelFormat::xbgr: return 3;
    case PixelFormat::alpha4: return std::uint8_t((value >> 2) & 3);
    case PixelFormat::alpha2: return std::uint8_t(value & 3);
    case PixelFormat::alpha1: return (value & 1) ? 3 : 0;
    default: return std::uint8_t(alpha() >> 6);
    }
}

// The top bit decides, so an 8-bit alpha of 127 becomes 0 and 128 becomes 1.
constexpr std::uint8_t Pixel::toAlpha1() const noexcept {
    switch (format) {
    case PixelFormat::xrgb:
    case PixelFormat::xbgr: return 1;
    case PixelFormat::alpha4: return std::uint8_t((value >> 3) & 1);
    case PixelFormat::alpha2: return std::uint8_t((value >> 1) & 1);
    case PixelFormat::alpha1: return std::uint8_t(value & 1);
    default: return std::uint8_t(alpha() >> 7);
    }
}

// Tests the alpha at the format's own depth and ignores unused high bits. paintSpan relies on this
// to replace blending with a plain overwrite.
constexpr bool Pixel::isOpaque() const noexcept {
    switch (format) {
    case PixelFormat::xrgb:
    case PixelFormat::xbgr: return true;
    case PixelFormat::argb:
    case PixelFormat::abgr: return (value >> 24) == 255;
    case PixelFormat::alpha8: return (value & 0xFF) == 255;
    case PixelFormat::alpha4: return (value & 15) == 15;
    case PixelFormat::alpha2: return (value & 3) == 3;
    case PixelFormat::alpha1: return (value & 1) == 1;
    }
    return false;
}

// A run of consecutive pixels of one surface row.
struct PixelStride {
    // Points at the byte holding the first pixel; the stride does not own it.
    std::uint8_t* buffer = nullptr;
    std::size_t len = 0;         // storage elements: words for 4-byte formats, bytes otherwise
    // Counted in pixels, not bits: an alpha2 run starting at surface pixel 7 has offset 3.
    std::uint8_t bitOffset = 0;  // packed formats: first pixel's position in its byte
    std::size_t count = 0;       // packed formats: pixel count
    PixelFormat format = PixelFormat::alpha8;

    std::size_t pixelCount() const noexcept { return isPackedFormat(format) ? count : len; }
};

// Read and write one pixel of a packed alpha format; `p` counts pixels from `bytes`.
inline unsigned readPacked(const std::uint8_t* bytes, unsigned bits, std::size_t p) noexcept {
    // The first pixel of a byte sits in its lowest bits. With 2 bits, pixel 5 is in byte 1 at
    // shift 2.
    const unsigned per = 8 / bits;
    const unsigned shift = unsigned(p % per) * bits;
    return (bytes[p / per] >> shift) & ((1u << bits) - 1);
}

inline void writePacked(std::uint8_t* bytes, unsigned bits, std::size_t p, unsigned v) noexcept {
    const unsigned per = 8 / bits;
    const unsigned shift = unsigned(p % per) * bits;
    // The mask confines the write to one pixel: its neighbours in the byte survive, and bits of v
    // beyond the pixel's depth are dropped.
    const unsigned mask = ((1u << bits) - 1) << shift;
    std::uint8_t& b = bytes[p / per];
    b = std::uint8_t((b & ~mask) | ((v << shift) & mask));
}

// Forward declarations suffice for the signature of paintSpan, and CanvasPattern.h itself includes
// this header. The enums need their underlying type stated here.
enum class CompositeOperator : std::uint8_t;
enum class CompositorPrecision : std::uint8_t;
struct CanvasPattern;

// A default-constructed surface has zero width and height, so contains rejects each point and the
// paint calls draw nothing.
struct CanvasSurface {
    std::uint8_t* buffer = nullptr;
    std::size_t len = 0;  // words for 4-byte formats, bytes otherwise
    std::int32_t width = 0;
    std::int32_t height = 0;
    PixelFormat format = PixelFormat::alpha8;

    // Fails with InvalidWidth or InvalidHeight for sizes below 1 and with OutOfMemory when the
    // buffer cannot be had. The format of the pixel becomes that of the surface.
    static std::expected<CanvasSurface, CanvasError> initPixel(std::pmr::memory_resource* allocator, std::int32_t width,
                                                               std::int32_t height, Pixel pixel);
    void deinit(std::pmr::memory_resource* allocator) noexcept;

    // The length n is not clipped here or in the paint calls; a run passing the end of its row
    // continues into the next one.
    PixelStride getStride(std::int32_t x, std::int32_t y, std::size_t n) const noexcept;
    void paintPixel(std::int32_t x, std::int32_t y, std::size_t n, Pixel pixel) noexcept;
    void paintSpan(CompositeOperator op, const CanvasPattern& pattern, std::int32_t x, std::int32_t y, std::size_t n,
                   CompositorPrecision precision) noexcept;

    bool contains(std::int32_t x, std::int32_t y) const noexcept { return x >= 0 && y >= 0 && x < width && y < height; }
    std::size_t byteSize() const noexcept { return isWordFormat(format) ? len * 4 : len; }
};

}  // namespace quorrel::canvas
