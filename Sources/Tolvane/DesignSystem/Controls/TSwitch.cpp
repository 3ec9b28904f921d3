/*
 * Implements a two-state row and its two looks, a sliding switch and a check box. An empty spacer
 * holds the control's place in the layout; painting and the focus ring read its position back,
 * while the subclass gives the size and does the drawing. Left click, Space and the accessibility
 * press all end in toggle(), which flips the value, starts the animation and emits. An owner's
 * setOn() jumps there silently. The drawing code blends between off and on by progress(), so a
 * half-run animation is just another value to paint.
 */
#include "Tolvane/DesignSystem/Controls/TSwitch.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/Controls/Info.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Glyphs/Glyph.h"
#include "Tolvane/DesignSystem/ZoomState.h"

namespace tolvane {

using enum P::TokenName;

TToggleRow::TToggleRow(QString label, bool on, std::optional<QString> info, std::optional<QString> code,
                       QWidget* parent)
    : TControl(parent), on_(on) {
    // controlSize() is pure virtual here, so this constructor must not size the spacer; each
    // subclass calls zoomChanged() from its own constructor body.
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label);
    flag_.jump(on);
    connect(&flag_, &AnimatedFlag::changed, this, qOverload<>(&QWidget::update));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    spacer_ = new QWidget;
    spacer_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(spacer_, 0, Qt::AlignVCenter);
    label_ = new TText(label, TType::body, text, 1);
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(label_, 0, Qt::AlignVCenter);
    // Info that is no risk note is dropped together with its code, and infoButton() then returns
    // null.
    if (info && InfoPurpose::isRisk(*info)) {
        info_ = new Info(*info, {.code = code, .size = InfoSize::md});
        row->addWidget(info_, 0, Qt::AlignVCenter);
    }
}

void TToggleRow::relayout() {
    const QSizeF size = controlSize();
    // Rounded up so the control is not cut: at zoom 1.1 a 26 x 16 control is 28.6 x 17.6 and gets
    // a 29 x 18 spacer.
    spacer_->setFixedSize(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())));
    layout()->setSpacing(static_cast<int>(std::lround(8 * tolvane::z())));
}

void TToggleRow::zoomChanged() {
    relayout();
    TControl::zoomChanged();
}

void TToggleRow::changeEvent(QEvent* event) {
    TControl::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) dimWhenDisabled(this, 0.4);
}

void TToggleRow::setOn(bool on) {
    // An owner that hands the new value back after isOnChanged stops here, so the running
    // animation is not cut short by the jump below.
    if (on_ == on) return;
    on_ = on;
    flag_.jump(on);
    update();
}

void TToggleRow::toggle() {
    if (!isEnabled()) return;
    // The value changes before the signal goes out, so a slot that reads isOn() sees the new one.
    on_ = !on_;
    flag_.set(on_, Motion::controlMilliseconds());
    Q_EMIT isOnChanged(on_);
    update();
}

double TToggleRow::progress() const { return flag_.value(); }

// The spacer gives the corner, but the size is the exact one, not the spacer's rounded-up one.
QRectF TToggleRow::ringRect() const { return QRectF(spacer_->geometry().topLeft(), controlSize()); }

void TToggleRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintControl(p, ringRect());
    paintRingInside(p);
}

void TToggleRow::mousePressEvent(QMouseEvent* event) {
    // The event stays accepted for every button, so the row also receives the release that toggles
    // it.
    if (event->button() == Qt::LeftButton) setFocus(Qt::MouseFocusReason);
}

void TToggleRow::mouseReleaseEvent(QMouseEvent* event) {
    // Letting go outside the row cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) toggle();
}

void TToggleRow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space) {
        toggle();
        return;  // handled, also while disabled
    }
    TControl::keyPressEvent(event);
}

TSwitch::TSwitch(QString label, bool on, std::optional<QString> info, QWidget* parent)
    : TToggleRow(std::move(label), on, std::move(info), std::nullopt, parent) {
    zoomChanged();
}

QSizeF TSwitch::controlSize() const {
    const double z = tolvane::z();
    return {26 * z, 16 * z};
}

QRectF TSwitch::knobRect(const QRectF& control) const {
    const double z = tolvane::z();
    const double knob = 12 * z, inset = 2 * z;
    const double left = control.left() + inset;
    const double right = control.right() - inset - knob;
    // At zoom 1 in a control starting at 0, the knob's left edge runs from 2 to 26 - 2 - 12 = 12;
    // progress 0.5 puts it at 7.
    return {left + (right - left) * progress(), control.top() + inset, knob, knob};
}

void TSwitch::paintControl(QPainter& p, const QRectF& rect) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(capsule(rect), blend(tokenColor(borderStrong), tokenColor(accent), progress()));
    const QRectF knob = knobRect(rect);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 38));  // the knob's shadow: black at 0.15, half a point down
    p.drawEllipse(knob.translated(0, 0.5).adjusted(-0.5, -0.5, 0.5, 0.5));
    p.setBrush(Qt::white);
    p.drawEllipse(knob);
    p.restore();
    paintStroked(p, rect, 8, tokenColor(borderStrong));
}

TCheck::TCheck(QString label, bool on, std::optional<QString> info, std::optional<QString> code, QWidget* parent)
    : TToggleRow(std::move(label), on, std::move(info), std::move(code), parent) {
    zoomChanged();
}

QSizeF TCheck::controlSize() const {
    const double side = 14 * tolvane::z();
    return {side, side};
}

void TCheck::paintControl(QPainter& p, const QRectF& rect) const {
    const double t = progress();
    fillRounded(p, rect, 3, blend(tokenColor(surface), tokenColor(accent), t));
    paintStroked(p, rect, 3, blend(tokenColor(borderStrong), tokenColor(accent), t));
    if (t > 0) {
        p.save();
        // Multiplied into the painter's opacity, so a tick fading in keeps any dimming already set
        // there.
        p.setOpacity(p.opacity() * t);
        paintGlyph(p, Glyph::check, rect.center(), 10, tokenColor(onAccent), 1.75);
        p.restore();
    }
}

}  // namespace tolvane

#include "moc_TSwitch.cpp"
