#pragma once

// The palette of plain Qt widgets (menus, lists, tooltips), taken from the theme's tokens.

#include <QPalette>

namespace tolvane {

// The current theme's palette. Disabled text is "text3" and is drawn flat: the style's etched
// shadow (the Light role) would read as bold on a dark menu.
QPalette appPalette();
// Sets appPalette() on the application, then gives every open window the "canvas" background
// of the current look and repaints it; nothing without an application.
void applyAppPalette();

}  // namespace tolvane
