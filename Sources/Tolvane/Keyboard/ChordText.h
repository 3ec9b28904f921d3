#pragma once

// Chord texts written as on a key cap (⇧⌘N, ⌃⌘., ⏎, ⌘1–9): the Qt key they stand for, and the
// label a Linux user reads for them. ⌘ is Control, ⌃ Meta (the Super key), ⌥ Alt, ⇧ Shift.

#include <QKeyCombination>
#include <QString>
#include <optional>

class QCoreApplication;

namespace tolvane {

// Modifier glyphs and one key ("Space", "Tab", ⏎ ⎋ ⌫ ␣ ⇥ ↑ ↓ ← →, or a character) as a Qt
// key. Nothing when it does not parse.
std::optional<QKeyCombination> chordKey(const QString& text);

// Qt's own text of a key with Meta read as Super: "Ctrl+Shift+N", "Super+Ctrl+.", "Return".
QString chordLabel(QKeyCombination key);

// The label of a chord text: "⇧⌘N" reads "Ctrl+Shift+N", "⌘1–9" "Ctrl+1–9", "⎋" "Esc". In a
// longer text every word that is a chord is rewritten and the rest kept ("⏎ saves." reads
// "Return saves."); a plain word or character is never taken for a key.
QString chordLabel(const QString& text);

// Makes the shortcut texts Qt draws itself (menu items) read Super for the Meta key too.
void installKeyNames(QCoreApplication& app);

}  // namespace tolvane
