/*
 * Pins down the shortcut table and the path from a key press to a command. keyEvent turns a
 * QKeyEvent into a KeyEvent with mac-style flags, a chord from the table matches that event and
 * yields a number, and terminalCommand does the lookup for a focused terminal. The earlier tests
 * build KeyEvents by hand to check the table and the matching alone. The later ones start from Qt
 * events, where keyEvent's second argument says that a terminal has the focus and changes which
 * Control presses count as ⌘.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <map>
#include <set>

#include "Tolvane/Keyboard/Shortcuts.h"

namespace tolvane {
namespace {

constexpr unsigned kCmd = KeyFlags::command, kShift = KeyFlags::shift, kCtrl = KeyFlags::control,
                   kOpt = KeyFlags::option;

// The code defaults to 0, so most cases are told apart by characters and flags. Cases about
// Return, Enter or Escape pass a key code as well.
KeyEvent ev(unsigned flags, const char* chars, int code = 0) { return KeyEvent{code, flags, QString::fromUtf8(chars)}; }

// Only for commands that have a chord: the optional is dereferenced unchecked, and a table row may
// have none.
Chord chordOf(ShortcutID id) { return *Shortcuts::find(id).chord; }

TEST(ShortcutTable, HoldsEveryIdentifierOnceWithRawValuesThatRoundTrip) {
    const auto& table = Shortcuts::all();
    // The right size plus no repeated id in the loop below means that each id has exactly one row.
    // ASSERT ends the test here on a mismatch, before front() and back() are reached.
    ASSERT_EQ(table.size(), size_t(shortcutIDCount));
    std::set<ShortcutID> seen;
    for (const Shortcut& s : table) EXPECT_TRUE(seen.insert(s.id).second) << rawValue(s.id).toStdString();
    for (ShortcutID id : allShortcutIDs()) {
        EXPECT_EQ(Shortcuts::find(id).id, id);
        EXPECT_EQ(shortcutID(rawValue(id)), id);
    }
    // The enumerator needs its underscore because new is a C++ keyword; the raw value goes without
    // it.
    EXPECT_EQ(rawValue(ShortcutID::new_).toStdString(), "new");
    EXPECT_EQ(rawValue(ShortcutID::previousDecision).toStdString(), "previousDecision");
    EXPECT_FALSE(shortcutID(QStringLiteral("nope")));
    EXPECT_EQ(table.front().id, ShortcutID::slashOpen);
    EXPECT_EQ(table.back().id, ShortcutID::toggleSidebar);
}

TEST(ShortcutTable, NoChordIsClaimedTwiceInOneScopeOrMenuBar) {
    // The scope is part of the key, so two scopes may share a chord, while two rows of one scope
    // may not.
    std::map<std::pair<ShortcutScope, QString>, ShortcutID> claimed;
    for (const Shortcut& s : Shortcuts::all()) {
        // A row without a chord has to give a reason, and it claims nothing, so the duplicate
        // check is skipped.
        if (!s.chord) {
            EXPECT_TRUE(s.noKeyReason) << rawValue(s.id).toStdString();
            continue;
        }
        const auto [it, fresh] = claimed.emplace(std::pair{s.scope, s.chord->text()}, s.id);
        if (!fresh) ADD_FAILURE() << rawValue(s.id).toStdString() << " and " << rawValue(it->second).toStdString();
    }
    // Menu key equivalents are unique across the whole menu bar.
    std::map<QString, ShortcutID> menuKeys;
    for (const Shortcut& s : Shortcuts::all()) {
        if (!s.bindsInMenu || s.menu == ShortcutMenu::none) continue;
        // A row's menu chord takes the place of its ordinary chord here, since the menu bar is
        // what must stay free of clashes.
        const auto& c = s.menuChord ? s.menuChord : s.chord;
        // Digit ranges such as 1–9 have no key equivalent, so they take no part in the uniqueness
        // check.
        if (!c || !c->keyEquivalent()) continue;
        EXPECT_TRUE(menuKeys.emplace(c->text(), s.id).second) << c->text().toStdString();
    }
}

TEST(ShortcutTable, DigitRangesAndKeyEquivalents) {
    struct Case {
        const char16_t* key;
        std::optional<std::pair<int, int>> range;
        std::optional<QString> equivalent;
    };
    // A range needs one digit on each side of the dash, a start of at least 1 and an end that is
    // not lower. So 1–9 gives the pair 1 and 9, while 0–9, 1–10, 5–3 and the open "1–" give
    // neither a range nor a key equivalent.
    const Case cases[] = {
        {u"1–9", std::pair{1, 9}, std::nullopt},
        {u"1–3", std::pair{1, 3}, std::nullopt},
        {u"1–", std::nullopt, std::nullopt},
        {u"0–9", std::nullopt, std::nullopt},
        {u"1–10", std::nullopt, std::nullopt},
        {u"5–3", std::nullopt, std::nullopt},
        {u"⏎", std::nullopt, QStringLiteral("return")},
        {u"K", std::nullopt, QStringLiteral("k")},
        {u"KK", std::nullopt, std::nullopt},
        {u"␣", std::nullopt, QStringLiteral("space")},
    };
    for (const Case& c : cases) {
        const Chord chord{QString::fromUtf16(c.key), Mods::bits(8)};
        EXPECT_EQ(chord.digitRange(), c.range) << chord.key.toStdString();
        EXPECT_EQ(chord.keyEquivalent(), c.equivalent) << chord.key.toStdString();
    }
    // digitKey puts the digit in place of the range. It gives nothing for a digit past the row's
    // range, such as 8 for hostN, or for a command like palette that has no range at all.
    EXPECT_EQ(Shortcuts::digitKey(ShortcutID::hostN, 7)->toStdString(), "⌥⌘7");
    EXPECT_EQ(Shortcuts::digitKey(ShortcutID::unitN, 3)->toStdString(), "⌘3");
    EXPECT_FALSE(Shortcuts::digitKey(ShortcutID::hostN, 8));
    EXPECT_FALSE(Shortcuts::digitKey(ShortcutID::palette, 1));
    // 15 is 1 + 2 + 4 + 8, so all four modifiers show, in the same fixed order in which the
    // table's chord texts are written.
    EXPECT_EQ(Mods::bits(15).display().toStdString(), "⌃⌥⇧⌘");
    EXPECT_EQ(Mods{}.display().toStdString(), "");
}

TEST(ShortcutTable, ChordMatching) {
    using I = ShortcutID;
    struct Case {
        ShortcutID id;
        KeyEvent event;
        // No value means no match. A plain chord matches with 0 and a range chord with the digit
        // pressed, so 0 is a success and must not be read as false.
        std::optional<int> result;
    };
    // Extra modifiers spoil a match: palette takes ⌘K but not ⇧⌘K. Caps Lock and the number pad
    // flag do not count. Return is known by its key code, so it matches even with "x" as its
    // character, while keypad Enter does not match despite its "\r". Characters that Shift has
    // already changed still match, as ">" does for interruptTurn and "}" for sessionNext. The zoom
    // commands accept two characters each, but fontSmaller refuses "-" with Shift.
    const Case cases[] = {
        {I::fontBigger, ev(kCmd, "="), 0},
        {I::fontBigger, ev(kCmd | kShift, "+"), 0},
        {I::fontBigger, ev(kCtrl | kCmd, "="), std::nullopt},
        {I::fontSmaller, ev(kCmd, "_"), 0},
        {I::fontSmaller, ev(kCmd | kShift, "-"), std::nullopt},
        {I::palette, ev(kCmd, "k"), 0},
        {I::palette, ev(kCmd | kShift, "k"), std::nullopt},
        {I::palette, ev(kCmd | KeyFlags::capsLock, "K"), 0},
        {I::chatMode, ev(kCmd | kShift, "J"), 0},
        {I::chatMode, ev(kCmd | kShift, "j"), 0},
        {I::openTerminal, ev(0, "x", KeyCode::returnKey), 0},
        {I::openTerminal, ev(0, "\r", KeyCode::keypadEnter), std::nullopt},
        {I::sendMessage, ev(0, "\r", KeyCode::returnKey), std::nullopt},
        {I::unitN, ev(kCmd, "3"), 3},
        {I::unitN, ev(kCmd, "0"), std::nullopt},
        {I::unitN, ev(kCmd | kShift, "3"), std::nullopt},
        {I::chooseOption, ev(kCmd, "3"), std::nullopt},
        {I::chooseOption, ev(KeyFlags::numericPad, "4"), 4},
        {I::hostN, ev(kOpt | kCmd, "7"), 7},
        {I::interruptTurn, ev(kCtrl | kShift | kCmd, ">"), 0},
        {I::sessionNext, ev(kShift | kCmd, "}"), 0},
        {I::escape, ev(0, "", KeyCode::escape), 0},
        {I::copyName, ev(kCmd, ""), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chordOf(c.id).match(c.event), c.result)
            << rawValue(c.id).toStdString() << " " << c.event.lowered().toStdString();
    }
}

TEST(ShortcutTable, LookupsAndSets) {
    using I = ShortcutID;
    std::vector<ShortcutID> palette;
    for (const Shortcut& s : Shortcuts::scope(ShortcutScope::palette)) palette.push_back(s.id);
    // Compared as a vector, so the order in which the scope lists its rows is fixed too, not just
    // its members.
    EXPECT_EQ(palette,
              (std::vector{I::paletteMove, I::paletteJump, I::paletteRun, I::paletteRunKeep, I::paletteClose}));
    std::set<ShortcutID> none;
    for (const Shortcut& s : Shortcuts::menu(ShortcutMenu::none)) none.insert(s.id);
    for (I id : {I::escape, I::fullScreen, I::minimize, I::hide, I::quit, I::toggleSidebar})
        EXPECT_TRUE(none.count(id));
    // Exact counts: adding a command to either list, or taking one away, means changing the number
    // here.
    EXPECT_EQ(Shortcuts::terminalAppActions().size(), 27u);
    for (I id : Shortcuts::terminalAppActions()) EXPECT_EQ(Shortcuts::find(id).scope, ShortcutScope::global);
    EXPECT_EQ(Shortcuts::chatCommands().size(), 8u);
    const auto keys = Shortcuts::find(I::openTerminal).keys();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].toStdString(), "⏎");
    EXPECT_EQ(keys[1].toStdString(), "⌘O");
    // A row may have no keys at all, so the first element cannot be taken for granted.
    EXPECT_TRUE(Shortcuts::find(I::attachFiles).keys().empty());
    EXPECT_EQ(title(ShortcutScope::rows).toStdString(), "Panes & history");
    EXPECT_EQ(title(ShortcutMenu::needsYou).toStdString(), "Needs You");
}

TEST(KeyEventTranslation, ControlIsCommandAndTheTerminalKeepsBareControl) {
    // The event carries the control character that Control+K types. The translation has to give
    // "k" all the same, or no ⌘ chord would match.
    const QKeyEvent ctrlK(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier, QStringLiteral("\x0b"));
    const KeyEvent k = keyEvent(ctrlK);
    EXPECT_EQ(k.flags, kCmd);
    EXPECT_EQ(k.lowered().toStdString(), "k");
    EXPECT_EQ(chordOf(ShortcutID::palette).match(k), 0);
    // In the terminal bare Control is the terminal's; Control+Shift is the ⌘ chord.
    EXPECT_FALSE(chordOf(ShortcutID::palette).match(keyEvent(ctrlK, true)));
    const QKeyEvent ctrlShiftK(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(chordOf(ShortcutID::palette).match(keyEvent(ctrlShiftK, true)), 0);
    EXPECT_TRUE(keyEvent(ctrlShiftK, true).shiftForCommand) << "shown as Ctrl+Shift where the terminal has the keys";
    EXPECT_FALSE(keyEvent(ctrlShiftK).shiftForCommand);
    // Qt reports the keypad's Enter and the main Return as different keys, and the translation
    // keeps them apart because Return chords do not accept keypad Enter.
    const QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(keyEvent(enter).keyCode, KeyCode::keypadEnter);
    const QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(chordOf(ShortcutID::chatSend).match(keyEvent(ret)), 0);
    const QKeyEvent plus(QEvent::KeyPress, Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(chordOf(ShortcutID::fontBigger).match(keyEvent(plus)), 0);
    // Qt's Meta modifier, the Super key, plays the part of ⌃, so Control+Super+T is read as ⌃⌘T.
    const QKeyEvent meta(QEvent::KeyPress, Qt::Key_T, Qt::ControlModifier | Qt::MetaModifier);
    EXPECT_EQ(chordOf(ShortcutID::toggleTerminal).match(keyEvent(meta)), 0);
}

TEST(KeyEventTranslation, TheTerminalKeepsControlCharacterChordsAndTheAppItsZoomKeys) {
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers mods;
        std::optional<ShortcutID> zooms;
        bool programs;  // a Control chord the terminal keeps, not a ⌘ one
    };
    const Case cases[] = {
        {"ctrl -", Qt::Key_Minus, ctrl, ShortcutID::fontSmaller, false},
        {"ctrl =", Qt::Key_Equal, ctrl, ShortcutID::fontBigger, false},
        {"ctrl +", Qt::Key_Plus, ctrlShift, ShortcutID::fontBigger, false},
        {"ctrl + unshifted (a layout's own key)", Qt::Key_Plus, ctrl, ShortcutID::fontBigger, false},
        {"ctrl 0", Qt::Key_0, ctrl, ShortcutID::fontReset, false},
        {"ctrl 1 (the terminal's)", Qt::Key_1, ctrl, std::nullopt, true},
        {"ctrl _ (readline's undo)", Qt::Key_Underscore, ctrlShift, std::nullopt, true},
        {"ctrl ) (shifted 0)", Qt::Key_ParenRight, ctrlShift, std::nullopt, true},
        // No app command has these: the router lets them through to the program.
        {"ctrl @", Qt::Key_At, ctrlShift, std::nullopt, false},
        {"ctrl ^", Qt::Key_AsciiCircum, ctrlShift, std::nullopt, false},
        {"ctrl ?", Qt::Key_Question, ctrlShift, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KeyEvent e = keyEvent(QKeyEvent(QEvent::KeyPress, c.key, c.mods), true);
        for (const ShortcutID id : {ShortcutID::fontSmaller, ShortcutID::fontBigger, ShortcutID::fontReset}) {
            // An empty zooms equals no id, so such a case requires that all three zoom chords fail
            // to match. Otherwise exactly the named one must match.
            EXPECT_EQ(chordOf(id).match(e).has_value(), c.zooms == id);
        }
        if (c.programs) {
            // The mask looks at ⌃ and ⌘ only: ⌃ has to be set and ⌘ clear, whatever Shift does.
            EXPECT_EQ(e.flags & (kCmd | KeyFlags::control), unsigned(KeyFlags::control));
        }
        if (!c.zooms) {
            EXPECT_FALSE(Shortcuts::terminalCommand(e));
        }
    }
}

// A US keyboard's keymap, by key code: what each key types with no modifiers.
char32_t usKey(const QKeyEvent& e) {
    // Only the keys that the cases need are listed. Code 29, used by the Ctrl+Shift+Y case, is
    // absent and yields 0, and that press must still run no command.
    static const std::map<quint32, char32_t> keys = {
        {10, u'1'}, {11, u'2'}, {15, u'6'}, {19, u'0'}, {20, u'-'}, {21, u'='}, {24, u'q'},
        {25, u'w'}, {27, u'r'}, {38, u'a'}, {40, u'd'}, {41, u'f'}, {42, u'g'}, {44, u'j'},
        {49, u'`'}, {54, u'c'}, {55, u'v'}, {57, u'n'}, {59, u','}, {60, u'.'}, {61, u'/'}};
    const auto k = keys.find(e.nativeScanCode());
    return k == keys.end() ? 0 : k->second;
}

// Keys as the X server delivers them with a terminal focused: Shift already applied to the key
// (Shift+/ is "?", Shift+1 is "!"). Each Control+Shift chord is the ⌘ chord of the key itself;
// the app takes it only for a command the terminal hands over, first as ⌘, then as ⇧⌘.
TEST(KeyEventTranslation, TheTerminalHandsTheAppItsCommandsByTheKeysOwnCharacter) {
    // The reader is shared by the whole process, so the old one is kept and put back at the end.
    // The checks in between are EXPECTs, which let the test go on to that line after a failure.
    const KeyCharacterReader before = keyCharacterReader();
    setKeyCharacterReader(usKey);
    using I = ShortcutID;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, cs = Qt::ControlModifier | Qt::ShiftModifier,
                                cas = cs | Qt::AltModifier;
    struct Case {
        const char* name;
        int key;
        quint32 code;
        Qt::KeyboardModifiers mods;
        std::optional<std::pair<I, int>> runs;  // none: the program's
    };
    // Ctrl+Shift+1 arrives as "!" with key code 10. usKey turns the code back into "1",
    // Control+Shift stands for ⌘, and ⌘1 is unitN with 1. Ctrl+Shift+J finds chatMode on the
    // second try, since that chord itself holds Shift. Without Shift only the zoom keys reach the
    // app: Ctrl+= does, but Ctrl+R and Ctrl+1 stay with the program.
    const Case cases[] = {
        {"Ctrl+Shift+F", Qt::Key_F, 41, cs, std::pair{I::historySearch, 0}},
        {"Ctrl+Shift+/", Qt::Key_Question, 61, cs, std::pair{I::shortcuts, 0}},
        {"Ctrl+Shift+1", Qt::Key_Exclam, 10, cs, std::pair{I::unitN, 1}},
        {"Ctrl+Shift+2", Qt::Key_At, 11, cs, std::pair{I::unitN, 2}},
        {"Ctrl+Shift+6", Qt::Key_AsciiCircum, 15, cs, std::pair{I::unitN, 6}},
        {"Ctrl+Alt+Shift+1", Qt::Key_Exclam, 10, cas, std::pair{I::hostN, 1}},
        {"Ctrl+Shift+,", Qt::Key_Less, 59, cs, std::pair{I::settings, 0}},
        {"Ctrl+Shift+W", Qt::Key_W, 25, cs, std::pair{I::close, 0}},
        {"Ctrl+Shift+N", Qt::Key_N, 57, cs, std::pair{I::new_, 0}},
        {"Ctrl+Alt+Shift+N", Qt::Key_N, 57, cas, std::pair{I::newAgent, 0}},
        {"Ctrl+Shift+R", Qt::Key_R, 27, cs, std::pair{I::reconnect, 0}},
        {"Ctrl+Shift+J", Qt::Key_J, 44, cs, std::pair{I::chatMode, 0}},
        {"Ctrl+Shift+=", Qt::Key_Plus, 21, cs, std::pair{I::fontBigger, 0}},
        {"Ctrl+=", Qt::Key_Equal, 21, ctrl, std::pair{I::fontBigger, 0}},
        {"Ctrl+-", Qt::Key_Minus, 20, ctrl, std::pair{I::fontSmaller, 0}},
        {"Ctrl+Shift+- (readline's undo)", Qt::Key_Underscore, 20, cs, std::nullopt},
        {"Ctrl+Shift+0", Qt::Key_ParenRight, 19, cs, std::nullopt},
        {"Ctrl+Shift+`", Qt::Key_AsciiTilde, 49, cs, std::nullopt},
        {"Ctrl+Shift+. (cancel)", Qt::Key_Greater, 60, cs, std::nullopt},
        {"Ctrl+Shift+C (the terminal's copy)", Qt::Key_C, 54, cs, std::nullopt},
        {"Ctrl+Shift+V (the terminal's paste)", Qt::Key_V, 55, cs, std::nullopt},
        {"Ctrl+Shift+Y (the terminal's question)", Qt::Key_Y, 29, cs, std::nullopt},
        {"Ctrl+Shift+G (Find Previous)", Qt::Key_G, 42, cs, std::nullopt},
        {"Ctrl+Shift+D (Doctor)", Qt::Key_D, 40, cs, std::nullopt},
        {"Ctrl+Shift+A (Accept All)", Qt::Key_A, 38, cs, std::nullopt},
        {"Ctrl+Alt+Shift+J (Previous)", Qt::Key_J, 44, cas, std::nullopt},
        {"Ctrl+Alt+Shift+, (Defaults)", Qt::Key_Less, 59, cas, std::nullopt},
        {"Ctrl+R", Qt::Key_R, 27, ctrl, std::nullopt},
        {"Ctrl+1", Qt::Key_1, 10, ctrl, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The key code goes in as the native scan code, which is what usKey reads. The event has
        // no text, so the character has to come from the reader or from the Qt key.
        const QKeyEvent press(QEvent::KeyPress, c.key, c.mods, c.code, 0, 0);
        EXPECT_EQ(Shortcuts::terminalCommand(keyEvent(press, true)), c.runs);
    }
    // With the focus elsewhere the key is what the layout made of it.
    EXPECT_EQ(keyEvent(QKeyEvent(QEvent::KeyPress, Qt::Key_Exclam, cs, 10, 0, 0)).lowered(), QStringLiteral("!"));
    setKeyCharacterReader(before);
}

}  // namespace
}  // namespace tolvane
