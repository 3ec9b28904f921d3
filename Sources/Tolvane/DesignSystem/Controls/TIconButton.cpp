/*
 * Draws two pressable controls: a square icon button that paints everything within its own
 * rectangle, and a pill whose fill spills past its sides. A widget cannot paint outside its own
 * rectangle, so the pill's fill lives in a separate sibling widget kept directly beneath it. That
 * sibling asks the pill for its colour on each paint, and the pill moves, shows, hides and
 * replaces it as its own state changes. Both controls blend their hover colours through an
 * animated flag and hand activation to the stored action.
 */
#include "Tolvane/DesignSystem/Controls/TIconButton.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <cmath>

#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/Controls/KeyCap.h"
#include "Tolvane/DesignSystem/Glyphs/Symbol.h"
#include "Tolvane/DesignSystem/ToolTips.h"
#include "Tolvane/DesignSystem/ZoomState.h"

namespace tolvane {

using enum P::TokenName;

TIconButton::TIconButton(Glyph glyph, Options options, QString help, std::function<void()> action, QWidget* parent)
    : TPressable(parent), glyph_(glyph), options_(std::move(options)), action_(std::move(action)) {
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(plainToolTip(help));
    setAccessibleName(help);
    connect(&hovering_, &AnimatedFlag::changed, this, qOverload<>(&QWidget::update));
}

void TIconButton::setActive(bool on) {
    options_.active = on;
    update();
}

// A preview state of hover counts like a real pointer, so the hovered look can be shown without
// one.
bool TIconButton::hoveringTarget() const { return hover() || tPreviewState(this) == TPreviewState::hover; }

double TIconButton::hoverAmount() const {
    // The target can change without hoverChanged() running, for instance through the preview
    // state. The flag then jumps to it at paint time; a running animation is left to finish.
    if (hovering_.target() != hoveringTarget() && !hovering_.running()) hovering_.jump(hoveringTarget());
    return hovering_.value();
}

void TIconButton::hoverChanged() {
    hovering_.set(hoveringTarget(), Motion::controlMilliseconds());
    update();
}

// The order decides: disabled beats everything, so a disabled active button has no fill, and
// pressed or active beats hover.
QColor TIconButton::fillColor() const {
    if (!isEnabled()) return Qt::transparent;
    const bool pressed = isPressed() || tPreviewState(this) == TPreviewState::pressed;
    if (pressed || options_.active) return tokenColor(P::TokenName::active);
    return blend(QColor(Qt::transparent), tokenColor(P::TokenName::hover), hoverAmount());
}

QColor TIconButton::foregroundColor() const {
    if (options_.tint) return *options_.tint;
    // When active, both ends of the blend are the same text colour, so hovering changes nothing;
    // otherwise it goes from text2 to text.
    return blend(tokenColor(options_.active ? text : text2), tokenColor(text), hoverAmount());
}

QSize TIconButton::sizeHint() const {
    const int side = static_cast<int>(std::lround(tolvane::height(options_.size)));
    return {side, side};
}

QPainterPath TIconButton::hitShape() const { return continuousRect(QRectF(rect()), 7); }

void TIconButton::activate() { runAction(action_); }

void TIconButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double z = tolvane::z();
    if (!isEnabled()) p.setOpacity(0.4);
    const QRectF bounds(rect());
    fillRounded(p, bounds, 7, fillColor());
    paintStroked(p, bounds, 7, tIncreasedContrast() ? tokenColor(borderStrong) : QColor(Qt::transparent));
    // The symbol's square is centred: at z = 1 in a button 28 wide, it runs from 7 to 21.
    const double side = 14 * z;
    const QPainterPath symbol =
        options_.symbol ? symbolPath(options_.symbol->toStdString(),
                                     QRectF(bounds.center().x() - side / 2, bounds.center().y() - side / 2, side, side))
                        : QPainterPath();
    if (!symbol.isEmpty()) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(foregroundColor(), 1.25, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(symbol);
        p.restore();
    } else {
        // A name without a drawing keeps the button's glyph: a button is never blank.
        const QColor color = options_.tint.value_or(tokenColor(text2));
        // Side and stroke shrink by the same 0.875, so the line weight stays in proportion: 1.25
        // becomes about 1.09.
        paintGlyph(p, glyph_, bounds.center(), glyphSide(GlyphSize::md, z) * 0.875, color, 1.25 * 0.875);
    }
    // Undoes the disabled dimming so that the ring is painted at full strength.
    p.setOpacity(1);
    paintRingInside(p);
}

namespace {

// The pill's fill, drawn on the pill's parent beneath it so that it can overhang.
class PillBackdrop : public QWidget {
public:
    PillBackdrop(TPill* pill, QWidget* parent) : QWidget(parent), pill_(pill) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!pill_) return;
        QPainter p(this);
        if (!pill_->isEnabled()) p.setOpacity(0.5);
        fillRounded(p, QRectF(rect()), 7, pill_->fillColor());
    }

