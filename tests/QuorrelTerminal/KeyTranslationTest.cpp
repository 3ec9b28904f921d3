/*
 * Checks how Qt key events become the core's key events and which bytes a program then receives.
 * One table feeds hand-written events to `translateKey` and compares action, keycode, modifiers
 * and text. Another starts from real xkb layouts: `pressOn` builds the event, `translateKey` reads
 * it with the same keymap, and `encoded` runs the result through the core's encoder, for legacy
 * bytes and for the kitty protocol. Smaller tests cover events without native data, layout switch
 * keysyms, layout group bits and the resize throttle override.
 */
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <string_view>

#include "QuorrelTerminal/KeyTranslation.h"
#include "QuorrelTerminal/TerminalSurfaceCoordinator.h"
#include "apprt/NativeKeys.h"
#include "input/KeyEncoder.h"

namespace quorrel::view {
namespace {

using namespace std::string_view_literals;

// One row holds the Qt event going in, down to `repeat`, and the core event expected out of it,
// from `action` on.
struct KeyCase {
    const char* name;
    QEvent::Type type;
    int key;
    Qt::KeyboardModifiers mods;
    std::uint32_t scanCode;  // 0: a synthetic event, as QTest makes
    std::uint32_t keysym;
    QString text;  // what Qt attaches: X applies Control to it
    bool repeat;
    quorrel_input_action_e action;
    std::uint32_t keycode;
    const char* sentText;  // null: none
    // The modifiers already used up in making the text, so that they are not applied twice: Shift
    // for "A", and 0 for Control, whose effect on the text is undone.
    int consumed;
};

constexpr auto Ctrl = Qt::ControlModifier;
constexpr auto Shift = Qt::ShiftModifier;
const QKeyEvent::Type Press = QEvent::KeyPress, Release = QEvent::KeyRelease;
const auto P = QUORREL_INPUT_PRESS;

TEST(KeyTranslation, QtKeysBecomeCoreKeyEvents) {
    // For "ctrl c" Qt attaches 0x03, but the core must get "c" and the Control modifier, since the
    // encoder applies Control itself. A release has no text yet still reports Shift as consumed.
    // Rows with scan code 0 and an expected keycode show it being found from the Qt key:
    // `Key_BracketLeft` gives 34.
    const KeyCase cases[] = {
        {"a", Press, Qt::Key_A, Qt::NoModifier, 38, 0x61, "a", false, P, 38, "a", 0},
        {"shift a", Press, Qt::Key_A, Shift, 38, 0x41, "A", false, P, 38, "A", QUORREL_MODS_SHIFT},
        {"held a", Press, Qt::Key_A, Qt::NoModifier, 38, 0x61, "a", true, QUORREL_INPUT_REPEAT, 38, "a", 0},
        {"release a", Release, Qt::Key_A, Qt::NoModifier, 38, 0x61, "a", false, QUORREL_INPUT_RELEASE, 38, nullptr, 0},
        {"release shift a", Release, Qt::Key_A, Shift, 38, 0x41, "A", false, QUORREL_INPUT_RELEASE, 38, nullptr,
         QUORREL_MODS_SHIFT},
        {"alt x", Press, Qt::Key_X, Qt::AltModifier, 53, 0x78, "x", false, P, 53, "x", 0},
        {"super a", Press, Qt::Key_A, Qt::MetaModifier, 38, 0x61, "a", false, P, 38, "a", 0},
        {"e acute", Press, Qt::Key_Eacute, Qt::NoModifier, 0, 0, "é", false, P, 0, "é", 0},
        // Control's characters give way to the key's own.
        {"ctrl c", Press, Qt::Key_C, Ctrl, 54, 0x63, "\x03", false, P, 54, "c", 0},
        {"ctrl a", Press, Qt::Key_A, Ctrl, 38, 0x61, "\x01", false, P, 38, "a", 0},
        {"ctrl [", Press, Qt::Key_BracketLeft, Ctrl, 34, 0x5b, "\x1b", false, P, 34, "[", 0},
        {"ctrl i", Press, Qt::Key_I, Ctrl, 31, 0x69, "\t", false, P, 31, "i", 0},
        {"ctrl m", Press, Qt::Key_M, Ctrl, 58, 0x6d, "\r", false, P, 58, "m", 0},
        {"ctrl /", Press, Qt::Key_Slash, Ctrl, 61, 0x2f, "\x1f", false, P, 61, "/", 0},
        {"ctrl 8", Press, Qt::Key_8, Ctrl, 17, 0x38, "\x7f", false, P, 17, "8", 0},
        {"ctrl space", Press, Qt::Key_Space, Ctrl, 65, 0x20, QString(QChar(0)), false, P, 65, " ", 0},
        {"ctrl space, no text", Press, Qt::Key_Space, Ctrl, 65, 0x20, "", false, P, 65, nullptr, 0},
        {"ctrl shift a", Press, Qt::Key_A, Ctrl | Shift, 38, 0x41, "\x01", false, P, 38, "A", QUORREL_MODS_SHIFT},
        {"ctrl é", Press, Qt::Key_Eacute, Ctrl, 0, 0xe9, QString(QChar(0x1f)), false, P, 0, "é", 0},
        {"ctrl on a key with no character", Press, Qt::Key_Cancel, Ctrl, 0, 0xff69, "\x18", false, P, 0, nullptr, 0},
        {"synthetic ctrl [", Press, Qt::Key_BracketLeft, Ctrl, 0, 0, "\x1b", false, P, 34, "[", 0},
        {"synthetic ctrl shift a", Press, Qt::Key_A, Ctrl | Shift, 0, 0, "\x01", false, P, 38, "A", QUORREL_MODS_SHIFT},
        // Edit and move keys are encoded from the key alone.
        {"return", Press, Qt::Key_Return, Qt::NoModifier, 36, 0xff0d, "\r", false, P, 36, nullptr, 0},
        {"ctrl return", Press, Qt::Key_Return, Ctrl, 36, 0xff0d, "\r", false, P, 36, nullptr, 0},
        {"escape", Press, Qt::Key_Escape, Qt::NoModifier, 9, 0xff1b, "\x1b", false, P, 9, nullptr, 0},
        {"tab", Press, Qt::Key_Tab, Qt::NoModifier, 23, 0xff09, "\t", false, P, 23, nullptr, 0},
        {"up", Press, Qt::Key_Up, Qt::NoModifier, 111, 0xff52, "", false, P, 111, nullptr, 0},
        {"shift left", Press, Qt::Key_Left, Shift, 113, 0xff51, "", false, P, 113, nullptr, QUORREL_MODS_SHIFT},
        {"backspace", Press, Qt::Key_Backspace, Qt::NoModifier, 22, 0xff08, "\x7f", false, P, 22, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QKeyEvent e(c.type, c.key, c.mods, c.scanCode, c.keysym, 0, c.text, c.repeat);
        const TranslatedKey t = translateKey(e);
        EXPECT_EQ(t.event.action, c.action);
        EXPECT_EQ(t.event.keycode, c.keycode);
        // Shift stays set here even when it is also reported as consumed; the two fields are
        // independent.
        EXPECT_EQ(int(t.event.mods), int(modsFromQt(c.mods))) << "the modifiers stay as they were";
        EXPECT_EQ(int(t.event.consumed_mods), c.consumed);
        if (c.sentText) EXPECT_STREQ(t.event.text, c.sentText);
        else EXPECT_EQ(t.event.text, nullptr);
    }
    QKeyEvent native(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 99, 0, 0, "a");
    // The native scan code wins over the Qt key: `Key_A` alone would give 38.
    EXPECT_EQ(keycodeOf(native), 99u);
    EXPECT_EQ(int(modsFromQt(Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)),
              QUORREL_MODS_CTRL | QUORREL_MODS_ALT | QUORREL_MODS_SUPER);
}

// A press on a real keymap as X and Qt hand it over: the keysym and the text with the modifiers
// applied (X applies Control to the text too), the layout group in the state's bits 13-14.
QKeyEvent pressOn(const TerminalKeymap& keymap, std::uint32_t keycode, Qt::KeyboardModifiers mods, bool altGr,
                  std::uint32_t group) {
    xkb_keymap* map = keymap.get();
    // The same held modifiers are kept in two numberings: `depressed` uses the keymap's own
    // indices, which xkb needs, and `xState` the fixed bits of an X event state.
    xkb_mod_mask_t depressed = 0;
    // Group 1 becomes 0x2000, the form `layoutGroupOf` reads back.
    std::uint32_t xState = group << 13;
    const std::pair<bool, std::pair<const char*, std::uint32_t>> held[] = {
        {mods.testFlag(Qt::ShiftModifier), {XKB_MOD_NAME_SHIFT, 0x1}},
        {mods.testFlag(Qt::ControlModifier), {XKB_MOD_NAME_CTRL, 0x4}},
        {mods.testFlag(Qt::AltModifier), {XKB_MOD_NAME_ALT, 0x8}},
        {altGr, {"Mod5", 0x80}},
    };
    for (const auto& [on, mod] : held) {
        if (!on) continue;
        depressed |= 1u << xkb_keymap_mod_get_index(map, mod.first);
        xState |= mod.second;
    }
    xkb_state* state = xkb_state_new(map);
    // The modifiers go in as held down and the group as the locked layout. This must come before
    // the keysym and text are read, as both depend on it.
    xkb_state_update_mask(state, depressed, 0, 0, 0, 0, group);
    const xkb_keysym_t keysym = xkb_state_key_get_one_sym(state, keycode);
    char utf8[16] = {};
    // xkb applies Control to this text as X does. The size is passed on below because the text can
    // be a single NUL, as for Control with "@", which would be lost if the string ended at its
    // first zero.
    const int size = xkb_state_key_get_utf8(state, keycode, utf8, sizeof utf8);
    xkb_state_unref(state);
    const char32_t c = xkb_keysym_to_utf32(keysym);
    // Qt names letters by their capital: ö (0xf6) gives 0xd6, which is `Key_Odiaeresis`. A keysym
    // with no character, such as a dead key's, converts to 0 and becomes `Key_unknown`.
    const int qtKey = c >= 0x20 ? int(QChar::toUpper(c)) : int(Qt::Key_unknown);
    return QKeyEvent(QEvent::KeyPress, qtKey, mods, keycode, keysym, xState, QString::fromUtf8(utf8, size));
}

// The bytes the core sends for a translated key, with the surface's default modes.
std::string encoded(const TranslatedKey& key, std::uint8_t kittyFlags) {
    // The modes decide the bytes, so they are set here by hand: with `alt_esc_prefix`, for
    // example, Alt and ö gives ESC before the ö. With `kittyFlags` 0 the legacy encoding is used.
    input::KeyEncoderOptions options;
    options.option_as_alt = input::OptionAsAlt::true_;
    options.alt_esc_prefix = true;
    options.ignore_keypad_with_numlock = true;
    options.kitty_flags.bits = kittyFlags;
    return input::KeyEncoder::encodeToBytes(apprt::keyEventOf(key.event), options);
}

TEST(KeyTranslation, KeysOfRealLayoutsReachTheProgramAsTyped) {
    struct LayoutCase {
        const char* name;
        const char* layout;  // as setxkbmap names it
        std::uint32_t group;
        // The physical key, whatever the layout prints on it: 11 is evdev 3, the 2 of a US
        // keyboard and é on a French one.
        std::uint32_t keycode;  // XKB: evdev + 8
        Qt::KeyboardModifiers mods;
        bool altGr;
        const char* text;  // what reaches the core
        // The key's character in the active layout without modifiers; 0 when it has none, as for
        // the dead ^ key.
        char32_t unshifted;
        // A view with its own length, so that the one NUL byte of "fr ctrl é" can be expected; a
        // plain literal would compare as empty.
        std::string_view legacy;  // the bytes with no keyboard protocol on
        std::string_view kitty;   // and with the kitty protocol's first level
    };
    const auto None = Qt::NoModifier, Alt = Qt::AltModifier;
    // In the kitty form the first number is the unshifted character and the second is 1 plus Shift
    // 1, Alt 2 and Control 4. On the German layout Control with key 29 gives 122;5, a z with
    // Control, though a US keyboard has y there. "us ctrl shift 2" tells the forms apart: legacy
    // sends 64;5, the "@" with Shift used up, and kitty 50;6, the 2 with both modifiers.
    const LayoutCase cases[] = {
        {"de ö", "de", 0, 47, None, false, "ö", U'ö', "ö", "ö"},
        {"de shift ö", "de", 0, 47, Shift, false, "Ö", U'ö', "Ö", "Ö"},
        {"de ctrl ö keeps its ctrl", "de", 0, 47, Ctrl, false, "ö", U'ö', "\x1b[246;5u", "\x1b[246;5u"},
        {"de alt ö", "de", 0, 47, Alt, false, "ö", U'ö', "\x1bö", "\x1b[246;3u"},
        {"de shift 3", "de", 0, 12, Shift, false, "§", U'3', "§", "§"},
        {"de shift of the dead ^ key", "de", 0, 49, Shift, false, "°", 0, "°", "°"},
        {"de altgr e", "de", 0, 26, None, true, "€", U'e', "€", "€"},
        {"de altgr q", "de", 0, 24, None, true, "@", U'q', "@", "@"},
        {"de ctrl z, where US has y", "de", 0, 29, Ctrl, false, "z", U'z', "\x1a", "\x1b[122;5u"},
        {"de ctrl _", "de", 0, 61, Ctrl | Shift, false, "_", U'-', "\x1f", "\x1b[45;6u"},
        {"fr é", "fr", 0, 11, None, false, "é", U'é', "é", "é"},
        {"fr shift of the é key", "fr", 0, 11, Shift, false, "2", U'é', "2", "2"},
        // Legacy Control takes the US character of the physical key (2), as on a US keyboard.
        {"fr ctrl é", "fr", 0, 11, Ctrl, false, "é", U'é', "\0"sv, "\x1b[233;5u"},
        {"fr alt é", "fr", 0, 11, Alt, false, "é", U'é', "\x1bé", "\x1b[233;3u"},
        {"fr altgr à", "fr", 0, 19, None, true, "@", U'à', "@", "@"},
        {"fr ctrl a, where US has q", "fr", 0, 24, Ctrl, false, "a", U'a', "\x01", "\x1b[97;5u"},
        {"us ctrl shift 2", "us", 0, 11, Ctrl | Shift, false, "@", U'2', "\x1b[64;5u", "\x1b[50;6u"},
        {"us ctrl _", "us", 0, 20, Ctrl | Shift, false, "_", U'-', "\x1f", "\x1b[45;6u"},
        {"us shift 1", "us", 0, 10, Shift, false, "!", U'1', "!", "!"},
        {"second layout: ctrl ф", "us,ru", 1, 38, Ctrl, false, "ф", U'ф', "\x01", "\x1b[1092;5u"},
        {"second layout: ф", "us,ru", 1, 38, None, false, "ф", U'ф', "ф", "ф"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto keymap = TerminalKeymap::fromNames(c.layout);
        // Stops here when the layout cannot be loaded, since the keymap is dereferenced next.
        ASSERT_NE(keymap, nullptr);
        const QKeyEvent e = pressOn(*keymap, c.keycode, c.mods, c.altGr, c.group);
        // The keymap is the one the event was made with; it supplies the unshifted character,
        // which the event's shifted keysym does not tell.
        const TranslatedKey t = translateKey(e, nullptr, keymap.get());
        EXPECT_STREQ(t.event.text, c.text);
        EXPECT_EQ(t.event.unshifted_codepoint, std::uint32_t(c.unshifted));
        EXPECT_EQ(encoded(t, 0), c.legacy);
        // The same translated key is encoded a second time, so a difference between the two
        // results comes from the protocol flag alone.
        EXPECT_EQ(encoded(t, input::KittyKeyboardFlags::disambiguate), c.kitty);
    }
}

TEST(KeyTranslation, WithoutNativeDataTheQtKeyStandsForTheUnshiftedCharacter) {
    const struct {
        int key;
        Qt::KeyboardModifiers mods;
        const char* text;
        std::uint32_t unshifted;
    } cases[] = {
        {Qt::Key_A, Shift, "A", U'a'},
        {Qt::Key_Odiaeresis, Ctrl, "ö", U'ö'},
        {Qt::Key_Return, Qt::NoModifier, "\r", 0},
        {Qt::Key_Dead_Acute, Qt::NoModifier, "", 0},
    };
    for (const auto& c : cases) {
        // This constructor leaves scan code, keysym and native state at 0, so the Qt key is all
        // there is to go by. Qt's capital A must come out as a small a, and keys that stand for no
        // character, such as Return, as 0.
        const QKeyEvent e(QEvent::KeyPress, c.key, c.mods, QString::fromUtf8(c.text));
        EXPECT_EQ(translateKey(e).event.unshifted_codepoint, c.unshifted) << c.text;
    }
}

TEST(KeyTranslation, LayoutSwitchKeysAreKnownByTheirKeysym) {
    // The ten neighbouring keysyms from 0xfe06 to 0xfe0f count. The next loop tries some that must
    // not, among them 0xfe03 just below the range and the plain letter 0x61.
    for (const std::uint32_t keysym :
         {0xfe06u, 0xfe07u, 0xfe08u, 0xfe09u, 0xfe0au, 0xfe0bu, 0xfe0cu, 0xfe0du, 0xfe0eu, 0xfe0fu})
        EXPECT_TRUE(isLayoutSwitchKeysym(keysym)) << std::hex << keysym;
    for (const std::uint32_t keysym : {0xfe03u /* ISO_Level3_Shift */, 0xff7eu /* Mode_switch */, 0xffe1u, 0x61u})
        EXPECT_FALSE(isLayoutSwitchKeysym(keysym)) << std::hex << keysym;
    // Bits 13 and 14 are read as a number and the Control bit beside them is ignored: 0x2000 gives
    // 1, and 0x6000, with both bits set, gives 3.
    EXPECT_EQ(layoutGroupOf(0x2000 | 0x4), 1u);
    EXPECT_EQ(layoutGroupOf(0x6000), 3u);
}

TEST(ResizeThrottleOverride, OnlyNonNegativeNumbersCount) {
    // The text is in milliseconds and the result in seconds. A "0" is a real override and differs
    // from no value at all.
    EXPECT_EQ(resizeThrottleOverrideFrom("50"), 0.05);
    EXPECT_EQ(resizeThrottleOverrideFrom("0"), 0.0);
    EXPECT_EQ(resizeThrottleOverrideFrom("12.5"), 0.0125);
    // The whole text has to be a number, so "5ms" is refused although it begins with one, and
    // "nan" is refused although number parsers accept it.
    for (const char* bad : {"-5", "fast", "", "5ms", "nan"})
        EXPECT_EQ(resizeThrottleOverrideFrom(bad), std::nullopt) << bad;
    EXPECT_EQ(resizeThrottleOverrideFrom(nullptr), std::nullopt);
}

}  // namespace
}  // namespace quorrel::view
