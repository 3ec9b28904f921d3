#pragma once

// Titles on their way into native menus and actions, which read "&" as a mnemonic marker:
// every title drawn with mnemonics that may hold one (table and row titles, the backend's host,
// unit and theme names, labels made at run time) goes through menuTitle. Section headers are
// drawn as written, so they do not.

#include <QString>

namespace tolvane {

// The title with each "&" doubled, so the menu shows it as written.
QString menuTitle(const QString& title);
// What a menu shows for an action's text: "&&" as "&", a lone "&" (a marker) dropped.
QString shownTitle(const QString& text);

}  // namespace tolvane
