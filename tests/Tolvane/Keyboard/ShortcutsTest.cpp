#include <gtest/gtest.h>

#include <QKeyEvent>
#include <set>

#include "Tolvane/Keyboard/Shortcuts.h"

namespace tolvane {
namespace {

constexpr unsigned kCmd = KeyFlags::command, kShift = KeyFlags::shift, kCtrl = KeyFlags::control,
                   kOpt = KeyFlags::option;

KeyEvent ev(unsigned flags, const char* chars, int code = 0) { return KeyEvent{code, flags, QString::fromUtf8(chars)}; }

Chord chordOf(ShortcutID id) { return *Shortcuts::find(id).chord; }

TEST(ShortcutTable, HoldsEveryIdentifierOnceWithRawValuesThatRoundTrip) {
    const auto& table = Shortcuts::all();
    ASSERT_EQ(table.size(), size_t(shortcutIDCount));
    std::set<ShortcutID> seen;
    for (const Shortcut& s : table) EXPECT_TRUE(seen.insert(s.id).second) << rawValue(s.id).toStdString();
    for (ShortcutID id : allShortcutIDs()) {
        EXPECT_EQ(Shortcuts::find(id).id, id);
        EXPECT_EQ(shortcutID(rawValue(id)), id);
    }
    EXPECT_EQ(rawValue(ShortcutID::new_).toStdString(), "new");
    EXPECT_EQ(rawValue(ShortcutID::previousDecision).toStdString(), "previousDecision");
    EXPECT_FALSE(shortcutID(QStringLiteral("nope")));
    EXPECT_EQ(table.front().id, ShortcutID::slashOpen);
    EXPECT_EQ(table.back().id, ShortcutID::toggleSidebar);
}

TEST(ShortcutTable, NoChordIsClaimedTwiceInOneScopeOrMenuBar) {
    std::map<std::pair<ShortcutScope, QString>, ShortcutID> claimed;
    for (const Shortcut& s : Shortcuts::all()) {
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
        const auto& c = s.menuChord ? s.menuChord : s.chord;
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
    EXPECT_EQ(Shortcuts::digitKey(ShortcutID::hostN, 7)->toStdString(), "⌥⌘7");
    EXPECT_EQ(Shortcuts::digitKey(ShortcutID::unitN, 3)->toStdString(), "⌘3");
    EXPECT_FALSE(Shortcuts::digitKey(ShortcutID::hostN, 8));
    EXPECT_FALSE(Shortcuts::digitKey(ShortcutID::palette, 1));
    EXPECT_EQ(Mods::bits(15).display().toStdString(), "⌃⌥⇧⌘");
    EXPECT_EQ(Mods{}.display().toStdString(), "");
}

TEST(ShortcutTable, ChordMatching) {
    using I = ShortcutID;
    struct Case {
        ShortcutID id;
        KeyEvent event;
        std::optional<int> result;
    };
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
    EXPECT_EQ(palette,
              (std::vector{I::paletteMove, I::paletteJump, I::paletteRun, I::paletteRunKeep, I::paletteClose}));
    std::set<ShortcutID> none;
    for (const Shortcut& s : Shortcuts::menu(ShortcutMenu::none)) none.insert(s.id);
    for (I id : {I::escape, I::fullScreen, I::minimize, I::hide, I::quit, I::toggleSidebar})
        EXPECT_TRUE(none.count(id));
    EXPECT_EQ(Shortcuts::terminalAppActions().size(), 27u);
    for (I id : Shortcuts::terminalAppActions()) EXPECT_EQ(Shortcuts::find(id).scope, ShortcutScope::global);
    EXPECT_EQ(Shortcuts::chatCommands().size(), 8u);
    const auto keys = Shortcuts::find(I::openTerminal).keys();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].toStdString(), "⏎");
    EXPECT_EQ(keys[1].toStdString(), "⌘O");
    EXPECT_TRUE(Shortcuts::find(I::attachFiles).keys().empty());
    EXPECT_EQ(title(ShortcutScope::rows).toStdString(), "Panes & history");
    EXPECT_EQ(title(ShortcutMenu::needsYou).toStdString(), "Needs You");
}

TEST(KeyEventTranslation, ControlIsCommandAndTheTerminalKeepsBareControl) {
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
    const QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(keyEvent(enter).keyCode, KeyCode::keypadEnter);
    const QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(chordOf(ShortcutID::chatSend).match(keyEvent(ret)), 0);
    const QKeyEvent plus(QEvent::KeyPress, Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(chordOf(ShortcutID::fontBigger).match(keyEvent(plus)), 0);
    const QKeyEvent meta(QEvent::KeyPress, Qt::Key_T, Qt::ControlModifier | Qt::MetaModifier);
    EXPECT_EQ(chordOf(ShortcutID::toggleTerminal).match(keyEvent(meta)), 0);
}

TEST(KeyEventTranslation, TheTerminalKeepsControlCharacterChordsAndTheAppItsZoomKeys) {
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers mods;
        std::optional<ShortcutID> zooms;  // none: the key is the terminal's
    };
    const Case cases[] = {
        {"ctrl -", Qt::Key_Minus, ctrl, ShortcutID::fontSmaller},
        {"ctrl =", Qt::Key_Equal, ctrl, ShortcutID::fontBigger},
        {"ctrl +", Qt::Key_Plus, ctrlShift, ShortcutID::fontBigger},
        {"ctrl + unshifted (a layout's own key)", Qt::Key_Plus, ctrl, ShortcutID::fontBigger},
        {"ctrl 0", Qt::Key_0, ctrl, ShortcutID::fontReset},
        {"ctrl 1 (the terminal's)", Qt::Key_1, ctrl, std::nullopt},
        {"ctrl _ (readline's undo)", Qt::Key_Underscore, ctrlShift, std::nullopt},
        {"ctrl @", Qt::Key_At, ctrlShift, std::nullopt},
        {"ctrl ^", Qt::Key_AsciiCircum, ctrlShift, std::nullopt},
        {"ctrl ?", Qt::Key_Question, ctrlShift, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KeyEvent e = keyEvent(QKeyEvent(QEvent::KeyPress, c.key, c.mods), true);
        for (const ShortcutID id : {ShortcutID::fontSmaller, ShortcutID::fontBigger, ShortcutID::fontReset}) {
            EXPECT_EQ(chordOf(id).match(e).has_value(), c.zooms == id);
        }
        if (!c.zooms) {
            EXPECT_EQ(e.flags & (kCmd | KeyFlags::control), unsigned(KeyFlags::control));
        }
    }
}

}  // namespace
}  // namespace tolvane
