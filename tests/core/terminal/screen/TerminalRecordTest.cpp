// Modes, tab stops, palette and creating a terminal.

#include <gtest/gtest.h>

#include "core/terminal/screen/TerminalFixture.h"

namespace quorrel::testing {
namespace {

TEST(Modes, BitsFollowTheTable) {
    struct Case {
        std::uint16_t number;
        bool ansi;
        std::optional<unsigned> bit;
    };
    // The same number means different modes in the two tables: 4 is bit 1 as ANSI and bit 6 as
    // DEC. The last four have no mode, among them 0x8004, which must not be mistaken for 4 with an
    // extra high bit.
    const Case cases[] = {
        {2, true, 0},
        {4, true, 1},
        {20, true, 3},
        {1, false, 4},
        {4, false, 6},
        {7, false, 9},
        {69, false, 19},
        {1049, false, 35},
        {5522, false, 42},
        {3, true, std::nullopt},
        {2, false, std::nullopt},
        {0x8004, false, std::nullopt},
        {9999, false, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto m = modeFromInt(c.number, c.ansi);
        // Stops on a mismatch, so that the expected bit is read only where there is one.
        ASSERT_EQ(m.has_value(), c.bit.has_value()) << c.number << (c.ansi ? " ansi" : " dec");
        if (m) {
            EXPECT_EQ(modeBit(*m), *c.bit) << c.number;
        }
    }
}

TEST(Modes, DefaultWordAndSaveRestoreTouchOneBit) {
    ModeState st;
    EXPECT_TRUE(st.get(Mode::wraparound));
    EXPECT_TRUE(st.get(Mode::send_receive));
    EXPECT_FALSE(st.get(Mode::insert));
    EXPECT_FALSE(st.get(Mode::smooth_scroll));  // DEC 4 is not ANSI 4
    st.set(Mode::insert, true);
    EXPECT_FALSE(st.get(Mode::smooth_scroll));
    // Saving copies this one mode's bit into the saved word and leaves the rest at their defaults.
    st.save(Mode::insert);
    st.set(Mode::insert, false);
    // Wraparound was not saved after this change, and its saved bit is still on. Restoring the
    // whole word would turn it on again; restoring insert must not.
    st.set(Mode::wraparound, false);
    // The return value is the state just restored, here on.
    EXPECT_TRUE(st.restore(Mode::insert));
    EXPECT_TRUE(st.get(Mode::insert));
    EXPECT_FALSE(st.get(Mode::wraparound));
    // Insert is bit 1, so the saved word is the default one with that bit added.
    EXPECT_EQ(st.saved, defaultModeWord | (std::uint64_t{1} << 1));
}

TEST(TerminalRecord, DefaultTabStops) {
    struct Case {
        std::uint16_t cols;
        std::vector<std::uint64_t> stops;
        std::size_t dynamicBytes;
    };
    std::vector<std::uint64_t> upTo592;
    for (std::uint64_t c = 8; c <= 592; c += 8) upTo592.push_back(c);
    // The last column gets no stop: 81 columns end at index 80 and have no stop there, while 82
    // do. In the same way 9 columns have none and 10 have one at 8.
    const Case cases[] = {
        {80, {8, 16, 24, 32, 40, 48, 56, 64, 72}, 0},
        {81, {8, 16, 24, 32, 40, 48, 56, 64, 72}, 0},
        {82, {8, 16, 24, 32, 40, 48, 56, 64, 72, 80}, 0},
        {9, {}, 0},
        {10, {8}, 0},
        {600, upTo592, 11},
    };
    for (const auto& c : cases) {
        Term t(c.cols, 4);
        std::vector<std::uint64_t> got;
        for (std::uint64_t x = 0; x < c.cols; ++x)
            if (t.t.tabstops.get(x)) got.push_back(x);
        EXPECT_EQ(got, c.stops) << c.cols << " columns";
        // Narrow terminals need no allocation for their stops; 600 columns need 11 bytes, the size
        // the allocation test below refuses.
        EXPECT_EQ(t.t.tabstops.dynamic.size(), c.dynamicBytes) << c.cols << " columns";
    }
}

TEST(TerminalRecord, InitialState) {
    Term t(80, 24);
    EXPECT_EQ(t.t.flags.word, 0x3800u);
    EXPECT_EQ(t.t.scrolling_region, (ScrollingRegion{0, 23, 0, 79}));
    EXPECT_EQ(t.t.screens.active_key, ScreenKey::primary);
    // The alternate screen is not created along with the terminal.
    EXPECT_EQ(t.t.screens.get(ScreenKey::alternate), nullptr);
    EXPECT_EQ(t.t.mouse_shape, MouseShape::text);
    EXPECT_FALSE(t.t.previous_char.has_value());
    EXPECT_EQ(t.t.modes.saved, defaultModeWord);
}

TEST(TerminalRecord, CursorBlinkOptionDecidesMode12) {
    const std::uint64_t blink = std::uint64_t{1} << modeBit(Mode::cursor_blinking);
    struct Case {
        std::optional<bool> option;
        std::uint64_t modes;
        bool blinking;
    };
    // An explicit false wins over default modes that have the bit set, and leaving the option out
    // gives a blinking cursor.
    const Case cases[] = {
        {std::nullopt, defaultModeWord, true},
        {false, defaultModeWord | blink, false},
        {true, defaultModeWord, true},
    };
    for (const auto& c : cases) {
        FailingResource alloc;
        Terminal term;
        auto o = termOptions(10, 3);
        o.cursor_blink = c.option;
        o.default_modes = c.modes;
        ASSERT_TRUE(term.init({}, &alloc, o));
        EXPECT_EQ(term.modes.get(Mode::cursor_blinking), c.blinking);
        // The option changes the current mode only; the defaults stay as they were given.
        EXPECT_EQ(term.modes.default_, c.modes);
    }
}

TEST(TerminalRecord, FailedTabStopAllocationLeavesNoScreen) {
    FailingResource alloc;
    // Only requests of exactly 11 bytes are refused, so the failure comes from the tab stops and
    // from no other allocation of a different size.
    alloc.failing = true;
    alloc.failSize = 11;  // the dynamic tab stops of 600 columns
    Terminal term;
    EXPECT_EQ(term.init({}, &alloc, termOptions(600, 4)), std::unexpected(Error::OutOfMemory));
    // After the failure neither the active pointer nor the primary slot may point at a screen.
    EXPECT_EQ(term.screens.active, nullptr);
    EXPECT_EQ(term.screens.get(ScreenKey::primary), nullptr);
}

TEST(Palette, BuiltinEntries) {
    const PaletteTable& p = builtinPalette();
    EXPECT_EQ(p[0], (RGB{0x1D, 0x1F, 0x21}));
    EXPECT_EQ(p[15], (RGB{0xEA, 0xEA, 0xEA}));
    // Index 204 lies in the 6 by 6 by 6 colour cube, with red step 5, green step 1 and blue step
    // 2, giving 255, 95 and 135.
    EXPECT_EQ(p[16 + 36 * 5 + 6 * 1 + 2], (RGB{255, 95, 135}));
    // The grey ramp rises by 10 for each entry: 8 at 232, and 8 + 23 * 10 = 238 at 255.
    EXPECT_EQ(p[232], (RGB{8, 8, 8}));
    EXPECT_EQ(p[255], (RGB{238, 238, 238}));
}

TEST(Palette, CopyIfChangedKeepsProgramChanges) {
    Palette pal;
    PaletteTable custom = builtinPalette();
    custom[3] = RGB{1, 2, 3};
    // This table differs from the built-in one, so the palette keeps a default of its own and the
    // unchanged entries follow it.
    ASSERT_TRUE(pal.copyIfChanged(custom));
    EXPECT_TRUE(pal.ownsDefault());
    EXPECT_EQ(pal.current[3], (RGB{1, 2, 3}));

    // A program's colour change consists of both the new colour and its bit in the changed set;
    // the bit is what protects the entry from the next copy.
    pal.current[1] = RGB{9, 9, 9};
    pal.changed.set(1);
    // Going back to the built-in table resets entry 3, which no program changed, and keeps entry
    // 1.
    ASSERT_TRUE(pal.copyIfChanged(builtinPalette()));
    EXPECT_FALSE(pal.ownsDefault());
    EXPECT_EQ(pal.current[1], (RGB{9, 9, 9}));
    EXPECT_EQ(pal.current[3], builtinPalette()[3]);
    // The default is again the shared built-in table itself and not an equal copy, hence the
    // comparison of addresses.
    EXPECT_EQ(pal.default_, &builtinPalette());
}

}  // namespace
}  // namespace quorrel::testing
