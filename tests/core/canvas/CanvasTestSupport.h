/*
 * Gives the canvas tests a surface that frees itself, readers for single pixels, a text picture
 * for comparisons and a PNG dump for the eye. The readers build on each other: rawAt fetches the
 * stored value, alphaAt widens it to eight bits, and the text and PNG writers walk the surface
 * through alphaAt. Coordinates are not checked, so callers stay inside the surface.
 */
#pragma once
// Shared helpers of the canvas tests: an owning surface and pixel readers.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory_resource>
#include <string>
#include <vector>

#include "canvas/CanvasPattern.h"
#include "canvas/CanvasSurface.h"

namespace canvas_test {

using namespace quorrel::canvas;

inline std::pmr::memory_resource* heap() { return std::pmr::new_delete_resource(); }

// Full coverage in an alpha-only surface.
inline const CanvasPattern kInk = CanvasPattern::opaque(Pixel{255, PixelFormat::alpha8});

// A surface freed at scope end.
struct OwnedSurface {
    CanvasSurface s;
    OwnedSurface(std::int32_t w, std::int32_t h, Pixel init) {
        // The value is taken without looking at the error, so tests of refused sizes call
        // initPixel themselves.
        s = CanvasSurface::initPixel(std::pmr::new_delete_resource(), w, h, init).value();
    }
    // Storage goes back to the same resource that the constructor took it from.
    ~OwnedSurface() { s.deinit(std::pmr::new_delete_resource()); }
    // A copy would hold the same buffer and free it a second time.
    OwnedSurface(const OwnedSurface&) = delete;
    OwnedSurface& operator=(const OwnedSurface&) = delete;
    CanvasSurface* operator->() { return &s; }
    CanvasSurface& operator*() { return s; }
};

// The raw value of pixel (x, y) in the surface's own format.
inline std::uint32_t rawAt(const CanvasSurface& s, int x, int y) {
    // Rows have no padding: in a surface 2 wide, pixel (1, 2) has index 2·2 + 1 = 5.
    const std::size_t i = std::size_t(y) * std::size_t(s.width) + std::size_t(x);
    if (isWordFormat(s.format)) {
        std::uint32_t w;
        // memcpy reads the word whatever the alignment of the byte buffer.
        std::memcpy(&w, s.buffer + 4 * i, 4);
        return w;
    }
    if (s.format == PixelFormat::alpha8) return s.buffer[i];
    return readPacked(s.buffer, bitsPerPixel(s.format), i);
}

inline std::uint8_t alphaAt(const CanvasSurface& s, int x, int y) { return Pixel{rawAt(s, x, y), s.format}.alpha(); }

// Rows of the surface's alpha as text: '.' empty, '#' full, '+' partial.
inline std::string alphaArt(const CanvasSurface& s) {
    std::string out;
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            const int a = alphaAt(s, x, y);
            out += a == 0 ? '.' : a == 255 ? '#' : '+';
        }
        // The last row ends in a newline too, so expected strings must do the same.
        out += '\n';
    }
    return out;
}

// Writes the surface's alpha (scaled up `zoom` times, ink dark on white) as a grey PNG,
// for looking at shapes. Deflate "stored" blocks keep it free of any library.
inline void writeAlphaPng(const CanvasSurface& s, const std::string& path, int zoom = 8) {
    const std::uint32_t w = std::uint32_t(s.width * zoom), h = std::uint32_t(s.height * zoom);
    std::vector<std::uint8_t> raw;
    for (std::uint32_t y = 0; y < h; ++y) {
        // PNG puts a filter byte before each row, and 0 means unfiltered.
        raw.push_back(0);
        for (std::uint32_t x = 0; x < w; ++x)
            raw.push_back(std::uint8_t(255 - alphaAt(s, int(x) / zoom, int(y) / zoom)));
    }
    // Returns the running CRC without the final inversion, so chunk() applies ~ to it.
    auto crc32 = [](const std::uint8_t* d, std::size_t n, std::uint32_t c = 0xFFFFFFFFu) {
        for (std::size_t i = 0; i < n; ++i) {
            c ^= d[i];
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
        }
        return c;
    };
    auto be32 = [](std::vector<std::uint8_t>& v, std::uint32_t x) {
        for (int k = 3; k >= 0; --k) v.push_back(std::uint8_t(x >> (8 * k)));
    };
    std::vector<std::uint8_t> z = {0x78, 0x01};
    // A stored block has a 16-bit length, so 70000 bytes are split into 65535 and 4465. The i == 0
    // test yields one block even for empty data.
    for (std::size_t i = 0; i < raw.size() || i == 0; i += 65535) {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - i);
        z.push_back(i + n >= raw.size() ? 1 : 0);
        // Length and its complement are little-endian in deflate, unlike the big-endian PNG
        // fields.
        z.push_back(std::uint8_t(n));
        z.push_back(std::uint8_t(n >> 8));
        z.push_back(std::uint8_t(~n));
        z.push_back(std::uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + std::ptrdiff_t(i), raw.begin() + std::ptrdiff_t(i + n));
    }
    // Adler-32 covers the uncompressed rows, not the block headers.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    be32(z, (b << 16) | a);
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&](const char* type, const std::vector<std::uint8_t>& data) {
        // The length counts the data alone, while the CRC also covers the four type letters.
        be32(png, std::uint32_t(data.size()));
        std::vector<std::uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        png.insert(png.end(), body.begin(), body.end());
        be32(png, ~crc32(body.data(), body.size()));
    };
    std::vector<std::uint8_t> ihdr;
    be32(ihdr, w);
    be32(ihdr, h);
    ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
    chunk("IHDR", ihdr);
    chunk("IDAT", z);
    chunk("IEND", {});
    // If the file can't be opened, the picture is skipped silently and the test goes on.
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(png.data(), 1, png.size(), f);
        std::fclose(f);
    }
}

}  // namespace canvas_test
