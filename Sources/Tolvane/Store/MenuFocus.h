#pragma once

// Where the keyboard is while a menu, a popover or the menu bar holds it, and where it goes back
// to when they close.

class QWidget;

namespace tolvane::MenuFocus {

// Starts following the application's focus and menus, once per application. A menu of the menu
// bar opened with the pointer closes whole on Escape: the bar lets the keyboard go instead of
// keeping it for its own arrows, so the next key reaches the widget that had it.
void track();
// An open menu, popover or other popup, or the menu bar in its keyboard mode: every key is theirs.
bool holdsKeys();
// The widget that has the keyboard apart from the menus: `focus`, or, while the menu bar holds
// the keys, the widget it took them from (none when that one went meanwhile).
QWidget* owner(QWidget* focus);

}  // namespace tolvane::MenuFocus
