/*
 * Implements a radio option as one wide pressable row with a painted mark, a title line and an
 * optional detail text. Child widgets provide the texts and the geometry, while paintEvent() draws
 * the circle over the empty markSpace_ widget. Mouse, Space and accessibility presses all end in
 * the same action. The row does not select itself when pressed: its owner calls setSelected().
 */
#include "Tolvane/DesignSystem/Controls/TRadioRow.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/Controls/Info.h"
#include "Tolvane/DesignSystem/Controls/Px.h"
#include "Tolvane/DesignSystem/ZoomState.h"

namespace tolvane {

using enum P::TokenName;

namespace {}  // namespace

TRadioRow::TRadioRow(QString title, Options options, std::function<void()> action, QWidget* parent)
    : TControl(parent), options_(std::move(options)), action_(std::move(action)) {
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    setAccessibleName(title);
    auto* row = new QHBoxLayout(this);
    markSpace_ = new QWidget;
    // Children let the mouse through, so a press on the mark or the text reaches the row. The info
    // button below is left out of this, as it takes its own clicks.
    markSpace_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(markSpace_, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column_ = column;
    auto* line = new QHBoxLayout;
    titleLine_ = line;
    if (options_.mark) {
        options_.mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(options_.mark);
    }
    auto* titleText = new TText(title, TType::bodyMedium, options_.tint, 1);
    titleText->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(titleText);
    // Info that is not a risk gets no button here.
    if (options_.info && InfoPurpose::isRisk(*options_.info)) {
        info_ = new Info(*options_.info, {.code = options_.code, .size = InfoSize::md});
        line->addWidget(info_);
    }
    line->addStretch(1);
    column->addLayout(line);
    if (options_.detail) {
        detail_ = new TText(*options_.detail, TType::small, text2, 2);
        detail_->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(detail_);
    }
    row->addLayout(column, 1);
    // Last, since it needs the layouts and markSpace_ to exist.
    relayout();
}

void TRadioRow::relayout() {
    const double z = tolvane::z();
    layout()->setContentsMargins(px(8 * z), px(6 * z), px(8 * z), px(6 * z));
    layout()->setSpacing(px(8 * z));
    column_->setSpacing(px(2 * z));
    titleLine_->setSpacing(px(6 * z));
    const int side = static_cast<int>(std::ceil(14 * z));
    // The extra 2 x z is the offset by which markRect() lowers the circle towards the title line.
    // At z = 1 the space is 14 by 16 and the circle fills its lower 14.
    markSpace_->setFixedSize(side, side + px(2 * z));
    setMinimumHeight(px(36 * z));
}

void TRadioRow::zoomChanged() {
    relayout();
    TControl::zoomChanged();
}

void TRadioRow::changeEvent(QEvent* event) {
    TControl::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) dimWhenDisabled(this, 0.4);
}

void TRadioRow::setSelected(bool on) {
    // Changes the look alone; it neither runs the action nor clears the other rows of a group.
    options_.selected = on;
    update();
}

QColor TRadioRow::fillColor() const {
    // Selected beats hover, so pointing at the chosen row does not change it.
    if (options_.selected) return tokenColor(P::TokenName::active);
    if (hover()) return tokenColor(P::TokenName::hover);
    return Qt::transparent;
}

QRectF TRadioRow::markRect() const {
    const double z = tolvane::z();
    // markSpace_ is a direct child, so its geometry is already in the row's coordinates.
    const QPoint at = markSpace_->geometry().topLeft();
    return {static_cast<double>(at.x()), at.y() + 2 * z, 14 * z, 14 * z};
}

void TRadioRow::accessiblePress() {
    if (isEnabled()) runAction(action_);
}

void TRadioRow::mousePressEvent(QMouseEvent* event) {
    // The base class is not called, as it would ignore the event; accepted, the press makes this
    // row receive the release as well.
    if (event->button() == Qt::LeftButton) setFocus(Qt::MouseFocusReason);
}

void TRadioRow::mouseReleaseEvent(QMouseEvent* event) {
    // Acts on release and inside the row, so a press can be called off by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) accessiblePress();
}

void TRadioRow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && isEnabled()) {
        runAction(action_);
        return;
    }
    // Passes other keys on to the parent, so that arrows or Return can be handled there.
    event->ignore();
}

void TRadioRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    fillRounded(p, QRectF(rect()), 7, fillColor());
    const double z = tolvane::z();
    const QRectF mark = markRect();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(tokenColor(options_.selected ? accent : borderStrong), 1.25));
    // Inset by half the pen's 1.25, so the stroke's outer edge meets the mark's bounds: at z = 1 a
    // path 12.75 wide draws a ring 14 wide.
    p.drawEllipse(mark.adjusted(0.625, 0.625, -0.625, -0.625));
    if (options_.selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(tokenColor(accent));
        p.drawEllipse(mark.center(), 3 * z, 3 * z);
    }
    p.restore();
    paintRingInside(p);
}

}  // namespace tolvane

#include "moc_TRadioRow.cpp"
