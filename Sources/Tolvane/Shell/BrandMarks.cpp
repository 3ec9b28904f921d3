/*
 * Sizes and paints the mark, the wordmark and the lockup of both. Each widget fixes its size in
 * whole pixels, rounded up from fractional measures, and fills its outline at the exact size
 * inside that. The lockup derives its size and its painting from the same two rectangles, so a
 * change to either rectangle moves both together.
 */
#include "Tolvane/Shell/BrandMarks.h"

#include <QPainter>
#include <cmath>

namespace tolvane {

// Scales the outline's own proportions, 57.6167 wide at a height of 18.3; a height of 36.6 gives
// 115.2334.
double brandWordmarkWidth(double height) { return height / 18.3 * 57.6167; }

PanelMarkView::PanelMarkView(double size, TokenOrColor color, QWidget* parent)
    : QWidget(parent), size_(size), color_(color) {
    setAccessibleName(QStringLiteral("Tolvane"));
    // Rounded up so that a fractional size is not cut off at the edge.
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    followLook(this);
}

BrandMark::Variant PanelMarkView::variant() const {
    return size_ <= 16 ? BrandMark::Variant::small : BrandMark::Variant::standard;
}

QSize PanelMarkView::sizeHint() const { return QSize(int(std::ceil(size_)), int(std::ceil(size_))); }

void PanelMarkView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Centres the exact square in the rounded widget: a size of 15.5 in 16 pixels starts at 0.25.
    const QRectF square((width() - size_) / 2, (height() - size_) / 2, size_, size_);
    p.fillPath(BrandMarkShape{.variant = variant(), .tight = false}.path(square), resolved(color_));
}

BrandWordmarkView::BrandWordmarkView(double height, TokenOrColor color, QWidget* parent)
    : QWidget(parent), height_(height), color_(color) {
    setFixedSize(sizeHint());
    followLook(this);
}

QSize BrandWordmarkView::sizeHint() const {
    return QSize(int(std::ceil(brandWordmarkWidth(height_))), int(std::ceil(height_)));
}

void BrandWordmarkView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame((width() - brandWordmarkWidth(height_)) / 2, (height() - height_) / 2,
                       brandWordmarkWidth(height_), height_);
    p.fillPath(BrandWordmarkShape{}.path(frame), resolved(color_));
}

BrandLockup::BrandLockup(double unit, bool stacked, TokenOrColor color, QWidget* parent)
    : QWidget(parent), unit_(unit), stacked_(stacked), color_(color) {
    setAccessibleName(QStringLiteral("Tolvane"));
    setFixedSize(sizeHint());
    followLook(this);
}

// Stacked, the mark is centred over a wider wordmark: at unit 1 it is about 29.5 wide against
// 57.6, so x is about 14.05. Side by side, it is 16 high in a line of 18.3, so y is 1.15.
QRectF BrandLockup::markRect() const {
    const double h = (stacked_ ? 26 : 16) * unit_;
    const double w = h * brandMarkWidth / brandMarkHeight;
    if (stacked_) return QRectF((wordmarkRect().width() > w ? (wordmarkRect().width() - w) / 2 : 0), 0, w, h);
    const double total = 18.3 * unit_;
    return QRectF(0, (std::max(total, h) - h) / 2, w, h);
}

QRectF BrandLockup::wordmarkRect() const {
    const double h = 18.3 * unit_, w = brandWordmarkWidth(h);
    if (stacked_) {
        const double markH = 26 * unit_;
        const double markW = markH * brandMarkWidth / brandMarkHeight;
        return QRectF(std::max(0.0, (markW - w) / 2), markH + 7 * unit_, w, h);
    }
    const double markH = 16 * unit_;
    const double markW = markH * brandMarkWidth / brandMarkHeight;
    return QRectF(markW + 5.2 * unit_, (std::max(h, markH) - h) / 2, w, h);
}

QSize BrandLockup::sizeHint() const {
    // Both rectangles are laid out from the origin, so the right and bottom edges of their union
    // are the full size. At unit 1 that is 81 by 19 side by side and 58 by 52 stacked.
    const QRectF r = markRect().united(wordmarkRect());
    return QSize(int(std::ceil(r.right())), int(std::ceil(r.bottom())));
}

void BrandLockup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(BrandMarkShape{.variant = std::nullopt, .tight = true}.path(markRect()), resolved(color_));
    p.fillPath(BrandWordmarkShape{}.path(wordmarkRect()), resolved(color_));
}

}  // namespace tolvane
