/*
 * Checks that chords written with mac glyphs come out in the key names a Linux user reads. The
 * first test feeds literal strings to chordLabel, the second runs it over the key texts of the
 * whole shortcut table, and the last turns texts into Qt key combinations with chordKey. That last
 * test also calls installKeyNames, which has to run before QKeySequence is asked for its native
 * text.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeySequence>

#include "Tolvane/Keyboard/ChordText.h"
#include "Tolvane/Keyboard/Shortcuts.h"

namespace tolvane {
namespace {

TEST(ChordText, LabelsUseTheKeysALinuxUserPresses) {
    struct Case {
        const char* text;
        const char* label;
    };
    // ⌘ becomes Ctrl and ⌃ becomes Super, and the label has its own order: in "⌃⇧⌘." the ⌘ stands
    // last, yet its Ctrl comes before Shift.
    const Case cases[] = {
        {"⌘Q", "Ctrl+Q"},
        {"⇧⌘N", "Ctrl+Shift+N"},
        {"⌃⇧⌘.", "Super+Ctrl+Shift+."},
        {"⌥⇧⌘↓", "Ctrl+Alt+Shift+Down"},
        {"⌥⌘⌫", "Ctrl+Alt+Backspace"},
        {"⌘⏎", "Ctrl+Return"},
        {"⌘+", "Ctrl++"},
        {"⌘␣", "Ctrl+Space"},
        {"⌘1–9", "Ctrl+1–9"},
        {"⌃⌘1–3", "Super+Ctrl+1–3"},
        {"⎋", "Esc"},
        {"⏎", "Return"},
        {"↑", "Up"},
        {"⇥", "Tab"},
        // Words and characters that are no chord stay as they are.
        {"1–9", "1–9"},
        {"K", "K"},
        {"esc", "esc"},
        {"", ""},
        {"⌘", "⌘"},
        {"↑↓", "↑↓"},
        // In a longer text only the chords change, spaces and all.
        {"Dismiss  ⎋", "Dismiss  Esc"},
        {"⇥ ⏎ Complete", "Tab Return Complete"},
        {"Press ⌘K to search", "Press Ctrl+K to search"},
        {"Details (⌘I) shows, Explorer (⇧⌘E).", "Details (Ctrl+I) shows, Explorer (Ctrl+Shift+E)."},
        {"Search with ⌘K. ⌘. cancels", "Search with Ctrl+K. Ctrl+. cancels"},
        {"(1–9) or K.", "(1–9) or K."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chordLabel(QString::fromUtf8(c.text)).toStdString(), c.label) << c.text;
    }
}

TEST(ChordText, EveryChordOfTheShortcutTableHasALinuxLabel) {
    const QString macGlyphs = QStringLiteral("⌘⌃⌥⇧⏎⎋⌫␣⇥");
    for (const Shortcut& row : Shortcuts::all()) {
        std::vector<QString> texts = row.keys();
        if (row.menuChord) texts.push_back(row.menuChord->text());
        for (const QString& text : texts) {
            const QString label = chordLabel(text);
            for (QChar glyph : macGlyphs) {
                EXPECT_FALSE(label.contains(glyph)) << rawValue(row.id).toStdString() << ": " << label.toStdString();
            }
        }
    }
}

TEST(ChordText, QtKeysAndItsOwnTextsReadSuper) {
    EXPECT_EQ(chordKey(QStringLiteral("⌃⌥⇧⌘N")),
              QKeyCombination(Qt::MetaModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::ControlModifier, Qt::Key_N));
    EXPECT_EQ(chordKey(QStringLiteral("Tab")), QKeyCombination(Qt::Key_Tab));
    // Modifiers alone are no key combination, and a trailing blank does not count as the Space
    // key.
    EXPECT_FALSE(chordKey(QStringLiteral("⌘")));
    EXPECT_FALSE(chordKey(QStringLiteral("⌘ ")));
    EXPECT_EQ(chordLabel(QKeyCombination(Qt::MetaModifier | Qt::ControlModifier, Qt::Key_T)), "Super+Ctrl+T");

    // Menus draw their shortcuts with Qt's own text.
    installKeyNames(*QCoreApplication::instance());
    // Qt's own name for this modifier on Linux is Meta, so this text depends on the call above.
    // Ctrl reads the same either way.
    EXPECT_EQ(QKeySequence(Qt::META | Qt::Key_T).toString(QKeySequence::NativeText), "Super+T");
    EXPECT_EQ(QKeySequence(Qt::CTRL | Qt::Key_Q).toString(QKeySequence::NativeText), "Ctrl+Q");
}

}  // namespace
}  // namespace tolvane
