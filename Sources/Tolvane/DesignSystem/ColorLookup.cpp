/*
 * Turns colour tokens into colours to paint with. nsColor() captures the light and dark themes and
 * the contrast flag, and DynamicColor::resolve() then picks one theme by the look and applies
 * opacity and contrast. color() does both steps for the current look, while tone() groups three
 * tokens for a status.
 */
#include "Tolvane/DesignSystem/ColorLookup.h"

#include "Tolvane/DesignSystem/AppTheme.h"
#include "Tolvane/DesignSystem/ThemeState.h"

namespace tolvane {

using enum P::TokenName;

namespace {

// How far the increased-contrast borders move from the surface toward the text.
constexpr double contrastBorderWeight = 0.55;

bool previewContrastHigh() { return qEnvironmentVariable("TOLVANE_PREVIEW_CONTRAST") == QLatin1String("high"); }

}  // namespace

std::string_view rawValue(Tone tone) {
    switch (tone) {
    case Tone::ok: return "ok";
    case Tone::warn: return "warn";
    case Tone::bad: return "bad";
    case Tone::info: return "info";
    case Tone::neutral: return "neutral";
    }
    return "neutral";
}

namespace P {

DynamicColor::DynamicColor(TokenName name, const AppTheme& light, const AppTheme& dark, bool increaseContrast)
    : name_(name), light_(&light), dark_(&dark), increaseContrast_(increaseContrast) {}

QColor DynamicColor::resolve(std::optional<PlatformAppearance> appearance) const {
    // The look picks the side, but the theme there may be of either kind: scrim on the light side
    // takes opacity 0.45 if that theme is dark.
    const AppTheme& theme = matchesDark(appearance) ? *dark_ : *light_;
    const Token& row = token(name_);
    // The theme's side decides the opacity, not the look's: a dark theme on the light side
    // draws with the dark opacities. Selection is always opaque.
    const double alpha = name_ == selection ? 1.0 : theme.isDark ? row.darkAlpha : row.lightAlpha;
    // Either source is enough: the flag captured earlier or a high-contrast look.
    const bool highContrast = increaseContrast_ || matchesHighContrast(appearance);

    ColorValue rgb = theme.chrome[name_];
    if (highContrast && (name_ == border || name_ == borderStrong || name_ == pillBorder)) {
        // The blend replaces the border's own colour, so all three border tokens become the same;
        // the row's opacity still applies.
        rgb = AppTheme::mix(theme.chrome[surface], theme.chrome[text], contrastBorderWeight);
    }
    // Channels are unpacked from 0xRRGGBB: 0x4A58D8 gives 74, 88, 216.
    QColor out = QColor::fromRgb(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                                 static_cast<int>(rgb & 0xFF));
    out.setAlphaF(static_cast<float>(alpha));
    return out;
}

// Both sides are captured now, because the look is known only when the colour is resolved.
DynamicColor nsColor(TokenName name, const ThemeState& state, bool increaseContrast) {
    return DynamicColor(name, state.resolved(false), state.resolved(true), increaseContrast);
}

DynamicColor nsColor(TokenName name) {
    const bool contrast = SystemAppearance::shared().increaseContrast() || previewContrastHigh();
    return nsColor(name, ThemeState::shared(), contrast);
}

QColor color(TokenName name) { return nsColor(name).resolve(drawingAppearance()); }

ToneColors tone(Tone tone, const ThemeState& state, bool increaseContrast) {
    auto family = [&](TokenName fg, TokenName soft, TokenName dot) {
        return ToneColors{nsColor(fg, state, increaseContrast), nsColor(soft, state, increaseContrast),
                          nsColor(dot, state, increaseContrast)};
    };
    switch (tone) {
    case Tone::ok: return family(okFg, okSoft, okDot);
    case Tone::warn: return family(warnFg, warnSoft, warnDot);
    case Tone::bad: return family(badFg, badSoft, badDot);
    case Tone::info: return family(accentText, accentSoft, accent);
    case Tone::neutral: break;
    }
    // Neutral ends here, as does any value outside the enum, so a family is always returned.
    return family(text2, inset, text3);
}

ToneColors tone(Tone t) {
    const bool contrast = SystemAppearance::shared().increaseContrast() || previewContrastHigh();
    return tone(t, ThemeState::shared(), contrast);
}

}  // namespace P

bool tIncreasedContrast(PlatformAppearance drawing, std::optional<std::string_view> previewContrast) {
    // An absent preview value compares unequal to "high", and the match is exact, so "High" does
    // not count.
    return matchesHighContrast(drawing) || previewContrast == "high";
}

bool tIncreasedContrast() { return matchesHighContrast(drawingAppearance()) || previewContrastHigh(); }

}  // namespace tolvane
