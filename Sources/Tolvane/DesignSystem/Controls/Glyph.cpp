/*
 * Draws the vector glyphs, a spinner and a chip symbol as stroked shapes, and wraps a single glyph
 * in a widget. A glyph's outline is defined in a unit square, then scaled and moved to its target
 * before it is stroked, so the pen width does not grow with the glyph. The painting functions keep
 * no state and restore the painter they are given. The widget holds a glyph and a colour, and
 * works out its size and colour from the current zoom and theme when it is measured or painted.
 */
#include "Tolvane/DesignSystem/Controls/Glyph.h"

#include <QDateTime>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/DesignSystem/ZoomState.h"

namespace tolvane {

double glyphSide(GlyphSize size, double z) { return (size == GlyphSize::sm ? 12.0 : 16.0) * z; }

namespace {

// Paths in a unit square, y down.
QPainterPath unitPath(Glyph glyph) {
    QPainterPath p;
    auto line = [&p](double x0, double y0, double x1, double y1) {
        p.moveTo(x0, y0);
        p.lineTo(x1, y1);
    };
    // Starts a new subpath, so a polyline after a line or an ellipse is not joined to it. The list
    // must hold at least one point, because the first is read before the loop.
    auto poly = [&p](std::initializer_list<QPointF> pts) {
        auto it = pts.begin();
        p.moveTo(*it);
        for (++it; it != pts.end(); ++it) p.lineTo(*it);
    };
    // There is no default case: an enumerator added without an outline here gives an empty path
    // and draws nothing.
    switch (glyph) {
    case Glyph::chevronRight: poly({{0.375, 0.2}, {0.675, 0.5}, {0.375, 0.8}}); break;
    case Glyph::chevronDown: poly({{0.2, 0.375}, {0.5, 0.675}, {0.8, 0.375}}); break;
    case Glyph::chevronLeft: poly({{0.625, 0.2}, {0.325, 0.5}, {0.625, 0.8}}); break;
    case Glyph::close:
        line(0.25, 0.25, 0.75, 0.75);
        line(0.75, 0.25, 0.25, 0.75);
        break;
    case Glyph::more:
        for (double x : {0.2, 0.5, 0.8}) p.addEllipse(QPointF(x, 0.5), 0.05, 0.05);
        break;
    case Glyph::search:
        p.addEllipse(QPointF(0.44, 0.44), 0.26, 0.26);
        line(0.63, 0.63, 0.84, 0.84);
        break;
    case Glyph::plus:
        line(0.5, 0.2, 0.5, 0.8);
        line(0.2, 0.5, 0.8, 0.5);
        break;
    case Glyph::minus: line(0.2, 0.5, 0.8, 0.5); break;
    case Glyph::check: poly({{0.2, 0.53}, {0.42, 0.74}, {0.8, 0.28}}); break;
    case Glyph::arrowRight:
        line(0.2, 0.5, 0.8, 0.5);
        poly({{0.56, 0.26}, {0.8, 0.5}, {0.56, 0.74}});
        break;
    case Glyph::arrowUp:
        line(0.5, 0.8, 0.5, 0.2);
        poly({{0.26, 0.44}, {0.5, 0.2}, {0.74, 0.44}});
        break;
    case Glyph::arrowDown:
        line(0.5, 0.2, 0.5, 0.8);
        poly({{0.26, 0.56}, {0.5, 0.8}, {0.74, 0.56}});
        break;
    case Glyph::info:
        p.addEllipse(QPointF(0.5, 0.5), 0.4, 0.4);
        line(0.5, 0.46, 0.5, 0.7);
        // The dot is smaller than the pen that strokes it: at side 16 its radius is 0.32, less
        // than half of a 1.25 wide line, so the stroke alone fills it.
        p.addEllipse(QPointF(0.5, 0.32), 0.02, 0.02);
        break;
    case Glyph::refresh:
        // Angles run counter-clockwise from three o'clock. The arc goes from 60 through 300
        // degrees and ends at 360, which leaves a gap of 60 degrees at the upper right, with the
        // arrowhead beside the arc's start. Moving there first keeps arcTo from drawing a line
        // from the last position.
        p.arcMoveTo(QRectF(0.2, 0.2, 0.6, 0.6), 60);
        p.arcTo(QRectF(0.2, 0.2, 0.6, 0.6), 60, 300);
        poly({{0.62, 0.16}, {0.68, 0.27}, {0.56, 0.33}});
        break;
    case Glyph::folder:
        poly({{0.15, 0.28}, {0.4, 0.28}, {0.48, 0.36}, {0.85, 0.36}, {0.85, 0.76}, {0.15, 0.76}, {0.15, 0.28}});
        break;
    case Glyph::file:
        poly({{0.28, 0.15}, {0.56, 0.15}, {0.74, 0.33}, {0.74, 0.85}, {0.28, 0.85}, {0.28, 0.15}});
        poly({{0.56, 0.15}, {0.56, 0.33}, {0.74, 0.33}});
        break;
    case Glyph::sidebar:
        p.addRect(QRectF(0.15, 0.22, 0.7, 0.56));
        line(0.4, 0.22, 0.4, 0.78);
        break;
    case Glyph::external:
        poly({{0.45, 0.25}, {0.25, 0.25}, {0.25, 0.75}, {0.75, 0.75}, {0.75, 0.55}});
        line(0.5, 0.5, 0.8, 0.2);
        poly({{0.6, 0.2}, {0.8, 0.2}, {0.8, 0.4}});
        break;
    case Glyph::clock:
        p.addEllipse(QPointF(0.5, 0.5), 0.36, 0.36);
        poly({{0.5, 0.3}, {0.5, 0.5}, {0.64, 0.6}});
        break;
    }
    return p;
}

}  // namespace

QPainterPath glyphPath(Glyph glyph, const QRectF& rect) {
    const double side = std::min(rect.width(), rect.height());
    QTransform t;
    // Points are scaled first and moved second, although the calls stand the other way round. For
    // a 20 x 12 rectangle at the origin the side is 12 and the shift (4, 0), so the unit centre
    // (0.5, 0.5) lands on (10, 6).
    t.translate(rect.center().x() - side / 2, rect.center().y() - side / 2);
    t.scale(side, side);
    return t.map(unitPath(glyph));
}

void paintGlyph(QPainter& p, Glyph glyph, const QPointF& centre, double side, const QColor& color, double lineWidth) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(glyphPath(glyph, QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side)));
    p.restore();
}

