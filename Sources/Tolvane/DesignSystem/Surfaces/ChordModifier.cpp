/*
 * Turns a hint text into a key claim at sheet priority whose handler presses the control it was
 * made for.
 */
#include "Tolvane/DesignSystem/Surfaces/ChordModifier.h"

#include <QAbstractButton>
#include <QPointer>

#include "Tolvane/DesignSystem/Controls/TControl.h"
#include "Tolvane/DesignSystem/Surfaces/SheetChords.h"

namespace tolvane {

QWidget* chord(QWidget* control, const std::optional<QString>& text) {
    if (!control || !text) return control;
    const auto key = chordKey(*text);
    if (!key) return control;
    QPointer<QWidget> target(control);
    // The handler holds a QPointer, so a control deleted after the claim reads as null and nothing
    // is pressed.
    ChordDispatcher::shared().claim(control, *key, ChordPriority::sheet, [target] {
        if (!target || !target->isEnabled()) return;
        if (auto* t = qobject_cast<TControl*>(target.data())) t->accessiblePress();
        else if (auto* button = qobject_cast<QAbstractButton*>(target.data())) button->click();
    });
    return control;
}

}  // namespace tolvane
