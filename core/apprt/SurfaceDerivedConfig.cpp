#include "apprt/SurfaceDerivedConfig.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace quorrel::apprt {

std::vector<std::string> deriveFontFeatures(const config::Config& c) {
    std::vector<std::string> features;
    for (std::string_view f : c.font_feature.list) features.emplace_back(f);
    return features;
}

std::shared_ptr<const RendererConfig> deriveRendererConfig(const config::Config& c) {
    auto r = std::make_shared<RendererConfig>();
    r->fontFeatures = deriveFontFeatures(c);
    r->minimumContrast = c.minimum_contrast;
    r->background = c.background;
    r->backgroundOpacity = c.background_opacity;
    r->backgroundOpacityCells = c.background_opacity_cells;
    r->cursorOpacity = c.cursor_opacity;
    r->faintOpacity = std::uint8_t(std::ceil(std::clamp(c.faint_opacity, 0.0, 1.0) * 255.0));
    r->fontThicken = c.font_thicken;
    r->fontThickenStrength = c.font_thicken_strength;
    return r;
}

TermioConfig deriveTermioConfig(const config::Config& c, bool dark) {
    TermioConfig t;
    t.imageStorageLimit = c.image_storage_limit;
    t.clipboardWriteLimitBytes = c.clipboard_write_limit_bytes.value;
    t.enquiryResponse = std::string(c.enquiry_response);
    t.palette = c.palette.colors;
    const auto style = static_cast<std::uint8_t>(c.cursor_style);
    t.cursorStyle = style > 2 ? CursorStyle::block : static_cast<CursorStyle>(style);  // hollow draws as a block
    t.cursorBlink = c.cursor_style_blink;
    t.foreground = c.foreground;
    t.background = c.background;
    t.oscColorReportFormat = static_cast<OscColorReportFormat>(static_cast<std::uint8_t>(c.osc_color_report_format));
    t.clipboardWrite = static_cast<ClipboardWritePolicy>(static_cast<std::uint8_t>(c.clipboard_write));
    t.colorScheme = dark ? ColorScheme::dark : ColorScheme::light;
    return t;
}

Terminal::Options terminalOptions(const config::Config& c, const TermioConfig& termio) {
    Terminal::Options o;
    if (c.scrollback_limit_bytes.value != config::Limit::unlimited)
        o.max_scrollback_bytes = c.scrollback_limit_bytes.value;
    if (c.scrollback_limit_lines.value != config::Limit::unlimited)
        o.max_scrollback_rows = c.scrollback_limit_lines.value;
    o.image_storage_limit = c.image_storage_limit;
    o.cursor_style = termio.cursorStyle;
    o.cursor_blink = termio.cursorBlink;
    o.colors.foreground.default_ = termio.foreground;
    o.colors.background.default_ = termio.background;
    (void)o.colors.palette.copyIfChanged(termio.palette);
    return o;
}

}  // namespace quorrel::apprt
