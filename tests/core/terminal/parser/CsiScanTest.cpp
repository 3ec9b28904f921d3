#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

#include "terminal/parser/CsiScan.h"

namespace quorrel::testing {
namespace {

using Window = std::array<std::uint8_t, csi_scan::readable>;

void expectSameMasks(const Window& w) {
#if defined(__SSE2__)
    const std::string shown(w.begin(), w.end());
    for (std::size_t at : {std::size_t(0), csi_scan::half}) {
        const csi_scan::Masks slow = csi_scan::classifyBytes(w.data() + at);
        const csi_scan::Masks fast = csi_scan::classifyVector(w.data() + at);
        ASSERT_EQ(fast.digits, slow.digits) << shown << " " << at;
        ASSERT_EQ(fast.separators, slow.separators) << shown << " " << at;
        ASSERT_EQ(fast.colons, slow.colons) << shown << " " << at;
    }
#else
    (void)w;
#endif
}

TEST(CsiScan, VectorMasksAgreeWithTheByteLoop) {
    // Every byte value at every position of the window, between digits.
    for (std::size_t at = 0; at < csi_scan::window; ++at)
        for (unsigned b = 0; b < 256; ++b) {
            Window w;
            w.fill('5');
            w[at] = std::uint8_t(b);
            expectSameMasks(w);
        }
    std::mt19937 rng(5);
    const std::string alphabet = "0123456789;:;:m/\x1b\x80\xff";
    for (int round = 0; round < 5000; ++round) {
        Window w;
        for (auto& x : w) x = rng() % 4 ? std::uint8_t(alphabet[rng() % alphabet.size()]) : std::uint8_t(rng());
        expectSameMasks(w);
    }
}

TEST(CsiScan, ShortNumbersIgnoreTheBytesAfterThem) {
    if constexpr (!csi_scan::available) GTEST_SKIP();
    const struct {
        const char* bytes;
        std::size_t n;
        std::uint16_t value;
    } cases[] = {{";;;;", 0, 0},    {"7;;;", 1, 7}, {"09m9", 2, 9},          {"255;", 3, 255},
                 {"9999", 4, 9999}, {"0000", 4, 0}, {"1\xff\xff\xff", 1, 1}, {"12\x1b[", 2, 12}};
    for (const auto& c : cases)
        EXPECT_EQ(csi_scan::shortNumber(reinterpret_cast<const std::uint8_t*>(c.bytes), c.n), c.value) << c.bytes;
}

}  // namespace
}  // namespace quorrel::testing
