#pragma once
// The colour rules of a cell: foreground with the bold colour, background
// from the cell content or style, inverse, and configured colour choices.

#include <array>
#include <optional>

#include "renderer/RendererConfig.h"
#include "terminal/Rgb.h"
#include "terminal/page/Cell.h"

namespace quorrel {

struct ColorContext {
    const std::array<RGB, 256>* palette = nullptr;
    RGB foreground{};
    RGB background{};
    std::optional<BoldColor> boldColor;
};

RGB resolveForeground(const Style& style, const ColorContext& ctx) noexcept;
std::optional<RGB> resolveBackground(Cell cell, const Style& style, const std::array<RGB, 256>& palette) noexcept;

// A cell's colours after inverse: effFg, effBg, and whether it has its own background.
struct EffectiveColors {
    RGB fg{};
    RGB bg{};
    bool hasBackground = false;
    bool inverse = false;
};
EffectiveColors effectiveColors(Cell cell, const Style& style, const ColorContext& ctx) noexcept;

RGB resolveChoice(const ColorChoice& choice, const EffectiveColors& colors) noexcept;

}  // namespace quorrel
