/*
 * Draws a provider's logo in a single colour, chosen by an exact match on the brand key. Known
 * brands are filled shapes, built once around zero in unit size and then mapped onto the target
 * square; another key, or none, gets a stroked chip outline. The widget derives both its size hint
 * and its painted side from the zoom factor through one function, so layout and drawing stay in
 * step.
 */
#include "Tolvane/DesignSystem/Brand/ProviderLogo.h"

#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>

#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/Painting.h"
#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/DesignSystem/ZoomState.h"

namespace tolvane {

namespace {

// A 40 x 20 rectangle at the origin gives the square from (10, 0) to (30, 20).
QRectF centredSquare(const QRectF& r) {
    const double s = std::min(r.width(), r.height());
    return {r.center().x() - s / 2, r.center().y() - s / 2, s, s};
}

// Six rounded links turned by 60 degrees about the centre: a woven hexagonal rosette.
QPainterPath rosette() {
    QPainterPath link;
    link.addRoundedRect(QRectF(-0.11, -0.38, 0.22, 0.5), 0.11, 0.11);
    QPainterPath mark;
    mark.setFillRule(Qt::WindingFill);
    for (int k = 0; k < 6; ++k) {
        QTransform t;
        // The shift acts on the link first and the turn second, so each link's sideways offset
        // turns with it. In the other order all six would be shifted the same way and the figure
        // would leave its centre.
        t.rotate(60.0 * k);
        t.translate(0.1, 0);
        mark.addPath(t.map(link));
    }
    QPainterPath hole;
    hole.addEllipse(QPointF(0, 0), 0.1, 0.1);
    // The overlapping links are merged into one outline before the centre is cut out.
    return mark.simplified().subtracted(hole);
}

// A geometric capital A: two slanted bars meeting in a flat apex, and a crossbar.
QPainterPath capitalA() {
    QPainterPath a;
    a.setFillRule(Qt::WindingFill);
    a.moveTo(-0.08, -0.42);
    a.lineTo(0.08, -0.42);
    a.lineTo(0.42, 0.42);
    a.lineTo(0.25, 0.42);
    a.lineTo(0.0, -0.2);
    a.lineTo(-0.25, 0.42);
    a.lineTo(-0.42, 0.42);
    a.closeSubpath();
    // The bar ends inside the legs, which at y 0.1 span about 0.12 to 0.29 on either side, so its
    // ends disappear when the shapes are merged.
    a.addRect(QRectF(-0.2, 0.1, 0.4, 0.12));
    return a.simplified();
}

QPainterPath placed(const QPainterPath& unit, const QRectF& square) {
    const QRectF sq = centredSquare(square);
    QTransform t;
    t.translate(sq.center().x(), sq.center().y());
    t.scale(sq.width(), sq.height());
    return t.map(unit);
}

}  // namespace

std::optional<QPainterPath> providerLogoPath(std::string_view brand, const QRectF& square) {
    if (brand == "openai") {
        static const QPainterPath unit = rosette();
        return placed(unit, square);
    }
    if (brand == "anthropic") {
        static const QPainterPath unit = capitalA();
        return placed(unit, square);
    }
    return std::nullopt;
}

QPainterPath neutralChipPath(const QRectF& square) {
    const QRectF box = centredSquare(square);
    const double s = box.width();
    QPainterPath p;
    // For a box of side 100 the chip runs from 22 to 78, its inner square from 36 to 64, and the
    // pins at 35, 50 and 65 from 8 to 22 and from 78 to 92.
    const QRectF chip = box.adjusted(s * 0.22, s * 0.22, -s * 0.22, -s * 0.22);
    p.addRoundedRect(chip, s * 0.06, s * 0.06);
    p.addRect(chip.adjusted(s * 0.14, s * 0.14, -s * 0.14, -s * 0.14));
    for (double f : {0.35, 0.5, 0.65}) {
        const double x = box.left() + s * f, y = box.top() + s * f;
        p.moveTo(x, box.top() + s * 0.08);
        p.lineTo(x, chip.top());
        p.moveTo(x, chip.bottom());
        p.lineTo(x, box.bottom() - s * 0.08);
        p.moveTo(box.left() + s * 0.08, y);
        p.lineTo(chip.left(), y);
        p.moveTo(chip.right(), y);
        p.lineTo(box.right() - s * 0.08, y);
    }
    // The pins are open lines without area, so this path has to be stroked; a fill would not show
    // them.
    return p;
}

double providerLogoSide(double z) { return 14.0 * z; }

void paintProviderLogo(QPainter& p, const QRectF& square, const std::optional<QString>& brand, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const std::string key = brand ? brand->toStdString() : std::string();
    if (auto mark = brand ? providerLogoPath(key, square) : std::nullopt) {
        p.fillPath(*mark, color);
    } else {
        const double s = std::min(square.width(), square.height());
        // The stroke is a fourteenth of the side, 2 for a side of 28, but never thinner than 1.
        p.setPen(QPen(color, std::max(1.0, s / 14.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(neutralChipPath(square));
    }
    p.restore();
}

ProviderLogo::ProviderLogo(std::optional<QString> brand, QWidget* parent) : QWidget(parent), brand_(std::move(brand)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    followLook(this);
}

QSize ProviderLogo::sizeHint() const {
    // At a zoom of 1.25 the side is 17.5 and the hint 18; painting keeps the unrounded side.
    const int s = static_cast<int>(std::lround(providerLogoSide(z())));
    return {s, s};
}

void ProviderLogo::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double side = providerLogoSide(z());
    // QRectF keeps the exact middle, 7 for a width of 14, where QRect's integer centre would be 6.
    const QPointF c = QRectF(rect()).center();
    paintProviderLogo(p, QRectF(c.x() - side / 2, c.y() - side / 2, side, side), brand_, P::color(P::TokenName::text2));
}

}  // namespace tolvane
