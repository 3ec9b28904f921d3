/*
 * Checks the colours that themes derive from their base values, the contrast audit over them and
 * the terminal configuration they write. AppThemes::all() holds the built-in themes in a fixed
 * order and find() points into that list. Each theme mixes its base colours into the remaining
 * chrome tokens, then moves foregrounds in small steps toward white or black until they are
 * readable. The expected colours are literals, so any change to a mixing weight, the rounding or a
 * base colour shows up here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tolvane/DesignSystem/AppTheme.h"

namespace tolvane {

using enum P::TokenName;

namespace {

// Looks up a theme and reports a missing id. ASSERT_NE cannot be used in a function that returns a
// value, so a failed lookup falls back to the first theme to keep the reference valid.
const AppTheme& theme(std::string_view id) {
    const AppTheme* t = AppThemes::find(id);
    EXPECT_NE(t, nullptr) << id;
    return t ? *t : AppThemes::all().front();
}

struct Expected {
    P::TokenName token;
    ColorValue value;
};

void expectChrome(const AppTheme& t, std::initializer_list<Expected> rows) {
    for (const Expected& row : rows) {
        // Comparing hex strings makes a failure print colours as six digits instead of decimal
        // numbers.
        EXPECT_EQ(hexColor(t.chrome[row.token]), hexColor(row.value)) << t.id << " " << P::name(row.token);
    }
}

}  // namespace

TEST(AppTheme, MixRoundsHalvesAwayFromZeroAndKeepsTheFirstColourAtWeightZero) {
    // Each channel comes to 127.5, which rounds up to 128, or 0x80.
    EXPECT_EQ(AppTheme::mix(0x000000, 0xFFFFFF, 0.5), 0x808080u);
    EXPECT_EQ(AppTheme::mix(0x123456, 0xFEDCBA, 0.0), 0x123456u);
    EXPECT_EQ(AppTheme::mix(0x123456, 0xFEDCBA, 1.0), 0xFEDCBAu);
    // surface FFFFFF and text 17171B at 0.55: the increased-contrast border.
    EXPECT_EQ(AppTheme::mix(0xFFFFFF, 0x17171B, 0.55), 0x7F7F82u);
}

TEST(AppTheme, ContrastRatioFollowsWcag) {
    EXPECT_NEAR(contrastRatio(0x000000, 0xFFFFFF), 21.0, 1e-9);
    // The order of the two colours makes no difference.
    EXPECT_NEAR(contrastRatio(0xFFFFFF, 0x000000), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(0x777777, 0x777777), 1.0, 1e-12);
    // #767676 on white is the classic 4.54:1 pass, #777777 the 4.48:1 fail.
    EXPECT_GE(contrastRatio(0x767676, 0xFFFFFF), 4.5);
    EXPECT_LT(contrastRatio(0x777777, 0xFFFFFF), 4.5);
}

TEST(AppTheme, HexColorIsSixUpperCaseDigits) {
    // Leading zeros are kept, so small values still fill all six digits.
    EXPECT_EQ(hexColor(0x0), "000000");
    EXPECT_EQ(hexColor(0x0a0b0c), "0A0B0C");
    EXPECT_EQ(hexColor(0xFFFFFF), "FFFFFF");
}

// The table of the ten themes: base colours survive the recipe, the terminal colours and the
// gradient are stored as given.
TEST(AppThemes, TenThemesInOrderKeepTheirBaseColours) {
    struct Row {
        const char* id;
        const char* name;
        const char* family;
        bool dark;
        ColorValue canvas, sidebar, surface, inset, text;
        // Samples of the sixteen terminal colours: the first and last of the normal and of the
        // bright half.
        ColorValue ansi0, ansi7, ansi8, ansi15;
        std::optional<ColorValue> gradient;
    };
    const std::vector<Row> rows = {
        {"tolvane-dark", "Tolvane Dark", "Neutral charcoal", true, 0x111111, 0x181818, 0x1B1B1B, 0x222222, 0xEBEBEB,
         0x171820, 0xD9DDE7, 0x737989, 0xF5F6FA, std::nullopt},
        {"tolvane-light", "Tolvane Light", "Neutral paper", false, 0xFCFCFC, 0xF2F2F2, 0xFFFFFF, 0xEBEBEB, 0x202020,
         0x282A35, 0xCBD0DA, 0x747887, 0xE6E9F0, std::nullopt},
        {"midnight", "Midnight", "Deep blue", true, 0x0C1220, 0x111A2C, 0x172239, 0x1B2942, 0xE3EBF9, 0x121B2B,
         0xCAD7ED, 0x647A9B, 0xF1F6FF, std::nullopt},
        {"graphite", "Graphite", "Carbon neutral", true, 0x171819, 0x1E2022, 0x252729, 0x2D3033, 0xF0F1F2, 0x1D2023,
         0xCFD4D9, 0x7A858F, 0xF5F7F9, std::nullopt},
        {"velvet", "Velvet", "Violet nocturne", true, 0x211E2E, 0x282437, 0x302B42, 0x393149, 0xF2EDF8, 0x282337,
         0xE2D9F0, 0x857593, 0xFAF5FF, std::nullopt},
        {"fjord", "Fjord", "Arctic slate", true, 0x252D38, 0x2D3744, 0x34404F, 0x3C495B, 0xE9EFF4, 0x2C3542, 0xD5DFE8,
         0x708297, 0xF0F6FC, std::nullopt},
        {"solar-dark", "Solar Dark", "Petrol and parchment", true, 0x09272F, 0x103039, 0x183A43, 0x20454D, 0xE2EBE4,
         0x0C2D35, 0xD0DDD2, 0x688D8E, 0xF1F1DA, std::nullopt},
        {"solar-light", "Solar Light", "Paper and sea glass", false, 0xF9F4E5, 0xF0EAD8, 0xFFFBEF, 0xE7E1D0, 0x304B52,
         0x304B52, 0xD5D3C1, 0x7E8D8A, 0xF7F2DD, std::nullopt},
        {"grove", "Grove", "Earthy olive", true, 0x24251F, 0x2C2E26, 0x35372E, 0x404237, 0xEEEAD9, 0x2A2C23, 0xDCD8C3,
         0x83856D, 0xF9F2DC, std::nullopt},
        {"cyber-wave", "Cyber Wave", "Electric dusk", true, 0x171329, 0x201A35, 0x2A2342, 0x352C50, 0xF4EDFF, 0x221932,
         0xE8D9FA, 0x8870A4, 0xFCF5FF, ColorValue{0x252747}},
    };
    const auto& all = AppThemes::all();
    // Has to stop the test on a mismatch, because the loop uses the same index for both lists.
    ASSERT_EQ(all.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        const AppTheme& t = all[i];
        SCOPED_TRACE(r.id);
        EXPECT_EQ(t.id, r.id);
        EXPECT_EQ(t.name, r.name);
        EXPECT_EQ(t.family, r.family);
        EXPECT_EQ(t.isDark, r.dark);
        expectChrome(
            t, {{canvas, r.canvas}, {sidebar, r.sidebar}, {surface, r.surface}, {inset, r.inset}, {text, r.text}});
        // The terminal takes its background and foreground straight from the canvas and text
        // colours.
        EXPECT_EQ(t.terminal.background, r.canvas);
        EXPECT_EQ(t.terminal.foreground, r.text);
        // Guards the fixed indexes below, which reach up to 15.
        ASSERT_EQ(t.terminal.ansi.size(), 16u);
        EXPECT_EQ(t.terminal.ansi[0], r.ansi0);
        EXPECT_EQ(t.terminal.ansi[7], r.ansi7);
        EXPECT_EQ(t.terminal.ansi[8], r.ansi8);
        EXPECT_EQ(t.terminal.ansi[15], r.ansi15);
        EXPECT_EQ(t.gradient, r.gradient);
        // The cursor follows the accent after derivation, so a push for contrast moves both.
        EXPECT_EQ(t.terminal.cursor, t.chrome[accent]);
        // Tokens the recipe leaves alone keep the table colour of the theme's side.
        for (P::TokenName seeded :
             {okDot, okSoft, warnDot, warnSoft, badDot, badSoft, onBad, scrim, ansiMagenta, ansiCyan, ansiWhite}) {
            const P::Token& row = P::token(seeded);
            EXPECT_EQ(t.chrome[seeded], r.dark ? row.dark : row.light) << row.name;
        }
    }
}

TEST(AppThemes, TolvaneDarkDerivation) {
    const AppTheme& t = theme("tolvane-dark");
    // On this dark theme raised equals the inset colour 222222, and active and selection share one
    // value.
    expectChrome(t, {{raised, 0x222222},
                     {hover, 0x212121},
                     {active, 0x2D2D2D},
                     {selection, 0x2D2D2D},
                     {border, 0x323232},
                     {borderStrong, 0x494949},
                     {pill, 0x3C3C3C},
                     {pillBorder, 0x4E4E4E},
                     {text4, 0x626262},
                     {accentHover, 0xA6BCD3},
                     {accentActive, 0xAEC2D7},
                     {accentSoft, 0x272B2F},
                     {onAccent, 0x101116},
                     // One step for text3; everything else already passes.
                     {text3, 0x949494},
                     {text2, 0xABABAB},
                     {accent, 0x9CB5CE},
                     {accentText, 0x9CB5CE},
                     {okFg, 0x5FD08A},
                     {warnFg, 0xE8B45A},
                     {badFg, 0xF27A77}});
    // Works the text3 row by hand: 144 + 0.04 × (255 − 144) = 148.44, which rounds to 148, or
    // 0x94.
    EXPECT_EQ(AppTheme::mix(0x909090, 0xFFFFFF, 0.04), 0x949494u);
    EXPECT_EQ(t.terminal.cursor, 0x9CB5CEu);
    EXPECT_EQ(t.terminal.selection, 0x3D444Bu);
}

TEST(AppThemes, SolarLightDerivationPushesTowardBlack) {
    const AppTheme& t = theme("solar-light");
    // Some roles differ on a light theme: raised equals the surface FFFBEF and pill equals the
    // inset E7E1D0. The hover and active accents are darker than the accent, where the dark theme
    // makes them lighter.
    expectChrome(t,
                 {{raised, 0xFFFBEF},    {pill, 0xE7E1D0},       {hover, 0xE7E3D2},        {active, 0xDDDACB},
                  {selection, 0xDDDACB}, {border, 0xE8E8DE},     {borderStrong, 0xD1D4CC}, {pillBorder, 0xBFC0B4},
                  {text4, 0xADB2A9},     {accentSoft, 0xE8E9DF}, {onAccent, 0xFFFFFF},     {text2, 0x4A6064},
                  {text3, 0x4F6060},     {accent, 0x23648E},     {accentText, 0x23648E},   {okFg, 0x196C3E},
                  {warnFg, 0x885005},    {badFg, 0xB42929},      {accentHover, 0x21618B},  {accentActive, 0x1E597E}});
    EXPECT_EQ(t.terminal.cursor, 0x23648Eu);
    EXPECT_EQ(t.terminal.selection, 0xCBD3CDu);
}

TEST(AppThemes, FjordBadForegroundTakesNineSteps) {
    ColorValue c = 0xF27A77;
    // Rounding after every step is part of the result. Red goes from 242 to 243 and stays there,
    // since 243 + 0.04 × 12 = 243.48 rounds back, while green climbs from 122 to 163. One larger
    // mix need not give the same colour.
    for (int i = 0; i < 9; ++i) c = AppTheme::mix(c, 0xFFFFFF, 0.04);
    EXPECT_EQ(c, 0xF3A3A0u);
    EXPECT_EQ(theme("fjord").chrome[badFg], 0xF3A3A0u);
}

TEST(AppThemes, EveryBuiltInThemePassesTheAudit) {
    // The audit returns one message per problem, so an empty list means that every pair passed.
    EXPECT_EQ(AppThemes::validationFailures(), std::vector<std::string>{});
}

TEST(AppThemes, AuditReportsFailingPairsAndShortPalettes) {
    // On a black canvas a light theme's text can only get darker: the search gives up after 64
    // steps, keeps the last one and the audit reports the pair.
    AppTheme grey("grey", "Grey", "Fog", false,
                  ThemeBase{0x000000, 0x808080, 0x808080, 0x808080, 0x808080, 0x808080, 0x808080, 0x808080},
                  std::vector<ColorValue>(15, 0x000000));
    ColorValue last = 0x808080;
    // Repeats the search outside the theme. The colour never reaches black, because 12 × 0.96 =
    // 11.52 rounds back to 12, so it settles at 0C0C0C.
    for (int i = 0; i < 64; ++i) last = AppTheme::mix(last, 0x000000, 0.04);
    EXPECT_EQ(grey.chrome[text2], last);

    const auto lines = AppThemes::validationFailures({grey});
    // At least three messages are needed before the first two can be read by index; the palette
    // message comes ahead of the colour pairs.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "grey: incomplete palette");
    EXPECT_EQ(lines[1], "grey: text on sidebar");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "grey: text2 on canvas"), lines.end());
    // Text 808080 on the black canvas has a ratio of about 5.3 and passes, while on the sidebar of
    // the same grey the ratio is 1. This shows that pairs are judged one by one.
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "grey: text on canvas"), lines.end());
}

TEST(AppThemes, FindIsExact) {
    // Compares addresses: find() returns the entry of the shared list itself, not a copy. Midnight
    // is the third theme.
    EXPECT_EQ(AppThemes::find("midnight"), &AppThemes::all()[2]);
    // Case matters, and an unknown or empty id gives a null pointer.
    EXPECT_EQ(AppThemes::find("Midnight"), nullptr);
    EXPECT_EQ(AppThemes::find(""), nullptr);
    EXPECT_EQ(AppThemes::find("sync"), nullptr);
}

TEST(AppTheme, ColorIsTheOpaqueChromeEntry) {
    const QColor c = theme("cyber-wave").color(canvas);
    EXPECT_EQ(c.rgb(), QColor(0x17, 0x13, 0x29).rgb());
    EXPECT_EQ(c.alphaF(), 1.0f);
}

TEST(TerminalPalette, ConfigurationOfTolvaneDark) {
    // Order counts as well as content: five named colours come first, then the sixteen palette
    // entries by index.
    const std::vector<std::string> expected = {
        "background = 111111",
        "foreground = EBEBEB",
        "cursor-color = 9CB5CE",
        "selection-background = 3D444B",
        "selection-foreground = EBEBEB",
        "palette = 0=171820",
        "palette = 1=E9767B",
        "palette = 2=68BD91",
        "palette = 3=D9B16C",
        "palette = 4=8F9CF1",
        "palette = 5=BF94DD",
        "palette = 6=73C2CD",
        "palette = 7=D9DDE7",
        "palette = 8=737989",
        "palette = 9=FF9B9E",
        "palette = 10=91D5B1",
        "palette = 11=F0CF93",
        "palette = 12=B2BCFF",
        "palette = 13=D9B8F2",
        "palette = 14=9BDCE4",
        "palette = 15=F5F6FA",
    };
    EXPECT_EQ(theme("tolvane-dark").terminal.configuration().lines(), expected);
}

TEST(TerminalPalette, EveryThemeWritesTwentyOneLinesOfSixHexDigits) {
    for (const AppTheme& t : AppThemes::all()) {
        const auto lines = t.terminal.configuration().lines();
        ASSERT_EQ(lines.size(), 21u) << t.id;
        for (const std::string& line : lines) {
            // Palette lines hold two equals signs, so the value starts after the last one:
            // "palette = 0=171820" gives "171820". Cutting at the last space would leave
            // "0=171820". The other lines are cut at the space.
            const std::string value = line.substr(line.rfind(line.starts_with("palette") ? '=' : ' ') + 1);
            ASSERT_EQ(value.size(), 6u) << line;
            EXPECT_EQ(value.find_first_not_of("0123456789ABCDEF"), std::string::npos) << line;
        }
    }
}

TEST(TerminalConfiguration, ModifiersAppendToACopy) {
    const TerminalConfiguration empty;
    const TerminalConfiguration one = empty.background("000000");
    // The modifier returned a new configuration and left the one it was called on without lines.
    EXPECT_TRUE(empty.lines().empty());
    EXPECT_EQ(one.lines(), std::vector<std::string>{"background = 000000"});
    // An index beyond the sixteen theme colours is accepted, and the new line goes at the end.
    EXPECT_EQ(one.palette(255, "ABCDEF").lines().back(), "palette = 255=ABCDEF");
}

}  // namespace tolvane
