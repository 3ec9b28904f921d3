/*
 * Draws a toolbar glyph label and opens a menu from it. Both widgets share one static paint
 * routine, so they look the same; TIconMenu adds the focus ring and the menu. The menu is built
 * afresh on every activation by the content callback, so it reflects the state at that moment.
 */
#include "Tolvane/DesignSystem/Surfaces/TIconMenu.h"

#include <QMenu>
#include <QPainter>
#include <cmath>

#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/Controls/TFocus.h"
#include "Tolvane/DesignSystem/ToolTips.h"
#include "Tolvane/DesignSystem/ZoomState.h"

namespace tolvane {

namespace {
constexpr double labelHeight = 28;
}

// Only a width of exactly 20 picks the small glyph: at z = 1.25 it gives 12.5, and any other width
// gives 17.5.
double TToolbarMenuLabel::symbolSide(double width, double z) { return (width == 20 ? 10.0 : 14.0) * z; }

void TToolbarMenuLabel::paintLabel(QPainter& p, const QRectF& rect, Glyph symbol, double width, bool hover,
                                   bool enabled) {
    p.save();
    // Multiplies into the painter's current opacity, so a caller's own fading is kept.
    p.setOpacity(p.opacity() * (enabled ? 1.0 : 0.4));
    if (hover && enabled) fillRounded(p, rect, 7, P::color(P::TokenName::hover));
    if (tIncreasedContrast()) paintStroked(p, rect, 7, P::color(P::TokenName::borderStrong));
    paintGlyph(p, symbol, rect.center(), symbolSide(width, z()),
               P::color(hover ? P::TokenName::text : P::TokenName::text2), 1.25);
    p.restore();
}

TToolbarMenuLabel::TToolbarMenuLabel(Glyph symbol, double width, QWidget* parent)
    : TControl(parent), symbol_(symbol), width_(width) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
}

QSize TToolbarMenuLabel::sizeHint() const {
    return {static_cast<int>(std::lround(width_)), static_cast<int>(labelHeight)};
}

void TToolbarMenuLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintLabel(p, QRectF(rect()), symbol_, width_, hover(), isEnabled());
}

TIconMenu::TIconMenu(Glyph symbol, double width, QString help, Content content, QWidget* parent)
    : TPressable(parent), symbol_(symbol), width_(width), content_(std::move(content)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(plainToolTip(help));
    setAccessibleName(help);
}

QSize TIconMenu::sizeHint() const { return {static_cast<int>(std::lround(width_)), static_cast<int>(labelHeight)}; }

void TIconMenu::activate() {
    // A menu from an earlier activation may still exist. menu_ is a guarded pointer, so it is
    // already null if that menu closed and deleted itself.
    if (menu_) menu_->deleteLater();
    // If the owner set earlier has since been destroyed, its guarded pointer is null and the
    // button becomes the parent.
    menu_ = new QMenu(owner_ ? owner_.data() : this);
    menu_->setAttribute(Qt::WA_DeleteOnClose);
    if (content_) content_(*menu_);
    keepFocusThroughMenu(this, menu_);
    // popup() returns at once, so the menu lives on after this method and is deleted when it
    // closes.
    menu_->popup(mapToGlobal(QPoint(0, height())));
}

void TIconMenu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    TToolbarMenuLabel::paintLabel(p, QRectF(rect()), symbol_, width_, hover(), isEnabled());
    paintRingInside(p);
}

}  // namespace tolvane

#include "moc_TIconMenu.cpp"
