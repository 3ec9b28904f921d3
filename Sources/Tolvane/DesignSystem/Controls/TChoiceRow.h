#pragma once

#include <QObject>
#include <functional>
#include <optional>

#include "Tolvane/DesignSystem/Controls/TControl.h"

namespace tolvane {

// The focus shared by all answer rows of one card: the focused row's value, or nothing.
class TChoiceFocus : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    std::optional<int> value() const { return value_; }
    void setValue(std::optional<int> value);
Q_SIGNALS:
    void valueChanged();

private:
    std::optional<int> value_;
};

// A full-width, numbered answer row of a decision or dialog card.
class TChoiceRow : public TPressable {
    Q_OBJECT
public:
    struct Options {
        std::optional<int> number;
        std::optional<QString> key;
        bool primary = false;
        bool destructive = false;
        TChoiceFocus* focus = nullptr;
        int focusValue = 0;
    };
    TChoiceRow(QString label, Options options, std::function<void()> action, QWidget* parent = nullptr);

    // Whether an answer refuses or cancels: its first word (a run of letters, lower-cased) is
    // "no", "deny", "reject" or "cancel".
    static bool isDestructive(const QString& label);

    // The key cap's text: the number, else the key; nothing without either.
    std::optional<QString> capText() const;
    QColor foregroundColor() const;
    QColor fillColor() const;
    QColor borderColor() const;

    bool ringRequested() const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void hoverChanged() override;
    void activate() override;
    void focusInEvent(QFocusEvent* event) override;
    QPainterPath hitShape() const override;

private:
    QFont labelFont() const;
    QStringList labelLines(double width) const;
    double textWidth(double width) const;
    bool hoveringTarget() const;
    double hoverAmount() const;
    void followSharedFocus();

    QString label_;
    Options options_;
    std::function<void()> action_;
    mutable AnimatedFlag hovering_;
};

}  // namespace tolvane
