#pragma once
// The measurements of one face in pixels, read from its OpenType tables
// (head, post, OS/2, hhea) with FreeType's size metrics as the fallback.

#include <optional>

namespace quorrel::font {

class Face;

struct FaceMetrics {
    double pxPerEm = 0;
    double cellWidth = 0;
    double ascent = 0;
    double descent = 0;  // negative below the baseline
    double lineGap = 0;
    std::optional<double> underlinePosition;
    std::optional<double> underlineThickness;
    std::optional<double> strikethroughPosition;
    std::optional<double> strikethroughThickness;
    std::optional<double> capHeight;
    std::optional<double> exHeight;
    std::optional<double> asciiHeight;
    std::optional<double> icWidth;

    // The derived values: a field counts only when present and above 0.
    double capHeightOr() const noexcept;
    double exHeightOr() const noexcept;
    double asciiHeightOr() const noexcept;
    double icWidthOr() const noexcept;
    double lineHeight() const noexcept { return ascent - descent + lineGap; }
};

// Never fails: unreadable tables are logged and skipped.
FaceMetrics getMetrics(const Face& face);

}  // namespace quorrel::font
