/*
 * Pixels from one deterministic generator pass through zlib, libpng or both, then base64, and end
 * up between the APC introducer and its terminator. The helpers share no state, so equal arguments
 * give equal pixels. A failing encoder marks the running test failed through EXPECT, but the
 * helper still returns a string.
 */
#pragma once
// Kitty graphics transmissions for tests: a gradient image sent
// zlib-compressed or as PNG, the whole APC string.

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "apprt/SurfaceLimits.h"

namespace quorrel::testing {

inline std::vector<unsigned char> gradient(std::uint32_t w, std::uint32_t h) {
    std::vector<unsigned char> px(std::size_t(w) * h * 4);
    // Alpha is opaque; the three colour bytes all hold the pixel's index modulo 251, so bytes 4 to
    // 6 are 1 and pixel 251 starts again at 0.
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<unsigned char>(i % 4 == 3 ? 255 : i / 4 % 251);
    return px;
}

inline std::string imageBase64(const std::vector<unsigned char>& v) {
    return apprt::base64Encode({reinterpret_cast<const char*>(v.data()), v.size()});
}

inline std::vector<unsigned char> zlibBytes(const std::vector<unsigned char>& v) {
    // Worst-case room going in; compress overwrites it with the length really used, hence the
    // resize.
    uLongf size = compressBound(uLong(v.size()));
    std::vector<unsigned char> packed(size);
    EXPECT_EQ(compress(packed.data(), &size, v.data(), uLong(v.size())), Z_OK);
    packed.resize(size);
    return packed;
}

// `keys` then the image's own size and compression; the whole APC string.
// The size declared may differ from the pixels'.
inline std::string zlibImage(const std::string& keys, std::uint32_t w, std::uint32_t h, std::uint32_t declaredW = 0) {
    // A declaredW of 0 means the true width. With w=50, h=40, declaredW=60 the header says s=60
    // while the data still inflates to 8000 bytes.
    return "\x1b_G" + keys + ",f=32,o=z,s=" + std::to_string(declaredW ? declaredW : w) + ",v=" + std::to_string(h) +
           ";" + imageBase64(zlibBytes(gradient(w, h))) + "\x1b\\";
}

inline std::vector<unsigned char> pngBytes(std::uint32_t w, std::uint32_t h) {
    const auto px = gradient(w, h);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = PNG_FORMAT_RGBA;
    // The first call, without a buffer, only finds the size that the second needs.
    png_alloc_size_t size = 0;
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, px.data(), 0, nullptr));
    std::vector<unsigned char> out(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, px.data(), 0, nullptr));
    out.resize(size);
    return out;
}

inline std::string pngImage(const std::string& keys, std::uint32_t w, std::uint32_t h) {
    return "\x1b_G" + keys + ",f=100;" + imageBase64(pngBytes(w, h)) + "\x1b\\";
}

// A PNG sent zlib-compressed.
inline std::string zlibPngImage(const std::string& keys, std::uint32_t w, std::uint32_t h) {
    return "\x1b_G" + keys + ",f=100,o=z;" + imageBase64(zlibBytes(pngBytes(w, h))) + "\x1b\\";
}

}  // namespace quorrel::testing
