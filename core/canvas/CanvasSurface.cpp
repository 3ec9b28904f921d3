/*
 * Allocates pixel buffers, locates runs of pixels in them and writes spans of paint. Pixels lie
 * row after row without padding, so pixel (x, y) has index y * width + x, and in a packed format a
 * row can begin in the middle of a byte. paintSpan hands plain overwrites to paintPixel and sends
 * everything else through getStride to the Compositor. Only the first pixel of a run is checked
 * against the surface, so the caller must keep the rest of the run inside it.
 */
#include "canvas/CanvasSurface.h"

#include <cstring>
#include <limits>
#include <new>

#include "canvas/Compositor.h"

namespace quorrel::canvas {

namespace {

// Alpha of `pixel` narrowed to a packed depth.
unsigned narrowAlpha(Pixel pixel, unsigned bits) noexcept {
    switch (bits) {
    case 4: return pixel.toAlpha4();
    case 2: return pixel.toAlpha2();
    default: return pixel.toAlpha1();
    }
}

// Repeats a packed value until it fills a byte, since 17 is 0x11 and 85 is 0x55. With 2 bits, t =
// 2 gives 170, binary 10101010.
std::uint8_t replicate(unsigned t, unsigned bits) noexcept {
    switch (bits) {
    case 4: return std::uint8_t(t * 17);
    case 2: return std::uint8_t(t * 85);
    default: return t ? 0xFF : 0;
    }
}

// Here n counts 32-bit words, not bytes; memcpy makes the write valid at any alignment.
void fillWords(std::uint8_t* at, std::size_t n, std::uint32_t word) noexcept {
    for (std::size_t i = 0; i < n; ++i) std::memcpy(at + 4 * i, &word, 4);
}

}  // namespace

std::expected<CanvasSurface, CanvasError> CanvasSurface::initPixel(std::pmr::memory_resource* allocator,
                                                                   std::int32_t width, std::int32_t height,
                                                                   Pixel pixel) {
    if (width < 1) return std::unexpected(CanvasError::InvalidWidth);
    if (height < 1) return std::unexpected(CanvasError::InvalidHeight);
    // Widened before multiplying, because 65536 × 65536 pixels would already overflow 32 bits.
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    const PixelFormat f = pixel.format;
    std::uint64_t len = 0;
    std::uint64_t bytes = 0;
    if (isWordFormat(f)) {
        len = pixels;
        bytes = pixels * 4;
    } else {
        // Bits are rounded up to bytes once for the whole surface, not per row: 3 × 3 alpha2
        // pixels take 18 bits and so 3 bytes.
        len = bytes = (pixels * bitsPerPixel(f) + 7) / 8;
    }
    if (bytes > std::uint64_t(std::numeric_limits<std::ptrdiff_t>::max()))
        return std::unexpected(CanvasError::OutOfMemory);

    CanvasSurface s;
    try {
        // Size and alignment here must match the deallocate call in deinit.
        s.buffer = static_cast<std::uint8_t*>(allocator->allocate(std::size_t(bytes), 4));
    } catch (const std::bad_alloc&) {
        return std::unexpected(CanvasError::OutOfMemory);
    }
    s.len = std::size_t(len);
    s.width = width;
    s.height = height;
    s.format = f;
    // The surface takes the pixel's own format, so the value is stored without conversion. Spare
    // bits in the last byte of a packed surface are filled too.
    switch (f) {
    case PixelFormat::alpha8: std::memset(s.buffer, int(pixel.value & 0xFF), s.len); break;
    case PixelFormat::alpha4: std::memset(s.buffer, int((pixel.value & 15) * 17), s.len); break;
    case PixelFormat::alpha2: std::memset(s.buffer, int((pixel.value & 3) * 85), s.len); break;
    case PixelFormat::alpha1: std::memset(s.buffer, (pixel.value & 1) ? 0xFF : 0, s.len); break;
    default: fillWords(s.buffer, s.len, pixel.value); break;
    }
    return s;
}

void CanvasSurface::deinit(std::pmr::memory_resource* allocator) noexcept {
    // A second call on the same object stops here because len is already 0. Copies of the surface
    // share the buffer and are not reset, so only one of them may be released.
    if (len == 0 || buffer == nullptr) return;
    // The size is recomputed from len and format, so neither may change after initPixel.
    allocator->deallocate(buffer, byteSize(), 4);
    buffer = nullptr;
    len = 0;
}

PixelStride CanvasSurface::getStride(std::int32_t x, std::int32_t y, std::size_t n) const noexcept {
    PixelStride s;
    s.format = format;
    // A start outside the surface gives an empty stride: null buffer and a pixel count of 0.
    if (!contains(x, y)) return s;
    const std::size_t i = std::size_t(y) * std::size_t(width) + std::size_t(x);
    switch (format) {
    case PixelFormat::alpha8:
        s.buffer = buffer + i;
        s.len = n;
        break;
    case PixelFormat::alpha4:
        s.buffer = buffer + i / 2;
        s.bitOffset = std::uint8_t(i & 1);
        s.count = n;
        // Counts the bytes touched, including the pixels skipped in the first one. For i = 3 and n
        // = 2 the offset is 1, and (3 * 4 + 7) / 8 gives 2 bytes.
        s.len = ((n + (i & 1)) * 4 + 7) / 8;
        break;
    case PixelFormat::alpha2:
        s.buffer = buffer + i / 4;
        s.bitOffset = std::uint8_t(i & 3);
        s.count = n;
        s.len = ((n + (i & 3)) * 2 + 7) / 8;
        break;
    case PixelFormat::alpha1:
        s.buffer = buffer + i / 8;
        s.bitOffset = std::uint8_t(i & 7);
        s.count = n;
        s.len = (n + (i & 7) + 7) / 8;
        break;
    default:
        s.buffer = buffer + 4 * i;
        s.len = n;
        break;
    }
    return s;
}

void CanvasSurface::paintPixel(std::int32_t x, std::int32_t y, std::size_t n, Pixel pixel) noexcept {
    if (!contains(x, y) || n == 0) return;
    const std::size_t i = std::size_t(y) * std::size_t(width) + std::size_t(x);
    const PixelFormat pf = pixel.format;
    switch (format) {
    case PixelFormat::argb: fillWords(buffer + 4 * i, n, pixel.toArgb()); return;
    case PixelFormat::abgr: fillWords(buffer + 4 * i, n, pixel.toAbgr()); return;
    // Colour sources lose their alpha byte without being divided by alpha, while an alpha-only
    // source leaves w at 0, which is black.
    case PixelFormat::xrgb: {
        std::uint32_t w = 0;
        if (pf == PixelFormat::argb) w = pixel.value & 0x00FFFFFFu;
        else if (pf == PixelFormat::xrgb) w = pixel.value;
        else if (pf == PixelFormat::xbgr || pf == PixelFormat::abgr) w = swapRedBlue(pixel.value) & 0x00FFFFFFu;
        fillWords(buffer + 4 * i, n, w);
        return;
    }
    case PixelFormat::xbgr: {
        std::uint32_t w = 0;
        if (pf == PixelFormat::abgr) w = pixel.value & 0x00FFFFFFu;
        else if (pf == PixelFormat::xbgr) w = pixel.value;
        else if (pf == PixelFormat::argb || pf == PixelFormat::xrgb) w = swapRedBlue(pixel.value) & 0x00FFFFFFu;
        fillWords(buffer + 4 * i, n, w);
        return;
    }
    case PixelFormat::alpha8: std::memset(buffer + i, pixel.alpha(), n); return;
    default: break;
    }

    const unsigned bits = bitsPerPixel(format);
    const unsigned per = 8 / bits;
    const unsigned t = narrowAlpha(pixel, bits);
    const std::size_t s = i / per;
    const std::size_t end = i + n;  // pixel after the run
    const std::size_t e = end / per;
    // The run ends inside the byte it starts in, so whole-byte writes would damage neighbouring
    // pixels.
    if (e == s) {
        for (std::size_t p = i; p < end; ++p) writePacked(buffer, bits, p, t);
        return;
    }
    // Leading partial byte, whole bytes between, trailing partial byte.
    for (std::size_t p = i; p < (s + 1) * per; ++p) writePacked(buffer, bits, p, t);
    // For alpha2 with i = 3 and n = 10, s is 0 and e is 3: pixel 3 is written singly, bytes 1 and
    // 2 here, and pixel 12 by the last loop.
    if (e > s + 1) std::memset(buffer + s + 1, replicate(t, bits), e - s - 1);
    for (std::size_t p = e * per; p < end; ++p) writePacked(buffer, bits, p, t);
}

void CanvasSurface::paintSpan(CompositeOperator op, const CanvasPattern& pattern, std::int32_t x, std::int32_t y,
                              std::size_t n, CompositorPrecision precision) noexcept {
    op = CompositeOperator(std::uint8_t(op) & 31);
    if (op == CompositeOperator::clear) {
        paintPixel(x, y, n, Pixel{0, PixelFormat::abgr});
        return;
    }
    if (const Pixel* px = std::get_if<Pixel>(&pattern.source)) {
        // An opaque source makes the destination's factor in src_over zero, so the result equals
        // src and nothing needs to be read back.
        if (op == CompositeOperator::src || (op == CompositeOperator::src_over && px->isOpaque())) {
            paintPixel(x, y, n, *px);
            return;
        }
    }
    const PixelStride stride = getStride(x, y, n);
    if (stride.pixelCount() == 0) return;
    const CompositorOperation steps[] = {
        {CompositorOperand{}, CompositorOperand::fromPattern(pattern, x, y), op},
    };
    Compositor::run(stride, steps, precision);
}

}  // namespace quorrel::canvas
