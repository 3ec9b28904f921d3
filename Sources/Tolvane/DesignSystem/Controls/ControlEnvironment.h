#pragma once

#include <QObject>
#include <QVariantAnimation>
#include <functional>

#include "Tolvane/DesignSystem/Environment/TPreviewState.h"
#include "Tolvane/DesignSystem/Motion.h"

class QWidget;

namespace tolvane {

// View-environment values of the design system. A value is set on a widget and holds for
// every widget below it until one further down sets it again; controls read it at paint
// time from their own parent chain.
// Narrow places hide secondary key hints of buttons.
bool tCompact(const QWidget* widget);
void setTCompact(QWidget* widget, bool compact);
// Form controls take the full width offered to them.
bool tFormFill(const QWidget* widget);
void setTFormFill(QWidget* widget, bool fill);

// Dims a composite control as a whole while it is disabled (its children included); an
// enabled one is drawn at full strength.
void dimWhenDisabled(QWidget* widget, double opacity);
// Draws a widget at `opacity` through an effect that is there only while it is below 1: an
// opaque effect left in place makes every effect nested inside it paint with a second painter
// on the same device.
void setDrawnOpacity(QWidget* widget, double opacity);

// A flag whose visible value eases toward its target (0 or 1) with an ease-out curve.
class AnimatedFlag : public QObject {
    Q_OBJECT
public:
    explicit AnimatedFlag(QObject* parent = nullptr);
    // Moves toward the target over the given time; no time, or instant motion, jumps.
    void set(bool on, int milliseconds);
    void jump(bool on);
    bool target() const { return target_; }
    // 0 (off) to 1 (on).
    double value() const { return value_; }
    bool running() const;
Q_SIGNALS:
    void changed();

private:
    QVariantAnimation animation_;
    bool target_ = false;
    double value_ = 0;
};

}  // namespace tolvane
