#pragma once

// A key chord written as on a key cap (⌘⇧K, ⌥↑, ⌘Space), parsed and matched against key
// presses, and the handler that runs an action when a widget sees its chord.

#include <QString>
#include <functional>
#include <optional>

#include "Tolvane/Keyboard/KeyEvent.h"
#include "Tolvane/Keyboard/Shortcuts.h"

class QWidget;
class QObject;

namespace tolvane {

struct KeyChord {
    QString cap;  // the text as passed in
    QString key;  // a key name ("return", "space" ...) or one lower-cased character
    Mods modifiers;

    // Nothing when the text is not a chord.
    static std::optional<KeyChord> parse(const QString& text);
    bool matches(const KeyEvent& event) const;
    bool operator==(const KeyChord&) const = default;
};

// Runs `action` on every key press that reaches `view` (or its children) and is the chord;
// other presses, and every press when the chord does not parse, travel on. The handler lives
// as long as the view.
QObject* onChord(QWidget* view, const QString& cap, std::function<void()> action);

}  // namespace tolvane
