// Key encoding by the kitty keyboard protocol.

#include <array>

#include "input/KeyEncoder.h"
#include "input/KeyText.h"

namespace quorrel::input {

namespace {

// Code and final character shape the sequence: `delete_` (3, '~') becomes CSI 3 ~ and `arrow_up`
// (1, 'A') becomes CSI A. The last column marks keys that stay silent unless `report_all` is set.
// The array size must match the rows: a spare one would be zero-filled and match
// `Key::unidentified`.
constexpr std::array<KittyFunctionalKey, 81> functionalKeys{{
    {Key::escape, 27, 'u', false},
    {Key::enter, 13, 'u', false},
    {Key::tab, 9, 'u', false},
    {Key::backspace, 127, 'u', false},
    {Key::insert, 2, '~', false},
    {Key::delete_, 3, '~', false},
    {Key::arrow_left, 1, 'D', false},
    {Key::arrow_right, 1, 'C', false},
    {Key::arrow_up, 1, 'A', false},
    {Key::arrow_down, 1, 'B', false},
    {Key::page_up, 5, '~', false},
    {Key::page_down, 6, '~', false},
    {Key::home, 1, 'H', false},
    {Key::end, 1, 'F', false},
    {Key::caps_lock, 57358, 'u', true},
    {Key::scroll_lock, 57359, 'u', false},
    {Key::num_lock, 57360, 'u', true},
    {Key::print_screen, 57361, 'u', false},
    {Key::pause, 57362, 'u', false},
    {Key::f1, 1, 'P', false},
    {Key::f2, 1, 'Q', false},
    {Key::f3, 13, '~', false},
    {Key::f4, 1, 'S', false},
    {Key::f5, 15, '~', false},
    {Key::f6, 17, '~', false},
    {Key::f7, 18, '~', false},
    {Key::f8, 19, '~', false},
    {Key::f9, 20, '~', false},
    {Key::f10, 21, '~', false},
    {Key::f11, 23, '~', false},
    {Key::f12, 24, '~', false},
    {Key::f13, 57376, 'u', false},
    {Key::f14, 57377, 'u', false},
    {Key::f15, 57378, 'u', false},
    {Key::f16, 57379, 'u', false},
    {Key::f17, 57380, 'u', false},
    {Key::f18, 57381, 'u', false},
    {Key::f19, 57382, 'u', false},
    {Key::f20, 57383, 'u', false},
    {Key::f21, 57384, 'u', false},
    {Key::f22, 57385, 'u', false},
    {Key::f23, 57386, 'u', false},
    {Key::f24, 57387, 'u', false},
    {Key::f25, 57388, 'u', false},
    {Key::numpad_0, 57399, 'u', false},
    {Key::numpad_1, 57400, 'u', false},
    {Key::numpad_2, 57401, 'u', false},
    {Key::numpad_3, 57402, 'u', false},
    {Key::numpad_4, 57403, 'u', false},
    {Key::numpad_5, 57404, 'u', false},
    {Key::numpad_6, 57405, 'u', false},
    {Key::numpad_7, 57406, 'u', false},
    {Key::numpad_8, 57407, 'u', false},
    {Key::numpad_9, 57408, 'u', false},
    {Key::numpad_decimal, 57409, 'u', false},
    {Key::numpad_divide, 57410, 'u', false},
    {Key::numpad_multiply, 57411, 'u', false},
    {Key::numpad_subtract, 57412, 'u', false},
    {Key::numpad_add, 57413, 'u', false},
    {Key::numpad_enter, 57414, 'u', false},
    {Key::numpad_equal, 57415, 'u', false},
    {Key::numpad_separator, 57416, 'u', false},
    {Key::numpad_left, 57417, 'u', false},
    {Key::numpad_right, 57418, 'u', false},
    {Key::numpad_up, 57419, 'u', false},
    {Key::numpad_down, 57420, 'u', false},
    {Key::numpad_page_up, 57421, 'u', false},
    {Key::numpad_page_down, 57422, 'u', false},
    {Key::numpad_home, 57423, 'u', false},
    {Key::numpad_end, 57424, 'u', false},
    {Key::numpad_insert, 57425, 'u', false},
    {Key::numpad_delete, 57426, 'u', false},
    {Key::numpad_begin, 57427, 'u', false},
    {Key::shift_left, 57441, 'u', true},
    {Key::control_left, 57442, 'u', true},
    {Key::alt_left, 57443, 'u', true},
    {Key::meta_left, 57444, 'u', true},  // command keys report as super
    {Key::shift_right, 57447, 'u', true},
    {Key::control_right, 57448, 'u', true},
    {Key::alt_right, 57449, 'u', true},
    {Key::meta_right, 57450, 'u', true},
}};

// Null means the key has no row, as with letters, and the caller falls back to the unshifted
// codepoint. The pointer refers to the constant table and stays valid.
const KittyFunctionalKey* findFunctional(Key key) noexcept {
    for (const auto& row : functionalKeys)
        if (row.key == key) return &row;
    return nullptr;
}

// Leaves out the locks, so caps lock or num lock alone does not turn plain typing into escape
// sequences.
constexpr std::uint16_t mainMods = InputMods::shift | InputMods::ctrl | InputMods::alt | InputMods::super;

// Unlike the xterm parameter this includes the locks: ctrl+shift gives 1 + 1 + 4 = 6, and with num
// lock on 134.
unsigned kittyModifierValue(InputMods mods) noexcept {
    unsigned v = 1;
    if (mods.bits & InputMods::shift) v += 1;
    if (mods.bits & InputMods::alt) v += 2;
    if (mods.bits & InputMods::ctrl) v += 4;
    if (mods.bits & InputMods::super) v += 8;
    if (mods.bits & InputMods::caps_lock) v += 64;
    if (mods.bits & InputMods::num_lock) v += 128;
    return v;
}

bool isPrintableCodepoint(std::uint32_t cp) noexcept { return cp > 0x1F && cp != 0x7F; }

// Valid UTF-8 made of printable codepoints only.
bool isPrintableText(std::string_view text) noexcept {
    // Empty text passes, so callers test for emptiness themselves.
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto cp = keytext::next(text, pos);
        if (!cp || !isPrintableCodepoint(*cp)) return false;
    }
    return true;
}

}  // namespace

