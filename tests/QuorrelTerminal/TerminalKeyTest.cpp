// The key model: the core's key values, the key-code table shared with the core, US-layout
// characters and the key events a programmatic key press becomes.
#include <gtest/gtest.h>

#include <set>

#include "QuorrelTerminal/KeyTranslation.h"
#include "QuorrelTerminal/TerminalKey.h"
#include "QuorrelTerminal/TerminalSurface.h"

namespace quorrel::view {
namespace {

using Mods = TerminalInputModifiers;

TEST(TerminalKey, CoreValuesAndKeyCodesGoBothWays) {
    EXPECT_EQ(quorrelKey(TerminalKey::backquote), 1u);
    EXPECT_EQ(quorrelKey(TerminalKey::a), 20u);
    EXPECT_EQ(quorrelKey(TerminalKey::paste), 175u);
    EXPECT_EQ(terminalKeyName(TerminalKey::arrowUp), "arrowUp");
    // 0 lies just below the value of backquote and 176 just above that of paste; both must give no
    // key instead of a wrong one.
    for (std::uint32_t bad : {0u, 176u, 1000u}) EXPECT_EQ(terminalKeyFromQuorrelKey(bad), std::nullopt) << bad;

    // The codes seen so far. Two keys sharing a code would make the way back from code to key
    // ambiguous, and insert() reports the second one.
    std::set<std::uint32_t> codes;
    for (TerminalKey key : allTerminalKeys()) {
        EXPECT_EQ(terminalKeyFromQuorrelKey(quorrelKey(key)), key);
        // Keys without a code are skipped here; for them only the core value has to go both ways.
        if (const auto code = TerminalHardwareKeyRouter::keycode(key)) {
            EXPECT_TRUE(codes.insert(*code).second) << "code " << *code << " twice";
            EXPECT_EQ(TerminalHardwareKeyRouter::key(*code), key) << terminalKeyName(key);
        }
    }
    // XKB codes: evdev + 8.
    EXPECT_EQ(TerminalHardwareKeyRouter::keycode(TerminalKey::a), 38u);
    // For example, evdev numbers escape 1, a 30 and enter 28, which gives 9, 38 and 36; 111 is
    // evdev 103, the up arrow.
    EXPECT_EQ(TerminalHardwareKeyRouter::keycode(TerminalKey::escape), 9u);
    EXPECT_EQ(TerminalHardwareKeyRouter::keycode(TerminalKey::enter), 36u);
    EXPECT_EQ(TerminalHardwareKeyRouter::key(111), TerminalKey::arrowUp);
    EXPECT_EQ(TerminalHardwareKeyRouter::key(0), std::nullopt);
    // These keys exist in the model but have no code, so a caller must be ready for an empty
    // keycode().
    EXPECT_FALSE(hasPlatformKeycode(TerminalKey::fn));
    EXPECT_FALSE(hasPlatformKeycode(TerminalKey::help));
}

TEST(TerminalKey, CharactersFindTheFirstKeyThatTypesThem) {
    struct Case {
        char32_t character;
        // The key and whether shift is needed with it; empty when no key of the US layout types
        // the character. Digits and signs such as '+' and '*' must give the key of the main block,
        // with shift where needed, and not the keypad's.
        std::optional<std::pair<TerminalKey, bool>> expected;
    };
    const Case cases[] = {
        {U'0', {{TerminalKey::digit0, false}}},
        {U'+', {{TerminalKey::equal, true}}},
        {U'*', {{TerminalKey::digit8, true}}},
        {U'-', {{TerminalKey::minus, false}}},
        {U'/', {{TerminalKey::slash, false}}},
        {U'.', {{TerminalKey::period, false}}},
        {U',', {{TerminalKey::comma, false}}},
        {U'=', {{TerminalKey::equal, false}}},
        {U' ', {{TerminalKey::space, false}}},
        {U'A', {{TerminalKey::a, true}}},
        {U'"', {{TerminalKey::quote, true}}},
        {U'é', std::nullopt},
        {U'\n', std::nullopt},
    };
    // The character is printed as its number, since a char32_t cannot be written to the stream as
    // it is.
    for (const auto& c : cases) EXPECT_EQ(usLayoutKey(c.character), c.expected) << std::uint32_t(c.character);

    // The shift that the character needs is added to the caller's modifiers and does not replace
    // them; a character that needs none leaves them as they were.
    EXPECT_EQ(TerminalKeyPress::typing(U'A', {Mods::ctrl}),
              TerminalKeyPress(TerminalKey::a, {Mods::ctrl | Mods::shift}));
    EXPECT_EQ(TerminalKeyPress::typing(U'!'), TerminalKeyPress(TerminalKey::digit1, {Mods::shift}));
    EXPECT_EQ(TerminalKeyPress::typing(U'a', {Mods::ctrl}), TerminalKeyPress(TerminalKey::a, {Mods::ctrl}));
    EXPECT_EQ(TerminalKeyPress::typing(U'ß'), std::nullopt);
}

TEST(TerminalKeyPress, PressesBecomeCoreKeyEvents) {
    // One press and the event expected from it. Shift with a types "A", ctrl with a keeps the
    // plain "a", and super with a carries no text at all.
    struct Case {
        TerminalKeyPress press;
        const char* text;  // of the press; null: none
        // `consumed` holds the modifiers already used up in making the text: shift for "A", but
        // not ctrl for "a". Both shift bits, 1 and 64, are consumed together as 65. `unshifted` is
        // the character without shift, and 0 for enter, which has none here.
        std::uint32_t mods, consumed, keycode, unshifted;
    };
    const Case cases[] = {
        {{TerminalKey::a, {Mods::shift}}, "A", 1, 1, 38, U'a'},
        {{TerminalKey::a, {Mods::super_}}, nullptr, 8, 0, 38, U'a'},
        {{TerminalKey::a, {Mods::ctrl}}, "a", 2, 0, 38, U'a'},
        {{TerminalKey::enter, {}}, nullptr, 0, 0, 36, 0},
        {{TerminalKey::numpad5, {Mods::shift}}, "5", 1, 1, 84, U'5'},
        {{TerminalKey::digit2, {Mods::shift | Mods::shiftRight}}, "@", 65, 65, 11, U'2'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(terminalKeyName(c.press.key));
        // The event is handed to the function instead of being returned, so its text is checked
        // inside the call.
        c.press.withKeyEvent(QUORREL_INPUT_PRESS, [&](const quorrel_input_key_s& e) {
            EXPECT_EQ(e.action, QUORREL_INPUT_PRESS);
            // A null text and an empty one are different answers, so null is checked on its own;
            // EXPECT_STREQ compares contents, not pointers.
            if (c.text) EXPECT_STREQ(e.text, c.text);
            else EXPECT_EQ(e.text, nullptr);
            EXPECT_EQ(std::uint32_t(e.mods), c.mods);
            EXPECT_EQ(std::uint32_t(e.consumed_mods), c.consumed);
            EXPECT_EQ(e.keycode, c.keycode);
            EXPECT_EQ(e.unshifted_codepoint, c.unshifted);
            EXPECT_FALSE(e.composing);
            return true;
        });
        c.press.withKeyEvent(QUORREL_INPUT_RELEASE, [](const quorrel_input_key_s& e) {
            EXPECT_EQ(e.text, nullptr) << "a release carries no text";
            return true;
        });
    }
}

TEST(TerminalKeyPress, KeysWithoutACodeOrASurfaceAreNotSent) {
    TerminalSurface none;
    // The first key has no code and the second has one, so the second fails for want of a surface
    // alone.
    EXPECT_FALSE(none.sendKey(TerminalKey::fn, {}));
    EXPECT_FALSE(none.sendKey(TerminalKeyPress(TerminalKey::a)));
    // Without a surface the answer is empty, not a process number of 0 or an empty name.
    EXPECT_EQ(none.foregroundPid(), std::nullopt);
    EXPECT_EQ(none.ttyName(), std::nullopt);
}

TEST(TerminalModifiers, BitsMatchTheCore) {
    EXPECT_EQ(Mods::fromQt(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier).rawValue,
              std::uint32_t(QUORREL_MODS_SHIFT | QUORREL_MODS_CTRL | QUORREL_MODS_ALT | QUORREL_MODS_SUPER));
    // A key of the numeric keypad; Qt reports no Caps Lock and no side.
    EXPECT_EQ(Mods::fromQt(Qt::KeypadModifier).rawValue, std::uint32_t(QUORREL_MODS_NUM));
    EXPECT_EQ(Mods::fromQt(Qt::KeypadModifier | Qt::ShiftModifier).rawValue,
              std::uint32_t(QUORREL_MODS_NUM | QUORREL_MODS_SHIFT));
    const TerminalScrollModifiers scroll(true, TerminalScrollModifiers::Momentum::changed);
    // Precision is the lowest bit and the momentum sits above it: 1 for precision and 3 * 2 for
    // changed make 7. The bare 4 below is 2 * 2, stationary without precision.
    EXPECT_EQ(scroll.rawValue, 7);
    EXPECT_TRUE(scroll.precision());
    EXPECT_EQ(scroll.momentum(), TerminalScrollModifiers::Momentum::changed);
    EXPECT_EQ(TerminalScrollModifiers(4).momentum(), TerminalScrollModifiers::Momentum::stationary);
    // Takes the momentum's own number, not the packed value: 1 is began, while 4 names no
    // momentum.
    EXPECT_EQ(TerminalScrollModifiers::momentumFrom(4), std::nullopt);
    EXPECT_EQ(TerminalScrollModifiers::momentumFrom(1), TerminalScrollModifiers::Momentum::began);
}

TEST(KeyTranslation, QtKeysWithoutAScanCodeMapThroughTheKeyModel) {
    // A Qt key without a scan code, and the press it must become. Key_Exclam gains shift although
    // none was held, because '!' is typed with shift and digit1; a key outside the model gives
    // nothing.
    struct Case {
        int qtKey;
        Qt::KeyboardModifiers mods;
        std::optional<TerminalKeyPress> expected;
    };
    const Case cases[] = {
        {Qt::Key_A, Qt::ShiftModifier, TerminalKeyPress(TerminalKey::a, {Mods::shift})},
        {Qt::Key_Exclam, Qt::NoModifier, TerminalKeyPress(TerminalKey::digit1, {Mods::shift})},
        {Qt::Key_Return, Qt::ControlModifier, TerminalKeyPress(TerminalKey::enter, {Mods::ctrl})},
        {Qt::Key_F13, Qt::NoModifier, TerminalKeyPress(TerminalKey::f13)},
        {Qt::Key_Delete, Qt::NoModifier, TerminalKeyPress(TerminalKey::delete_)},
        {Qt::Key_unknown, Qt::NoModifier, std::nullopt},
        {Qt::Key_Eacute, Qt::NoModifier, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(keyPressOf(c.qtKey, c.mods), c.expected) << c.qtKey;
}

}  // namespace
}  // namespace quorrel::view
