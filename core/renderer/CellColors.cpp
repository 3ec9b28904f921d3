/*
 * Resolves the colours a cell is drawn with from its content, its style and the frame's defaults.
 * effectiveColors takes the results of resolveForeground and resolveBackground and swaps them for
 * inverse cells; resolveChoice then picks from that outcome, so a configured choice sees the
 * colours after the swap. No state is kept between calls, but effectiveColors dereferences
 * ctx.palette for every cell, so it must be set.
 */
#include "renderer/CellColors.h"

namespace quorrel {

RGB resolveForeground(const Style& style, const ColorContext& ctx) noexcept {
    const bool bold = (style.flags & Style::bold) != 0;
    const bool boldColor = bold && ctx.boldColor && !ctx.boldColor->bright;
    switch (style.fg_color.tag) {
    case ColorTag::rgb: {
        const RGB rgb = style.fg_color.rgbValue();
        // An explicit colour gives way to the bold colour only when it equals the default
        // foreground.
        return boldColor && rgb == ctx.foreground ? ctx.boldColor->rgb : rgb;
    }
    case ColorTag::palette: {
        const std::uint8_t i = style.fg_color.value[0];
        // Either kind of bold colour shifts bold text here: entry 1 becomes 9, while 8 and up
        // stay.
        return (*ctx.palette)[bold && ctx.boldColor && i < 8 ? i + 8 : i];
    }
    case ColorTag::none: break;
    }
    return boldColor ? ctx.boldColor->rgb : ctx.foreground;
}

std::optional<RGB> resolveBackground(Cell cell, const Style& style, const std::array<RGB, 256>& palette) noexcept {
    switch (cell.content_tag()) {
    case ContentTag::bg_color_palette: return palette[cell.paletteIndex()];
    case ContentTag::bg_color_rgb: return cell.rgb();
    default: break;
    }
    switch (style.bg_color.tag) {
    case ColorTag::palette: return palette[style.bg_color.value[0]];
    case ColorTag::rgb: return style.bg_color.rgbValue();
    case ColorTag::none: break;
    }
    return std::nullopt;
}

EffectiveColors effectiveColors(Cell cell, const Style& style, const ColorContext& ctx) noexcept {
    const RGB fg = resolveForeground(style, ctx);
    const std::optional<RGB> bg = resolveBackground(cell, style, *ctx.palette);
    const bool inverse = (style.flags & Style::inverse) != 0;
    const RGB plainBg = bg.value_or(ctx.background);
    // hasBackground describes the cell before the swap: an inverse cell without a background of
    // its own still reports false.
    return inverse ? EffectiveColors{plainBg, fg, bg.has_value(), true}
                   : EffectiveColors{fg, plainBg, bg.has_value(), false};
}

RGB resolveChoice(const ColorChoice& choice, const EffectiveColors& colors) noexcept {
    switch (choice.tag) {
    case ColorChoice::Tag::cell_foreground: return colors.fg;
    case ColorChoice::Tag::cell_background: return colors.bg;
    case ColorChoice::Tag::rgb: break;
    }
    return choice.rgb;
}

}  // namespace quorrel
