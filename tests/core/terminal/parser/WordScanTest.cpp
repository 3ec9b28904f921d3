/*
 * Compares the word_scan functions, which examine eight bytes in one go, with plain byte loops
 * that spell out the same definitions. Both tests build eight-byte arrays and pass them to
 * expectAgreement, which checks three run lengths and the value of the leading digits. One test
 * uses chosen edge bytes, the other random ones; both are skipped where word_scan::available is
 * false.
 */
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

#include "terminal/parser/Parser.h"
#include "terminal/parser/WordScan.h"

namespace quorrel::testing {
namespace {

std::uint64_t wordOf(const std::array<std::uint8_t, 8>& bytes) { return word_scan::load(bytes.data()); }

// The definitions the word scans must agree with, a byte at a time.
std::size_t digitsByByte(const std::array<std::uint8_t, 8>& b) {
    std::size_t n = 0;
    while (n < 8 && b[n] >= '0' && b[n] <= '9') ++n;
    return n;
}
std::size_t printableByByte(const std::array<std::uint8_t, 8>& b) {
    std::size_t n = 0;
    while (n < 8 && b[n] >= 0x20 && b[n] < 0x7F) ++n;
    return n;
}
// In ASCII ':' and ';' follow '9' directly, so this one range takes in the digits and both
// separators.
std::size_t parameterBytesByByte(const std::array<std::uint8_t, 8>& b) {
    std::size_t n = 0;
    while (n < 8 && b[n] >= '0' && b[n] <= ';') ++n;
    return n;
}
std::uint16_t valueByByte(const std::array<std::uint8_t, 8>& b, std::size_t n) {
    std::uint16_t acc = 0;
    for (std::size_t i = 0; i < n; ++i) acc = accumulateParam(acc, std::uint8_t(b[i] - '0'));
    return acc;
}

void expectAgreement(const std::array<std::uint8_t, 8>& b) {
    const std::uint64_t w = wordOf(b);
    const std::string shown(b.begin(), b.end());
    // A failed ASSERT leaves only this function, so the caller's loop goes on to its next word.
    ASSERT_EQ(word_scan::leadingDigits(w), digitsByByte(b)) << shown;
    ASSERT_EQ(word_scan::leadingPrintable(w), printableByByte(b)) << shown;
    ASSERT_EQ(word_scan::leadingParameterBytes(w), parameterBytesByByte(b)) << shown;
    // Values are compared for one to seven digits. The word version does not stop at 65535 as the
    // byte loop does, so "65536" agrees only after the min.
    for (std::size_t n = 1; n <= std::min<std::size_t>(digitsByByte(b), 7); ++n)
        ASSERT_EQ(std::min<std::uint32_t>(word_scan::digitsValue(w, n), 65535), valueByByte(b, n)) << shown << " " << n;
}

TEST(WordScan, AgreesWithTheByteLoopsOnTheEdges) {
    if constexpr (!word_scan::available) GTEST_SKIP();
    // Each edge byte after digits and after text, at every position: the
    // bytes around '0'-'9' and 0x20-0x7E, and those whose carries and borrows
    // could reach a neighbour.
    const std::uint8_t edges[] = {0x00, 0x1F, 0x20, 0x2F, '0',  '9',  0x3A, 0x3B,
                                  0x3C, 0x7E, 0x7F, 0x80, 0xB0, 0xB9, 0xFF};
    // Filling with '7' lets a digit run reach the edge byte, and filling with 'x' a text run.
    for (std::uint8_t fill : {std::uint8_t('7'), std::uint8_t('x')})
        for (std::size_t at = 0; at < 8; ++at)
            for (std::uint8_t e : edges)
                for (std::uint8_t after : edges) {
                    std::array<std::uint8_t, 8> b;
                    b.fill(fill);
                    b[at] = e;
                    if (at + 1 < 8) b[at + 1] = after;
                    expectAgreement(b);
                }
    // Values around the saturation point and the largest of seven digits.
    for (const char* text : {"6553;", "65535;", "65536;", "99999999", "9999999H", "0000012;", "1H"}) {
        std::array<std::uint8_t, 8> b;
        // The 'H' filling ends the digit run of texts shorter than eight bytes.
        b.fill('H');
        for (std::size_t i = 0; text[i] && i < 8; ++i) b[i] = std::uint8_t(text[i]);
        expectAgreement(b);
    }
}

TEST(WordScan, AgreesWithTheByteLoopsOnRandomWords) {
    if constexpr (!word_scan::available) GTEST_SKIP();
    // The fixed seed gives the same words on each run, so a failure can be repeated.
    std::mt19937 rng(11);
    const std::string alphabet = "0123456789;:Hm\x1b\x1f\x7f\x80\xff a";
    for (int round = 0; round < 20000; ++round) {
        std::array<std::uint8_t, 8> b;
        // About three bytes in four come from the alphabet, which makes digit runs common; the
        // rest can have any value.
        for (auto& x : b) x = rng() % 4 ? std::uint8_t(alphabet[rng() % alphabet.size()]) : std::uint8_t(rng());
        expectAgreement(b);
    }
}

}  // namespace
}  // namespace quorrel::testing
