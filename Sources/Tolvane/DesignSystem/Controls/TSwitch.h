#pragma once

#include <optional>

#include "Tolvane/DesignSystem/Controls/TControl.h"

namespace tolvane {

class Info;
class TText;

// A Boolean setting as a whole row: the control, its label and, for risk notes, an info
// button. A click anywhere in the row, Space and the accessibility action toggle it.
class TToggleRow : public TControl {
    Q_OBJECT
public:
    bool isOn() const { return on_; }
    // Set by the owner; no animation and no signal.
    void setOn(bool on);
    // The one way the row changes its value: nothing while disabled, else the negation,
    // animated.
    void toggle();
    Info* infoButton() const { return info_; }
    TText* labelText() const { return label_; }
    // How far the animation has moved toward "on" (0 to 1).
    double progress() const;

    QRectF ringRect() const override;
    QAccessible::Role accessibleRole() const override { return QAccessible::CheckBox; }
    void accessibleState(QAccessible::State& state) const override {
        state.checkable = true;
        state.checked = on_;
    }
    void accessiblePress() override { toggle(); }
    bool activatedBy(int qtKey) const override { return qtKey == Qt::Key_Space; }
Q_SIGNALS:
    void isOnChanged(bool on);

protected:
    TToggleRow(QString label, bool on, std::optional<QString> info, std::optional<QString> code, QWidget* parent);
    // The control's size at the current zoom.
    virtual QSizeF controlSize() const = 0;
    virtual void paintControl(QPainter& p, const QRectF& rect) const = 0;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void zoomChanged() override;
    void changeEvent(QEvent* event) override;

private:
    void relayout();
    bool on_;
    TText* label_;
    Info* info_ = nullptr;
    QWidget* spacer_;
    mutable AnimatedFlag flag_;
};

// A sliding switch.
class TSwitch : public TToggleRow {
    Q_OBJECT
public:
    TSwitch(QString label, bool on, std::optional<QString> info = std::nullopt, QWidget* parent = nullptr);
    QString accessibleValue() const override { return isOn() ? QStringLiteral("on") : QStringLiteral("off"); }
    double ringRadius() const override { return 8; }
    // The knob's rectangle inside a control rectangle.
    QRectF knobRect(const QRectF& control) const;

protected:
    QSizeF controlSize() const override;
    void paintControl(QPainter& p, const QRectF& rect) const override;
};

// A check box.
class TCheck : public TToggleRow {
    Q_OBJECT
public:
    TCheck(QString label, bool on, std::optional<QString> info = std::nullopt,
           std::optional<QString> code = std::nullopt, QWidget* parent = nullptr);
    QString accessibleValue() const override {
        return isOn() ? QStringLiteral("checked") : QStringLiteral("unchecked");
    }
    double ringRadius() const override { return 3; }

protected:
    QSizeF controlSize() const override;
    void paintControl(QPainter& p, const QRectF& rect) const override;
};

}  // namespace tolvane