std::span<const KittyFunctionalKey> kittyFunctionalKeys() noexcept { return functionalKeys; }

namespace KeyEncoder {

// Settles in turn which events send nothing, which send plain bytes and which become an escape
// sequence. A `return {}` is success without output, not an error.
EncodeResult encode(KeyWriter& w, const KeyEvent& ev, const KeyEncoderOptions& opt) noexcept {
    const std::uint8_t flags = opt.kitty_flags.bits & 31;
    if (flags == 0) return encodeLegacy(w, ev, opt);
    const bool reportEvents = flags & KittyKeyboardFlags::report_events;
    const bool reportAlternates = flags & KittyKeyboardFlags::report_alternates;
    const bool reportAll = flags & KittyKeyboardFlags::report_all;
    const bool reportText = flags & KittyKeyboardFlags::report_associated_text;
    const bool release = ev.action == KeyAction::release;

    // Releases.
    if (release) {
        if (!reportEvents) return {};
        // The plain-key switch further down does not look at the action, so without this test
        // releasing enter would send a second 0x0d.
        if (!reportAll && (ev.key == Key::backspace || ev.key == Key::enter || ev.key == Key::tab)) return {};
    }

    // The key's code.
    std::uint32_t code = 0;
    char final = 'u';
    bool modifierKey = false;
    bool hasCode = true;
    if (const auto* row = findFunctional(ev.key)) {
        // A table row wins over the event's character: `numpad_1` reports 57400 even when its
        // unshifted codepoint is '1'.
        code = row->code, final = row->final, modifierKey = row->modifier;
    } else if (ev.unshifted_codepoint != 0) {
        code = ev.unshifted_codepoint & 0x1FFFFF;
    } else {
        hasCode = false;
        if (ev.composing) return {};
    }

    const bool skipToSequence = hasCode && ev.composing;
    // During composition just a modifier key under `report_all` gets through; it then skips the
    // text handling and goes straight to the sequence.
    if (skipToSequence && !(modifierKey && reportAll)) return {};

    if (!skipToSequence) {
        // Committed text on enter and backspace.
        if (!ev.text.empty()) {
            // Backspace with text other than one control byte sends nothing, whereas enter sends
            // such text itself.
            if (ev.key == Key::backspace && !keytext::isSingleControlByte(ev.text)) return {};
            if (ev.key == Key::enter && !keytext::isSingleControlByte(ev.text)) {
                w.write(ev.text);
                return w.result();
            }
        }

        // Plain keys.
        if (!reportAll) {
            std::uint16_t held = ev.mods.bits & mainMods;
            // Modifiers already spent on the text do not count as held. Shift+a with text "A" and
            // shift consumed leaves 0 and sends "A", while ctrl+a keeps ctrl and goes on to CSI
            // 97;5u.
            if (!ev.text.empty()) held &= static_cast<std::uint16_t>(~ev.consumed_mods.bits);
            if (held == 0) {
                switch (ev.key) {
                case Key::backspace: w.put('\x7f'); return w.result();
                case Key::tab: w.put('\x09'); return w.result();
                case Key::enter: w.put('\x0d'); return w.result();
                default: break;
                }
                // Control characters fail this test, so escape with text 0x1b continues and is
                // sent as CSI 27u.
                if (!release && !ev.text.empty() && isPrintableText(ev.text)) {
                    w.write(ev.text);
                    return w.result();
                }
            }
        }

        // Without a code no sequence can be built, so the text is the whole output and a release
        // stays silent.
        if (!hasCode) {
            if (!release) w.write(ev.text);
            return w.result();
        }
        if (modifierKey && !reportAll) return {};
    }

    // Alternates.
    std::uint32_t shifted = 0;
    std::uint32_t base = 0;
    if (reportAlternates && isPrintableCodepoint(code) && final == 'u') {
        const auto text = keytext::decode(ev.text);
        if (text.valid) {
            // Shift+a with text "A" has code 97 and shifted 65, giving CSI 97:65;2u.
            if ((ev.mods.bits & InputMods::shift) && text.count > 0 && text.first != code) shifted = text.first;
            if (const auto cp = keyCodepoint(ev.key)) {
                // Names the US character where the active layout differs. If `key_a` types "q",
                // the code is 113 and the base 97. It is left out when it would repeat the code or
                // the text's first codepoint.
                const bool differs = *cp != code && (text.count == 0 || *cp != text.first);
                if (differs && text.count <= 1) base = *cp;
            }
        }
    }

    const unsigned eventType = reportEvents ? (ev.action == KeyAction::release  ? 3u
                                               : ev.action == KeyAction::repeat ? 2u
                                                                                : 1u)
                                            : 0u;

    // Associated text.
    std::string_view associated;
    // Releases carry no text, nor do presses with ctrl, super or an alt that counts as alt.
    if (reportText && eventType != 3) {
        const bool suppressed =
            (ev.mods.bits & (InputMods::ctrl | InputMods::super)) || altCountsAsAlt(opt.option_as_alt, ev.mods);
        if (!suppressed) associated = ev.text;
    }

    const unsigned modValue = kittyModifierValue(ev.mods);

    if (final == 'u' || final == '~') {
        // The fields are the code with its alternates, then modifiers with the event type, then
        // text, parted by semicolons.
        w.write("\x1b[");
        w.writeDecimal(code);
        if (shifted != 0) {
            writeTextCodepoint(w, shifted);
            if (base != 0) writeTextCodepoint(w, base);
        } else if (base != 0) {
            // The empty shifted slot must stay so that the base is read as the third subfield: CSI
            // 113::97u.
            w.put(':');
            writeTextCodepoint(w, base);
        }
        bool modifierField = false;
        // A plain press is the default and is not spelled out, but repeat and release need the
        // modifier value before them, even when it is 1.
        if (eventType == 2 || eventType == 3) {
            w.put(';');
            w.writeDecimal(modValue);
            w.put(':');
            w.writeDecimal(eventType);
            modifierField = true;
        } else if (modValue > 1) {
            w.put(';');
            w.writeDecimal(modValue);
            modifierField = true;
        }
        if (!associated.empty()) {
            std::size_t pos = 0;
            bool first = true;
            // Checked whole first: an invalid text adds nothing at all.
            if (keytext::decode(associated).valid) {
                while (pos < associated.size()) {
                    const auto cp = keytext::next(associated, pos);
                    // The check above guarantees that `next` advances, so `continue` skips control
                    // characters and cannot loop on a bad byte.
                    if (!cp || !isPrintableCodepoint(*cp)) continue;
                    if (first) {
                        // Text is the third field. Without modifiers the second must be left
                        // empty, as in CSI 97;;97u.
                        w.write(modifierField ? ";" : ";;");
                        first = false;
                    } else {
                        w.put(':');
                    }
                    w.writeDecimal(*cp);
                }
            }
        }
        w.put(final);
        return w.result();
    }

    // Letter finals.
    if (reportEvents) {
        // Table rows with letter finals have code 1, written out here because parameters follow:
        // releasing the up arrow gives CSI 1;1:3A. Unlike the branch above, a press is spelled out
        // too.
        w.write("\x1b[1;");
        w.writeDecimal(modValue);
        w.put(':');
        w.writeDecimal(eventType);
    } else if (modValue > 1) {
        w.write("\x1b[1;");
        w.writeDecimal(modValue);
    } else {
        // With nothing to report the 1 is dropped as well, leaving CSI A for the up arrow.
        w.write("\x1b[");
    }
    w.put(final);
    return w.result();
}

}  // namespace KeyEncoder

}  // namespace quorrel::input
