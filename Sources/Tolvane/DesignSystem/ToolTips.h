#pragma once

// Tooltips that show their text as written, whatever it holds.

#include <QString>

namespace tolvane {

// Qt reads a tooltip as rich text when its first line looks like markup, so a name or message
// from outside could bring its own formatting, links or images, or hide characters behind
// entities. Such text comes back escaped: rich text that shows exactly its characters. Text Qt
// reads as plain comes back unchanged.
QString plainToolTip(const QString& text);

}  // namespace tolvane
