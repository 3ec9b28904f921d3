/*
 * Provides what the legacy and kitty encoders build on: UTF-8 conversion, a bounded or growing
 * byte writer, the US characters of keys, modifier numbering and a few ready-made sequences.
 * `keyEncoderOptions` copies the terminal's modes into a plain struct, so encoding itself needs no
 * terminal. `encodeToBytes` ties this together by running `encode` with ever more room until the
 * output fits. Sequence writers may ignore single write results because a failure sticks and shows
 * up in `result()`.
 */
#include "input/KeyEncoder.h"

#include <algorithm>
#include <charconv>
#include <new>
#include <vector>

#include "input/KeyText.h"
#include "terminal/screen/Terminal.h"

namespace quorrel::input {

// ---------------------------------------------------------------------------
// UTF-8

namespace keytext {

// Leaves `pos` unmoved when it returns none, so a loop that carried on after a failure would never
// end. For the bytes C3 A9, the lead gives 3, and 3 << 6 | 0x29 gives 0xE9 with `pos` moved by
// two.
std::optional<std::uint32_t> next(std::string_view text, std::size_t& pos) noexcept {
    if (pos >= text.size()) return std::nullopt;
    const auto b0 = static_cast<unsigned char>(text[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    std::size_t len;
    std::uint32_t cp;
    // The smallest value that needs this length. C0 80 decodes to 0, which is below 0x80, and is
    // refused as overlong.
    std::uint32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return std::nullopt;
    }
    // `pos` is below the size here, so the subtraction cannot wrap. It stops a cut-off sequence
    // before the loop reads past the end.
    if (text.size() - pos < len) return std::nullopt;
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(text[pos + i]);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    pos += len;
    return cp;
}

Decoded decode(std::string_view text) noexcept {
    Decoded d;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto cp = next(text, pos);
        // One bad sequence discards the count and first codepoint gathered so far. Empty text
        // skips the loop and comes out valid with a count of 0.
        if (!cp) return Decoded{};
        if (d.count == 0) d.first = *cp;
        ++d.count;
    }
    d.valid = true;
    return d;
}

// Returns the number of bytes written, without a terminator. U+20AC takes the three-byte path and
// gives E2 82 AC. Surrogates need no test in the shorter forms, since they lie above 0x7FF.
std::size_t encode(std::uint32_t cp, char* out) noexcept {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    if (cp > 0x10FFFF) return 0;
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

}  // namespace keytext

// ---------------------------------------------------------------------------
// Writer

bool KeyWriter::write(std::string_view bytes) noexcept {
    // Once a piece has not fitted, a later and shorter one must not slip in, or the output would
    // have a hole in the middle.
    if (failed_) return false;
    if (growing_) {
        try {
            growing_->append(bytes);
        } catch (const std::bad_alloc&) {
            failed_ = true;
            return false;
        }
        return true;
    }
    // A piece is written whole or not at all. `used_` does not exceed the buffer size, so the
    // subtraction cannot wrap.
    if (fixed_.size() - used_ < bytes.size()) {
        failed_ = true;
        return false;
    }
    std::copy(bytes.begin(), bytes.end(), fixed_.begin() + static_cast<std::ptrdiff_t>(used_));
    used_ += bytes.size();
    return true;
}

bool KeyWriter::writeDecimal(std::uint64_t value) noexcept {
    // The longest 64-bit value takes 20 characters, so `to_chars` cannot run out of room and its
    // error code needs no check.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return write(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

bool KeyWriter::writeSigned(std::int64_t value) noexcept {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return write(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

std::string_view KeyWriter::bytes() const noexcept {
    // Skips what the string held before this writer was attached. The view points into the string,
    // so a later write may invalidate it.
    if (growing_) return std::string_view(*growing_).substr(start_);
    return std::string_view(fixed_.data(), used_);
}

// ---------------------------------------------------------------------------
// Keys and options

std::optional<std::uint32_t> keyCodepoint(Key key) noexcept {
    const auto k = static_cast<unsigned>(key);
    // Relies on the enumerators being consecutive: `key_c` is two past `key_a` and gives 'c'.
    if (key >= Key::key_a && key <= Key::key_z) return 'a' + (k - static_cast<unsigned>(Key::key_a));
    if (key >= Key::digit_0 && key <= Key::digit_9) return '0' + (k - static_cast<unsigned>(Key::digit_0));
    if (key >= Key::numpad_0 && key <= Key::numpad_9) return '0' + (k - static_cast<unsigned>(Key::numpad_0));
    switch (key) {
    case Key::backquote: return 0x60;
    case Key::backslash: return '\\';
    case Key::bracket_left: return '[';
    case Key::bracket_right: return ']';
    case Key::comma: return ',';
    case Key::equal:
    case Key::numpad_equal: return '=';
    case Key::minus:
    case Key::numpad_subtract: return '-';
    case Key::period:
    case Key::numpad_decimal: return '.';
    case Key::quote: return '\'';
    case Key::semicolon: return ';';
    case Key::slash:
    case Key::numpad_divide: return '/';
    case Key::space: return ' ';
    case Key::tab: return 0x09;
    case Key::numpad_add: return '+';
    case Key::numpad_multiply: return '*';
    default: return std::nullopt;
    }
}

bool altCountsAsAlt(OptionAsAlt option, InputMods mods) noexcept {
    if (!(mods.bits & InputMods::alt)) return false;
    // With both alt keys down the right bit is set, so the set counts as right: `left` then
    // answers false and `right` true.
    const bool right = mods.bits & InputMods::right_alt;
    switch (option) {
    case OptionAsAlt::false_: return false;
    case OptionAsAlt::true_: return true;
    case OptionAsAlt::left: return !right;
    case OptionAsAlt::right: return right;
    }
    return false;
}

unsigned xtermModifierParameter(InputMods mods) noexcept {
    // Counting starts at 1, so 1 means no modifiers and ctrl+shift gives 1 + 1 + 4 = 6. Locks and
    // side bits add nothing.
    unsigned p = 1;
    if (mods.bits & InputMods::shift) p += 1;
    if (mods.bits & InputMods::alt) p += 2;
    if (mods.bits & InputMods::ctrl) p += 4;
    if (mods.bits & InputMods::super) p += 8;
    return p;
}

KeyEncoderOptions keyEncoderOptions(const Terminal& terminal, OptionAsAlt optionAsAlt) noexcept {
    KeyEncoderOptions o;
    o.option_as_alt = optionAsAlt;
    o.cursor_keys = terminal.modes.is<Mode::cursor_keys>();
    o.keypad_keys = terminal.modes.is<Mode::keypad_keys>();
    o.backarrow_sends_bs = terminal.modes.is<Mode::backarrow_sends_bs>();
    o.ignore_keypad_with_numlock = terminal.modes.is<Mode::numlock_keypad>();
    o.alt_esc_prefix = terminal.modes.is<Mode::alt_esc_prefix>();
    o.modify_other_keys_2 = terminal.flags.modify_other_keys_2();
    o.kitty_flags.bits = static_cast<std::uint8_t>(terminal.kittyKeyboardFlags() & 31);
    return o;
}

// ---------------------------------------------------------------------------
// Shared writers

namespace KeyEncoder {

EncodeResult writeTextCodepoint(KeyWriter& w, std::uint32_t codepoint) noexcept {
    w.put(':');
    w.writeDecimal(codepoint);
    return w.result();
}

EncodeResult writeModifyOtherKeys(KeyWriter& w, unsigned parameter, std::uint32_t codepoint) noexcept {
    w.write("\x1b[27;");
    w.writeDecimal(parameter);
    w.put(';');
    w.writeDecimal(codepoint);
    w.put('~');
    return w.result();
}

EncodeResult writeCsiU(KeyWriter& w, std::uint32_t codepoint, unsigned parameter) noexcept {
    w.write("\x1b[");
    w.writeDecimal(codepoint);
    w.put(';');
    w.writeDecimal(parameter);
    w.put('u');
    return w.result();
}

std::expected<bool, EncodeError> writeAltPrefixed(KeyWriter& w, const KeyEvent& event, InputMods effectiveMods,
                                                  InputMods mods, OptionAsAlt optionAsAlt, bool altEscPrefix) noexcept {
    if (!(effectiveMods.bits & InputMods::alt) || !altEscPrefix) return false;
    // Alt is put back into `mods` so that just the option and the right-alt side bit decide here;
    // whether alt is in effect was settled by `effectiveMods` above.
    if (!altCountsAsAlt(optionAsAlt, InputMods{static_cast<std::uint16_t>(mods.bits | InputMods::alt)})) return false;
    // Single-byte text is sent as it is. Longer text gives way to the unshifted character, so
    // alt+a that produced "å" sends ESC and 'a'.
    if (event.text.size() == 1) {
        w.put('\x1b');
        w.write(event.text);
    } else if (event.unshifted_codepoint != 0) {
        char buf[4];
        const std::size_t n = keytext::encode(event.unshifted_codepoint, buf);
        if (n == 0) return false;
        w.put('\x1b');
        w.write(std::string_view(buf, n));
    } else if (!event.text.empty()) {
        w.put('\x1b');
        w.write(event.text);
    } else {
        return false;
    }
    if (w.failed()) return std::unexpected(EncodeError::WriteFailed);
    return true;
}

std::string encodeToBytes(const KeyEvent& event, const KeyEncoderOptions& options) {
    char first[firstBufferSize];
    KeyWriter small(first);
    // Success with no bytes is also a result, so an event that sends nothing ends here without a
    // retry.
    if (encode(small, event, options)) return std::string(small.bytes());
    // Each attempt encodes from the start, since a failed writer holds a truncated sequence. Text
    // of 10 bytes gets 76 bytes of room, text of 50 gets 100.
    std::vector<char> larger(std::max<std::size_t>(2 * event.text.size(), 76));
    KeyWriter big(larger);
    if (encode(big, event, options)) return std::string(big.bytes());
    // Nothing the encoders write outgrows that; keep going rather than drop a key.
    std::string out;
    KeyWriter grow(out);
    if (!encode(grow, event, options)) return {};
    return out;
}

}  // namespace KeyEncoder

}  // namespace quorrel::input
