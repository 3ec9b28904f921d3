/*
 * Holds the fast CSI parameter scanner to plain byte-at-a-time code. The vector masks are compared
 * with classifyBytes(), and the numbers from parameters() with plainParameters(), a simple reader
 * written here as the reference. The small helpers shortNumber() and colourLead() are checked
 * against fixed tables instead. Random input uses fixed seeds, so failures repeat, and the tests
 * that need the fast scanner skip themselves where it is not available.
 */
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "terminal/parser/CsiScan.h"

namespace quorrel::testing {
namespace {

using Window = std::array<std::uint8_t, csi_scan::readable>;

// Compares both halves of the window, at offsets 0 and `half`. A failed ASSERT leaves only this
// helper, so the calling test goes on with its next window. Without SSE2 there is nothing to
// compare and the call does nothing.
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
        // Three bytes in four come from the alphabet, where separators are repeated to make them
        // frequent; the rest can take any value.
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

// What parameters() gives for the window `w`, read a byte at a time: the
// numbers (at most four digits each) and where the first other byte is.
struct PlainParameters {
    std::vector<std::uint16_t> separated;
    // Bit i is set when number i was ended by a colon: "38:5;" gives the numbers 38 and 5 and the
    // mask 0b1.
    std::uint32_t colons = 0;
    std::uint16_t last = 0;
    bool lastPresent = false;
    std::size_t final = 0;
};

PlainParameters plainParameters(const Window& w) {
    PlainParameters out;
    std::size_t i = 0;
    std::uint16_t value = 0;
    for (; i < csi_scan::window; ++i) {
        const std::uint8_t b = w[i];
        if (b >= '0' && b <= '9') {
            value = std::uint16_t(value * 10 + (b - '0'));
            out.lastPresent = true;
        } else if (b == ';' || b == ':') {
            if (b == ':') out.colons |= std::uint32_t(1) << out.separated.size();
            out.separated.push_back(value);
            value = 0;
            // A separator clears this, so "5;" ends with last 0 and not present, while "5;0" ends
            // with last 0 and present.
            out.lastPresent = false;
        } else {
            break;
        }
    }
    out.last = value;
    out.final = i;
    return out;
}

// The colour groups "38;5;" ... are read two numbers at once; around them,
// near misses of them and at every place in the window, the numbers are
// those of the byte loop.
TEST(CsiScan, ColourGroupsGiveTheNumbersOfTheByteLoop) {
    if constexpr (!csi_scan::available) GTEST_SKIP();
    // Pieces are joined without regard to number borders, which makes further near misses: "1"
    // followed by "38;5;" reads as 138 and 5, and must not be taken for a colour group.
    const std::string pieces[] = {"38;5;", "48;5;", "38;2;", "48;2;",  "28;5;",  "58;2;", "38;4;", "48;6;",
                                  "38:5;", "38;5:", "39;5;", "338;5;", "38;55;", "8;5;",  "38;",   "5;",
                                  "1",     "255",   "0",     ";",      ":",      "m",     "4095"};
    std::mt19937 rng(8);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        while (text.size() < csi_scan::window) text += pieces[rng() % std::size(pieces)];
        // The padding fills the readable bytes behind the window, so copy_n never runs past the
        // text.
        text += std::string(csi_scan::readable, 'm');
        Window w;
        std::copy_n(text.begin(), w.size(), w.begin());
        std::array<std::uint16_t, 32> params{};
        csi_scan::Parameters p;
        const std::size_t final = csi_scan::parameters(w.data(), params.data(), 31, p);
        // A result equal to the window size names no final byte inside the window, so there is
        // nothing to compare with the byte loop.
        if (final == csi_scan::window) continue;
        const PlainParameters want = plainParameters(w);
        const std::string shown(w.begin(), w.end());
        ASSERT_EQ(final, want.final) << shown;
        ASSERT_EQ(std::vector<std::uint16_t>(params.begin(), params.begin() + p.count), want.separated) << shown;
        ASSERT_EQ(p.separators, want.colons) << shown;
        ASSERT_EQ(p.last, want.last) << shown;
        ASSERT_EQ(p.lastPresent, want.lastPresent) << shown;
    }
}

// A `first` of 0 means that no group was recognised, and `second` is then left unchecked. Both
// separators have to be semicolons: "38;5:" and "38:5;" are refused.
TEST(CsiScan, ColourLeadTakesOnlyItsFourForms) {
    if constexpr (!csi_scan::available) GTEST_SKIP();
    const struct {
        const char* bytes;
        std::uint16_t first, second;
    } cases[] = {{"38;5;", 38, 5}, {"48;5;", 48, 5}, {"38;2;", 38, 2}, {"48;2;", 48, 2}, {"38;5:", 0, 0},
                 {"38:5;", 0, 0},  {"38;5m", 0, 0},  {"28;5;", 0, 0},  {"58;2;", 0, 0},  {"08;0;", 0, 0},
                 {"78;7;", 0, 0},  {"38;3;", 0, 0},  {"38;6;", 0, 0},  {"39;5;", 0, 0},  {"37;5;", 0, 0}};
    for (const auto& c : cases) {
        const csi_scan::ColourLead lead = csi_scan::colourLead(reinterpret_cast<const std::uint8_t*>(c.bytes));
        EXPECT_EQ(lead.first, c.first) << c.bytes;
        if (c.first != 0) {
            EXPECT_EQ(lead.second, c.second) << c.bytes;
        }
    }
}

}  // namespace
}  // namespace quorrel::testing
