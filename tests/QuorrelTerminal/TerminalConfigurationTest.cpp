// The typed settings, their lines and the rendered configuration text.
#include <gtest/gtest.h>

#include "QuorrelTerminal/TerminalConfiguration.h"

namespace quorrel::view {
namespace {

// Each setter is checked alone against its exact line. Numbers come out short: 13.3f, which a
// float cannot hold exactly, still reads 13.3, 0.12345 is cut to 0.123 and 1 has no decimals.
// Control characters turn into one space each, in keys as well as values, so a carriage return and
// line feed between a and b leave two spaces.
TEST(TerminalConfiguration, EveryCommandRendersItsLine) {
    using C = TerminalConfiguration;
    const std::vector<std::pair<C, std::string>> cases = {
        {C().fontFamily("DejaVu Sans Mono"), "font-family = DejaVu Sans Mono"},
        {C().fontSize(14), "font-size = 14"},
        {C().fontSize(13.5f), "font-size = 13.5"},
        {C().fontSize(13.3f), "font-size = 13.3"},
        {C().fontThicken(false), "font-thicken = false"},
        {C().fontThickenStrength(-3), "font-thicken-strength = -3"},
        {C().cursorStyle(TerminalCursorStyle::underline), "cursor-style = underline"},
        {C().cursorStyleBlink(true), "cursor-style-blink = true"},
        {C().cursorColor("007ACC"), "cursor-color = 007ACC"},
        {C().cursorText("FFFFFF"), "cursor-text = FFFFFF"},
        {C().cursorOpacity(1), "cursor-opacity = 1"},
        {C().cursorOpacity(0.12345), "cursor-opacity = 0.123"},
        {C().background("F7F7F7"), "background = F7F7F7"},
        {C().foreground("000000"), "foreground = 000000"},
        {C().selectionBackground("C9D0D9"), "selection-background = C9D0D9"},
        {C().selectionForeground("111111"), "selection-foreground = 111111"},
        {C().boldColor("bright"), "bold-color = bright"},
        {C().palette(3, "#CB8800"), "palette = 3=#CB8800"},
        {C().minimumContrast(1.1), "minimum-contrast = 1.1"},
        {C().backgroundOpacity(0.8), "background-opacity = 0.8"},
        {C().backgroundOpacity(0.85), "background-opacity = 0.85"},
        {C().backgroundBlur(20), "background-blur = 20"},
        {C().windowPaddingX(4), "window-padding-x = 4"},
        {C().windowPaddingY(0), "window-padding-y = 0"},
        {C().custom("keybind", "shift+enter=text:\\x1b\\r"), "keybind = shift+enter=text:\\x1b\\r"},
        {C().custom("a", "b = c"), "a = b = c"},
        // A line break in a value never starts an entry of its own.
        {C().fontFamily("Mono\ncommand = /bin/evil"), "font-family = Mono command = /bin/evil"},
        {C().custom("a\r\nb", "c\td"), "a  b = c d"},
    };
    for (const auto& [config, line] : cases) {
        // One setter adds one command, so the rendered text is a single line without a line break
        // at its end.
        ASSERT_EQ(config.commands().size(), 1u);
        EXPECT_EQ(config.rendered(), line);
    }
}

// Commands form an ordered list, not a map. The repeated font size of 12 is kept as a third line,
// and both ways of building must give the same list.
TEST(TerminalConfiguration, BuilderAndModifiersAgreeAndOrderCounts) {
    const TerminalConfiguration chained = TerminalConfiguration().fontSize(12).palette(1, "#111111").fontSize(12);
    const TerminalConfiguration built(
        [](TerminalConfiguration::Builder& b) { b.withFontSize(12).withPalette(1, "#111111").withFontSize(12); });
    EXPECT_EQ(chained, built);
    EXPECT_EQ(built.rendered(), "font-size = 12\npalette = 1=#111111\nfont-size = 12");
    // The same two settings in a different order compare unequal, because equality follows the
    // order of the commands.
    EXPECT_NE(TerminalConfiguration().fontSize(12).fontThicken(true),
              TerminalConfiguration().fontThicken(true).fontSize(12));
    EXPECT_EQ(TerminalConfiguration::defaults().rendered(),
              "cursor-style = block\ncursor-style-blink = true\nfont-size = 14\nfont-thicken = true");
    // Extending starts from the commands of the given configuration and appends, so the new size
    // is the last line while the earlier font-size = 14 is still in the list.
    const TerminalConfiguration extended(TerminalConfiguration::defaults(),
                                         [](TerminalConfiguration::Builder& b) { b.withFontSize(13.2f); });
    EXPECT_EQ(extended.lines().back(), "font-size = 13.2");
    EXPECT_EQ(TerminalConfiguration().rendered(), "");
}

// Names match by exact case, and an unknown one gives nullopt instead of a default style.
TEST(TerminalConfiguration, CursorStylesAreExact) {
    EXPECT_EQ(cursorStyleFrom("bar"), TerminalCursorStyle::bar);
    EXPECT_EQ(cursorStyleFrom("Block"), std::nullopt);
    EXPECT_EQ(cursorStyleFrom(""), std::nullopt);
}

TEST(TerminalTheme, TheDefaultSetsHoldTwentyCommandsEach) {
    const TerminalTheme& t = TerminalTheme::defaults();
    EXPECT_EQ(t, (TerminalTheme{TerminalConfiguration::alabaster(), TerminalConfiguration::afterglow()}));
    // Swapping the two sets makes a different theme, so equality compares light with light and
    // dark with dark.
    EXPECT_NE(t, (TerminalTheme{TerminalConfiguration::afterglow(), TerminalConfiguration::alabaster()}));
    for (const auto* set : {&t.light, &t.dark}) {
        // Four colour lines come first, then the sixteen palette entries. Palette entry n is
        // therefore at index n + 4: entry 15 at 19, and entry 8 at 12, as checked for the dark set
        // below.
        const auto lines = set->lines();
        ASSERT_EQ(lines.size(), 20u);
        EXPECT_TRUE(lines[0].starts_with("background = "));
        EXPECT_TRUE(lines[3].starts_with("selection-background = "));
        // The 13 characters compared are exactly the text up to and including the second equals
        // sign, which leaves the colour itself unchecked.
        EXPECT_EQ(lines[19].substr(0, 13), "palette = 15=");
    }
    EXPECT_EQ(t.dark.lines()[12], "palette = 8=#505050");
    // Comparing addresses shows that side hands out the theme's own member rather than a copy.
    EXPECT_EQ(&t.side(TerminalColorScheme::dark), &t.dark);
}

// The order is base, settings, theme, each block ended by one line break. Empty blocks add
// nothing, so a base of blanks alone renders to nothing at all.
TEST(QuorrelConfigRenderer, BlocksComeInOrderEachLineEnded) {
    const auto two = TerminalConfiguration().fontSize(12).fontThicken(false);
    const auto theme = TerminalConfiguration().background("000000").foreground("FFFFFF");
    // In the last case the base is trimmed at its outer ends only: the two spaces before a go,
    // while the indentation of b and c and the blank line between them stay.
    const struct {
        std::string base;
        TerminalConfiguration settings, theme;
        std::string out;
    } cases[] = {
        {" \n\t\n", {}, {}, ""},
        {"term = xterm\n\n\n", TerminalConfiguration().fontSize(12), {}, "term = xterm\nfont-size = 12\n"},
        {"", {}, TerminalConfiguration().background("000000"), "background = 000000\n"},
        {"a = 1", two, theme,
         "a = 1\nfont-size = 12\nfont-thicken = false\nbackground = 000000\nforeground = FFFFFF\n"},
        {"  a = 1\n  b = 2\n\n c = 3", {}, {}, "a = 1\n  b = 2\n\n c = 3\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(QuorrelConfigRenderer::render(c.base, c.settings, c.theme), c.out) << c.base;
}

}  // namespace
}  // namespace quorrel::view
