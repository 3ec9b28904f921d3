/*
 * Turns a glyph and a rectangle into a painter path and strokes it. Shapes are kept as fractions
 * of the rectangle, so one table serves every size; Builder scales them and gathers the strokes of
 * a glyph in one path. paintGlyph() draws around a centre for any painter, and GlyphView wraps it
 * as a widget that takes its side from the zoom. Names map to glyphs and back through one table.
 */
#include "Tolvane/DesignSystem/Glyphs/Glyph.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <span>

#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/Painting.h"
#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/DesignSystem/ZoomState.h"

namespace tolvane {

namespace {

// In the order of the Glyph enumerators, because rawValue() indexes it by enumerator value; a new
// glyph needs its name at the same position.
constexpr std::array<std::string_view, 19> names = {
    "chevronRight", "chevronDown", "chevronLeft", "close",    "more",      "search", "plus",
    "minus",        "check",       "arrowRight",  "arrowUp",  "arrowDown", "info",   "refresh",
    "folder",       "file",        "sidebar",     "external", "clock",
};

struct Pt {
    double x, y;
};

// Point tables of the polylines and lines, fractions of the glyph's rectangle.
constexpr Pt chevronRightPts[] = {{0.38, 0.25}, {0.63, 0.5}, {0.38, 0.75}};
constexpr Pt chevronDownPts[] = {{0.25, 0.38}, {0.5, 0.63}, {0.75, 0.38}};
constexpr Pt chevronLeftPts[] = {{0.62, 0.25}, {0.37, 0.5}, {0.62, 0.75}};
constexpr Pt closeA[] = {{0.25, 0.25}, {0.75, 0.75}};
constexpr Pt closeB[] = {{0.75, 0.25}, {0.25, 0.75}};
constexpr Pt searchHandle[] = {{0.63, 0.63}, {0.84, 0.84}};
constexpr Pt vertical[] = {{0.5, 0.2}, {0.5, 0.8}};
constexpr Pt horizontal[] = {{0.2, 0.5}, {0.8, 0.5}};
constexpr Pt checkPts[] = {{0.22, 0.52}, {0.42, 0.72}, {0.78, 0.3}};
constexpr Pt arrowRightHead[] = {{0.55, 0.25}, {0.8, 0.5}, {0.55, 0.75}};
constexpr Pt arrowUpShaft[] = {{0.5, 0.8}, {0.5, 0.2}};
constexpr Pt arrowUpHead[] = {{0.25, 0.45}, {0.5, 0.2}, {0.75, 0.45}};
constexpr Pt arrowDownHead[] = {{0.25, 0.55}, {0.5, 0.8}, {0.75, 0.55}};
constexpr Pt infoStem[] = {{0.5, 0.46}, {0.5, 0.72}};
constexpr Pt refreshHead[] = {{0.62, 0.12}, {0.78, 0.32}, {0.56, 0.4}};
// The first point is repeated at the end to close the outline; the round pen caps hide the joint.
constexpr Pt folderPts[] = {{0.12, 0.3}, {0.12, 0.8},  {0.88, 0.8},  {0.88, 0.38},
                            {0.5, 0.38}, {0.42, 0.24}, {0.16, 0.24}, {0.12, 0.3}};
constexpr Pt fileOutline[] = {{0.24, 0.12}, {0.58, 0.12}, {0.78, 0.32}, {0.78, 0.88}, {0.24, 0.88}, {0.24, 0.12}};
constexpr Pt fileFold[] = {{0.58, 0.12}, {0.58, 0.32}, {0.78, 0.32}};
constexpr Pt sidebarDivider[] = {{0.4, 0.2}, {0.4, 0.8}};
constexpr Pt externalHead[] = {{0.55, 0.2}, {0.8, 0.2}, {0.8, 0.45}};
constexpr Pt externalShaft[] = {{0.8, 0.2}, {0.45, 0.55}};
constexpr Pt externalBox[] = {{0.42, 0.28}, {0.2, 0.28}, {0.2, 0.8}, {0.72, 0.8}, {0.72, 0.58}};
constexpr Pt clockHands[] = {{0.5, 0.26}, {0.5, 0.5}, {0.68, 0.6}};

// Collects one glyph's strokes in `path`, turning fractions into coordinates of the rectangle it
// was given.
class Builder {
public:
    explicit Builder(const QRectF& r) : r_(r) {}

    // In a rectangle at (10, 10) with side 16, the fraction (0.25, 0.38) becomes (14, 16.08).
    QPointF at(Pt p) const { return {r_.left() + p.x * r_.width(), r_.top() + p.y * r_.height()}; }