void paintSpinner(QPainter& p, const QPointF& centre, double diameter, const QColor& color, double phase, bool dashed) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 1.5, Qt::SolidLine, Qt::RoundCap);
    // Dash lengths count in pen widths, so 2 stands for 3 units at this width.
    if (dashed) pen.setDashPattern({2, 2});
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The radius runs to the middle of the pen, which keeps the outer edge inside the diameter: 16
    // gives 7.25, plus half the pen makes 8.
    const double r = (diameter - 1.5) / 2;
    // drawArc takes sixteenths of a degree, counter-clockwise, so the minus sign turns the ring
    // clockwise. Phase 0.25 gives -1440, a quarter turn; the remainder keeps phases beyond one
    // turn in range. The arc spans 270 degrees.
    const int start = static_cast<int>(std::lround(-phase * 360.0 * 16)) % (360 * 16);
    p.drawArc(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), start, 270 * 16);
    p.restore();
}

double spinnerPhase() {
    // The phase comes from the clock and not from a counter, so spinners painted at the same
    // moment stand at the same angle. It runs from 0 to 0.999 and then wraps.
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    return static_cast<double>(ms % 1000) / 1000.0;
}

double providerLogoSide(double z) { return 14.0 * z; }

void paintProviderLogo(QPainter& p, const QRectF& square, const std::optional<QString>& brand, const QColor& color) {
    (void)brand;
    const double s = std::min(square.width(), square.height());
    const QRectF box(square.center().x() - s / 2, square.center().y() - s / 2, s, s);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, std::max(1.0, s / 14.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // Measures are fractions of the side. At 14 the chip spans 3.08 to 10.92, and its pins reach
    // out to 1.12 from the edge of the box.
    const QRectF chip = box.adjusted(s * 0.22, s * 0.22, -s * 0.22, -s * 0.22);
    p.drawRoundedRect(chip, s * 0.06, s * 0.06);
    p.drawRect(chip.adjusted(s * 0.14, s * 0.14, -s * 0.14, -s * 0.14));
    // Each fraction places four pins, one on each side of the chip, which makes twelve in all.
    for (double f : {0.35, 0.5, 0.65}) {
        const double x = box.left() + s * f, y = box.top() + s * f;
        p.drawLine(QPointF(x, box.top() + s * 0.08), QPointF(x, chip.top()));
        p.drawLine(QPointF(x, chip.bottom()), QPointF(x, box.bottom() - s * 0.08));
        p.drawLine(QPointF(box.left() + s * 0.08, y), QPointF(chip.left(), y));
        p.drawLine(QPointF(chip.right(), y), QPointF(box.right() - s * 0.08, y));
    }
    p.restore();
}

GlyphView::GlyphView(Glyph glyph, GlyphSize size, Color color, double lineWidth, QWidget* parent)
    : QWidget(parent), glyph_(glyph), size_(size), color_(color), lineWidth_(lineWidth) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A theme change alters only colours, so a repaint is enough. Zoom also changes the size hint,
    // so the layout has to be told as well.
    connect(&ThemeState::shared(), &ThemeState::revisionChanged, this, qOverload<>(&QWidget::update));
    connect(&ZoomState::shared(), &ZoomState::levelChanged, this, [this] {
        updateGeometry();
        update();
    });
}

void GlyphView::setColor(Color color) {
    color_ = color;
    update();
}

void GlyphView::setGlyph(Glyph glyph) {
    glyph_ = glyph;
    update();
}

// A token is looked up at each call and so follows the theme; a plain QColor stays as it was
// given.
QColor GlyphView::resolvedColor() const {
    if (const auto* token = std::get_if<P::TokenName>(&color_)) return P::color(*token);
    return std::get<QColor>(color_);
}

QSize GlyphView::sizeHint() const {
    // Only the widget's size is rounded. At zoom 1.1 a small glyph asks for 13 pixels while
    // paintEvent still strokes it at 13.2 around the centre.
    const int side = static_cast<int>(std::lround(glyphSide(size_, tolvane::z())));
    return {side, side};
}

void GlyphView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintGlyph(p, glyph_, QRectF(rect()).center(), glyphSide(size_, tolvane::z()), resolvedColor(), lineWidth_);
}

}  // namespace tolvane
