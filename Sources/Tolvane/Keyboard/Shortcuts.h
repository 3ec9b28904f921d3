#pragma once

// The keyboard subsystem's shortcut table, as far as the controls use it: the row of the
// chord that activates the focused control, and the display of a modifier set.

#include <QString>
#include <optional>
#include <vector>

namespace tolvane {

enum class ShortcutID { controlActivate };

struct Mods {
    bool control = false;
    bool option = false;
    bool shift = false;
    bool command = false;
    // ⌃ ⌥ ⇧ ⌘ in that order, each only when held.
    QString display() const;
};

struct Chord {
    QString key;
    Mods mods;
    // The chord as shown: the modifiers, then the key.
    QString text() const { return mods.display() + key; }
};

struct Shortcut {
    ShortcutID id;
    QString title;
    std::optional<Chord> chord;
    std::optional<Chord> alternate;
};

struct Shortcuts {
    static const std::vector<Shortcut>& all();
    static const Shortcut& find(ShortcutID id);
    // The chord text of a row, or nothing when it has none.
    static std::optional<QString> keyText(ShortcutID id);
};

}  // namespace tolvane
