// The settings derived from a configuration: each key reaches its renderer field, an
// untouched configuration gives the renderer's own defaults, and the terminal starts with
// the modes its settings ask for.

#include <gtest/gtest.h>

#include <functional>
#include <memory_resource>
#include <vector>

#include "apprt/SurfaceDerivedConfig.h"
#include "core/config/ConfigTestSupport.h"
#include "renderer/LinkDetector.h"

namespace quorrel::apprt {
namespace {

using config::testing::fresh;
using config::testing::set;
using Tag = ColorChoice::Tag;

// One key and value with the check for the field they should change. A key may come up in several
// rows, as each row gets a configuration of its own.
struct RendererKeyCase {
    std::string_view key;
    std::string_view value;
    std::function<void(const RendererConfig&)> check;
};

// Runs every row through the same path as a user's setting: parse the value into a fresh
// configuration, derive the renderer's settings, then look at the field.
TEST(SurfaceDerivedConfig, EachKeyReachesTheRenderer) {
    // Some rows pin a conversion rather than a copy. Opacities are clamped, so -0.2 becomes 0.0
    // and 1.5 becomes 1.0, while faint-opacity 0.5 arrives as the integer 128. A background-blur
    // of 2 gives 0, whereas macos-glass-clear gives 2, so the number in the configuration is not
    // passed straight on.
    const RendererKeyCase cases[] = {
        {"selection-background", "#102030",
         [](const RendererConfig& r) {
             // Each pair of hex digits is one channel, so #102030 must give 0x10, 0x20, 0x30 in
             // that order; three different values expose swapped channels.
             EXPECT_EQ(r.selectionBackground, (ColorChoice{Tag::rgb, {0x10, 0x20, 0x30}}));
         }},
        {"selection-foreground", "cell-background",
         [](const RendererConfig& r) {
             // A color taken from the cell is known by its tag alone, and its channels stay at
             // zero.
             EXPECT_EQ(r.selectionForeground, (ColorChoice{Tag::cell_background, {}}));
         }},
        {"cursor-color", "cell-foreground",
         [](const RendererConfig& r) {
             EXPECT_EQ(r.cursorColor, (ColorChoice{Tag::cell_foreground, {}}));
         }},
        {"cursor-text", "#010203",
         [](const RendererConfig& r) {
             EXPECT_EQ(r.cursorText, (ColorChoice{Tag::rgb, {1, 2, 3}}));
         }},
        {"bold-color", "#aabbcc",
         [](const RendererConfig& r) {
             // A fixed bold color leaves the bright flag off; the value "bright" in the next row
             // sets it.
             EXPECT_EQ(r.boldColor, (BoldColor{{0xAA, 0xBB, 0xCC}, false}));
         }},
        {"bold-color", "bright", [](const RendererConfig& r) { EXPECT_EQ(r.boldColor->bright, true); }},
        {"search-foreground", "cell-background",
         [](const RendererConfig& r) {
             EXPECT_EQ(r.searchForeground, (ColorChoice{Tag::cell_background, {}}));
         }},
        {"search-background", "#0a0b0c",
         [](const RendererConfig& r) {
             EXPECT_EQ(r.searchBackground, (ColorChoice{Tag::rgb, {10, 11, 12}}));
         }},
        {"search-selected-foreground", "#ffffff",
         [](const RendererConfig& r) {
             EXPECT_EQ(r.searchSelectedForeground, (ColorChoice{Tag::rgb, {0xFF, 0xFF, 0xFF}}));
         }},
        {"search-selected-background", "cell-foreground",
         [](const RendererConfig& r) {
             EXPECT_EQ(r.searchSelectedBackground, (ColorChoice{Tag::cell_foreground, {}}));
         }},
        {"window-padding-color", "extend", [](const RendererConfig& r) { EXPECT_EQ(r.windowPaddingColor, 1); }},
        {"window-padding-color", "extend-always", [](const RendererConfig& r) { EXPECT_EQ(r.windowPaddingColor, 2); }},
        {"scroll-to-bottom", "output", [](const RendererConfig& r) { EXPECT_TRUE(r.scrollToBottomOnOutput); }},
        {"scroll-to-bottom", "keystroke,no-output",
         [](const RendererConfig& r) { EXPECT_FALSE(r.scrollToBottomOnOutput); }},
        {"font-shaping-break", "no-cursor", [](const RendererConfig& r) { EXPECT_FALSE(r.shapingBreakAtCursor); }},
        {"alpha-blending", "linear-corrected", [](const RendererConfig& r) { EXPECT_EQ(r.alphaBlending, 2); }},
        {"window-colorspace", "display-p3", [](const RendererConfig& r) { EXPECT_TRUE(r.displayP3); }},
        {"window-vsync", "false", [](const RendererConfig& r) { EXPECT_FALSE(r.windowVsync); }},
        {"background-blur", "macos-glass-clear", [](const RendererConfig& r) { EXPECT_EQ(r.backgroundBlur, 2); }},
        {"background-blur", "2", [](const RendererConfig& r) { EXPECT_EQ(r.backgroundBlur, 0); }},
        {"background-opacity", "-0.2", [](const RendererConfig& r) { EXPECT_EQ(r.backgroundOpacity, 0.0); }},
        {"cursor-opacity", "1.5", [](const RendererConfig& r) { EXPECT_EQ(r.cursorOpacity, 1.0); }},
        {"faint-opacity", "0.5", [](const RendererConfig& r) { EXPECT_EQ(r.faintOpacity, 128); }},
        {"background-image", "/images/bg.png",
         [](const RendererConfig& r) {
             // Both the image and its path may be absent, so they are checked before the path is
             // read.
             ASSERT_TRUE(r.backgroundImage && r.backgroundImage->path);
             EXPECT_EQ(*r.backgroundImage->path, "/images/bg.png");
             // A path without a leading question mark is required; the next row shows that the
             // mark makes it optional.
             EXPECT_FALSE(r.backgroundImage->optional);
         }},
        {"background-image", "?/images/bg.png",
         [](const RendererConfig& r) { EXPECT_TRUE(r.backgroundImage && r.backgroundImage->optional); }},
        {"background-image-opacity", "0.25",
         [](const RendererConfig& r) { EXPECT_EQ(r.backgroundImageOpacity, 0.25f); }},
        {"background-image-position", "bottom-right",
         [](const RendererConfig& r) { EXPECT_EQ(r.backgroundImagePosition, 8); }},
        {"background-image-position", "center",
         [](const RendererConfig& r) { EXPECT_EQ(r.backgroundImagePosition, 4); }},
        {"background-image-fit", "stretch", [](const RendererConfig& r) { EXPECT_EQ(r.backgroundImageFit, 2); }},
        {"background-image-repeat", "true", [](const RendererConfig& r) { EXPECT_TRUE(r.backgroundImageRepeat); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + std::string(c.value));
        // Starts anew for each row, so that no earlier key can make a later check pass.
        auto config = fresh();
        // A rejected value ends the whole test here, since the check would otherwise judge a field
        // that was never set.
        ASSERT_TRUE(set(config, c.key, c.value));
        // The derived settings live until the end of this statement, so a check must not keep the
        // reference it is given.
        c.check(*deriveRendererConfig(config));
    }
}

// Guards against the two sets of defaults drifting apart: those of the configuration, passed
// through the derivation, and those written in RendererConfig itself.
TEST(SurfaceDerivedConfig, AnUntouchedConfigurationGivesTheRendererDefaults) {
    const auto derived = deriveRendererConfig(fresh());
    const RendererConfig defaults;
    EXPECT_EQ(derived->scrollToBottomOnOutput, defaults.scrollToBottomOnOutput);
    // The comparison above would still hold if both defaults changed together, so this one is also
    // pinned to a fixed value.
    EXPECT_FALSE(derived->scrollToBottomOnOutput) << "only keystrokes scroll to the bottom by default";
    EXPECT_EQ(derived->shapingBreakAtCursor, defaults.shapingBreakAtCursor);
    EXPECT_EQ(derived->windowVsync, defaults.windowVsync);
    EXPECT_EQ(derived->background, defaults.background);
    EXPECT_EQ(derived->searchForeground, defaults.searchForeground);
    EXPECT_EQ(derived->searchBackground, defaults.searchBackground);
    EXPECT_EQ(derived->searchSelectedForeground, defaults.searchSelectedForeground);
    EXPECT_EQ(derived->searchSelectedBackground, defaults.searchSelectedBackground);
    EXPECT_EQ(derived->backgroundImagePosition, defaults.backgroundImagePosition);
    EXPECT_EQ(derived->faintOpacity, defaults.faintOpacity);
    EXPECT_EQ(derived->fontThickenStrength, defaults.fontThickenStrength);
    // These are optional and must stay empty, so that the renderer can tell a color nobody chose
    // from one that was set.
    EXPECT_FALSE(derived->selectionBackground || derived->selectionForeground || derived->cursorColor ||
                 derived->cursorText || derived->boldColor || derived->backgroundImage);
}

// Derives twice from the same configuration, before and after switching generation on, so the
// setting is all that differs between the two palettes.
TEST(SurfaceDerivedConfig, PaletteGenerationReachesTheTerminalOnlyWhenAskedFor) {
    auto c = fresh();
    // Entry 5 is set by hand, to show further down that generation leaves such a choice alone.
    ASSERT_TRUE(set(c, "palette", "5=#ff00ff"));
    ASSERT_TRUE(set(c, "background", "#000000"));
    ASSERT_TRUE(set(c, "foreground", "#ffffff"));
    const auto plain = deriveTermioConfig(c, true);
    EXPECT_EQ(plain.palette, c.palette.colors) << "palette-generate is off by default";
    ASSERT_TRUE(set(c, "palette-generate", "true"));
    const auto generated = deriveTermioConfig(c, true);
    EXPECT_EQ(generated.palette[5], (RGB{0xFF, 0, 0xFF}));
    // Entries 16 and 231 are the two ends of the color cube, 231 being 16 + 5 * 36 + 5 * 6 + 5.
    // They take the background and foreground set above.
    EXPECT_EQ(generated.palette[16], (RGB{0, 0, 0}));
    EXPECT_EQ(generated.palette[231], (RGB{0xFF, 0xFF, 0xFF}));
    // Black and white also stand at 16 and 231 in the usual 256-color palette, so this comparison
    // is what shows that generation changed something.
    EXPECT_NE(generated.palette, plain.palette);
}

// Follows the setting from the configuration through the terminal's options to the cells that
// printed text takes up.
TEST(SurfaceDerivedConfig, UnicodeGraphemeWidthsStartTheTerminalClustering) {
    // A family (ZWJ sequence), a flag and a heart with VS16: the cells a terminal made
    // with the surface's options gives each.
    const std::vector<std::vector<std::uint32_t>> clusters{
        {0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F466}, {0x1F1E9, 0x1F1EA}, {0x2764, 0xFE0F}};
    // A width method with the exact mode word it should give and the width of each cluster, in the
    // order of the clusters list.
    struct Case {
        const char* method;
        std::uint64_t modes;
        std::vector<int> widths;
    };
    // Mode words hold one bit for each mode, so the mode's bit number is shifted into place.
    const std::uint64_t clustering = std::uint64_t{1} << modeBit(Mode::grapheme_cluster);
    for (const Case& c :
         {Case{"unicode", defaultModeWord | clustering, {2, 2, 2}}, Case{"legacy", defaultModeWord, {6, 4, 1}}}) {
        SCOPED_TRACE(c.method);
        auto config = fresh();
        ASSERT_TRUE(set(config, "grapheme-width-method", c.method));
        Terminal::Options options = terminalOptions(config, deriveTermioConfig(config, true));
        // Compares the whole word, so a mode switched on by accident fails as well.
        EXPECT_EQ(options.default_modes, c.modes);
        // Twenty columns leave room for the widest cluster, six cells from column 1, so no line
        // wrap disturbs the cursor.
        options.cols = 20;
        options.rows = 2;
        // A new terminal for each method, because the modes are given to it with the options at
        // init.
        Terminal t;
        ASSERT_TRUE(t.init({}, std::pmr::new_delete_resource(), options).has_value());
        for (std::size_t i = 0; i < clusters.size(); ++i) {
            // Every cluster starts again at column 1, over the one before, so its width can be
            // read from the cursor.
            t.screen().cursorAbsolute(1, 0);
            for (std::uint32_t cp : clusters[i]) ASSERT_TRUE(t.print(cp).has_value());
            // The cursor's advance is the width. In legacy mode the family's three people take 2
            // cells each and the joiners none, leaving the cursor at 7 and the width at 6; the
            // flag's halves make 2 + 2 = 4, and the heart stays at 1.
            EXPECT_EQ(t.screen().cursor.x - 1, c.widths[i]) << "cluster " << i;
        }
    }
    // An untouched configuration must give the same word as the explicit "unicode" case.
    EXPECT_EQ(terminalOptions(fresh(), deriveTermioConfig(fresh(), true)).default_modes, defaultModeWord | clustering)
        << "grapheme-width-method is unicode by default";
}

// Puts a broken pattern between two good ones, which shows at once that it is dropped, that the
// others survive and that they keep their order.
TEST(SurfaceDerivedConfig, LinksKeepTheirOrderAndHighlightAndSkipPatternsThatDoNotCompile) {
    auto config = fresh();
    ASSERT_EQ(config.link.list.size(), 1u) << "the URL matcher every configuration starts with";
    // The open parenthesis keeps this pattern from compiling. It goes straight into the list, so
    // the derivation is what has to cope with it.
    config.link.list.push_back({"(unclosed", {config::LinkHighlightKind::always, 0}});
    config.link.list.push_back({"ticket-[0-9]+", {config::LinkHighlightKind::hover, 0}});
    const auto r = deriveRendererConfig(config);
    // Three entries go in and two come out: one bad pattern must not cost the user the remaining
    // links.
    ASSERT_EQ(r->links.size(), 2u);
    EXPECT_EQ(r->links[0].highlight, LinkHighlight::hover_mods);
    EXPECT_EQ(r->links[0].mods, input::InputMods::super);
    // This is the third entry of the configuration, moved up into the gap, so indexes here need
    // not match those in the configured list.
    EXPECT_EQ(r->links[1].highlight, LinkHighlight::hover);
    auto match = r->links[1].pattern->search("see ticket-42", 0, 1000);
    // Two things are checked before the result is used: that the search itself succeeded, and that
    // it found a match.
    ASSERT_TRUE(match && *match);
    // "see " takes up offsets 0 to 3, so the match begins at 4.
    EXPECT_EQ((*match)->start, 4u);
}

}  // namespace
}  // namespace quorrel::apprt
