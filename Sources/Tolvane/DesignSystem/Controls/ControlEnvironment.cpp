/*
 * Keeps two view settings as dynamic properties on widgets, dims widgets through an opacity
 * effect, and eases an on/off flag over time. A setting is read by walking up the parent chain, so
 * nothing is copied to children; the setters ask the descendants to measure themselves again when
 * the value in force changes. The flag drives one animation and reports its steps through changed.
 */
#include "Tolvane/DesignSystem/Controls/ControlEnvironment.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QVariant>
#include <QWidget>

namespace tolvane {

namespace {

constexpr const char* compactKey = "tCompact";
constexpr const char* formFillKey = "tFormFill";

// The nearest widget that has the property wins, starting with the widget itself. A stored false
// is still valid and stops the walk, so it hides a true further up.
QVariant inherited(const QWidget* widget, const char* key) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(key);
        if (v.isValid()) return v;
    }
    return {};
}

}  // namespace

bool tCompact(const QWidget* widget) { return inherited(widget, compactKey).toBool(); }

// Only a change is passed on: a sheet sets it at each of its layouts, and asking every control
// inside for its size again would lay the sheet out again, for ever.
void setTCompact(QWidget* widget, bool compact) {
    // Read before the write: afterwards the walk would find the new value and no change would ever
    // show.
    const bool was = tCompact(widget);
    widget->setProperty(compactKey, compact);
    if (was == compact) return;
    for (QWidget* child : widget->findChildren<QWidget*>()) {
        child->updateGeometry();
        child->update();
    }
}

bool tFormFill(const QWidget* widget) { return inherited(widget, formFillKey).toBool(); }

void setTFormFill(QWidget* widget, bool fill) {
    const bool was = tFormFill(widget);
    widget->setProperty(formFillKey, fill);
    if (was == fill) return;
    for (QWidget* child : widget->findChildren<QWidget*>()) child->updateGeometry();
}

void dimWhenDisabled(QWidget* widget, double opacity) { setDrawnOpacity(widget, widget->isEnabled() ? 1 : opacity); }

void setDrawnOpacity(QWidget* widget, double opacity) {
    if (opacity >= 1) {
        // Clearing the effect deletes it, so the next call below 1 makes a fresh one.
        if (widget->graphicsEffect()) widget->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

AnimatedFlag::AnimatedFlag(QObject* parent) : QObject(parent) {
    animation_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        value_ = v.toDouble();
        Q_EMIT changed();
    });
}

void AnimatedFlag::set(bool on, int milliseconds) {
    if (on == target_ && !animation_.state()) {
        if (value_ == (on ? 1.0 : 0.0)) return;
    }
    target_ = on;
    animation_.stop();
    if (milliseconds <= 0 || Motion::instant()) {
        value_ = on ? 1.0 : 0.0;
        Q_EMIT changed();
        return;
    }
    animation_.setDuration(milliseconds);
    // Starting from the value now on show lets a reversal at 0.4 run from 0.4 back to 0 without a
    // jump.
    animation_.setStartValue(value_);
    animation_.setEndValue(on ? 1.0 : 0.0);
    animation_.start();
}

void AnimatedFlag::jump(bool on) { set(on, 0); }

bool AnimatedFlag::running() const { return animation_.state() == QAbstractAnimation::Running; }

}  // namespace tolvane

#include "moc_ControlEnvironment.cpp"
