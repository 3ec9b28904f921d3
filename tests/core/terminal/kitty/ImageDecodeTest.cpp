// Completing transmitted images: raw lengths, PNG, zlib, and conversion.

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <atomic>
#include <vector>

#include "terminal/kitty/ImageDecode.h"

namespace quorrel::kitty {
namespace {

std::vector<std::uint8_t> makePng(std::uint32_t w, std::uint32_t h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(std::size_t{w} * h * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7);
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::vector<std::uint8_t> out(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr));
    out.resize(size);
    return out;
}

std::vector<std::uint8_t> deflate(const std::vector<std::uint8_t>& in) {
    uLongf size = compressBound(in.size());
    std::vector<std::uint8_t> out(size);
    EXPECT_EQ(compress(out.data(), &size, in.data(), in.size()), Z_OK);
    out.resize(size);
    return out;
}

PendingImage pending(ImageFormat f, std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t> data) {
    PendingImage p;
    p.image_id = 1;
    p.format = f;
    p.width = w;
    p.height = h;
    p.data = std::move(data);
    return p;
}

TEST(ImageDecode, RawLengthsAndDimensions) {
    struct Case {
        ImageFormat format;
        std::uint32_t w, h;
        std::size_t len;
        bool frame;
        std::optional<LoadError> error;
        std::size_t stored;
    } cases[] = {
        {ImageFormat::rgb, 2, 2, 12, false, {}, 12},
        {ImageFormat::rgb, 2, 2, 11, false, LoadError::InvalidData, 0},
        {ImageFormat::rgb, 2, 2, 13, false, LoadError::InvalidData, 0},
        {ImageFormat::rgba, 2, 2, 20, true, {}, 16},  // frames are cut to size
        {ImageFormat::rgba, 2, 2, 15, true, LoadError::InsufficientData, 0},
        {ImageFormat::rgba, 0, 2, 16, false, LoadError::DimensionsRequired, 0},
        {ImageFormat::rgba, 10001, 1, 40004, false, LoadError::DimensionsTooLarge, 0},
    };
    for (const auto& c : cases) {
        auto p = pending(c.format, c.w, c.h, std::vector<std::uint8_t>(c.len, 9));
        const auto image = completeImage(p, c.frame);
        if (c.error) {
            ASSERT_FALSE(image) << c.len;
            EXPECT_EQ(image.error(), *c.error) << c.len;
            EXPECT_EQ(p.data.size(), c.len);  // a failure keeps the pending data
        } else {
            ASSERT_TRUE(image) << c.len;
            EXPECT_EQ(image->data.size(), c.stored);
            EXPECT_EQ(image->format, c.format);
            EXPECT_TRUE(p.data.empty());
        }
    }
}

TEST(ImageDecode, PngTakesItsOwnSize) {
    auto p = pending(ImageFormat::png, 5, 5, makePng(3, 2));
    const auto image = completeImage(p);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 3U);
    EXPECT_EQ(image->height, 2U);
    EXPECT_EQ(image->format, ImageFormat::rgba);
    ASSERT_EQ(image->data.size(), 24U);
    EXPECT_EQ(image->data[1], 7);
}

TEST(ImageDecode, BrokenPngsAreInvalidData) {
    const auto good = makePng(4, 4);
    std::vector<std::vector<std::uint8_t>> broken = {
        {},
        {good.begin(), good.begin() + 20},    // header cut
        {good.begin(), good.end() - 20},      // data cut
        std::vector<std::uint8_t>(64, 0x89),  // not a PNG
    };
    auto corrupt = good;
    corrupt[good.size() / 2] ^= 0xFF;
    broken.push_back(corrupt);
    for (auto& bytes : broken) {
        auto p = pending(ImageFormat::png, 0, 0, bytes);
        const auto image = completeImage(p);
        ASSERT_FALSE(image) << bytes.size();
        EXPECT_EQ(image.error(), LoadError::InvalidData);
    }
}

TEST(ImageDecode, PngBeyondTheAllocationLimitIsRefusedUnread) {
    auto p = pending(ImageFormat::png, 0, 0, makePng(1, 1));
    // Claim 20000 x 20000 in the header (its CRC fixed) without the pixels.
    auto& d = p.data;
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) d[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    put32(16, 20000);
    put32(20, 20000);
    put32(29, static_cast<std::uint32_t>(crc32(0, d.data() + 12, 17)));
    EXPECT_EQ(decodePng(d, kMaxImageData).error(), PngError::TooLarge);
    const auto image = completeImage(p);
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error(), LoadError::InvalidData);
}

