#pragma once

#include <QColor>
#include <optional>
#include <string_view>

#include "Tolvane/DesignSystem/ColorTokens.h"
#include "Tolvane/Platform/SystemAppearance.h"

namespace tolvane {

struct AppTheme;
class ThemeState;

// Status colour families.
enum class Tone { ok, warn, bad, info, neutral };

std::string_view rawValue(Tone tone);

namespace P {

// A token's colour with the theme pair and contrast flag of the moment it was asked for; it
// resolves against the look it is drawn in. Views ask for it at paint time and keep none
// between paints: after a theme change (ThemeState::revisionChanged) they ask again.
class DynamicColor {
public:
    DynamicColor(TokenName name, const AppTheme& light, const AppTheme& dark, bool increaseContrast);

    // The colour under a look; no look draws with the light-side theme.
    QColor resolve(std::optional<PlatformAppearance> appearance) const;

    TokenName name() const { return name_; }

private:
    TokenName name_;
    const AppTheme* light_;  // the built-in themes are immutable and live for the process
    const AppTheme* dark_;
    bool increaseContrast_;
};

// The colour of a token under the state's current theme pair.
DynamicColor nsColor(TokenName name, const ThemeState& state, bool increaseContrast);
// The same for the shared theme state; increased contrast comes from the desktop's setting or
// TOLVANE_PREVIEW_CONTRAST "high".
DynamicColor nsColor(TokenName name);

// The colour to paint with now: nsColor resolved in the current drawing look.
QColor color(TokenName name);

struct ToneColors {
    DynamicColor fg;
    DynamicColor soft;
    DynamicColor dot;
};

ToneColors tone(Tone tone, const ThemeState& state, bool increaseContrast);
ToneColors tone(Tone tone);

}  // namespace P

// Whether controls draw with increased contrast: the look is a high-contrast one, or
// TOLVANE_PREVIEW_CONTRAST is exactly "high".
bool tIncreasedContrast(PlatformAppearance drawing, std::optional<std::string_view> previewContrast);
// The same for the current drawing look and the process environment, read at each call.
bool tIncreasedContrast();

}  // namespace tolvane
