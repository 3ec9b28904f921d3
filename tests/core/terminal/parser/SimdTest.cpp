/*
 * Tests the bulk routines of the parser: UTF-8 decoding up to an ESC, scans for stop bytes, and
 * base64. The decoder runs against hand-written cases and against a plain byte-by-byte decoder,
 * reference(), on random input and on the edges of each sequence length. Base64 text is decoded
 * whole and again in pieces through Base64Stream, and both results must agree. Fixed seeds make a
 * failing round come out the same on each run.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ParserTestSupport.h"
#include "terminal/parser/Simd.h"

namespace quorrel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// ---------------------------------------------------------------------------
// A straightforward reference: the Unicode well-formedness table walked byte
// by byte, one U+FFFD per maximal subpart.

struct RefStep {
    std::size_t length;  // bytes taken
    bool valid;          // a whole character
    bool prefix;         // a valid but cut character reaching the end
    std::uint32_t cp;
};

// Decodes one step at i, which must lie inside the buffer. On a broken sequence the length covers
// the lead byte and the continuation bytes accepted so far, but not the byte that broke it, so
// that byte is read again as a lead: E2 82 41 gives length 2, then 'A'.
RefStep refStep(const std::vector<std::uint8_t>& in, std::size_t i) {
    const std::uint8_t b = in[i];
    if (b < 0x80) return {1, true, false, b};
    std::size_t need;
    // Bounds for the second byte, narrowed below for four lead bytes to shut out overlong forms
    // (E0, F0), surrogates (ED) and values above U+10FFFF (F4).
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) need = 2;
    else if (b >= 0xE0 && b <= 0xEF) need = 3;
    else if (b >= 0xF0 && b <= 0xF4) need = 4;
    else return {1, false, false, 0xFFFD};
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
    // Keeps the payload bits of the lead byte: a need of 2, 3 or 4 gives the mask 0x1F, 0x0F or
    // 0x07.
    std::uint32_t cp = b & (0xFF >> (need + 1));
    std::size_t k = 1;
    for (; k < need; ++k) {
        // Running out of input is told apart from a wrong byte, because only a cut sequence is
        // held back. The bytes before the cut have passed the range check, so F0 80 is broken at
        // once whereas F0 9F waits for more.
        if (i + k >= in.size()) return {k, false, true, 0xFFFD};
        const std::uint8_t c = in[i + k];
        const bool ok = k == 1 ? (c >= lo && c <= hi) : (c >= 0x80 && c <= 0xBF);
        if (!ok) return {k, false, false, 0xFFFD};
        cp = (cp << 6) | (c & 0x3F);
    }
    return {need, true, false, cp};
}

struct Decoded {
    std::size_t consumed;
    std::vector<std::uint32_t> cps;
    friend bool operator==(const Decoded&, const Decoded&) = default;
};

// Repeats refStep until an ESC or a cut sequence at the end, and consumed then points at the ESC
// or at the lead byte of that tail. An ESC inside a sequence breaks it first, which gives one
// U+FFFD before the stop.
Decoded reference(const std::vector<std::uint8_t>& in) {
    Decoded out{0, {}};
    std::size_t i = 0;
    while (i < in.size() && in[i] != 0x1B) {
        RefStep s = refStep(in, i);
        if (s.prefix) break;  // held back
        out.cps.push_back(s.valid ? s.cp : 0xFFFD);
        i += s.length;
    }
    out.consumed = i;
    return out;
}

Decoded decode(const std::vector<std::uint8_t>& in) {
    // A code point takes at least one byte, so the input size bounds the output, and the extra
    // slot keeps the buffer from being empty. The fill value is above 0x10FFFF, so a slot that is
    // counted but not written cannot pass for a code point.
    std::vector<std::uint32_t> buf(in.size() + 1, 0xDEADBEEF);
    std::size_t count = 0;
    std::size_t used = quorrel_simd_decode_utf8_until_control_seq(in.data(), in.size(), buf.data(), &count);
    buf.resize(count);
    return {used, buf};
}

std::vector<std::uint8_t> v(std::string_view s) { return {s.begin(), s.end()}; }

struct DecodeCase {
    std::string input;
    std::size_t consumed;
    std::vector<std::uint32_t> cps;
};

class DecodeUntilControl : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeUntilControl, Table) {
    const auto& c = GetParam();
    const Decoded got = decode(v(c.input));
    EXPECT_EQ(got.consumed, c.consumed);
    EXPECT_EQ(got.cps, c.cps);
}

// A tail is held back only while it could still become a character: after 'a', F0 9F 98 stays
// unconsumed, but F0 80 becomes two U+FFFD. Controls other than ESC come through as code points.
// The long literal is broken after \xa9 because the escape would otherwise take in the digits that
// follow; its 34 consumed bytes are 16 + 2 + 16.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeUntilControl,
    ::testing::Values(DecodeCase{"ab\x1b", 2, {'a', 'b'}},
                      DecodeCase{std::string(17, 'x'), 17, std::vector<std::uint32_t>(17, 'x')},
                      DecodeCase{"\xe2\x82\xac", 3, {0x20AC}}, DecodeCase{"\xe2\x82", 0, {}},
                      DecodeCase{"\xe2\x82\x41", 3, {0xFFFD, 'A'}},
                      DecodeCase{"\xf0\x80\x80", 3, {0xFFFD, 0xFFFD, 0xFFFD}},
                      DecodeCase{"\xf1\x80\x80\x41", 4, {0xFFFD, 'A'}}, DecodeCase{"\xc0\xaf", 2, {0xFFFD, 0xFFFD}},
                      DecodeCase{"a\xf0\x9f\x98", 1, {'a'}}, DecodeCase{"\xf0\x80", 2, {0xFFFD, 0xFFFD}},
                      DecodeCase{"\xe2\x82\x1b[", 2, {0xFFFD}}, DecodeCase{"\x07\x01\n", 3, {7, 1, 10}},
                      DecodeCase{"0123456789abcdef\xc3\xa9"
                                 "0123456789abcdef\x1b",
                                 34,
                                 {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f', 0xE9,
                                  '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'}}));

// Random byte strings biased towards the interesting bytes.
std::vector<std::uint8_t> randomBytes(std::mt19937& rng, std::size_t n) {
    static const std::uint8_t pool[] = {'a',  'Z',  ' ',  0x1B, 0x07, 0x0A, 0x7F, 0x80, 0x85, 0x9F, 0xA0, 0xBF,
                                        0xC0, 0xC2, 0xDF, 0xE0, 0xE2, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF, 0x82};
    // Can end up longer than n, since the last step may add up to 20 bytes at once.
    std::vector<std::uint8_t> out;
    while (out.size() < n) {
        switch (rng() % 4) {
        // sizeof serves as the element count because the elements are single bytes.
        case 0: out.push_back(pool[rng() % sizeof pool]); break;
        case 1: out.push_back(std::uint8_t(rng())); break;
        case 2: {  // a valid character, sometimes cut short
            // Choosing the range first gives the short encodings a fair share; a draw from all of
            // Unicode would make about 94 in 100 characters four bytes long.
            const std::uint32_t ranges[] = {0x7F, 0x7FF, 0xFFFF, 0x10FFFF};
            std::uint32_t cp = rng() % (ranges[rng() % 4] + 1);
            // Surrogates have no well-formed UTF-8 encoding, so they are replaced by 'A'.
            if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0x41;
            std::uint8_t enc[4];
            std::size_t len;
            if (cp < 0x80) {
                enc[0] = std::uint8_t(cp);
                len = 1;
            } else if (cp < 0x800) {
                enc[0] = std::uint8_t(0xC0 | (cp >> 6));
                enc[1] = std::uint8_t(0x80 | (cp & 0x3F));
                len = 2;
            } else if (cp < 0x10000) {
                enc[0] = std::uint8_t(0xE0 | (cp >> 12));
                enc[1] = std::uint8_t(0x80 | ((cp >> 6) & 0x3F));
                enc[2] = std::uint8_t(0x80 | (cp & 0x3F));
                len = 3;
            } else {
                enc[0] = std::uint8_t(0xF0 | (cp >> 18));
                enc[1] = std::uint8_t(0x80 | ((cp >> 12) & 0x3F));
                enc[2] = std::uint8_t(0x80 | ((cp >> 6) & 0x3F));
                enc[3] = std::uint8_t(0x80 | (cp & 0x3F));
                len = 4;
            }
            // One character in five gets a new length between 1 and its full one, so some of these
            // still come out whole.
            if (rng() % 5 == 0) len = 1 + rng() % len;
            out.insert(out.end(), enc, enc + len);
            break;
        }
        default:
            for (int k = 0; k < 20; ++k) out.push_back(std::uint8_t('a' + rng() % 26));
            break;
        }
    }
    return out;
}

TEST(DecodeUntilControl, MatchesReferenceOnRandomInput) {
    std::mt19937 rng(1234);
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::uint8_t> in = randomBytes(rng, rng() % 80);
        if (round % 3 == 0) std::erase(in, std::uint8_t(0x1B));  // exercise the held-back tail
        ASSERT_EQ(decode(in), reference(in)) << "round " << round;
        // Every prefix too: a cut at any position.
        for (std::size_t cut = 0; cut < in.size(); cut += 7) {
            // The cuts fall at 0, 7, 14 and so on. The copy leaves the decoder without the bytes
            // after the cut, so it has to treat the cut as the end of input.
            std::vector<std::uint8_t> head(in.begin(), in.begin() + std::ptrdiff_t(cut));
            ASSERT_EQ(decode(head), reference(head)) << "round " << round << " cut " << cut;
        }
    }
}

// Code points at the edges of each sequence length, the surrogates and the end of Unicode, and
// sequences one step past them (overlong, surrogate, too large), each followed by text.
TEST(DecodeUntilControl, SequenceEdgesMatchReference) {
    const char* inputs[] = {"\xc2\x80",         "\xdf\xbf",
                            "\xe0\xa0\x80",     "\xed\x9f\xbf",
                            "\xee\x80\x80",     "\xef\xbf\xbf",
                            "\xf0\x90\x80\x80", "\xf4\x8f\xbf\xbf",
                            "\xc1\xbf",         "\xe0\x9f\xbf",
                            "\xed\xa0\x80",     "\xf0\x8f\xbf\xbf",
                            "\xf4\x90\x80\x80", "\xe4\xb8\x80\xcc\x81\xf0\x9f\x98\x80",
                            "\xe4\xb8",         "\xe4\x41\x80"};
    for (const char* text : inputs) {
        // The 'z' shows whether decoding picks up at the right byte after a broken sequence, and
        // it keeps a short one such as E4 B8 from being held back as a tail.
        const std::vector<std::uint8_t> in = v(std::string(text) + "z\x1b");
        EXPECT_EQ(decode(in), reference(in)) << ::testing::PrintToString(std::string(text));
    }
}

// The result is the number of bytes that one U+FFFD would replace, or the full length of a
// complete character. E0 80 gives 1 because 80 may not follow E0, while E0 A0 is a valid start and
// gives 2.
TEST(Simd, MaximalSubpart) {
    auto m = [](std::string_view s) { return simd::maximalSubpart(bytesOf(s).data(), s.size()); };
    EXPECT_EQ(m(""), 0u);
    EXPECT_EQ(m("\x80"), 1u);
    EXPECT_EQ(m("\xe0\x80"), 1u);
    EXPECT_EQ(m("\xe0\xa0"), 2u);
    EXPECT_EQ(m("\xed\xa0\x80"), 1u);
    EXPECT_EQ(m("\xf4\x90\x80\x80"), 1u);
    EXPECT_EQ(m("\xf0\x9f\x98"), 3u);
    EXPECT_EQ(m("\xf0\x9f\x98\x80"), 4u);
    EXPECT_EQ(m("\xc3\xa9"), 2u);
}

// "Nothing found" has two forms: lastIndexOfEsc returns nullopt, while indexOfControl and
// indexOfDcsStop return the size of the input, as with 3 for C3 A9 FF.
TEST(Simd, Scans) {
    EXPECT_EQ(simd::lastIndexOfEsc(bytesOf("a\x1b"
                                           "b\x1b"
                                           "c")),
              3u);
    EXPECT_EQ(simd::lastIndexOfEsc(bytesOf(std::string(100, 'x'))), std::nullopt);
    std::string osc(40, 'p');
    osc[33] = '\x07';
    EXPECT_EQ(simd::indexOfControl(bytesOf(osc)), 33u);
    EXPECT_EQ(simd::indexOfControl(bytesOf("\xc3\xa9\xff")), 3u);
    std::string apc(50, 'q');
    apc[45] = '\x1a';
    EXPECT_EQ(simd::indexOfApcStop(bytesOf(apc)), 45u);
    EXPECT_EQ(simd::indexOfApcStop(bytesOf("ab\x9c")), 2u);
    // DCS data runs on over every byte but ESC, CAN, SUB and DEL, in the vector part and the tail.
    for (const char stop : {'\x1b', '\x18', '\x1a', '\x7f'})
        for (const std::size_t at : {0u, 17u, 70u}) {
            // The 0x9C filler and the BEL at index 3 must be passed over; the stop positions 0, 17
            // and 70 leave index 3 alone.
            std::string dcs(72, '\x9c');
            dcs[3] = '\x07';
            dcs[at] = stop;
            EXPECT_EQ(simd::indexOfDcsStop(bytesOf(dcs)), at) << int(stop);
        }
    EXPECT_EQ(simd::indexOfDcsStop(bytesOf("\x80\xff\x01 x")), 5u);
}

// ---------------------------------------------------------------------------
// base64

// The same text cut where `cuts` says, each piece decoded over itself (in a
// buffer with room for the larger of the piece and its bytes).
std::optional<std::string> b64AtCuts(std::string_view text, const std::vector<std::size_t>& cuts) {
    // One stream serves all the pieces, because characters left over from one piece are completed
    // by the next.
    simd::Base64Stream stream;
    std::string out;
    std::size_t at = 0;
    for (std::size_t k = 0; k <= cuts.size(); ++k) {
        // The round after the last cut takes the remainder. Cuts must not descend, or end - at
        // would wrap; a cut at 0 just gives an empty piece.
        const std::size_t end = k < cuts.size() ? std::min(cuts[k], text.size()) : text.size();
        const std::string_view part = text.substr(at, end - at);
        // Up to three carried characters can complete a group early: a piece of 1 character may
        // yield 3 bytes, hence the + 3 on top of the piece's own whole groups.
        std::vector<std::uint8_t> room(std::max(part.size(), part.size() / 4 * 3 + 3));
        std::copy(part.begin(), part.end(), room.begin());
        out.append(room.begin(), room.begin() + stream.feed(room.data(), part.size(), room.data()));
        at = end;
    }
    // Two or three characters left at the end give one or two bytes, so two are room enough.
    std::uint8_t tail[2];
    const std::ptrdiff_t n = stream.finish(tail);
    // An error in an earlier piece shows up here as a negative count, and the bytes gathered so
    // far are dropped with it.
    if (n < 0) return std::nullopt;
    return out + std::string(tail, tail + n);
}

// The same text decoded in pieces of `piece` bytes.
std::optional<std::string> b64InPieces(std::string_view text, std::size_t piece) {
    // The piece size must be at least 1, or the loop would not advance.
    std::vector<std::size_t> cuts;
    for (std::size_t at = piece; at < text.size(); at += piece) cuts.push_back(at);
    return b64AtCuts(text, cuts);
}

// Whole, and checked against every way of cutting it in pieces of 1-5 bytes.
std::optional<std::string> b64(std::string_view text) {
    // The spare byte keeps the buffer non-empty and leaves room for a result one longer than the
    // promised maximum, which the check further down then reports.
    std::vector<std::uint8_t> out(quorrel_simd_base64_max_length(bytesOf(text).data(), text.size()) + 1);
    const std::ptrdiff_t n = quorrel_simd_base64_decode(bytesOf(text).data(), text.size(), out.data());
    std::optional<std::string> whole;
    if (n >= 0) whole = std::string(out.begin(), out.begin() + n);
    for (std::size_t piece = 1; piece <= 5; ++piece)
        EXPECT_EQ(b64InPieces(text, piece), whole) << text << " in pieces of " << piece;
    if (n >= 0) {
        EXPECT_LE(std::size_t(n), out.size() - 1) << "max length too small for " << text;
    }
    return whole;
}

TEST(Base64, AcceptedAndRejectedForms) {
    EXPECT_EQ(b64(""), "");
    EXPECT_EQ(b64("aGVsbG8="), "hello");
    EXPECT_EQ(b64("aGVsbG8"), "hello");  // unpadded last chunk of 3
    EXPECT_EQ(b64("aGk="), "hi");
    EXPECT_EQ(b64("aGk"), "hi");
    EXPECT_EQ(b64("aA=="), "h");
    EXPECT_EQ(b64("aA"), "h");                  // unpadded last chunk of 2
    EXPECT_EQ(b64("aB=="), "h");                // loose: non-zero unused bits
    EXPECT_EQ(b64("aGVs\nbG8=\r\n"), "hello");  // white space skipped
    EXPECT_EQ(b64(" \t"), "");
    EXPECT_EQ(b64("+/+/"), "\xfb\xff\xbf");
    // One character left over holds only 6 bits and makes no byte, so "a" and "aGVsb" fail.
    // Padding, where given, has to fill a group of four exactly, and the '-' and '_' of the URL
    // alphabet are refused.
    for (const char* bad :
         {"a", "aGVsb", "aGk=a", "aG=k", "aA=", "aA===", "====", "=", "aGk*", "aGk-", "aGVs=", "aGVsbG8==", "_w=="})
        EXPECT_EQ(b64(bad), std::nullopt) << bad;
}

// Two or three characters carried into a piece give bytes before the piece's
// own characters are read: decoding in place must not write over them.
TEST(Base64, PiecesDecodeInPlaceWhateverIsCarried) {
    // With "QU" carried, J and D complete the first group, so three bytes are due after only two
    // characters of the piece; written straight away, the third would land on the R not yet read.
    // With three carried, D alone brings three bytes.
    EXPECT_EQ(b64AtCuts("QUJDREVG", {2}), "ABCDEF");
    EXPECT_EQ(b64AtCuts("QUJDREVG", {3}), "ABCDEF");
    EXPECT_EQ(b64AtCuts("QUJDREVGR0g=", {3, 5}), "ABCDEFGH");
    EXPECT_EQ(b64AtCuts("QU JD\nRE VG", {2}), "ABCDEF");
    std::mt19937 rng(7);
    // 300 is a multiple of 3, so the encoder below needs no padding and data[i + 2] stays in
    // range.
    std::string data(300, '\0');
    for (char& c : data) c = char(rng());
    std::string text;
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < data.size(); i += 3) {
        // Going through uint8_t keeps bytes of 0x80 and above from being sign-extended into the
        // higher bits.
        const std::uint32_t q = std::uint32_t(std::uint8_t(data[i])) << 16 |
                                std::uint32_t(std::uint8_t(data[i + 1])) << 8 | std::uint8_t(data[i + 2]);
        for (int k = 0; k < 4; ++k) text += alphabet[(q >> (18 - 6 * k)) & 63];
    }
    for (int round = 0; round < 200; ++round) {
        std::vector<std::size_t> cuts;
        for (std::size_t at = rng() % 7; at < text.size(); at += 1 + rng() % 11) cuts.push_back(at);
        ASSERT_EQ(b64AtCuts(text, cuts), data) << round;
    }
}

TEST(Base64, RoundTripsRandomData) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::mt19937 rng(99);
    for (int round = 0; round < 500; ++round) {
        std::string data(rng() % 64, '\0');
        for (char& c : data) c = char(rng());
        std::string enc;
        for (std::size_t i = 0; i < data.size(); i += 3) {
            std::uint32_t chunk = std::uint32_t(std::uint8_t(data[i])) << 16;
            if (i + 1 < data.size()) chunk |= std::uint32_t(std::uint8_t(data[i + 1])) << 8;
            if (i + 2 < data.size()) chunk |= std::uint8_t(data[i + 2]);
            // A group of n remaining bytes needs n + 1 characters, at most 4: one byte gives two
            // characters and two '=', two bytes give three and one '='.
            const std::size_t chars = std::min<std::size_t>(4, data.size() - i + 1);
            for (std::size_t k = 0; k < 4; ++k) enc += k < chars ? alphabet[(chunk >> (18 - 6 * k)) & 63] : '=';
        }
        ASSERT_EQ(b64(enc), data);
        std::string unpadded = enc;
        while (!unpadded.empty() && unpadded.back() == '=') unpadded.pop_back();
        ASSERT_EQ(b64(unpadded), data);
    }
}

}  // namespace
}  // namespace quorrel::testing
