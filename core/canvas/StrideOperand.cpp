/*
 * Unpacks runs of pixels into separate red, green, blue and alpha lanes and packs the lanes back.
 * Both directions take the same three branches: four-byte formats, alpha8, then packed alpha of 4,
 * 2 or 1 bits. The public calls add the lane count and settle two edge cases, the alpha of unused
 * lanes and the threshold for 1-bit alpha.
 */
#include "canvas/StrideOperand.h"

namespace quorrel::canvas {

namespace {

// Byte positions of red and blue inside a 4-byte pixel.
constexpr unsigned redByte(PixelFormat f) noexcept {
    // Red and blue trade places between the byte orders while green stays at byte 1, so callers
    // find blue at 2 minus this value.
    return (f == PixelFormat::argb || f == PixelFormat::xrgb) ? 2 : 0;
}

void loadLanes(const PixelStride& s, std::size_t offset, std::size_t n, IntBatch& b) noexcept {
    const PixelFormat f = s.format;
    if (isWordFormat(f)) {
        const unsigned rb = redByte(f), bb = 2 - rb;
        const bool hasAlpha = f == PixelFormat::argb || f == PixelFormat::abgr;
        const std::uint8_t* p = s.buffer + 4 * offset;
        for (std::size_t i = 0; i < n; ++i, p += 4) {
            b.c[0][i] = p[rb];
            b.c[1][i] = p[1];
            b.c[2][i] = p[bb];
            b.c[3][i] = hasAlpha ? p[3] : 255;
        }
        return;
    }
    if (f == PixelFormat::alpha8) {
        // Formats with alpha alone leave the colour lanes as the caller initialised them.
        for (std::size_t i = 0; i < n; ++i) b.c[3][i] = s.buffer[offset + i];
        return;
    }
    const unsigned bits = bitsPerPixel(f);
    // Stretches the packed maximum to 255, as 15 * 17, 3 * 85 or 1 * 255; a 2-bit value of 2 loads
    // as 170.
    const unsigned widen = bits == 4 ? 17 : bits == 2 ? 85 : 255;
    for (std::size_t i = 0; i < n; ++i)
        b.c[3][i] = std::uint16_t(readPacked(s.buffer, bits, s.bitOffset + offset + i) * widen);
}

void storeLanes(const IntBatch& b, const PixelStride& s, std::size_t offset, std::size_t count,
                bool wholeLaneAlpha1) noexcept {
    const PixelFormat f = s.format;
    if (isWordFormat(f)) {
        const unsigned rb = redByte(f), bb = 2 - rb;
        const bool hasAlpha = f == PixelFormat::argb || f == PixelFormat::abgr;
        std::uint8_t* p = s.buffer + 4 * offset;
        for (std::size_t i = 0; i < count; ++i, p += 4) {
            // The cast keeps the low byte, so a lane of 256 would be stored as 0, not as 255.
            p[rb] = std::uint8_t(b.c[0][i]);
            p[1] = std::uint8_t(b.c[1][i]);
            p[bb] = std::uint8_t(b.c[2][i]);
            p[3] = hasAlpha ? std::uint8_t(b.c[3][i]) : 0;
        }
        return;
    }
    if (f == PixelFormat::alpha8) {
        for (std::size_t i = 0; i < count; ++i) s.buffer[offset + i] = std::uint8_t(b.c[3][i]);
        return;
    }
    const unsigned bits = bitsPerPixel(f);
    for (std::size_t i = 0; i < count; ++i) {
        const Pixel a{std::uint8_t(b.c[3][i]), PixelFormat::alpha8};
        unsigned v = bits == 4 ? a.toAlpha4() : bits == 2 ? a.toAlpha2() : a.toAlpha1();
        // Compares the 16-bit lane before it is cut to a byte: 256 sets the bit here although its
        // low byte is 0.
        if (bits == 1 && wholeLaneAlpha1) v = b.c[3][i] > 127 ? 1 : 0;
        writePacked(s.buffer, bits, s.bitOffset + offset + i, v);
    }
}

}  // namespace

IntBatch StrideOperand::loadBatch(const PixelStride& stride, std::size_t offset) noexcept {
    IntBatch b;
    loadLanes(stride, offset, batchLanes, b);
    return b;
}

IntBatch StrideOperand::loadPartial(const PixelStride& stride, std::size_t offset, std::size_t n) noexcept {
    IntBatch b;
    // Filled before loading because loadLanes writes the first n lanes only; the lanes after them
    // must read as opaque too.
    if (stride.format == PixelFormat::xrgb || stride.format == PixelFormat::xbgr) b.c[3].fill(255);
    loadLanes(stride, offset, n, b);
    return b;
}

void Compositor::storePartial(const IntBatch& b, const PixelStride& s, std::size_t offset, std::size_t count) noexcept {
    storeLanes(b, s, offset, count, false);
}

// The full-batch store tests the whole alpha lane for alpha1; the partial store its low byte.
void Compositor::storeBatch(const IntBatch& batch, const PixelStride& stride, std::size_t offset) noexcept {
    storeLanes(batch, stride, offset, batchLanes, true);
}

}  // namespace quorrel::canvas
