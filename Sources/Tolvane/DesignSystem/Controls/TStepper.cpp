/*
 * Builds a numeric stepper, two buttons around a formatted value, and a form row that sets a
 * caption line above one control. A button press goes through write(), which stores the limited
 * value, refreshes the display in sync() and emits valueChanged; setValue() does the same without
 * the signal. Both widgets recompute their spacing when the zoom level changes.
 */
#include "Tolvane/DesignSystem/Controls/TStepper.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/Controls/Info.h"
#include "Tolvane/DesignSystem/Controls/Px.h"
#include "Tolvane/DesignSystem/Controls/TIconButton.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/ZoomState.h"

namespace tolvane {

using enum P::TokenName;

namespace {

// Paints only the rounded frame; the buttons and the value are child widgets drawn on top of it.
class StepperBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        fillRounded(p, QRectF(rect()), 7, P::color(inset));
        paintStroked(p, QRectF(rect()), 7, P::color(borderStrong));
    }
};

}  // namespace

// Drops the fraction toward zero: 2.75 shows as "2" and -2.75 as "-2", so fractional steps need a
// format of their own. Infinities, NaN and huge values take the general conversion below.
QString TStepper::defaultFormat(double value) {
    const double whole = std::trunc(value);
    // Only doubles strictly inside the 64-bit range convert; the bound itself is 2^63.
    if (std::isfinite(whole) && whole > -9223372036854775808.0 && whole < 9223372036854775808.0) {
        return QString::number(static_cast<qint64>(whole));
    }
    return QString::number(value);
}

TStepper::TStepper(std::optional<QString> label, double value, double lower, double upper, double step, Format format,
                   QWidget* parent)
    : QWidget(parent), value_(value), lower_(lower), upper_(upper), step_(step), format_(std::move(format)) {
    // Calling an empty std::function throws, so sync() relies on a format being present.
    if (!format_) format_ = defaultFormat;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    if (label) row->addWidget(new TLabel(*label, {.style = TType::captionMedium, .color = text2}), 0, Qt::AlignVCenter);
    box_ = new StepperBox;
    auto* inner = new QHBoxLayout(box_);
    inner->setSpacing(0);
    minus_ = new TIconButton(Glyph::minus, {.size = TButtonSize::sm}, QStringLiteral("Smaller"),
                             [this] { write(std::max(value_ - step_, lower_)); });
    // The last step is cut short at the limit: 9 with a step of 4 and an upper limit of 10 goes to
    // 10, not 13.
    plus_ = new TIconButton(Glyph::plus, {.size = TButtonSize::sm}, QStringLiteral("Bigger"),
                            [this] { write(std::min(value_ + step_, upper_)); });
    text_ = new TText(QString(), TType::mono, text, 1);
    inner->addWidget(minus_);
    inner->addWidget(text_);
    inner->addWidget(plus_);
    row->addWidget(box_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    relayout();
    sync();
    connect(&ZoomState::shared(), &ZoomState::levelChanged, this, &TStepper::relayout);
}

// The value is not limited here. With limits 0 to 10, setting 12 shows 12 and disables only the
// plus button.
void TStepper::setValue(double value) {
    value_ = value;
    sync();
}

void TStepper::write(double value) {
    value_ = value;
    sync();
    Q_EMIT valueChanged(value_);
}

void TStepper::sync() {
    text_->setText(format_(value_));
    minus_->setEnabled(!(value_ <= lower_));
    plus_->setEnabled(!(upper_ <= value_));
}

void TStepper::relayout() {
    const double z = tolvane::z();
    layout()->setSpacing(px(8 * z));
    box_->layout()->setContentsMargins(px(2 * z), 0, px(2 * z), 0);
    box_->setFixedHeight(px(28 * z));
    // A minimum width keeps the buttons from shifting as short values change length.
    text_->setMinimumWidth(px(40 * z));
    text_->setAlignmentCentered();
}

TFormRow::TFormRow(QString label, std::optional<QString> info, QWidget* content, QWidget* accessory, QWidget* parent)
    : QWidget(parent) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    auto* line = new QHBoxLayout;
    captionLine_ = line;
    caption_ = new TLabel(label, {.info = info, .style = TType::captionMedium, .color = text2});
    line->addWidget(caption_);
    if (accessory) line->addWidget(accessory);
    // The stretch takes the spare width, holding caption and accessory together at the leading
    // edge.
    line->addStretch(1);
    stack->addLayout(line);
    // Content that can grow takes the row's width; a control held at its own width sits at the
    // leading edge instead of in the middle.
    if (content) {
        const bool grows = content->sizePolicy().horizontalPolicy() & QSizePolicy::GrowFlag;
        stack->addWidget(content, 0, grows ? Qt::Alignment() : Qt::AlignLeft);
    }
    relayout();
    connect(&ZoomState::shared(), &ZoomState::levelChanged, this, &TFormRow::relayout);
}

// captionLine_ is nested in the row's layout and has its own spacing, so both are set.
void TFormRow::relayout() {
    const double z = tolvane::z();
    layout()->setSpacing(px(4 * z));
    captionLine_->setSpacing(px(6 * z));
}

}  // namespace tolvane

#include "moc_TStepper.cpp"
