#pragma once

// A control's key hint doubling as its keyboard shortcut: the one chord text is both what the
// control shows and the key that presses it, so the two cannot drift apart.

#include <QString>
#include <optional>

class QWidget;

namespace tolvane {

// Binds the chord to the control: pressing it while the control is on screen and enabled
// presses the control (a toggle switches). An absent or unparsable chord binds nothing.
// Returns the control.
QWidget* chord(QWidget* control, const std::optional<QString>& text);

}  // namespace tolvane
