/*
 * Turns one configuration into the values a surface's renderer, io side and terminal start from.
 * Each exported function reads the Config and returns a fresh result, with no state shared between
 * calls. deriveRendererConfig gathers the results of the small converters into one object, while
 * terminalOptions also takes a TermioConfig, so deriveTermioConfig has to run first and on the
 * same configuration, or the terminal's cursor and colours would not match it. Several enums cross
 * over by number, so their values must stay in step on both sides.
 */
#include "apprt/SurfaceDerivedConfig.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "config/LabColor.h"
#include "os/Log.h"
#include "renderer/LinkDetector.h"

namespace quorrel::apprt {

// Each feature is copied into a string of its own, so the result does not lean on the
// configuration's storage.
std::vector<std::string> deriveFontFeatures(const config::Config& c) {
    std::vector<std::string> features;
    for (std::string_view f : c.font_feature.list) features.emplace_back(f);
    return features;
}

namespace {

// Every kind but the two cell kinds falls to the rgb tag. The rgb value is copied along even for a
// cell kind, so a reader has to look at the tag first.
ColorChoice colorChoice(const config::TerminalColor& c) {
    using Kind = config::TerminalColor::Kind;
    const auto tag = c.kind == Kind::cell_foreground   ? ColorChoice::Tag::cell_foreground
                     : c.kind == Kind::cell_background ? ColorChoice::Tag::cell_background
                                                       : ColorChoice::Tag::rgb;
    return {tag, c.rgb};
}

// An unset option stays unset and does not become some default colour, so the reader can still
// tell the two apart.
std::optional<ColorChoice> colorChoice(const std::optional<config::TerminalColor>& c) {
    if (!c) return std::nullopt;
    return colorChoice(*c);
}

// The flag is true only for the bright kind, and rgb is copied whatever the kind is, so the flag
// has to be read before the colour.
std::optional<BoldColor> boldColor(const std::optional<config::BoldColor>& c) {
    if (!c) return std::nullopt;
    return BoldColor{c->rgb, c->kind == config::BoldColor::Kind::bright};
}

// The renderer tells only the two glass kinds apart: it draws no blur.
std::uint8_t backgroundBlur(const config::BackgroundBlur& b) {
    using Kind = config::BackgroundBlur::Kind;
    return b.kind == Kind::macos_glass_regular ? 1 : b.kind == Kind::macos_glass_clear ? 2 : 0;
}

// "center" is a value of its own after the nine grid positions; it places
// the image as "center-center" does.
std::uint8_t imagePosition(config::BackgroundImagePosition p) {
    // Counted from 0, the middle one of nine grid positions is 4, by rows or by columns; the grid
    // positions themselves pass through by number.
    return p == config::BackgroundImagePosition::center ? 4 : static_cast<std::uint8_t>(p);
}

// The path sits behind a shared pointer, so copies of the result share one string. The flag is
// stored the other way round: a required path gives false, an optional one true.
std::optional<BackgroundImagePath> backgroundImage(const std::optional<config::Path>& p) {
    if (!p) return std::nullopt;
    return BackgroundImagePath{std::make_shared<const std::string>(p->path), !p->required};
}

// A pattern that does not compile is left out with a warning, as the
// surface does with its own copy of the links.
std::vector<LinkConfig> compileRendererLinks(const config::RepeatableLink& links) {
    std::vector<LinkConfig> out;
    for (const config::ConfigLink& l : links.list) {
        // Links that compile keep their order, but a dropped one leaves no gap: if the second of
        // three fails, the third lands at index 1. An index here therefore need not match the
        // configuration's list.
        auto pattern = LinkPattern::compile(l.regex);
        if (!pattern) {
            log::emit(log::Scope::surface, log::Level::warning,
                      "error compiling link pattern err=", log::ErrorValue(pattern.error()));
            continue;
        }
        out.push_back({std::move(*pattern), static_cast<LinkHighlight>(l.highlight.kind), l.highlight.mods});
    }
    return out;
}

void deriveRendererColors(const config::Config& c, RendererConfig& r) {
    r.background = c.background;
    r.boldColor = boldColor(c.bold_color);
    r.cursorColor = colorChoice(c.cursor_color);
    r.cursorText = colorChoice(c.cursor_text);
    r.selectionForeground = colorChoice(c.selection_foreground);
    r.selectionBackground = colorChoice(c.selection_background);
    r.searchForeground = colorChoice(c.search_foreground);
    r.searchBackground = colorChoice(c.search_background);
    r.searchSelectedForeground = colorChoice(c.search_selected_foreground);
    r.searchSelectedBackground = colorChoice(c.search_selected_background);
    r.windowPaddingColor = static_cast<std::uint8_t>(c.window_padding_color);
}

void deriveRendererBackground(const config::Config& c, RendererConfig& r) {
    // A setting outside the range is pulled to its nearest end, so 1.5 becomes 1.0 and -0.2
    // becomes 0.0.
    r.backgroundOpacity = std::clamp(c.background_opacity, 0.0, 1.0);
    r.backgroundOpacityCells = c.background_opacity_cells;
    r.backgroundBlur = backgroundBlur(c.background_blur);
    r.backgroundImage = backgroundImage(c.background_image);
    r.backgroundImageOpacity = c.background_image_opacity;
    r.backgroundImagePosition = imagePosition(c.background_image_position);
    r.backgroundImageFit = static_cast<std::uint8_t>(c.background_image_fit);
    r.backgroundImageRepeat = c.background_image_repeat;
}

}  // namespace

// The object is filled while it is still private to this call and returned as a pointer to const,
// so those who share it cannot change it through that pointer.
std::shared_ptr<const RendererConfig> deriveRendererConfig(const config::Config& c) {
    auto r = std::make_shared<RendererConfig>();
    r->fontFeatures = deriveFontFeatures(c);
    r->minimumContrast = c.minimum_contrast;
    r->windowVsync = c.window_vsync;
    r->displayP3 = c.window_colorspace == config::WindowColorspace::display_p3;
    r->alphaBlending = static_cast<std::uint8_t>(c.alpha_blending);
    deriveRendererColors(c, *r);
    deriveRendererBackground(c, *r);
    r->scrollToBottomOnOutput = c.scroll_to_bottom.has(1);
    r->links = compileRendererLinks(c.link);
    r->cursorOpacity = std::clamp(c.cursor_opacity, 0.0, 1.0);
    // Clamping first keeps the product within 0 to 255, so the cast to one byte cannot overflow.
    // Rounding up turns 0.5 into 127.5 and then 128, and keeps any opacity above zero at 1 or
    // more.
    r->faintOpacity = std::uint8_t(std::ceil(std::clamp(c.faint_opacity, 0.0, 1.0) * 255.0));
    r->shapingBreakAtCursor = c.font_shaping_break.has(0);
    r->fontThicken = c.font_thicken;
    r->fontThickenStrength = c.font_thicken_strength;
    return r;
}

TermioConfig deriveTermioConfig(const config::Config& c, bool dark) {
    TermioConfig t;
    t.imageStorageLimit = c.image_storage_limit;
    t.clipboardWriteLimitBytes = c.clipboard_write_limit_bytes.value;
    t.enquiryResponse = std::string(c.enquiry_response);
    t.palette = c.palette_generate ? config::generatePalette(c.palette.colors, c.palette.mask, c.background,
                                                             c.foreground, c.palette_harmonious)
                                   : c.palette.colors;
    const auto style = static_cast<std::uint8_t>(c.cursor_style);
    // Styles 0 to 2 pass through by number; anything higher becomes a block before the cast can
    // make a value out of it.
    t.cursorStyle = style > 2 ? CursorStyle::block : static_cast<CursorStyle>(style);  // hollow draws as a block
    t.cursorBlink = c.cursor_style_blink;
    // The colour the cursor is drawn in is the one a query for it answers; a colour taken from
    // the cell under the cursor is no colour of the terminal's, so a query answers the foreground.
    if (c.cursor_color && c.cursor_color->kind == config::TerminalColor::Kind::color)
        t.cursorColor = c.cursor_color->rgb;
    t.foreground = c.foreground;
    t.background = c.background;
    // The report format and the clipboard policy cross by number, so reordering either pair of
    // enums on one side alone would silently change the setting's meaning.
    t.oscColorReportFormat = static_cast<OscColorReportFormat>(static_cast<std::uint8_t>(c.osc_color_report_format));
    t.clipboardWrite = static_cast<ClipboardWritePolicy>(static_cast<std::uint8_t>(c.clipboard_write));
    t.colorScheme = dark ? ColorScheme::dark : ColorScheme::light;
    return t;
}

Terminal::Options terminalOptions(const config::Config& c, const TermioConfig& termio) {
    Terminal::Options o;
    // An unlimited setting is not copied, so the option keeps the default that Terminal::Options
    // gives it; the same holds for the row limit.
    if (c.scrollback_limit_bytes.value != config::Limit::unlimited)
        o.max_scrollback_bytes = c.scrollback_limit_bytes.value;
    if (c.scrollback_limit_lines.value != config::Limit::unlimited)
        o.max_scrollback_rows = c.scrollback_limit_lines.value;
    o.image_storage_limit = c.image_storage_limit;
    o.cursor_style = termio.cursorStyle;
    o.cursor_blink = termio.cursorBlink;
    // Clusters take the width Unicode gives them (a family emoji, a flag, a heart with VS16:
    // two cells) unless the configuration asks for the width of each code point.
    if (c.grapheme_width_method == config::GraphemeWidthMethod::unicode)
        o.default_modes |= std::uint64_t{1} << modeBit(Mode::grapheme_cluster);
    o.colors.foreground.default_ = termio.foreground;
    o.colors.background.default_ = termio.background;
    // This may be unset: deriveTermioConfig fills the cursor colour only when the configuration
    // names a plain colour.
    o.colors.cursor.default_ = termio.cursorColor;
    (void)o.colors.palette.copyIfChanged(termio.palette);
    return o;
}

}  // namespace quorrel::apprt