TEST(ImageDecode, Zlib) {
    std::vector<std::uint8_t> raw(12, 5);
    auto p = pending(ImageFormat::rgb, 2, 2, deflate(raw));
    p.compression = true;
    const auto image = completeImage(p);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->data, raw);

    auto packed = deflate(raw);
    packed.resize(packed.size() - 3);
    auto cut = pending(ImageFormat::rgb, 2, 2, packed);
    cut.compression = true;
    EXPECT_EQ(completeImage(cut).error(), LoadError::DecompressionFailed);

    const auto big = deflate(std::vector<std::uint8_t>(1000, 0));
    EXPECT_EQ(inflateZlib(big, 999).error(), LoadError::DecompressionFailed);
    EXPECT_EQ(inflateZlib(big, 1000)->size(), 1000U);

    // Of a size told before: its room is taken once, never grown (a 256 MB
    // image held twice while its buffer doubles), whatever the stream.
    const auto large = deflate(std::vector<std::uint8_t>(300'000, 9));
    const auto told = inflateZlib(large, kMaxImageData, nullptr, 300'000);
    ASSERT_TRUE(told);
    EXPECT_EQ(told->size(), 300'000U);
    EXPECT_LE(told->capacity(), 300'001U);
    EXPECT_EQ(inflateZlib(large, kMaxImageData, nullptr, 1000)->size(), 300'000U);  // told wrong: still whole
}

// A closing terminal's image work ends at its next step: inflating and decoding look at the
// stop between pieces, and an image with the stop unset ends as it would without one.
TEST(ImageDecode, AStopRequestEndsInflatingAndDecoding) {
    const std::vector<std::uint8_t> raw(64 * 64 * 4, 9);
    const struct {
        const char* name;
        PendingImage image;
    } cases[] = {
        {"zlib",
         [&] {
             auto p = pending(ImageFormat::rgba, 64, 64, deflate(raw));
             p.compression = true;
             return p;
         }()},
        {"png", pending(ImageFormat::png, 0, 0, makePng(64, 64))},
    };
    for (const auto& c : cases) {
        std::atomic<bool> stop{false};
        CompleteLimits limits;
        limits.stop = &stop;
        auto running = c.image;
        const auto whole = completeImage(running, false, limits);
        ASSERT_TRUE(whole) << c.name;
        EXPECT_EQ(whole->width, 64u) << c.name;
        stop = true;
        auto stopped = c.image;
        const auto image = completeImage(stopped, false, limits);
        ASSERT_FALSE(image) << c.name;
        EXPECT_EQ(image.error(), LoadError::Stopped) << c.name;
        EXPECT_EQ(stopped.data, c.image.data) << c.name << ": the pending image is left as it was";
    }
    std::atomic<bool> stop{true};
    EXPECT_EQ(inflateZlib(deflate(raw), kMaxImageData, nullptr, 0, &stop).error(), LoadError::Stopped);
    EXPECT_EQ(decodePng(makePng(8, 8), kMaxImageData, UINT64_MAX, nullptr, &stop).error(), PngError::Stopped);
    // An empty payload read through the stoppable stream: refused, no bytes to read.
    std::atomic<bool> running{false};
    EXPECT_EQ(decodePng({}, kMaxImageData, UINT64_MAX, nullptr, &running).error(), PngError::DecodeFailed);
}

// An image larger than its store keeps is refused before inflating when its
// size is declared, and inflating stops at that size otherwise; a meter pays
// for what is inflated and decoded, and stops it when spent.
TEST(ImageDecode, AnImageTheStoreCannotKeepIsRefusedBeforeTheWork) {
    const std::vector<std::uint8_t> zeros(400'000, 0);
    const auto packed = deflate(zeros);
    const auto compressed = [&](std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t> data) {
        auto p = pending(ImageFormat::rgba, w, h, std::move(data));
        p.compression = true;
        return p;
    };
    {
        // Declared over the limit: refused, even though the stream is not zlib at all.
        auto p = compressed(1000, 1000, std::vector<std::uint8_t>(64, 0xAB));
        WorkMeter meter;
        EXPECT_EQ(completeImage(p, false, {100'000, &meter}).error(), LoadError::OutOfMemory);
        EXPECT_EQ(meter.used, 0u) << "nothing inflated";
        EXPECT_EQ(p.data.size(), 64u) << "the pending image is intact";
        auto within = compressed(100, 1000, packed);
        EXPECT_TRUE(completeImage(within, false, {400'000}).has_value()) << "exactly the limit is kept";
    }
    {
        // Declared small, inflating to far more: stopped at the limit.
        auto p = compressed(10, 10, packed);
        WorkMeter meter;
        EXPECT_EQ(completeImage(p, false, {100'000, &meter}).error(), LoadError::DecompressionFailed);
        EXPECT_LE(meter.used, 100'000u * WorkMeter::imageByte) << "inflating stopped at the limit";
        EXPECT_GT(meter.used, 0u);
    }
    {
        // A meter whose budget is spent part way stops inflating and decoding.
        auto p = compressed(100, 1000, packed);
        WorkMeter meter{0, 20'000};
        EXPECT_EQ(completeImage(p, false, {kMaxImageData, &meter}).error(), LoadError::OutOfMemory);
        EXPECT_LE(meter.used, 65'536u * WorkMeter::imageByte) << "stopped after the chunk that spent it";
        auto png = pending(ImageFormat::png, 0, 0, makePng(300, 300));
        WorkMeter small{0, 1000};
        EXPECT_EQ(completeImage(png, false, {kMaxImageData, &small}).error(), LoadError::OutOfMemory);
        auto kept = pending(ImageFormat::png, 0, 0, makePng(300, 300));
        EXPECT_EQ(completeImage(kept, false, {300u * 300 * 4 - 1}).error(), LoadError::OutOfMemory)
            << "decoded pixels over the limit";
    }
}

TEST(ImageDecode, PixelConversion) {
    EXPECT_TRUE(pixel::rgbToRgba({}).empty());
    EXPECT_EQ(pixel::rgbToRgba(std::vector<std::uint8_t>{1, 2, 3}), (std::vector<std::uint8_t>{1, 2, 3, 255}));
    EXPECT_EQ(pixel::grayToRgba(std::vector<std::uint8_t>{7}), (std::vector<std::uint8_t>{7, 7, 7, 255}));
    EXPECT_EQ(pixel::grayAlphaToRgba(std::vector<std::uint8_t>{0x80, 0x40}),
              (std::vector<std::uint8_t>{0x80, 0x80, 0x80, 0x40}));
    EXPECT_EQ(*pixel::toRgba(ImageFormat::rgba, std::vector<std::uint8_t>{1, 2, 3, 4}),
              (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(responseText(LoadError::InsufficientData), "ENODATA: insufficient data");
    EXPECT_EQ(responseText(LoadError::OutOfMemory), "ENOMEM: out of memory");
}

}  // namespace
}  // namespace quorrel::kitty