private:
    QPointer<TPill> pill_;
};

}  // namespace

TPill::TPill(QString help, std::optional<QString> key, std::function<void()> action, QWidget* content, QWidget* parent)
    : TPressable(parent), action_(std::move(action)), content_(content) {
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(plainToolTip(KeyCap::help(help, key)));
    setAccessibleName(help);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    if (content_) {
        // Presses and hovers over the content go to the pill itself instead of stopping at the
        // child.
        content_->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(content_);
    }
    connect(&hovering_, &AnimatedFlag::changed, this, [this] {
        if (backdrop_) backdrop_->update();
    });
    relayout();
}

// The backdrop is the parent's child, not the pill's, so Qt would not delete it along with the
// pill. If the parent deleted it first, the QPointer is null and this does nothing.
TPill::~TPill() { delete backdrop_; }

void TPill::relayout() { setMinimumHeight(static_cast<int>(std::ceil(20 * tolvane::z()))); }

void TPill::zoomChanged() {
    relayout();
    TPressable::zoomChanged();
    syncBackdrop();
}

QColor TPill::fillColor() const {
    if (!isEnabled()) return Qt::transparent;
    if (isPressed()) return tokenColor(P::TokenName::active);
    if (hovering_.target() != hover() && !hovering_.running()) hovering_.jump(hover());
    return blend(QColor(Qt::transparent), tokenColor(P::TokenName::hover), hovering_.value());
}

// Whole pixels, as widget geometry needs: at z = 1.1 the overhang of 4.4 becomes 4, so a pill at x
// = 10, 40 wide, gets a fill at x = 6, 48 wide.
QRect TPill::fillGeometry() const {
    const int out = static_cast<int>(std::lround(4 * tolvane::z()));
    return geometry().adjusted(-out, 0, out, 0);
}

// In the pill's own coordinates and unrounded, unlike fillGeometry().
QRectF TPill::ringRect() const {
    const double out = 4 * tolvane::z();
    return QRectF(rect()).adjusted(-out, 0, out, 0);
}

void TPill::hoverChanged() {
    hovering_.set(hover(), Motion::controlMilliseconds());
    if (backdrop_) backdrop_->update();
}

void TPill::activate() { runAction(action_); }

// Creates the backdrop on first need and brings it in line with the pill; repeated calls are
// harmless. A pill without a parent, or one that is a window, has no sibling to draw on and gets
// none.
void TPill::syncBackdrop() {
    if (!parentWidget() || isWindow()) return;
    if (!backdrop_) backdrop_ = new PillBackdrop(this, parentWidget());
    backdrop_->setGeometry(fillGeometry());
    backdrop_->setVisible(isVisible());
    backdrop_->stackUnder(this);
    backdrop_->update();
}

void TPill::changeEvent(QEvent* event) {
    TPressable::changeEvent(event);
    // The old backdrop belongs to the former parent, and stackUnder() needs siblings. It is
    // dropped here, and the syncBackdrop() below makes a new one under the new parent.
    if (event->type() == QEvent::ParentChange) {
        delete backdrop_;
        backdrop_ = nullptr;
    }
    if (event->type() == QEvent::EnabledChange && content_) {
        if (isEnabled()) {
            // Setting a null effect removes and deletes the installed one; the content owns its
            // effect, so no pointer is kept.
            content_->setGraphicsEffect(nullptr);
        } else {
            auto* dim = new QGraphicsOpacityEffect(content_);
            dim->setOpacity(0.5);
            content_->setGraphicsEffect(dim);
        }
    }
    syncBackdrop();
}

void TPill::moveEvent(QMoveEvent* event) {
    TPressable::moveEvent(event);
    syncBackdrop();
}

void TPill::resizeEvent(QResizeEvent* event) {
    TPressable::resizeEvent(event);
    syncBackdrop();
}

void TPill::showEvent(QShowEvent* event) {
    TPressable::showEvent(event);
    syncBackdrop();
}

void TPill::hideEvent(QHideEvent* event) {
    TPressable::hideEvent(event);
    // Hiding the pill does not hide a sibling, so its fill would otherwise stay on screen.
    if (backdrop_) backdrop_->hide();
}

void TPill::paintEvent(QPaintEvent*) {
    if (isPressed() && backdrop_) backdrop_->update();
    QPainter p(this);
    // Without a backdrop the pill paints its own fill, which then ends at its edges with no
    // overhang.
    if (!backdrop_) {
        if (!isEnabled()) p.setOpacity(0.5);
        fillRounded(p, QRectF(rect()), 7, fillColor());
    }
}

}  // namespace tolvane

#include "moc_TIconButton.cpp"
