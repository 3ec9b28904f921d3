#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <optional>
#include <thread>

#include "renderer/FramePixels.h"
#include "renderer/FrameStock.h"

using quorrel::FramePixels;

namespace {

// Writes a pattern no zero page or stale buffer holds by chance.
void fill(FramePixels& p) {
    for (std::size_t i = 0; i < p.size(); i += 4093) p[i] = std::uint8_t(i * 7 + 1);
    if (!p.empty()) p.back() = 0xAB;
}

bool holdsPattern(const FramePixels& p, std::size_t upTo) {
    for (std::size_t i = 0; i < upTo; i += 4093)
        if (p[i] != std::uint8_t(i * 7 + 1)) return false;
    return true;
}

}  // namespace

// Buffers below and above the size that gets its own mapping (a 4000x3400 frame is far above)
// start zeroed, keep what is written through growth and copies, read zero wherever they grow
// again, and go back the way they came
// (the sanitizer build catches a heap buffer unmapped or a mapping freed).
TEST(FramePixels, SmallAndLargeBuffersStartZeroedAndKeepTheirPixels) {
    const std::size_t frame = std::size_t(4000) * 3400 * 4;
    for (const std::size_t bytes : {std::size_t(64), std::size_t(2) << 20, frame}) {
        SCOPED_TRACE(bytes);
        FramePixels p(bytes);
        EXPECT_EQ(std::accumulate(p.begin(), p.begin() + std::min<std::size_t>(bytes, 1 << 16), 0u), 0u);
        EXPECT_EQ(p.back(), 0);
        fill(p);
        const FramePixels copy = p;
        EXPECT_TRUE(holdsPattern(copy, bytes));
        p.resize(bytes * 2);  // a frame that grows moves its pixels to a larger buffer
        EXPECT_TRUE(holdsPattern(p, bytes));
        EXPECT_EQ(p[bytes - 1], 0xAB);
        EXPECT_EQ(p.back(), 0);
        p.resize(bytes / 2);  // a frame made smaller and large again reads zero past its pixels
        p.resize(bytes);
        EXPECT_EQ(p[bytes - 1], 0);
        EXPECT_TRUE(holdsPattern(p, bytes / 2));
        p.resize(16);
        p.shrink_to_fit();  // from a mapping back to the heap
        EXPECT_EQ(p[0], std::uint8_t(1));
    }
}

namespace {

std::optional<FramePixels> takeOnceMade(quorrel::FrameStock& stock, std::size_t bytes) {
    for (;;) {
        if (auto made = stock.take(bytes)) return made;
        std::this_thread::yield();
    }
}

}  // namespace

// Buffers made ahead are of the size asked, zeroed, and as many as asked; a new size drops the
// old ones, and taking never waits for the maker.
TEST(FrameStock, KeepsZeroedBuffersOfTheSizeAsked) {
    const std::size_t frame = std::size_t(4000) * 3400 * 4;
    quorrel::FrameStock stock;
    EXPECT_FALSE(stock.take(frame)) << "nothing asked, nothing made";
    stock.keep(frame, 2);
    for (int i = 0; i < 2; ++i) {
        auto made = takeOnceMade(stock, frame);
        ASSERT_EQ(made->size(), frame);
        EXPECT_EQ(std::accumulate(made->begin(), made->begin() + (1 << 16), 0u), 0u);
        EXPECT_EQ(made->back(), 0);
    }
    stock.keep(64, 1);
    auto small = takeOnceMade(stock, 64);
    EXPECT_EQ(small->size(), 64u);
    EXPECT_FALSE(stock.take(frame)) << "buffers of the old size are gone";
    stock.keep(64, 0);
    EXPECT_FALSE(stock.take(64));
}
