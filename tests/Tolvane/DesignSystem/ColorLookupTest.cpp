/*
 * Checks how a token becomes a colour, given a theme selection, a system look and a contrast flag.
 * nsColor takes the light and dark themes from a ThemeState and returns a DynamicColor; resolve
 * then picks one side for the look and yields the final QColor. Expected values are mostly
 * computed from the theme's own chrome table, with a few literal colours as fixed points. Colour
 * and opacity are compared separately, because the hex helper drops alpha.
 */
#include <gtest/gtest.h>

#include "Tolvane/DesignSystem/AppTheme.h"
#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/Platform/Preferences.h"

namespace tolvane {

using enum P::TokenName;
using enum PlatformAppearance;

namespace {

// The mask removes the alpha byte, so two colours that differ only in opacity give the same
// string.
std::string hex(const QColor& c) { return hexColor(static_cast<ColorValue>(c.rgb() & 0xFFFFFF)); }

// A theme state with the given selection and pair.
struct Themes {
    // Must stay declared before `state`: members are built in declaration order, and prime()
    // writes into these preferences while `state` is being initialised.
    MemoryPreferences defaults;
    ThemeState state;

    explicit Themes(std::string selection, std::string light = "tolvane-light", std::string dark = "tolvane-dark")
        : state(prime(defaults, selection, light, dark), {}) {}

