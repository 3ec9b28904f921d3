#include <gtest/gtest.h>

#include <QKeyEvent>

#include "Tolvane/Keyboard/ChordText.h"
#include "Tolvane/Keyboard/KeyEvent.h"
#include "Tolvane/Keyboard/ShownKeys.h"

namespace tolvane {
namespace {

using I = ShortcutID;

// What each place shows for a command: the keys that run it there, or nothing.
TEST(ShownKeys, EachPlaceShowsOnlyTheKeysThatRunTheCommandThere) {
    struct Case {
        I id;
        int n;
        KeysAt at;
        const char16_t* shown;  // nullptr: no key
    };
    const KeysAt W = KeysAt::window, F = KeysAt::field, T = KeysAt::terminal;
    const Case cases[] = {
        {I::palette, 0, W, u"⌘K"},
        {I::palette, 0, F, u"⌘K"},
        {I::palette, 0, T, u"⇧⌘K"},
        // The terminal keeps Super+Ctrl+. for its program, and hands nothing back for it.
        {I::stop, 0, W, u"⌃⌘."},
        {I::stop, 0, T, nullptr},
        // Space is the list's; a field types it, so the menu's chord shows there.
        {I::details, 0, W, u"␣"},
        {I::details, 0, F, u"⌘I"},
        {I::details, 0, T, nullptr},
        {I::openTerminal, 0, F, u"⌘O"},
        {I::fontBigger, 0, T, u"⌘="},
        {I::fontReset, 0, T, u"⌘0"},
        {I::unitN, 3, T, u"⇧⌘3"},
        {I::unitN, 0, T, u"⇧⌘1–9"},
        {I::unitN, 0, W, u"⌘1–9"},
        {I::appearance, 2, T, u"⌃⇧⌘2"},
        {I::hostN, 2, T, u"⌥⇧⌘2"},
        // Ctrl+Shift+W is Close there, so Close Window has no key in a terminal.
        {I::close, 0, T, u"⇧⌘W"},
        {I::closeWindow, 0, T, nullptr},
        {I::historySearch, 0, T, u"⇧⌘F"},
        {I::filter, 0, T, nullptr},
        {I::toggleTerminal, 0, T, u"⌃⇧⌘T"},
        {I::quit, 0, T, u"⇧⌘Q"},
        {I::selectDown, 0, F, nullptr},
        // A field keeps its own copy and undo, and Escape; ⌘. dismisses nothing there.
        {I::copyName, 0, F, nullptr},
        {I::undoAction, 0, F, nullptr},
        {I::escape, 0, F, nullptr},
        {I::restart, 0, F, u"⌃⌘R"},
        {I::chatSend, 0, F, u"⌘⏎"},
        {I::unitN, 4, F, u"⌘4"},
        {I::fontBigger, 0, F, u"⌘="},
        {I::removeHost, 0, W, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.id).toStdString() + " " + std::to_string(c.n) + " at " + std::to_string(int(c.at)));
        const auto shown = ShownKeys::of(c.id, c.at, c.n);
        if (!c.shown) {
            EXPECT_FALSE(shown) << shown.value_or(QString()).toStdString();
        } else {
            EXPECT_EQ(shown.value_or(QStringLiteral("none")), QString::fromUtf16(c.shown));
        }
    }
}

// Every key a terminal shows for a command is that command in the terminal's own lookup; the
// commands whose keys another one takes there (⇧⌘W is Close) show none.
TEST(ShownKeys, WhatATerminalShowsIsWhatItHandsToTheApp) {
    int shownCount = 0;
    for (const Shortcut& row : Shortcuts::all()) {
        SCOPED_TRACE(row.title.toStdString());
        const auto shown = ShownKeys::of(row.id, KeysAt::terminal, 0);
        if (!shown || row.id == I::quit) continue;
        ++shownCount;
        const qsizetype dash = shown->indexOf(u'–');
        const auto key = chordKey(dash > 0 ? shown->left(dash) : *shown);
        ASSERT_TRUE(key);
        const QKeyEvent press(QEvent::KeyPress, key->key(), key->keyboardModifiers());
        const auto command = Shortcuts::terminalCommand(keyEvent(press, true));
        ASSERT_TRUE(command);
        EXPECT_EQ(command->first, row.id);
    }
    EXPECT_GE(shownCount, 20);
}

}  // namespace
}  // namespace tolvane
