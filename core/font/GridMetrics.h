#pragma once
// Whole-pixel cell metrics of a font grid: cell size, baseline, decoration lines,
// cursor and box-drawing thickness, and the fractional sizes used to place glyphs.
// Positions marked "from the top" run down from the cell's top edge to the top of
// the line they place; the baseline and faceY run up from the cell's bottom edge.

#include <array>
#include <cstdint>
#include <optional>

namespace quorrel::font {

struct FaceMetrics;

// The seventeen fields of GridMetrics in order; 0 to 12 have `adjust-*` keys.
enum class MetricKey : std::uint8_t {
    cellWidth,
    cellHeight,
    cellBaseline,
    underlinePosition,
    underlineThickness,
    strikethroughPosition,
    strikethroughThickness,
    overlinePosition,
    overlineThickness,
    boxThickness,
    cursorThickness,
    cursorHeight,
    iconHeight,
    iconHeightSingle,
    faceWidth,
    faceHeight,
    faceY,
};
inline constexpr std::size_t metricKeyCount = 17;

// A percentage held as a factor (20% is 1.2, and 0 at -100% or below) or absolute pixels.
struct MetricModifier {
    enum class Kind : std::uint8_t { percent = 0, absolute = 1 } kind = Kind::absolute;
    double factor = 1.0;
    std::int32_t absolute = 0;
    friend bool operator==(const MetricModifier&, const MetricModifier&) = default;
};

// At most one modifier per key; applied in key order.
struct MetricModifierSet {
    std::array<std::optional<MetricModifier>, metricKeyCount> byKey{};
    void put(MetricKey key, MetricModifier m) noexcept { byKey[std::size_t(key)] = m; }
    std::size_t count() const noexcept {
        std::size_t n = 0;
        for (const auto& m : byKey) n += m.has_value();
        return n;
    }
    friend bool operator==(const MetricModifierSet&, const MetricModifierSet&) = default;
};

struct GridMetrics {
    std::uint32_t cellWidth = 1;
    std::uint32_t cellHeight = 1;
    std::uint32_t cellBaseline = 0;       // from the bottom
    std::uint32_t underlinePosition = 0;  // from the top
    std::uint32_t underlineThickness = 1;
    std::uint32_t strikethroughPosition = 0;  // from the top
    std::uint32_t strikethroughThickness = 1;
    std::int32_t overlinePosition = 0;  // from the top; negative reaches above the cell
    std::uint32_t overlineThickness = 1;
    std::uint32_t boxThickness = 1;
    std::uint32_t cursorThickness = 1;
    std::uint32_t cursorHeight = 1;
    double iconHeight = 1;
    double iconHeightSingle = 1;
    double faceWidth = 1;
    double faceHeight = 1;
    double faceY = 0;

    // The cell metrics of a face after the modifiers. Sizes are clamped so that a cell is 1 to
    // 1024 px each way and no line is thicker than the cell, whatever the configuration says.
    static GridMetrics calc(const FaceMetrics& face, const MetricModifierSet& modifiers);
    // Applies one modifier to one field (re-centring the content for a cell height change).
    void apply(MetricKey key, const MetricModifier& modifier) noexcept;

    friend constexpr bool operator==(const GridMetrics&, const GridMetrics&) = default;
};

}  // namespace quorrel::font
