#pragma once

#include <functional>
#include <optional>

#include "Tolvane/DesignSystem/Controls/TControl.h"

namespace tolvane {

class TIconButton;
class TLabel;
class TText;

// A number with a minus and a plus button and an optional caption on its left. The buttons
// clamp their results to the range; a value the owner sets outside it is shown as it is.
class TStepper : public QWidget {
    Q_OBJECT
public:
    using Format = std::function<QString(double)>;
    TStepper(std::optional<QString> label, double value, double lower, double upper, double step,
             Format format = defaultFormat, QWidget* parent = nullptr);

    // The value truncated toward zero to a whole number; a value without one (not finite, or
    // beyond a 64-bit integer) is written as the number itself.
    static QString defaultFormat(double value);

    double value() const { return value_; }
    void setValue(double value);
    TIconButton* minusButton() const { return minus_; }
    TIconButton* plusButton() const { return plus_; }
    TText* valueText() const { return text_; }
    QWidget* box() const { return box_; }
Q_SIGNALS:
    void valueChanged(double value);

private:
    void write(double value);
    void sync();
    void relayout();
    double value_, lower_, upper_, step_;
    Format format_;
    QWidget* box_;
    TIconButton* minus_;
    TIconButton* plus_;
    TText* text_;
};

// A labelled block: a caption line (label with its info, then an optional accessory) above
// content that spans the row's width.
class TFormRow : public QWidget {
    Q_OBJECT
public:
    TFormRow(QString label, std::optional<QString> info, QWidget* content, QWidget* accessory = nullptr,
             QWidget* parent = nullptr);
    TLabel* caption() const { return caption_; }

private:
    void relayout();
    TLabel* caption_;
    QLayout* captionLine_;
};

}  // namespace tolvane
