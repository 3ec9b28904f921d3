/*
 * Builds the mark and the wordmark as vector paths in fixed design coordinates and maps them into
 * the caller's rectangle. For the mark, each chevron's corners are walked in order, rounded where
 * they have a radius, and one transform places the result; the shape type on top picks a variant
 * and can enlarge the design square until the visible outline fits. For the wordmark, the command
 * text is parsed once into a static list, which is replayed for every requested scale and origin.
 */
#include "Tolvane/DesignSystem/Brand/BrandMark.h"

#include <QTransform>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string>

namespace tolvane {

namespace BrandMark {

namespace {

// The lower anchors lie 5.2 x sqrt(3) below the top one: the anchors are the corners of an
// equilateral triangle of side 10.4.
const double lowerY = 2.7 + 5.2 * std::numbers::sqrt3;

// The corners run from the left shoulder over the apex to the right shoulder, then right foot,
// notch and left foot. With x0 = 8, y0 = 2.7 and a = 3.2 the apex is (12, 2.7), the shoulders lie
// at y 6.7, the notch at 5.9 and the feet at 9.9.
Polygon chevron(double x0, double y0, double a, double r) {
    return {{QPointF(x0, y0 + 4), QPointF(x0 + 4, y0), QPointF(x0 + 8, y0 + 4), QPointF(x0 + 8, y0 + 4 + a),
             QPointF(x0 + 4, y0 + a), QPointF(x0, y0 + 4 + a)},
            {r, r, r, r, r, r}};
}

// A zero vector stays zero instead of being divided by its length.
QPointF unit(QPointF v) {
    const double len = std::hypot(v.x(), v.y());
    return len > 0 ? v / len : QPointF();
}

// A corner rounded by an arc tangent to the line from the current point to the vertex and to
// the line from the vertex to the next point, with the straight part up to the arc.
void tangentArc(QPainterPath& path, QPointF vertex, QPointF next, double radius) {
    const QPointF from = path.currentPosition();
    const QPointF u1 = unit(from - vertex), u2 = unit(next - vertex);
    const double cosTheta = std::clamp(u1.x() * u2.x() + u1.y() * u2.y(), -1.0, 1.0);
    const double theta = std::acos(cosTheta);  // the corner's inner angle
    // A corner that folds back has a tangent near zero, which would throw d far out, and a
    // straight one leaves no arc to draw; both get a plain line to the vertex.
    if (theta < 1e-9 || std::numbers::pi - theta < 1e-9) {
        path.lineTo(vertex);
        return;
    }
    // Distance from the vertex to where the arc touches each side. A right angle with radius 0.16
    // gives 0.16. Nothing caps it at the side's length, so radii must stay small against the
    // edges.
    const double d = radius / std::tan(theta / 2);
    const QPointF t1 = vertex + u1 * d, t2 = vertex + u2 * d;
    const double sweep = std::numbers::pi - theta;
    // Handle length of the usual cubic approximation of a circular arc: for a quarter turn about
    // 0.552 times the radius, here 0.088 for 0.16.
    const double h = 4.0 / 3.0 * std::tan(sweep / 4) * radius;
    path.lineTo(t1);
    path.cubicTo(t1 - u1 * h, t2 - u2 * h, t2);
}

}  // namespace

double bodyLength(Variant variant) {
    switch (variant) {
    case Variant::standard: return 3.2;
    case Variant::small: return 3.6;
    case Variant::tiny: return 3.8;
    }
    return 3.2;
}

double cornerRadius(Variant variant) { return variant == Variant::standard ? 0.16 : 0.0; }

// Measured from the top apex to the lower feet: the drop between the anchors plus one chevron's
// height of 4 + body, about 16.21 for the standard variant.
double visibleHeight(Variant variant) { return 5.2 * std::numbers::sqrt3 + 4 + bodyLength(variant); }

std::array<Polygon, 3> polygons(Variant variant) {
    const double a = bodyLength(variant), r = cornerRadius(variant);
    // A chevron is 8 wide, so the apexes sit at x 12, 6.8 and 17.2, symmetric about the middle of
    // the design square.
    return {chevron(8, 2.7, a, r), chevron(2.8, lowerY, a, r), chevron(13.2, lowerY, a, r)};
}

QPainterPath path(const QRectF& rect, Variant variant, bool flipped) {
    const double s = std::min(rect.width(), rect.height()) / 24;
    QTransform t;
    // QTransform applies the operation added last to the points first, so design coordinates are
    // scaled before they are moved. A 48 x 24 rectangle gives s = 1 and a shift of 12 to the
    // right.
    t.translate(rect.left() + (rect.width() - 24 * s) / 2, rect.top() + (rect.height() - 24 * s) / 2);
    if (flipped) {
        // Moving down by the full side before negating y mirrors the mark within its own square
        // rather than out of it.
        t.translate(0, 24 * s);
        t.scale(s, -s);
    } else {
        t.scale(s, s);
    }
    QPainterPath p;
    p.setFillRule(Qt::WindingFill);
    for (const Polygon& poly : polygons(variant)) {
        const auto& v = poly.vertices;
        // Starting halfway along the closing edge gives the first corner an incoming side, which
        // tangentArc reads from the current position; closeSubpath then draws the remaining half.
        p.moveTo((v[5] + v[0]) / 2);
        for (size_t i = 0; i < v.size(); ++i) {
            const QPointF next = v[(i + 1) % v.size()];
            if (poly.radii[i] > 0) tangentArc(p, v[i], next, poly.radii[i]);
            else p.lineTo(v[i]);
        }
        p.closeSubpath();
    }
    return t.map(p);
}

}  // namespace BrandMark

BrandMark::Variant BrandMarkShape::chosenVariant(const QRectF& rect) const {
    if (variant) return *variant;
    return std::min(rect.width(), rect.height()) <= 16 ? BrandMark::Variant::small : BrandMark::Variant::standard;
}

QPainterPath BrandMarkShape::path(const QRectF& rect) const {
    const BrandMark::Variant v = chosenVariant(rect);
    if (!tight) return BrandMark::path(rect, v);
    const double h = BrandMark::visibleHeight(v);
    // The visible outline spans x 2.8 to 21.2, hence 18.4, and its middle is (12, 2.7 + h / 2).
    // The square is placed so that this point falls on the rectangle's centre; it may reach beyond
    // the rectangle although the outline does not.
    const double k = std::min(rect.height() / h, rect.width() / 18.4);
    const QRectF square(rect.center().x() - 12 * k, rect.center().y() - (2.7 + h / 2) * k, 24 * k, 24 * k);
    return BrandMark::path(square, v);
}

namespace BrandWordmark {

namespace {

// "TOLVANE" in closed outlines, outer contours clockwise and counters the other way, in the
// 57.6167 x 18.3 design box.
constexpr std::string_view commands =
    "M0 2.2 L6.998 2.2 L6.998 4.4 L4.354 4.4 L4.354 16.1 L2.644 16.1 L2.644 4.4 L0 4.4 Z M18.039 2.2 L19.75 2.2 L19.75 "
    "13.9 L23.871 13.9 L23.871 16.1 L18.039 16.1 Z M24.726 2.2 L26.592 2.2 L28.808 12.7 L31.024 2.2 L32.89 2.2 L29.78 "
    "16.1 L27.836 16.1 Z M36.856 2.2 L38.799 2.2 L41.91 16.1 L40.044 16.1 L39.305 13.1 L36.35 13.1 L35.612 16.1 "
    "L33.745 16.1 Z M37.828 6.8 L36.894 11 L38.761 11 Z M42.765 2.2 L44.631 2.2 L48.83 11.5 L48.83 2.2 L50.54 2.2 "
    "L50.54 16.1 L48.674 16.1 L44.476 6.8 L44.476 16.1 L42.765 16.1 Z M51.396 2.2 L57.616 2.2 L57.616 4.4 L53.106 4.4 "
    "L53.106 8.05 L56.838 8.05 L56.838 10.25 L53.106 10.25 L53.106 13.9 L57.616 13.9 L57.616 16.1 L51.396 16.1 Z "
    "M12.518 2.2 C15.095 2.2 17.184 5.312 17.184 9.15 C17.184 12.988 15.095 16.1 12.518 16.1 C9.942 16.1 7.853 12.988 "
    "7.853 9.15 C7.853 5.312 9.942 2.2 12.518 2.2 Z M12.518 4.4 C10.93 4.4 9.642 6.527 9.642 9.15 C9.642 11.773 10.93 "
    "13.9 12.518 13.9 C14.107 13.9 15.395 11.773 15.395 9.15 C15.395 6.527 14.107 4.4 12.518 4.4 Z";

}  // namespace

std::vector<Command> parse(std::string_view text) {
    std::vector<Command> out;
    std::string pending;
    // A number counts only if all its text converts and a command precedes it. Numbers need a
    // space or comma between them: "1-2" is collected as one piece and dropped.
    auto flush = [&] {
        if (pending.empty()) return;
        double value = 0;
        const auto r = std::from_chars(pending.data(), pending.data() + pending.size(), value);
        if (r.ec == std::errc() && r.ptr == pending.data() + pending.size() && !out.empty())
            out.back().numbers.push_back(value);
        pending.clear();
    };
    for (char c : text) {
        // Every letter starts a command, an exponent's "e" included, so numbers must be written
        // without exponents.
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            flush();
            out.push_back({c, {}});
        } else if (c == ' ' || c == ',') {
            flush();
        } else {
            pending += c;
        }
    }
    // The last number may have no separator after it.
    flush();
    return out;
}

QPainterPath build(const std::vector<Command>& list, double scale, const QPointF& origin) {
    QPainterPath p;
    p.setFillRule(Qt::WindingFill);
    auto pt = [](const std::vector<double>& n, size_t i) { return QPointF(n[2 * i], n[2 * i + 1]); };
    for (const Command& c : list) {
        const auto& n = c.numbers;
        // Only the first set of coordinates is used: an L with four numbers draws one line, to the
        // first pair.
        switch (c.letter) {
        case 'M':
            if (n.size() >= 2) p.moveTo(pt(n, 0));
            break;
        case 'L':
            if (n.size() >= 2) p.lineTo(pt(n, 0));
            break;
        case 'Q':
            if (n.size() >= 4) p.quadTo(pt(n, 0), pt(n, 1));
            break;
        case 'C':
            if (n.size() >= 6) p.cubicTo(pt(n, 0), pt(n, 1), pt(n, 2));
            break;
        case 'Z': p.closeSubpath(); break;
        default: break;
        }
    }
    QTransform t;
    // The origin is in target units and is not multiplied by the scale.
    t.translate(origin.x(), origin.y());
    t.scale(scale, scale);
    return t.map(p);
}

QPainterPath path(double scale, const QPointF& origin) {
    static const std::vector<Command> parsed = parse(commands);
    return build(parsed, scale, origin);
}

}  // namespace BrandWordmark

QPainterPath BrandWordmarkShape::path(const QRectF& rect) const {
    // The smaller ratio keeps the proportions; spare room is left at the right or the bottom.
    const double scale =
        std::min(rect.width() / BrandWordmark::designWidth, rect.height() / BrandWordmark::designHeight);
    return BrandWordmark::path(scale, rect.topLeft());
}

}  // namespace tolvane
