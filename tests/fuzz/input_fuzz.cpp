// Key and mouse encoding on any event a host could send: every key, text,
// modifier and mode combination, and pointer positions that are huge,
// negative or not numbers.
#include <cmath>
#include <cstdlib>
#include <string>

#include "FuzzDriver.h"
#include "input/KeyEncoder.h"
#include "input/MouseEncoder.h"

using namespace quorrel;
using namespace quorrel::input;
using tolvane_fuzz::Reader;

namespace {

// Bytes below 32, one in eight, pick a special value: 16 % 10 = 6 gives NAN. Others divide a
// signed 16-bit number by 1 to 8: byte 33 with 0xFFFF gives -1 / 2 = -0.5. An exhausted reader
// gives 0.
double coordinate(Reader& r) {
    static constexpr double special[] = {0, -1, 0.5, 1e9, -1e9, 1e300, NAN, INFINITY, -INFINITY, 65535.9};
    const std::uint8_t b = r.byte();
    if (b < 32) return special[b % std::size(special)];
    return double(std::int16_t(r.u16())) / double(1 + b % 8);
}

void key(Reader& r) {
    KeyEvent e;
    e.text = r.text(r.byte() % 24);
    e.action = KeyAction(r.byte() % 3);
    e.key = Key(r.byte() % keyCount);
    // The mask keeps 21 bits, which reaches past the last Unicode code point, 0x10FFFF, and also
    // lets surrogates through.
    e.unshifted_codepoint = r.u32() & 0x1FFFFF;
    e.mods.bits = r.u16();
    e.consumed_mods.bits = r.u16();
    e.composing = r.flag();
    KeyEncoderOptions o;
    // One byte fills six options without overlap: the low two bits choose option_as_alt and each
    // higher bit sets one flag. 0x84 gives option 0 with cursor_keys and modify_other_keys_2 on.
    const std::uint8_t m = r.byte();
    o.option_as_alt = OptionAsAlt(m % 4);
    o.cursor_keys = m & 4;
    o.keypad_keys = m & 8;
    o.backarrow_sends_bs = m & 16;
    o.ignore_keypad_with_numlock = m & 32;
    o.alt_esc_prefix = m & 64;
    o.modify_other_keys_2 = m & 128;
    o.kitty_flags.bits = r.byte() & 31;
    const std::string bytes = KeyEncoder::encodeToBytes(e, o);
    // The same event is encoded again into a fixed buffer. When encode returns false nothing is
    // compared.
    char small[KeyEncoder::firstBufferSize];
    KeyWriter w{std::span<char>(small)};
    if (KeyEncoder::encode(w, e, o) && w.bytes() != bytes) std::abort();  // both ways agree when it fits
}

void mouse(Reader& r) {
    MouseSurfaceState s;
    s.events = MouseEvents(r.byte() % 5);
    s.format = MouseFormat(r.byte() % 5);
    s.width_px = coordinate(r);
    s.height_px = coordinate(r);
    s.cell_width = coordinate(r);
    s.cell_height = coordinate(r);
    s.padding_left = coordinate(r);
    s.padding_top = coordinate(r);
    s.columns = r.u16();
    s.rows = r.u16();
    s.any_button_pressed = r.flag();
    // One to four events share the same surface state.
    for (int n = 1 + r.byte() % 4; n > 0; --n) {
        const std::uint8_t b = r.byte();
        // Bytes of 16 and above stand for an event without a button.
        const std::optional<MouseButton> button = b < 16 ? std::optional<MouseButton>(b) : std::nullopt;
        const auto report = MouseEncoder::encode(s, button, MouseAction(r.byte() % 3), InputMods{r.u16()},
                                                 coordinate(r), coordinate(r));
        if (report && report->size > MouseReport::capacity) std::abort();
    }
}

void fuzzInput(std::span<const std::uint8_t> input) {
    Reader r(input);
    // Each pass reads at least the flag byte, so the loop ends. An event cut short by the end of
    // the input is completed with zeros.
    while (!r.done()) {
        if (r.flag()) key(r);
        else mouse(r);
    }
}

constexpr std::string_view kDictionary[] = {"\x1b", "a",  "A", "\xc3\xa9", "\xe4\xb8\xad", "\xf0\x9f\x98\x80", "\x7f",
                                            "\r",   "\t", " ", "\x00",     "\xff\xff",     "\x01\x00\x00\x00"};

}  // namespace

int main(int argc, char** argv) { return tolvane_fuzz::run({"input", fuzzInput, kDictionary, 1024}, argc, argv); }
