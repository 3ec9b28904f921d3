#pragma once

#include <QColor>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Tolvane/DesignSystem/ColorTokens.h"
#include "Tolvane/DesignSystem/TerminalConfiguration.h"

namespace tolvane {

// Six upper-case hexadecimal digits, zero-padded, no "#".
std::string hexColor(ColorValue color);

// WCAG 2 relative luminance and contrast ratio of two colours.
double relativeLuminance(ColorValue color);
double contrastRatio(ColorValue a, ColorValue b);

// The colours of the terminal under a theme.
struct TerminalPalette {
    ColorValue background = 0;
    ColorValue foreground = 0;
    ColorValue cursor = 0;
    ColorValue selection = 0;
    std::vector<ColorValue> ansi;  // 0-7 normal, 8-15 bright

    // The palette as terminal configuration settings.
    TerminalConfiguration configuration() const;

    friend bool operator==(const TerminalPalette&, const TerminalPalette&) = default;
};

// A theme's colour for every token. Indexed by token, so no token can be missing.
class ThemeChrome {
public:
    ColorValue operator[](P::TokenName name) const { return colors_[static_cast<std::size_t>(name)]; }
    ColorValue& operator[](P::TokenName name) { return colors_[static_cast<std::size_t>(name)]; }

    friend bool operator==(const ThemeChrome&, const ThemeChrome&) = default;

private:
    std::array<ColorValue, P::tokenCount> colors_{};
};

// The eight colours a theme is made from.
struct ThemeBase {
    ColorValue canvas;
    ColorValue sidebar;
    ColorValue surface;
    ColorValue inset;
    ColorValue text;
    ColorValue secondary;
    ColorValue muted;
    ColorValue accent;
};

// A colour theme: its chrome colours are derived from the base colours by one recipe, then
// text and accents are pushed toward white (dark) or black (light) until they read at 4.5:1.
struct AppTheme {
    std::string id;
    std::string name;
    std::string family;
    bool isDark = false;
    ThemeChrome chrome;
    TerminalPalette terminal;
    std::optional<ColorValue> gradient;  // second stop of the backdrop gradient

    AppTheme(std::string id, std::string name, std::string family, bool dark, const ThemeBase& base,
             std::vector<ColorValue> ansi, std::optional<ColorValue> gradient = std::nullopt);

    // Channel-wise (1 - t) * a + t * b, rounded half away from zero.
    static ColorValue mix(ColorValue a, ColorValue b, double t);

    // The opaque sRGB colour of a chrome entry.
    QColor color(P::TokenName name) const;

    friend bool operator==(const AppTheme&, const AppTheme&) = default;
};

// The built-in themes.
namespace AppThemes {

// The ten themes in menu order; built once, on first use.
const std::vector<AppTheme>& all();

// Exact, case-sensitive match on the id.
const AppTheme* find(std::string_view id);

// One line per failing text/background or accent/onAccent pair, and one per incomplete theme.
std::vector<std::string> validationFailures();
// The audit over any list of themes.
std::vector<std::string> validationFailures(const std::vector<AppTheme>& themes);

}  // namespace AppThemes

}  // namespace tolvane
