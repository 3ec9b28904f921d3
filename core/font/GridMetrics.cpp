/*
 * Turns the fractional measurements of a face into whole-pixel cell metrics and applies the
 * configured adjustments to them. calc derives the fields, bounds them with clampToCell, hands the
 * modifiers to apply in key order and then bounds everything again. The order matters because a
 * cell height change also shifts the baseline and the line positions, and modifiers with later
 * keys act on the shifted values. The integer helpers saturate instead of wrapping, so extreme
 * input ends at a limit.
 */
#include "font/GridMetrics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "font/FaceMetrics.h"

namespace quorrel::font {

namespace {

constexpr double u32Max = 4294967295.0;
constexpr std::uint32_t maxCell = 1024;
// Positions and fractional sizes beyond any sane cell; keeps later sums far from overflow.
constexpr double maxExtent = 16384.0;

// Rounds half away from zero, then clamps into [lo, hi]; NaN gives lo. Clamping before the
// conversion keeps configured extremes from being undefined float-to-integer casts.
double nearestClamped(double x, double lo, double hi) noexcept {
    // NaN needs its own test: ordered comparisons with it are false, so std::clamp would hand it
    // back and the integer casts in the callers would be undefined.
    if (std::isnan(x)) return lo;
    return std::clamp(std::round(x), lo, hi);
}
std::uint32_t nearestU32(double x) noexcept { return std::uint32_t(nearestClamped(x, 0, u32Max)); }
std::int32_t nearestI32(double x) noexcept {
    return std::int32_t(
        nearestClamped(x, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}
double finite(double x, double lo, double hi) noexcept { return std::isnan(x) ? lo : std::clamp(x, lo, hi); }

// The sum is formed in 64 bits so that a negative adjustment stops at 0: 3 with -5 gives 0, where
// unsigned arithmetic would wrap to a huge value.
std::uint32_t addClamped(std::uint32_t v, std::int64_t n) noexcept {
    return std::uint32_t(std::clamp<std::int64_t>(std::int64_t(v) + n, 0, std::int64_t(u32Max)));
}
std::int32_t addSaturated(std::int32_t v, std::int64_t n) noexcept {
    return std::int32_t(std::clamp<std::int64_t>(std::int64_t(v) + n, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

// Expects one of the unsigned keys. overlinePosition and the fractional keys would fall into the
// default and change cursorHeight, so apply handles them before it calls this.
std::uint32_t& unsignedField(GridMetrics& m, MetricKey key) noexcept {
    switch (key) {
    case MetricKey::cellWidth: return m.cellWidth;
    case MetricKey::cellHeight: return m.cellHeight;
    case MetricKey::cellBaseline: return m.cellBaseline;
    case MetricKey::underlinePosition: return m.underlinePosition;
    case MetricKey::underlineThickness: return m.underlineThickness;
    case MetricKey::strikethroughPosition: return m.strikethroughPosition;
    case MetricKey::strikethroughThickness: return m.strikethroughThickness;
    case MetricKey::overlineThickness: return m.overlineThickness;
    case MetricKey::boxThickness: return m.boxThickness;
    case MetricKey::cursorThickness: return m.cursorThickness;
    default: return m.cursorHeight;
    }
}

double& fractionalField(GridMetrics& m, MetricKey key) noexcept {
    switch (key) {
    case MetricKey::iconHeight: return m.iconHeight;
    case MetricKey::iconHeightSingle: return m.iconHeightSingle;
    case MetricKey::faceWidth: return m.faceWidth;
    case MetricKey::faceHeight: return m.faceHeight;
    default: return m.faceY;
    }
}

double applyFractional(double v, const MetricModifier& mod) noexcept {
    return mod.kind == MetricModifier::Kind::absolute ? v + mod.absolute : v * std::max(mod.factor, 0.0);
}

// Keeps every field within what the sprites and the renderer can draw: a cell of 1 to 1024 px
// each way, lines no thicker than the cell, positions and fractional sizes bounded.
void clampToCell(GridMetrics& m) noexcept {
    m.cellWidth = std::clamp<std::uint32_t>(m.cellWidth, 1, maxCell);
    m.cellHeight = std::clamp<std::uint32_t>(m.cellHeight, 1, maxCell);
    // Box and cursor lines are held to the shorter side: in an 8 by 18 cell a box thickness of 12
    // becomes 8, while an underline thickness of 12 stays.
    const std::uint32_t minSide = std::min(m.cellWidth, m.cellHeight);
    m.underlineThickness = std::clamp<std::uint32_t>(m.underlineThickness, 1, m.cellHeight);
    m.strikethroughThickness = std::clamp<std::uint32_t>(m.strikethroughThickness, 1, m.cellHeight);
    m.overlineThickness = std::clamp<std::uint32_t>(m.overlineThickness, 1, m.cellHeight);
    m.boxThickness = std::clamp<std::uint32_t>(m.boxThickness, 1, minSide);
    m.cursorThickness = std::clamp<std::uint32_t>(m.cursorThickness, 1, minSide);
    m.cursorHeight = std::clamp<std::uint32_t>(m.cursorHeight, 1, m.cellHeight);
    m.cellBaseline = std::min<std::uint32_t>(m.cellBaseline, m.cellHeight);
    m.underlinePosition = std::min<std::uint32_t>(m.underlinePosition, std::uint32_t(maxExtent));
    m.strikethroughPosition = std::min<std::uint32_t>(m.strikethroughPosition, std::uint32_t(maxExtent));
    m.overlinePosition =
        std::clamp<std::int32_t>(m.overlinePosition, -std::int32_t(maxExtent), std::int32_t(maxExtent));
    m.iconHeight = finite(m.iconHeight, 1, maxExtent);
    m.iconHeightSingle = finite(m.iconHeightSingle, 1, maxExtent);
    m.faceWidth = finite(m.faceWidth, 1, maxExtent);
    m.faceHeight = finite(m.faceHeight, 1, maxExtent);
    m.faceY = finite(m.faceY, -maxExtent, maxExtent);
}

}  // namespace

GridMetrics GridMetrics::calc(const FaceMetrics& face, const MetricModifierSet& modifiers) {
    const double ex = face.exHeightOr();
    const double cap = face.capHeightOr();
    const double lineHeight = face.lineHeight();

    // A thickness that is absent, zero or negative is replaced by 0.15 of the x-height: an
    // x-height of 8 gives 1.2, which the ceil below turns into 2 px.
    const double ulThickness =
        face.underlineThickness && *face.underlineThickness > 0 ? *face.underlineThickness : 0.15 * ex;
    const double stThickness =
        face.strikethroughThickness && *face.strikethroughThickness > 0 ? *face.strikethroughThickness : ulThickness;
    const double ulPosition = face.underlinePosition ? *face.underlinePosition : -ulThickness;
    // The default centres the line on half the x-height: for x-height 8 and thickness 2 its top is
    // at 5, so it covers 3 to 5 above the baseline.
    const double stPosition = face.strikethroughPosition ? *face.strikethroughPosition : (ex + stThickness) / 2;

    const double cellHeight = nearestClamped(lineHeight, 0, maxExtent);
    const double baseline =
        nearestClamped(face.lineGap / 2 - face.descent - (cellHeight - lineHeight) / 2, 0, maxExtent);
    const double topToBaseline = cellHeight - baseline;

    GridMetrics m;
    m.cellWidth = std::max<std::uint32_t>(nearestU32(std::min(face.cellWidth, maxExtent)), 1);
    m.cellHeight = std::max<std::uint32_t>(std::uint32_t(cellHeight), 1);
    m.cellBaseline = std::uint32_t(baseline);
    // Face positions run up from the baseline, and the subtraction turns them into distances down
    // from the top: with the baseline 14 px below the top, a position of -2 gives 16.
    m.underlinePosition = nearestU32(std::min(topToBaseline - ulPosition, maxExtent));
    m.strikethroughPosition = nearestU32(std::min(topToBaseline - stPosition, maxExtent));
    m.underlineThickness = std::max<std::uint32_t>(nearestU32(std::ceil(std::min(ulThickness, maxExtent))), 1);
    m.strikethroughThickness = std::max<std::uint32_t>(nearestU32(std::ceil(std::min(stThickness, maxExtent))), 1);
    m.overlinePosition = 0;
    m.overlineThickness = m.underlineThickness;
    m.boxThickness = m.underlineThickness;
    m.cursorThickness = 1;
    m.cursorHeight = m.cellHeight;
    m.iconHeight = std::max(lineHeight, 1.0);
    // One third of the way from cap height to line height: 12 and 18 give 14.
    m.iconHeightSingle = std::max((lineHeight + 2 * cap) / 3, 1.0);
    m.faceWidth = std::max(face.cellWidth, 1.0);
    m.faceHeight = std::max(lineHeight, 1.0);
    // The offset between the whole-pixel baseline and the face's fractional one: with no line gap,
    // a descent of -4.3 and a baseline of 4 give -0.3.
    m.faceY = baseline - (face.lineGap / 2 - face.descent);
    clampToCell(m);

    for (std::size_t k = 0; k < metricKeyCount; ++k)
        if (modifiers.byKey[k]) m.apply(MetricKey(k), *modifiers.byKey[k]);

    for (std::uint32_t* f : {&m.underlineThickness, &m.strikethroughThickness, &m.overlineThickness, &m.boxThickness,
                             &m.cursorThickness, &m.cursorHeight})
        *f = std::max<std::uint32_t>(*f, 1);
    for (double* f : {&m.iconHeight, &m.iconHeightSingle, &m.faceWidth, &m.faceHeight}) *f = std::max(*f, 1.0);
    // Modifiers can break limits that held before: if the cell shrinks to 10 px while the
    // underline is 12 px thick, the line is cut to 10 here.
    clampToCell(m);
    return m;
}

void GridMetrics::apply(MetricKey key, const MetricModifier& mod) noexcept {
    const bool absolute = mod.kind == MetricModifier::Kind::absolute;
    const double factor = std::max(mod.factor, 0.0);
    if (key >= MetricKey::iconHeight) {
        double& f = fractionalField(*this, key);
        // The result may be zero or negative at this point. calc raises the sizes to 1 afterwards,
        // but a direct caller of apply gets them as they are.
        f = finite(applyFractional(f, mod), -maxExtent, maxExtent);
        // An iconHeight modifier changes iconHeightSingle too, ahead of that key's own modifier:
        // factors of 1.2 and 0.5 together scale it by 0.6.
        if (key == MetricKey::iconHeight)
            iconHeightSingle = finite(applyFractional(iconHeightSingle, mod), -maxExtent, maxExtent);
        return;
    }
    if (key == MetricKey::overlinePosition) {
        overlinePosition =
            absolute ? addSaturated(overlinePosition, mod.absolute) : nearestI32(double(overlinePosition) * factor);
        return;
    }
    std::uint32_t& field = unsignedField(*this, key);
    const std::uint32_t old = field;
    field = absolute ? addClamped(field, mod.absolute) : nearestU32(double(field) * factor);
    if (key == MetricKey::cellWidth) field = std::clamp<std::uint32_t>(field, 1, maxCell);
    if (key != MetricKey::cellHeight) return;
    field = std::clamp<std::uint32_t>(field, 1, maxCell);
    if (field == old) return;
    // Re-centre the content: the extra (or missing) rows go half above, half below.
    const std::int64_t delta = std::int64_t(field) - std::int64_t(old);
    const std::int64_t half = delta / 2;  // rounds toward 0
    // Division truncates, so an odd negative change needs one less to reach the floor: -3 splits
    // into -2 and -1, and 3 into 1 and 2. The two parts add up to delta.
    const std::int64_t floorHalf = delta >= 0 || delta % 2 == 0 ? half : half - 1;
    const std::int64_t ceilHalf = delta - floorHalf;
    // An odd row goes to the side that brings the face nearer the centre. Growing 18 to 21 with
    // the face above centre adds 2 above and 1 below: a baseline of 4 becomes 5 and an underline
    // position of 16 becomes 18, still 2 px under the baseline.
    const bool faceAbove = faceY > (double(old) - faceHeight) / 2;
    const std::int64_t top = faceAbove ? ceilHalf : floorHalf;
    const std::int64_t bottom = faceAbove ? floorHalf : ceilHalf;
    cellBaseline = addClamped(cellBaseline, bottom);
    faceY += double(bottom);
    underlinePosition = addClamped(underlinePosition, top);
    strikethroughPosition = addClamped(strikethroughPosition, top);
    // Being signed, the overline can move above the top edge when the cell shrinks, whereas the
    // unsigned positions stop at 0.
    overlinePosition = addSaturated(overlinePosition, top);
}

}  // namespace quorrel::font