    // Returns the same object it filled, so the preferences are complete before the ThemeState
    // constructor sees them.
    static Preferences& prime(MemoryPreferences& p, const std::string& s, const std::string& l, const std::string& d) {
        p.set("theme", s);
        p.set("lightTheme", l);
        p.set("darkTheme", d);
        return p;
    }
};

}  // namespace

TEST(ColorLookup, EveryTokenResolvesInEveryLook) {
    // With "sync" the look decides between the pair. Neither theme here is one of the helper's
    // defaults, so a pair that was ignored would show up as wrong colours.
    Themes sync("sync", "solar-light", "velvet");
    const AppTheme& light = *AppThemes::find("solar-light");
    const AppTheme& dark = *AppThemes::find("velvet");
    for (const P::Token& row : P::tokens()) {
        for (bool contrast : {false, true}) {
            const P::DynamicColor color = P::nsColor(row.token, sync.state, contrast);
            for (std::optional<PlatformAppearance> look :
                 {std::optional<PlatformAppearance>{}, std::optional{aqua}, std::optional{darkAqua},
                  std::optional{highContrastAqua}, std::optional{highContrastDarkAqua}}) {
                // A missing look counts as light, so it expects the light theme.
                const AppTheme& theme = matchesDark(look) ? dark : light;
                const QColor c = color.resolve(look);
                ASSERT_TRUE(c.isValid()) << row.name;
                // Either source is enough for the blend: the flag passed to nsColor or a high
                // contrast look. Only the three border tokens react; the rest keep their chrome
                // colour.
                const bool blended = (contrast || matchesHighContrast(look)) &&
                                     (row.token == border || row.token == borderStrong || row.token == pillBorder);
                const ColorValue expected =
                    blended ? AppTheme::mix(theme.chrome[surface], theme.chrome[text], 0.55) : theme.chrome[row.token];
                EXPECT_EQ(hex(c), hexColor(expected)) << row.name << " contrast " << contrast;
            }
        }
    }
}

TEST(ColorLookup, OpacityFollowsTheThemesSide) {
    // QColor keeps alpha in 16 bits, hence the tolerance.
    // A dark theme chosen outright draws with the dark opacities in the light look too.
    Themes fixedDark("midnight");
    Themes fixedLight("tolvane-light");
    for (auto look : {aqua, darkAqua}) {
        // 0.45 and 0.2 are the scrim's dark and light alphas in the token table. Both looks must
        // give the same value, as the fixed theme's side decides.
        EXPECT_NEAR(P::nsColor(scrim, fixedDark.state, false).resolve(look).alphaF(), 0.45, 1e-4);
        EXPECT_NEAR(P::nsColor(scrim, fixedLight.state, false).resolve(look).alphaF(), 0.2, 1e-4);
        EXPECT_NEAR(P::nsColor(text, fixedDark.state, false).resolve(look).alphaF(), 1.0, 1e-4);
    }
    // Selection is opaque under every theme.
    for (const AppTheme& theme : AppThemes::all()) {
        // The token table lists 0.22 and 0.3 for selection, yet the resolved colour must not carry
        // them.
        Themes t(theme.id);
        EXPECT_NEAR(P::nsColor(selection, t.state, false).resolve(aqua).alphaF(), 1.0, 1e-4) << theme.id;
        EXPECT_NEAR(P::nsColor(selection, t.state, false).resolve(darkAqua).alphaF(), 1.0, 1e-4) << theme.id;
    }
}

TEST(ColorLookup, IncreasedContrastBlendsOnlyTheBorders) {
    // A theme with a white surface and #17171B text.
    AppTheme plain("plain", "Plain", "Test", false,
                   ThemeBase{0xFFFFFF, 0xF7F7F8, 0xFFFFFF, 0xF1F1F4, 0x17171B, 0x5E5E68, 0x6B6B74, 0x4A58D8},
                   std::vector<ColorValue>(16, 0));
    // The blend goes 55% of the way from surface to text. Red runs from 255 to 23: 255 - 232 ×
    // 0.55 = 127.4, or 7F. Blue runs from 255 to 27: 129.6, rounded to 130, or 82.
    for (auto token : {border, borderStrong, pillBorder}) {
        EXPECT_EQ(hex(P::DynamicColor(token, plain, plain, true).resolve(aqua)), "7F7F82");
    }
    EXPECT_EQ(hex(P::DynamicColor(text, plain, plain, true).resolve(aqua)), "17171B");
    EXPECT_EQ(hex(P::DynamicColor(accent, plain, plain, true).resolve(aqua)),
              hex(P::DynamicColor(accent, plain, plain, false).resolve(aqua)));
}

TEST(ColorLookup, HighContrastDarkLookUsesTheDarkThemeAndTheBlend) {
    Themes sync("sync", "tolvane-light", "tolvane-dark");
    const AppTheme& dark = *AppThemes::find("tolvane-dark");
    // The flag is false, so the look alone must bring the blend; the plain dark look below stays
    // unblended.
    const QColor c = P::nsColor(border, sync.state, false).resolve(highContrastDarkAqua);
    EXPECT_EQ(hex(c), hexColor(AppTheme::mix(dark.chrome[surface], dark.chrome[text], 0.55)));
    EXPECT_EQ(hex(P::nsColor(border, sync.state, false).resolve(darkAqua)), "323232");
    // No look at all draws with the light-side theme.
    EXPECT_EQ(hex(P::nsColor(canvas, sync.state, false).resolve(std::nullopt)), "FCFCFC");
}

TEST(ColorLookup, AnsiAccentsTakeTheTableColourOfTheSide) {
    for (const AppTheme& theme : AppThemes::all()) {
        Themes t(theme.id);
        // The look agrees with the theme's side, and the expected value comes from the token table
        // rather than from the theme.
        const auto look = theme.isDark ? darkAqua : aqua;
        for (auto token : {ansiMagenta, ansiCyan, ansiWhite}) {
            const P::Token& row = P::token(token);
            EXPECT_EQ(hex(P::nsColor(token, t.state, false).resolve(look)),
                      hexColor(theme.isDark ? row.dark : row.light))
                << theme.id << " " << row.name;
        }
    }
}

TEST(ColorLookup, AColourKeepsTheThemePairItWasMadeWith) {
    Themes t("tolvane-dark");
    // Made before the switch, this colour must still resolve to the old theme's canvas, 111111. A
    // view that keeps one has to ask again after a theme change.
    const P::DynamicColor before = P::nsColor(canvas, t.state, false);
    t.state.choose("grove");
    EXPECT_EQ(hex(before.resolve(darkAqua)), "111111");
    EXPECT_EQ(hex(P::nsColor(canvas, t.state, false).resolve(darkAqua)), "24251F");
}

TEST(ColorLookup, ToneFamilies) {
    Themes t("tolvane-dark");
    struct Case {
        Tone tone;
        P::TokenName fg, soft, dot;
    };
    // Info borrows the accent tokens, and neutral uses plain text and inset ones. Token names are
    // compared, so a theme that paints two tokens alike cannot hide a mix-up.
    for (const Case& c : std::vector<Case>{{Tone::ok, okFg, okSoft, okDot},
                                           {Tone::warn, warnFg, warnSoft, warnDot},
                                           {Tone::bad, badFg, badSoft, badDot},
                                           {Tone::info, accentText, accentSoft, accent},
                                           {Tone::neutral, text2, inset, text3}}) {
        const P::ToneColors colors = P::tone(c.tone, t.state, false);
        EXPECT_EQ(colors.fg.name(), c.fg) << rawValue(c.tone);
        EXPECT_EQ(colors.soft.name(), c.soft) << rawValue(c.tone);
        EXPECT_EQ(colors.dot.name(), c.dot) << rawValue(c.tone);
    }
}

TEST(ColorLookup, IncreasedContrastEnvironmentValue) {
    for (const char* value : {"High", "1", "true", "", "high "}) {
        // The dark look does not raise contrast by itself, so a true result could come only from
        // the value. The match is exact: "High" and "high " both fail.
        EXPECT_FALSE(tIncreasedContrast(darkAqua, std::string_view(value))) << value;
    }
    EXPECT_FALSE(tIncreasedContrast(aqua, std::nullopt));
    EXPECT_TRUE(tIncreasedContrast(aqua, std::string_view("high")));
    // A high contrast look is enough without any environment value.
    EXPECT_TRUE(tIncreasedContrast(highContrastAqua, std::nullopt));
    EXPECT_TRUE(tIncreasedContrast(highContrastDarkAqua, std::nullopt));
}

}  // namespace tolvane