    // A line is a polyline of two points.
    void poly(std::span<const Pt> pts) {
        if (pts.empty()) return;
        // moveTo starts a new subpath, so the strokes of a glyph are not joined to each other.
        path.moveTo(at(pts.front()));
        for (const Pt& p : pts.subspan(1)) path.lineTo(at(p));
    }
    // x and y are the top left corner of the ellipse's box, not its centre.
    void ellipse(double x, double y, double w, double h) {
        path.addEllipse(QRectF(at({x, y}), QSizeF(w * r_.width(), h * r_.height())));
    }
    // The refresh arc: centre (0.5, 0.5), radius 0.32 x width, from -30 deg through the bottom
    // to 250 deg in y-down angles. Qt's angles run counter-clockwise on screen, so they are
    // negated.
    void refreshArc() {
        // Taken from the width alone, so the arc stays circular in a rectangle that is not square.
        const double radius = 0.32 * r_.width();
        const QPointF c = at({0.5, 0.5});
        const QRectF box(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
        // Without this move, arcTo would draw a line from the path's current point to the start of
        // the arc.
        path.arcMoveTo(box, 30);
        // Negative sweeps run clockwise on screen: 30 - 280 = -250 in Qt's angles, which is 250 in
        // y-down ones.
        path.arcTo(box, 30, -280);
    }
    void sidebarFrame() {
        const QRectF frame(at({0.12, 0.2}), QSizeF(0.76 * r_.width(), 0.6 * r_.height()));
        path.addPath(continuousRect(frame, 0.08 * r_.width()));
    }

    QPainterPath path;

private:
    QRectF r_;
};

}  // namespace

std::string_view rawValue(Glyph glyph) { return names[static_cast<size_t>(glyph)]; }

std::optional<Glyph> glyphFromRaw(std::string_view raw) {
    // The match is exact, case included; an unknown name gives no glyph.
    for (Glyph g : allGlyphs) {
        if (rawValue(g) == raw) return g;
    }
    return std::nullopt;
}

// At zoom 1.25 the sides are 15 and 20.
double glyphSide(GlyphSize size, double z) { return (size == GlyphSize::sm ? 12.0 : 16.0) * z; }

double glyphSide(GlyphSize size, int zoomLevel) { return glyphSide(size, zoomFactor(zoomLevel)); }

QPainterPath glyphPath(Glyph glyph, const QRectF& rect) {
    Builder b(rect);
    switch (glyph) {
    case Glyph::chevronRight: b.poly(chevronRightPts); break;
    case Glyph::chevronDown: b.poly(chevronDownPts); break;
    case Glyph::chevronLeft: b.poly(chevronLeftPts); break;
    case Glyph::close:
        b.poly(closeA);
        b.poly(closeB);
        break;
    case Glyph::more:
        // These are left edges; with a width of 0.12 the dots are centred on 0.22, 0.5 and 0.78.
        for (double x : {0.16, 0.44, 0.72}) b.ellipse(x, 0.44, 0.12, 0.12);
        break;
    case Glyph::search:
        b.ellipse(0.18, 0.18, 0.52, 0.52);
        b.poly(searchHandle);
        break;
    case Glyph::plus:
        b.poly(vertical);
        b.poly(horizontal);
        break;
    // The same bar as in plus, so the two line up when one replaces the other.
    case Glyph::minus: b.poly(horizontal); break;
    case Glyph::check: b.poly(checkPts); break;
    case Glyph::arrowRight:
        b.poly(horizontal);
        b.poly(arrowRightHead);
        break;
    case Glyph::arrowUp:
        b.poly(arrowUpShaft);
        b.poly(arrowUpHead);
        break;
    case Glyph::arrowDown:
        b.poly(vertical);
        b.poly(arrowDownHead);
        break;
    case Glyph::info:
        b.ellipse(0.08, 0.08, 0.84, 0.84);
        b.poly(infoStem);
        // The dot is a stroked circle too. At side 16 it is 1.12 across, so a pen at least that
        // wide fills it.
        b.ellipse(0.465, 0.265, 0.07, 0.07);
        break;
    case Glyph::refresh:
        b.refreshArc();
        b.poly(refreshHead);
        break;
    case Glyph::folder: b.poly(folderPts); break;
    case Glyph::file:
        b.poly(fileOutline);
        b.poly(fileFold);
        break;
    case Glyph::sidebar:
        b.sidebarFrame();
        // Runs from 0.2 to 0.8, the top and bottom of the frame, so it meets both edges.
        b.poly(sidebarDivider);
        break;
    case Glyph::external:
        b.poly(externalHead);
        b.poly(externalShaft);
        b.poly(externalBox);
        break;
    case Glyph::clock:
        b.ellipse(0.1, 0.1, 0.8, 0.8);
        b.poly(clockHands);
        break;
    }
    // A member of a local is not moved on return by itself, so the move is spelled out to spare a
    // copy.
    return std::move(b.path);
}

void paintGlyph(QPainter& p, Glyph glyph, const QPointF& centre, double side, const QColor& color, double lineWidth) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Glyphs are outlines only; a brush would fill even open shapes such as the chevrons.
    p.setBrush(Qt::NoBrush);
    // The line width is used as given and does not grow with `side`; a caller that wants heavier
    // lines at a larger size must pass them.
    QPen pen(color, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    p.setPen(pen);
    // A centre of (50, 50) with side 16 gives a square from 42 to 58 both ways.
    p.drawPath(glyphPath(glyph, QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side)));
    p.restore();
}

GlyphView::GlyphView(Glyph glyph, GlyphSize size, Color color, double lineWidth, QWidget* parent)
    : QWidget(parent), glyph_(glyph), size_(size), color_(color), lineWidth_(lineWidth) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Clicks on the glyph reach the widget beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    followLook(this);
}

void GlyphView::setColor(Color color) {
    color_ = color;
    update();
}

void GlyphView::setGlyph(Glyph glyph) {
    // The side does not depend on the glyph, so a repaint is enough and the layout is left alone.
    glyph_ = glyph;
    update();
}

QColor GlyphView::resolvedColor() const { return resolved(color_); }

double GlyphView::side() const { return glyphSide(size_, ZoomState::shared().level()); }

QSize GlyphView::sizeHint() const {
    // Widgets have whole sizes: a side of 13.2 asks for 13, while paintEvent() still draws at
    // 13.2.
    const int s = static_cast<int>(std::lround(side()));
    return {s, s};
}

void GlyphView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Converted to QRectF before taking the centre: a 13 wide widget has its middle at 6.5, which
    // QRect would give as 6.
    paintGlyph(p, glyph_, QRectF(rect()).center(), side(), resolvedColor(), lineWidth_);
}

}  // namespace tolvane
