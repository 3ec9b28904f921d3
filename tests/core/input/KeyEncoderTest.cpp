/*
 * Feeds key events and terminal options to KeyEncoder and compares the exact bytes it produces.
 * The tables cover two protocols: the kitty keyboard protocol, chosen by its flag bits, and the
 * legacy xterm style encoding, which depends on terminal modes. ev() builds the event, kitty() or
 * legacy() the options, and runCases() encodes and compares them. The remaining tests cover output
 * that outgrows its buffer, the table of functional keys and the modifier parameter across key
 * families.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/input/ModShorthands.h"
#include "input/KeyEncoder.h"

namespace quorrel::input {
namespace {

using namespace mod_shorthands;

struct Case {
    const char* name;
    KeyEvent event;
    KeyEncoderOptions options;
    // A std::string can hold a NUL byte, which ctrl+space is expected to send.
    std::string expected;
};

// unshifted is the code point the key gives without modifiers, and consumed holds the modifiers
// the layout already used to make the text. For a typed "A", shift is in both mods and consumed,
// and unshifted is 97.
KeyEvent ev(Key key, std::string_view text = {}, std::uint16_t mods = 0, std::uint32_t unshifted = 0,
            KeyAction action = KeyAction::press, std::uint16_t consumed = 0) {
    KeyEvent e;
    e.key = key;
    e.text = text;
    e.mods = InputMods{mods};
    e.consumed_mods = InputMods{consumed};
    e.unshifted_codepoint = unshifted;
    e.action = action;
    return e;
}

// The flags are a sum of bits: 1 disambiguate, 2 report event types, 4 alternate keys, 8 report
// all keys, 16 associated text. So 3 is 1 + 2, 11 is 1 + 2 + 8, 24 is 8 + 16, and 31 turns on all
// five.
KeyEncoderOptions kitty(std::uint8_t flags) {
    KeyEncoderOptions o;
    o.kitty_flags.bits = flags;
    return o;
}

KeyEncoderOptions legacy(void (*tweak)(KeyEncoderOptions&) = nullptr) {
    KeyEncoderOptions o;
    o.ignore_keypad_with_numlock = true;  // the terminal's default
    o.alt_esc_prefix = true;
    o.option_as_alt = OptionAsAlt::true_;
    // Runs last so that a case can override the defaults above. Only lambdas without captures
    // convert to this function pointer type.
    if (tweak) tweak(o);
    return o;
}

std::string encoded(const KeyEvent& e, const KeyEncoderOptions& o) { return KeyEncoder::encodeToBytes(e, o); }

void runCases(std::initializer_list<Case> cases) {
    // EXPECT does not stop at a mismatch, so one run lists all failing rows by name.
    for (const auto& c : cases) EXPECT_EQ(encoded(c.event, c.options), c.expected) << c.name;
}

TEST(KittyKeyEncoding, DisambiguateFlag) {
    KeyEvent composing = ev(Key::key_a, "a", 0, 97);
    composing.composing = true;
    // The number after the semicolon is 1 plus shift 1, alt 2, ctrl 4 and super 8: ctrl gives 5,
    // shift 2. With flag 1 alone, plain enter, tab and backspace keep their old bytes, while
    // escape changes to CSI 27 u, since a bare ESC could also begin a sequence. Text that an input
    // method commits on enter is sent as text, even with all flags on.
    runCases({
        {"plain a", ev(Key::key_a, "a", 0, 97), kitty(1), "a"},
        {"ctrl+a", ev(Key::key_a, "a", C, 97), kitty(1), "\x1b[97;5u"},
        {"escape", ev(Key::escape, "\x1b"), kitty(1), "\x1b[27u"},
        {"enter", ev(Key::enter, "\r"), kitty(1), "\r"},
        {"backspace", ev(Key::backspace, "\x7f"), kitty(1), "\x7f"},
        {"tab", ev(Key::tab, "\t"), kitty(1), "\t"},
        {"shift+tab", ev(Key::tab, "", S), kitty(1), "\x1b[9;2u"},
        {"arrow up", ev(Key::arrow_up), kitty(1), "\x1b[A"},
        {"ctrl+arrow up", ev(Key::arrow_up, "", C), kitty(1), "\x1b[1;5A"},
        {"f5", ev(Key::f5), kitty(1), "\x1b[15~"},
        {"f3 is a tilde key", ev(Key::f3), kitty(1), "\x1b[13~"},
        {"shifted text consumed", ev(Key::key_a, "A", S, 97, KeyAction::press, S), kitty(1), "A"},
        {"modifier key without report_all", ev(Key::shift_left, "", S), kitty(1), ""},
        {"release without report_events", ev(Key::key_a, "a", 0, 97, KeyAction::release), kitty(1), ""},
        {"composing", composing, kitty(1), ""},
        {"committed kana on enter", ev(Key::enter, "\xe3\x81\x82"), kitty(31), "\xe3\x81\x82"},
        {"backspace with printable text", ev(Key::backspace, "x"), kitty(1), ""},
        {"key without code sends text", ev(Key::intl_ro, "\xe3\x82\x8d", C), kitty(1), "\xe3\x82\x8d"},
    });
}

TEST(KittyKeyEncoding, EventTypesAndReportAll) {
    // The event type follows the modifiers after a colon: 1 press, 2 repeat, 3 release. It needs a
    // modifier field in front of it, so an arrow without modifiers writes "1;1:3A". The release of
    // enter stays silent until flag 8 is added. The lock keys count as modifiers as well: caps
    // lock adds 64 and gives 65, num lock adds 128 and gives 129.
    runCases({
        {"arrow press", ev(Key::arrow_up), kitty(3), "\x1b[1;1:1A"},
        {"arrow release", ev(Key::arrow_up, "", 0, 0, KeyAction::release), kitty(3), "\x1b[1;1:3A"},
        {"a release", ev(Key::key_a, "a", 0, 97, KeyAction::release), kitty(3), "\x1b[97;1:3u"},
        {"a repeat", ev(Key::key_a, "", C, 97, KeyAction::repeat), kitty(3), "\x1b[97;5:2u"},
        {"enter release", ev(Key::enter, "", 0, 0, KeyAction::release), kitty(3), ""},
        {"enter release with report_all", ev(Key::enter, "", 0, 0, KeyAction::release), kitty(11), "\x1b[13;1:3u"},
        {"enter with report_all", ev(Key::enter, "\r"), kitty(8), "\x1b[13u"},
        {"shift_left", ev(Key::shift_left, "", S), kitty(8), "\x1b[57441;2u"},
        {"meta_right is right super", ev(Key::meta_right, "", U | InputMods::right_super), kitty(8), "\x1b[57450;9u"},
        {"caps lock in the modifiers", ev(Key::key_a, "a", InputMods::caps_lock, 97), kitty(8), "\x1b[97;65u"},
        {"num lock in the modifiers", ev(Key::numpad_1, "1", InputMods::num_lock), kitty(8), "\x1b[57400;129u"},
    });
    // During composition a plain key sends nothing, but with flag 8 a modifier key is still
    // reported. With flag 1 it stays silent, as modifier keys do there anyway.
    KeyEvent composingShift = ev(Key::shift_left, "", S);
    composingShift.composing = true;
    EXPECT_EQ(encoded(composingShift, kitty(8)), "\x1b[57441;2u");
    EXPECT_EQ(encoded(composingShift, kitty(1)), "");
}

TEST(KittyKeyEncoding, AlternatesAndAssociatedText) {
    // The layout is key:shifted:base;modifiers;text. A field left out in the middle keeps its
    // separator: "97::113" has no shifted key, and "97;;97" has no modifiers but does have text.
    // Several text code points are joined by colons, with control characters dropped, so "a",
    // 0x01, "é" becomes 97:233. Ctrl suppresses the text, and keys that end in a letter, such as
    // the arrows, take no alternates.
    runCases({
        {"shifted alternate", ev(Key::key_a, "A", S, 97, KeyAction::press, S), kitty(12), "\x1b[97:65;2u"},
        {"associated text", ev(Key::key_a, "a", 0, 97), kitty(24), "\x1b[97;;97u"},
        {"no text with ctrl", ev(Key::key_a, "a", C, 97), kitty(24), "\x1b[97;5u"},
        {"associated text after modifiers", ev(Key::key_a, "A", S, 97, KeyAction::press, S), kitty(24),
         "\x1b[97;2;65u"},
        {"several codepoints, controls skipped", ev(Key::key_a, "a\x01\xc3\xa9", 0, 97), kitty(24), "\x1b[97;;97:233u"},
        {"invalid text adds nothing", ev(Key::key_a, "\xff", 0, 97), kitty(24), "\x1b[97u"},
        // A non-US layout: the physical key's US character is the base-layout key.
        {"base layout key", ev(Key::key_q, "a", 0, 97), kitty(12), "\x1b[97::113u"},
        {"shifted and base", ev(Key::key_q, "A", S, 97, KeyAction::press, S), kitty(12), "\x1b[97:65:113;2u"},
        {"no alternates for letter finals", ev(Key::arrow_up, "", S), kitty(12), "\x1b[1;2A"},
    });
}

TEST(LegacyKeyEncoding, TableKeys) {
    // Cursor key mode changes the unmodified arrow from CSI to SS3; once a modifier is held, both
    // modes send the same CSI form with a parameter. With all four modifiers the parameter is 1 +
    // 1 + 2 + 4 + 8 = 16, as on page down.
    runCases({
        {"arrow up", ev(Key::arrow_up), legacy(), "\x1b[A"},
        {"arrow up, cursor keys", ev(Key::arrow_up), legacy([](auto& o) { o.cursor_keys = true; }), "\x1bOA"},
        {"ctrl arrow", ev(Key::arrow_up, "", C), legacy(), "\x1b[1;5A"},
        {"ctrl arrow, cursor keys", ev(Key::arrow_up, "", C), legacy([](auto& o) { o.cursor_keys = true; }),
         "\x1b[1;5A"},
        {"shift+alt arrow", ev(Key::arrow_up, "", S | A), legacy(), "\x1b[1;4A"},
        {"numpad arrow shares rows", ev(Key::numpad_left, "", C), legacy(), "\x1b[1;5D"},
        {"delete", ev(Key::delete_), legacy(), "\x1b[3~"},
        {"all four on page down", ev(Key::page_down, "", S | C | A | U), legacy(), "\x1b[6;16~"},
        {"f15 shares help", ev(Key::f15), legacy(), "\x1b[28~"},
        {"f1", ev(Key::f1), legacy(), "\x1bOP"},
        {"ctrl f3", ev(Key::f3, "", C), legacy(), "\x1b[13;5~"},
        {"super f12", ev(Key::f12, "", U), legacy(), "\x1b[24;9~"},
        {"numpad 5 keypad app", ev(Key::numpad_5, "5"), legacy([](auto& o) {
             // Both settings are needed: legacy() turns the num lock override on, and with it in
             // force the key sends a plain "5", as the "numpad 5 with 1035" row shows.
             o.keypad_keys = true;
             o.ignore_keypad_with_numlock = false;
         }),
         "\x1bOu"},
        {"shift numpad 5 keypad app", ev(Key::numpad_5, "5", S), legacy([](auto& o) {
             o.keypad_keys = true;
             o.ignore_keypad_with_numlock = false;
         }),
         "\x1bO2u"},
        {"numpad 5 with 1035", ev(Key::numpad_5, "5"), legacy([](auto& o) { o.keypad_keys = true; }), "5"},
        {"numpad enter", ev(Key::numpad_enter, "\r"), legacy(), "\r"},
    });
}

TEST(LegacyKeyEncoding, BackspaceEnterTabEscape) {
    // Swaps the two backspace bytes. Plain backspace goes from 0x7f to 0x08, and ctrl+backspace,
    // which sends the other byte of the pair, goes from 0x08 to 0x7f.
    auto bs = [](auto& o) { o.backarrow_sends_bs = true; };
    // Stands for xterm's modifyOtherKeys level 2, which reports modified keys as CSI 27 ;
    // modifiers ; code ~.
    auto mok = [](auto& o) { o.modify_other_keys_2 = true; };
    // The last number of the long form is the key's control code: 127 backspace, 9 tab, 13 enter,
    // 27 escape. Enter with ctrl or shift uses that form even without mok; with alt it needs mok
    // and otherwise gets an ESC prefix. Ctrl+backspace keeps its single byte in both modes, and a
    // combination without a row of its own falls back to the plain key's byte.
    runCases({
        {"backspace", ev(Key::backspace, "\x7f"), legacy(), "\x7f"},
        {"backspace, DEC 67", ev(Key::backspace, "\x7f"), legacy(bs), "\x08"},
        {"ctrl backspace", ev(Key::backspace, "\x08", C), legacy(), "\x08"},
        {"ctrl backspace, DEC 67", ev(Key::backspace, "\x08", C), legacy(bs), "\x7f"},
        {"alt backspace", ev(Key::backspace, "\x7f", A), legacy(), "\x1b\x7f"},
        {"alt backspace, mok2", ev(Key::backspace, "\x7f", A), legacy(mok), "\x1b[27;3;127~"},
        {"ctrl backspace, mok2", ev(Key::backspace, "\x08", C), legacy(mok), "\x08"},
        {"shift+ctrl+alt backspace falls to the last row", ev(Key::backspace, "", S | C | A), legacy(), "\x7f"},
        {"backspace with printable text", ev(Key::backspace, "x"), legacy(), ""},
        {"shift+tab", ev(Key::tab, "", S), legacy(), "\x1b[Z"},
        {"shift+tab, mok2", ev(Key::tab, "", S), legacy(mok), "\x1b[27;2;9~"},
        {"ctrl+enter", ev(Key::enter, "\r", C), legacy(), "\x1b[27;5;13~"},
        {"shift+enter", ev(Key::enter, "\r", S), legacy(), "\x1b[27;2;13~"},
        {"alt+enter", ev(Key::enter, "\r", A), legacy(), "\x1b\r"},
        {"alt+enter, mok2", ev(Key::enter, "\r", A), legacy(mok), "\x1b[27;3;13~"},
        {"shift+escape, mok2", ev(Key::escape, "\x1b", S), legacy(mok), "\x1b[27;2;27~"},
        {"enter", ev(Key::enter, "\r"), legacy(), "\r"},
        {"enter with committed text", ev(Key::enter, "\xe3\x81\x82"), legacy(), "\xe3\x81\x82"},
    });
}

TEST(LegacyKeyEncoding, ControlModifyOtherKeysAndAlt) {
    auto mok = [](auto& o) { o.modify_other_keys_2 = true; };
    // Ctrl keeps the low five bits: "a" is 97 and sends 1, "_" is 95 and sends 31. Ctrl+i and
    // ctrl+[ would then equal tab and escape, so they use the CSI u form. When option counts as
    // alt, ESC goes before the unshifted key, "b"; when it does not, the composed character is
    // sent. Under mok, shift+a reports the shifted code 65, yet shift+1 stays "!". Expected
    // strings such as ESC "b" are written in two pieces because a hex escape would swallow the b
    // as another digit.
    runCases({
        {"ctrl+a", ev(Key::key_a, "a", C, 97), legacy(), "\x01"},
        {"ctrl+alt+a", ev(Key::key_a, "a", C | A, 97), legacy(), "\x1b\x01"},
        {"ctrl+shift+a", ev(Key::key_a, "A", C | S, 97), legacy(), "\x1b[97;6u"},
        {"ctrl+i", ev(Key::key_i, "i", C, 105), legacy(), "\x1b[105;5u"},
        {"ctrl+[", ev(Key::bracket_left, "[", C, 91), legacy(), "\x1b[91;5u"},
        {"ctrl+space", ev(Key::space, " ", C, 32), legacy(), std::string(1, '\0')},
        {"ctrl+_", ev(Key::minus, "_", C | S, 45), legacy(), "\x1f"},
        {"ctrl+a, empty text", ev(Key::key_a, "", C, 97), legacy(), "\x01"},
        {"alt+b", ev(Key::key_b, "b", A, 98), legacy(),
         "\x1b"
         "b"},
        {"alt+b without 1036", ev(Key::key_b, "b", A, 98), legacy([](auto& o) { o.alt_esc_prefix = false; }), "b"},
        {"option composes", ev(Key::key_b, "\xe2\x88\xab", A, 98, KeyAction::press, A),
         legacy([](auto& o) { o.option_as_alt = OptionAsAlt::false_; }), "\xe2\x88\xab"},
        {"right option with left as alt", ev(Key::key_b, "\xe2\x88\xab", A | InputMods::right_alt, 98),
         legacy([](auto& o) { o.option_as_alt = OptionAsAlt::left; }), "\xe2\x88\xab"},
        {"left option with left as alt", ev(Key::key_b, "\xe2\x88\xab", A, 98),
         legacy([](auto& o) { o.option_as_alt = OptionAsAlt::left; }),
         "\x1b"
         "b"},
        {"cmd+a", ev(Key::key_a, "a", U, 97), legacy(), ""},
        {"mok2 ctrl+a", ev(Key::key_a, "a", C, 97), legacy(mok), "\x1b[27;5;97~"},
        {"mok2 shift+a", ev(Key::key_a, "A", S, 97), legacy(mok), "\x1b[27;2;65~"},
        {"mok2 shift+1", ev(Key::digit_1, "!", S, 49), legacy(mok), "!"},
        {"mok2 shift+space", ev(Key::space, " ", S, 32), legacy(mok), "\x1b[27;2;32~"},
        {"invalid text ends as plain text", ev(Key::key_a, "\xff", C, 97), legacy(mok), "\xff"},
        {"release", ev(Key::key_a, "a", 0, 97, KeyAction::release), legacy(), ""},
    });
}

TEST(KeyEncoding, LongTextRetriesWithMoreRoom) {
    const std::string text(100, 'x');
    EXPECT_EQ(encoded(ev(Key::unidentified, text), legacy()), text);
    // Associated text grows past the first buffer.
    const std::string many(30, 'a');
    const std::string out = encoded(ev(Key::key_a, many, 0, 97), kitty(24));
    // Six bytes of prefix, 30 times "97", 29 colons between them and the final "u": 6 + 60 + 29 +
    // 1 = 96.
    EXPECT_EQ(out.size(), std::string("\x1b[97;;").size() + 30 * 2 + 29 + 1);

    char small[4];
    // A writer over a fixed span cannot grow. The sequence "ESC [97;5u" takes 7 bytes and the span
    // has 4, so encode reports the failure to its caller instead of retrying.
    KeyWriter w{std::span<char>(small)};
    EXPECT_EQ(KeyEncoder::encode(w, ev(Key::key_a, "a", C, 97), kitty(1)), std::unexpected(EncodeError::WriteFailed));
}

TEST(KeyEncoding, FunctionalTableIsComplete) {
    const auto rows = kittyFunctionalKeys();
    // Adding or removing a table row means changing this count, and the modifier count below if
    // the row is a modifier key.
    EXPECT_EQ(rows.size(), 81u);
    std::set<Key> keys;
    // insert() reports whether the key was new, so a key listed twice fails here under its own
    // name.
    for (const auto& r : rows) EXPECT_TRUE(keys.insert(r.key).second) << keyName(r.key);
    int modifiers = 0;
    for (const auto& r : rows) modifiers += r.modifier;
    EXPECT_EQ(modifiers, 10);
}

}  // namespace
}  // namespace quorrel::input

namespace quorrel::input {
namespace {

// Every modifier combination against a hand-written parameter list, across
// the families that carry the xterm parameter.
TEST(LegacyKeyEncoding, ModifierParametersOfEveryFamily) {
    // InputMods low bits (shift 1, ctrl 2, alt 4, super 8) -> parameter
    const unsigned expected[16] = {0, 2, 5, 6, 3, 4, 7, 8, 9, 10, 13, 14, 11, 12, 15, 16};
    // Starts from default options and not from legacy(), whose num lock override would suppress
    // the keypad sequences.
    KeyEncoderOptions keypadApp;
    keypadApp.keypad_keys = true;
    // Starts at 1, because without modifiers the sequences have no parameter to check.
    for (std::uint16_t m = 1; m < 16; ++m) {
        // The order of ctrl and alt differs between the two encodings: ctrl is bit 2 in InputMods
        // but adds 4 to the parameter, and alt is bit 4 but adds 2. So m = 2 gives 1 + 4 = 5, and
        // m = 4 gives 1 + 2 = 3.
        const std::string p = std::to_string(expected[m]);
        EXPECT_EQ(encoded(ev(Key::end, "", m), KeyEncoderOptions{}), "\x1b[1;" + p + "F") << m;
        EXPECT_EQ(encoded(ev(Key::f21, "", m), KeyEncoderOptions{}), "\x1b[42;" + p + "~") << m;
        EXPECT_EQ(encoded(ev(Key::f2, "", m), KeyEncoderOptions{}), "\x1b[1;" + p + "Q") << m;
        EXPECT_EQ(encoded(ev(Key::numpad_multiply, "", m), keypadApp), "\x1bO" + p + "j") << m;
        KeyEncoderOptions mok;
        mok.modify_other_keys_2 = true;
        EXPECT_EQ(encoded(ev(Key::escape, "", m), mok), "\x1b[27;" + p + ";27~") << m;
        // Ctrl alone is left out because ctrl+backspace sends the single byte 0x08 in this mode
        // too; combined with other modifiers it uses the long form.
        if (m != InputMods::ctrl) {
            EXPECT_EQ(encoded(ev(Key::backspace, "", m), mok), "\x1b[27;" + p + ";127~") << m;
        }
    }
}

}  // namespace
}  // namespace quorrel::input
