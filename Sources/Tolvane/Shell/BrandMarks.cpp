#include "Tolvane/Shell/BrandMarks.h"

#include <QFont>
#include <QPainter>
#include <cmath>

namespace tolvane {

double brandWordmarkWidth(double height) { return height / 18.3 * 57.6167; }

BrandMarkVariant brandMarkVariant(const QRectF& rect) {
    return std::min(rect.width(), rect.height()) <= 16 ? BrandMarkVariant::small : BrandMarkVariant::standard;
}

namespace {

// The mark in its 24-unit grid: a bar across the top of the bounding box and a stem below it;
// the small variant draws them heavier so they hold at a few pixels.
QPainterPath gridMark(BrandMarkVariant variant) {
    const double weight = variant == BrandMarkVariant::standard ? 4.0 : 5.0;
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(QRectF(brandMarkX, brandMarkY, brandMarkWidth, weight), weight / 2, weight / 2);
    const double stemX = brandMarkX + (brandMarkWidth - weight) / 2;
    path.addRoundedRect(QRectF(stemX, brandMarkY, weight, brandMarkHeight), weight / 2, weight / 2);
    return path;
}

}  // namespace

QPainterPath brandMarkPath(const QRectF& rect, bool tight, std::optional<BrandMarkVariant> variant) {
    const QPainterPath grid = gridMark(variant.value_or(brandMarkVariant(rect)));
    QTransform t;
    if (tight) {
        const double scale = std::min(rect.width() / brandMarkWidth, rect.height() / brandMarkHeight);
        const double w = brandMarkWidth * scale, h = brandMarkHeight * scale;
        t.translate(rect.left() + (rect.width() - w) / 2, rect.top() + (rect.height() - h) / 2);
        t.scale(scale, scale);
        t.translate(-brandMarkX, -brandMarkY);
    } else {
        t.translate(rect.left(), rect.top());
        t.scale(rect.width() / 24, rect.height() / 24);
    }
    return t.map(grid);
}

QPainterPath brandWordmarkPath(const QRectF& rect) {
    QPainterPath text;
    QFont font(QStringLiteral("JetBrains Mono"));
    font.setPointSizeF(100);
    font.setBold(true);
    text.addText(0, 0, font, QStringLiteral("tolvane"));
    const QRectF b = text.boundingRect();
    if (b.isEmpty()) return {};
    QTransform t;
    t.translate(rect.left(), rect.top());
    t.scale(rect.width() / b.width(), rect.height() / b.height());
    t.translate(-b.left(), -b.top());
    return t.map(text);
}

PanelMarkView::PanelMarkView(double size, QColor color, QWidget* parent) : QWidget(parent), size_(size), color_(color) {
    setAccessibleName(QStringLiteral("Tolvane"));
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
}

BrandMarkVariant PanelMarkView::variant() const {
    return size_ <= 16 ? BrandMarkVariant::small : BrandMarkVariant::standard;
}

QSize PanelMarkView::sizeHint() const { return QSize(int(std::ceil(size_)), int(std::ceil(size_))); }

void PanelMarkView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF square((width() - size_) / 2, (height() - size_) / 2, size_, size_);
    p.fillPath(brandMarkPath(square, false, variant()), color_);
}

BrandWordmarkView::BrandWordmarkView(double height, QColor color, QWidget* parent)
    : QWidget(parent), height_(height), color_(color) {
    setFixedSize(sizeHint());
}

QSize BrandWordmarkView::sizeHint() const {
    return QSize(int(std::ceil(brandWordmarkWidth(height_))), int(std::ceil(height_)));
}

void BrandWordmarkView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(brandWordmarkPath(QRectF(0, 0, brandWordmarkWidth(height_), height_)), color_);
}

BrandLockup::BrandLockup(double unit, bool stacked, QColor color, QWidget* parent)
    : QWidget(parent), unit_(unit), stacked_(stacked), color_(color) {
    setAccessibleName(QStringLiteral("Tolvane"));
    setFixedSize(sizeHint());
}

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
    const QRectF r = markRect().united(wordmarkRect());
    return QSize(int(std::ceil(r.right())), int(std::ceil(r.bottom())));
}

void BrandLockup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(brandMarkPath(markRect(), true), color_);
    p.fillPath(brandWordmarkPath(wordmarkRect()), color_);
}

}  // namespace tolvane
