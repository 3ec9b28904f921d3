#include "terminal/parser/Utf8Decoder.h"

namespace quorrel::utf8dfa {

// Byte classes and transitions of the published Hoehrmann decoder, unchanged.
const std::array<std::uint8_t, 256> byteClass = [] {
    std::array<std::uint8_t, 256> c{};
    for (int b = 0x80; b <= 0x8F; ++b) c[b] = 1;
    for (int b = 0x90; b <= 0x9F; ++b) c[b] = 9;
    for (int b = 0xA0; b <= 0xBF; ++b) c[b] = 7;
    c[0xC0] = c[0xC1] = 8;
    for (int b = 0xC2; b <= 0xDF; ++b) c[b] = 2;
    c[0xE0] = 10;
    for (int b = 0xE1; b <= 0xEC; ++b) c[b] = 3;
    c[0xED] = 4;
    c[0xEE] = c[0xEF] = 3;
    c[0xF0] = 11;
    c[0xF1] = c[0xF2] = c[0xF3] = 6;
    c[0xF4] = 5;
    for (int b = 0xF5; b <= 0xFF; ++b) c[b] = 8;
    return c;
}();

const std::array<std::uint8_t, 108> transition = {
    0,  12, 24, 36, 60, 96, 84, 12, 12, 12, 48, 72,  // accept
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,  // reject
    12, 0,  12, 12, 12, 12, 12, 0,  12, 0,  12, 12,  // one continuation byte left
    12, 24, 12, 12, 12, 12, 12, 24, 12, 24, 12, 12,  // two left
    12, 12, 12, 12, 12, 12, 12, 24, 12, 12, 12, 12,  // after E0
    12, 24, 12, 12, 12, 12, 12, 12, 12, 24, 12, 12,  // after ED
    12, 12, 12, 12, 12, 12, 12, 36, 12, 36, 12, 12,  // after F0
    12, 36, 12, 12, 12, 12, 12, 36, 12, 36, 12, 12,  // after F1-F3
    12, 36, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,  // after F4
};

}  // namespace quorrel::utf8dfa
