// Standard base64 (alphabet A-Z a-z 0-9 + /) with a loose last chunk.
//
// What the decoder accepts:
//   - ASCII white space (space, \t, \n, \f, \r) anywhere; it is skipped.
//   - Padded text: one or two '=' at the end, and then the characters
//     (padding included, white space not) must number a multiple of 4.
//   - Unpadded text: any number of full quartets, then a last chunk of 2 or
//     3 characters (giving 1 or 2 bytes), or none. A last chunk of a single
//     character is invalid.
//   - The unused low bits of a last chunk may be non-zero ("loose"): "QR=="
//     decodes like "QQ==".
// Anything else is invalid: a character outside the alphabet, more than two
// '=', a character other than white space after '='.

#include <array>

#include "terminal/parser/Simd.h"

namespace {

constexpr std::uint8_t invalidChar = 0xFF, space = 0xFE, pad = 0xFD;

constexpr auto decodeTable = [] {
    std::array<std::uint8_t, 256> t{};
    t.fill(invalidChar);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::uint8_t i = 0; i < 64; ++i) t[std::uint8_t(alphabet[i])] = i;
    for (char c : {' ', '\t', '\n', '\f', '\r'}) t[std::uint8_t(c)] = space;
    t['='] = pad;
    return t;
}();

}  // namespace

extern "C" std::size_t quorrel_simd_base64_max_length(const std::uint8_t* input, std::size_t len) {
    std::size_t padding = 0;
    if (len > 0 && input[len - 1] == '=') {
        ++padding;
        if (len > 1 && input[len - 2] == '=') ++padding;
    }
    const std::size_t n = len - padding;
    const std::size_t rest = n % 4;
    return n / 4 * 3 + (rest <= 1 ? 0 : rest - 1);
}

namespace quorrel::simd {

// Output may overlap the input from its start, so a byte is written only
// once the character at its place has been read. Characters carried from the
// piece before make the first quartets of a piece give their bytes ahead of
// the characters read ("QU" then "JDREVG" has 3 bytes after 2 characters):
// those wait in `held` until the input behind them has been read.
std::size_t Base64Stream::feed(const std::uint8_t* input, std::size_t len, std::uint8_t* output) noexcept {
    std::array<std::uint8_t, 8> held;
    std::size_t heldFrom = 0, heldTo = 0;  // at most 6 wait, so the ring never wraps onto itself
    std::size_t o = 0;
    for (std::size_t i = 0; i < len && !bad; ++i) {
        const std::uint8_t v = decodeTable[input[i]];
        if (v == pad) {
            if (++padding > 2) bad = true;
        } else if (v == invalidChar || (v != space && padding != 0)) {
            bad = true;
        } else if (v != space) {
            acc = (acc << 6) | v;
            if (++chars % 4 == 0) {
                const std::uint8_t bytes[3] = {std::uint8_t(acc >> 16), std::uint8_t(acc >> 8), std::uint8_t(acc)};
                acc = 0;
                if (heldFrom == heldTo && o + 2 <= i) {
                    output[o++] = bytes[0];
                    output[o++] = bytes[1];
                    output[o++] = bytes[2];
                } else {
                    for (const std::uint8_t b : bytes) held[heldTo++ % held.size()] = b;
                }
            }
        }
        while (heldFrom != heldTo && o <= i) output[o++] = held[heldFrom++ % held.size()];
    }
    while (heldFrom != heldTo) output[o++] = held[heldFrom++ % held.size()];
    return o;
}

std::ptrdiff_t Base64Stream::finish(std::uint8_t* output) noexcept {
    const std::size_t rest = chars % 4;
    if (bad || (padding != 0 && (chars + padding) % 4 != 0) || rest == 1) return -1;
    if (rest == 2) {
        output[0] = std::uint8_t(acc >> 4);
        return 1;
    }
    if (rest == 3) {
        output[0] = std::uint8_t(acc >> 10);
        output[1] = std::uint8_t(acc >> 2);
        return 2;
    }
    return 0;
}

}  // namespace quorrel::simd

extern "C" std::ptrdiff_t quorrel_simd_base64_decode(const std::uint8_t* input, std::size_t len, std::uint8_t* output) {
    quorrel::simd::Base64Stream stream;
    const std::size_t o = stream.feed(input, len, output);
    const std::ptrdiff_t rest = stream.finish(output + o);
    return rest < 0 ? -1 : std::ptrdiff_t(o) + rest;
}
