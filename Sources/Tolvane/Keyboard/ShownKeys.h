#pragma once

// The one answer every place that shows a chord asks (menus, toolbar hints and tooltips, the
// shortcuts sheet, the palette, the tour): the keys that run a command where the keys are now.
// A chord is shown only where pressing it runs its command, and never one a program would get.

#include <QKeyCombination>
#include <QString>
#include <optional>

#include "Tolvane/Keyboard/Shortcuts.h"

namespace tolvane {

// Where the keys are, as far as the chords that run there go: a terminal keeps every bare
// Control chord and hands the app only its own commands; a text field types the keys without
// Control or Super; anywhere else in the window the table's chords apply.
enum class KeysAt { window, field, terminal };

namespace ShownKeys {

// The keys that run `id` where the keys are, as written on a key cap (⌘K; ⇧⌘K in a terminal):
// its chord, else its menu chord, else an alternate. `n` picks the item of a ranged command; 0
// shows the whole range. Nothing where no key runs it there.
std::optional<QString> of(ShortcutID id, KeysAt at, int n = 0);
// One chord text of `id` (a row's chord, menu chord or alternate) as it is pressed there, or
// nothing where it does not run `id` there.
std::optional<QString> as(const QString& chord, ShortcutID id, KeysAt at, int n = 0);
// The same for a menu's key: the key that runs `id` (with n) there, or nothing.
std::optional<QKeyCombination> pressed(QKeyCombination key, ShortcutID id, KeysAt at, int n = 0);

}  // namespace ShownKeys

}  // namespace tolvane
