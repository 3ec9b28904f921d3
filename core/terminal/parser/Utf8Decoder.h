#pragma once
// Scalar UTF-8 decoding, one byte at a time: the Hoehrmann DFA. Used for the
// bytes around slice and call boundaries and for the byte-at-a-time path.

#include <array>
#include <cstdint>

namespace quorrel {

namespace utf8dfa {
inline constexpr std::uint8_t accept = 0;
inline constexpr std::uint8_t reject = 12;
extern const std::array<std::uint8_t, 256> byteClass;
extern const std::array<std::uint8_t, 108> transition;
}  // namespace utf8dfa

struct Utf8Decoder {
    std::uint8_t state = utf8dfa::accept;
    std::uint32_t partial = 0;

    // Feeds one byte; calls emit(code point) for each finished code point
    // (U+FFFD for ill-formed input). A byte that breaks off a character is
    // decoded again from the start state.
    template <class Emit>
    void step(std::uint8_t byte, Emit&& emit) {
        const std::uint8_t before = state;
        const std::uint8_t cls = utf8dfa::byteClass[byte];
        partial = before != utf8dfa::accept ? (partial << 6) | (byte & 0x3Fu) : (0xFFu >> cls) & byte;
        state = utf8dfa::transition[std::size_t(before) + cls];
        if (state == utf8dfa::accept) {
            emit(partial);
        } else if (state == utf8dfa::reject) {
            state = utf8dfa::accept;
            partial = 0;
            emit(std::uint32_t(0xFFFD));
            if (before != utf8dfa::accept) step(byte, emit);
        }
    }
};

}  // namespace quorrel
