#pragma once

// The keys that open the focused item's context menu: the Menu key, and Shift+F10 for keyboards
// without one.

#include <QKeyEvent>

namespace tolvane::MenuKeys {

inline bool opensContextMenu(const QKeyEvent& event) {
    const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier);
    return (event.key() == Qt::Key_Menu && mods == Qt::NoModifier) ||
           (event.key() == Qt::Key_F10 && mods == Qt::ShiftModifier);
}

}  // namespace tolvane::MenuKeys
