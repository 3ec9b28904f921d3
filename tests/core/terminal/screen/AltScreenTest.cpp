// Alternate screens, column mode, cursor restore, full reset and the mode
// side effects of the terminal's own stream handler.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "core/terminal/screen/TerminalFixture.h"

namespace quorrel::testing {
namespace {

TEST(AltScreen, Mode1049SavesClearsAndRestores) {
    Term t(10, 4);
    t.typeAt(3, 2, "p");
    ASSERT_TRUE(t.t.switchScreenMode(Mode::alt_screen_save_cursor_clear_enter, true));
    EXPECT_EQ(t.t.screens.active_key, ScreenKey::alternate);
    EXPECT_EQ(t.cur().x, 4);
    t.typeAt(0, 0, "alt");
    t.typeAt(1, 1, "");
    ASSERT_TRUE(t.t.switchScreenMode(Mode::alt_screen_save_cursor_clear_enter, true));  // again: clears, no switch
    EXPECT_EQ(t.screenText(), "|||");
    ASSERT_TRUE(t.t.switchScreenMode(Mode::alt_screen_save_cursor_clear_enter, false));
    EXPECT_EQ(t.t.screens.active_key, ScreenKey::primary);
    EXPECT_EQ(t.text(2), "   p");
    EXPECT_EQ(t.cur().x, 4);
    EXPECT_EQ(t.cur().y, 2);
}

TEST(AltScreen, Mode1047ClearsOnLeavingAnd47KeepsContent) {
    for (Mode m : {Mode::alt_screen, Mode::alt_screen_legacy}) {
        Term t(6, 3);
        ASSERT_TRUE(t.t.switchScreenMode(m, true));
        t.typeAt(0, 1, "kept");
        t.s().cursor.cursor_style = CursorStyle::bar;
        ASSERT_TRUE(t.t.switchScreenMode(m, false));
        // Same size: the primary cursor takes the alternate cursor's place and shape.
        EXPECT_EQ(t.cur().y, 1);
        EXPECT_EQ(t.cur().cursor_style, CursorStyle::bar);
        ASSERT_TRUE(t.t.switchScreenMode(m, true));
        EXPECT_EQ(t.text(1), m == Mode::alt_screen ? "" : "kept");
    }
}

TEST(AltScreen, ColumnModeNeedsMode40) {
    Term t(80, 5);
    t.type("text");
    ASSERT_TRUE(t.t.setColumnMode(&t.alloc, true));
    EXPECT_FALSE(t.t.modes.get(Mode::column_132));
    EXPECT_EQ(t.t.cols, 80);

    t.t.modes.set(Mode::enable_mode_3, true);
    ASSERT_TRUE(t.t.setColumnMode(&t.alloc, true));
    EXPECT_EQ(t.t.cols, 132);
    EXPECT_EQ(t.screenText(), "||||");
    EXPECT_EQ(t.cur().x, 0);
    EXPECT_EQ(t.cur().y, 0);

    // Every switch after it erases the screen too, whether its pages are reflowed or keep their rows.
    for (int i = 0; i < 4; ++i) {
        t.typeAt(3, 2, "text");
        ASSERT_TRUE(t.t.setColumnMode(&t.alloc, i % 2 == 1));
        EXPECT_EQ(t.t.cols, i % 2 == 1 ? 132 : 80);
        EXPECT_EQ(t.screenText(), "||||");
        EXPECT_EQ(t.cur().x, 0);
        EXPECT_EQ(t.cur().y, 0);
    }
}

// A switch is charged by what it does to each row: a blank row costs a pass
// over its cells, a written one the copy of its cells into the new width. A
// blank screen costs a pass and its erase, not every row in both widths and
// fresh pages.
TEST(AltScreen, ColumnSwitchesAreChargedByWhatTheyDoToEachRow) {
    constexpr std::uint64_t rows = 50;
    auto charged = [](int lines) {
        Term t(80, std::uint16_t(rows));
        for (int i = 0; i < lines; ++i) t.type(std::string(100, 'x') + "\n");
        t.t.modes.set(Mode::enable_mode_3, true);
        // The first widening makes pages of the wider width; the switches after it are measured.
        EXPECT_TRUE(t.t.setColumnMode(&t.alloc, true));
        EXPECT_TRUE(t.t.setColumnMode(&t.alloc, false));
        pageWork = probeWork = 0;
        WorkMeter meter;
        t.t.work = &meter;
        EXPECT_TRUE(t.t.setColumnMode(&t.alloc, true));
        t.t.work = nullptr;
        return meter.used;
    };
    const std::uint64_t blank = charged(0);
    EXPECT_LE(blank, rows * 2 * (132 + 8)) << "more than a pass over each row and its erase";
    // Lines that wrap at 80 are reflowed: each written cell read and written once more.
    const std::uint64_t text = charged(200);
    EXPECT_GE(text, 200u * 100 * 2 * WorkMeter::resizedCell);
}

// A switch that reflows lines of linked clusters costs far more than their
// cells: it goes over several holds where one would run past its pause, each
// hold charged no more than its pause and a row (and the block it took).
TEST(AltScreen, ColumnSwitchOverLinkedClustersKeepsToTheHoldsPause) {
    Term t(80, 40);
    ASSERT_TRUE(t.s().startHyperlink("https://example.com/a", std::nullopt));
    for (int i = 0; i < 120; ++i) {
        for (int x = 0; x < 100; ++x) {
            ASSERT_TRUE(t.t.print('e'));
            ASSERT_TRUE(t.t.print(0x301));
        }
        t.type("\n");
    }
    t.s().endHyperlink();
    t.t.modes.set(Mode::enable_mode_3, true);
    constexpr std::uint64_t pause = 400'000;  // more than every row in both widths, less than the entries
    WorkMeter work;
    work.pauseAt = pause;
    t.t.work = &work;
    pageWork = probeWork = 0;
    ASSERT_TRUE(t.t.setColumnMode(&t.alloc, true));
    std::uint64_t longest = work.used;
    int holds = 1;
    while (t.t.switchingColumns()) {
        work.used = 0;
        ASSERT_TRUE(t.t.resumeColumnSwitch());
        longest = std::max(longest, work.used);
        ++holds;
    }
    t.t.work = nullptr;
    EXPECT_EQ(t.t.cols, 132);
    EXPECT_GT(holds, 2);
    // A row, and a fresh page block the row took.
    EXPECT_LE(longest, pause + 132 * (2 * WorkMeter::resizedCell + WorkMeter::graphemeEntry) + WorkMeter::pageBlock);
    EXPECT_EQ(t.text(0, PointTag::screen).size(), 100u * 3);  // e and U+0301 as UTF-8, a line of its own again
    t.expectRefCountsConsistent();
}

TEST(AltScreen, RestoreCursorWithoutSaveAndBeyondTheSize) {
    Term t(10, 5);
    t.typeAt(5, 3, "");
    t.s().cursor.style = fgRgb(3);
    ASSERT_TRUE(t.s().syncCursorStyle());
    t.t.modes.set(Mode::origin, true);
    t.t.restoreCursor();
    EXPECT_EQ(t.cur().x, 0);
    EXPECT_EQ(t.cur().y, 0);
    EXPECT_TRUE(t.cur().style.isDefault());
    EXPECT_FALSE(t.t.modes.get(Mode::origin));

    t.s().saved_cursor = SavedCursor{};
    t.s().saved_cursor->x = 50;
    t.s().saved_cursor->y = 50;
    t.t.restoreCursor();
    EXPECT_EQ(t.cur().x, 9);
    EXPECT_EQ(t.cur().y, 4);
}

TEST(AltScreen, FullResetKeepsPaletteAndPointerDropsTheRest) {
    Term t(80, 24);
    for (int i = 0; i < 2000; ++i) t.type("line\n");
    t.t.colors.palette.current[1] = RGB{1, 2, 3};
    t.t.colors.palette.changed.set(1);
    t.t.mouse_shape = MouseShape::pointer;
    // What the surface last said of focus and password input outlives the program's reset.
    t.t.flags.setFocused(false);
    t.t.flags.setPasswordInput(true);
    t.t.flags.setMouseEvent(MouseEvents::any);
    t.t.saveCursor();
    ASSERT_TRUE(t.t.switchScreenMode(Mode::alt_screen, true));
    const std::uint64_t altGeneration = t.t.screens.generation[1];

    t.t.resetAll();
    EXPECT_EQ(t.t.screens.active_key, ScreenKey::primary);
    EXPECT_EQ(t.t.screens.get(ScreenKey::alternate), nullptr);
    EXPECT_EQ(t.t.screens.generation[1], altGeneration + 1);
    EXPECT_FALSE(t.s().saved_cursor);
    EXPECT_EQ(t.t.colors.palette.current[1], (RGB{1, 2, 3}));
    EXPECT_EQ(t.t.mouse_shape, MouseShape::pointer);
    EXPECT_FALSE(t.t.flags.focused());
    EXPECT_TRUE(t.t.flags.password_input());
    EXPECT_EQ(t.t.flags.mouse_event(), MouseEvents::none);
    EXPECT_TRUE(t.t.flags.dirty_clear());
    EXPECT_EQ(t.s().pages.total_rows, 24u);
    EXPECT_EQ(t.s().pages.pools.pages.created, 1u);
    EXPECT_EQ(t.screenText(), std::string(23, '|'));
    t.type("ok");
    EXPECT_EQ(t.text(0), "ok");
}

struct Recorder {
    std::string written;
    int syncCalls = 0;
};

TerminalStreamHandler handlerFor(Term& t, Recorder& r) {
    TerminalStreamHandler h;
    h.terminal = &t.t;
    h.ctx = &r;
    h.write = [](void* ctx, std::span<const std::uint8_t> b) {
        static_cast<Recorder*>(ctx)->written.append(reinterpret_cast<const char*>(b.data()), b.size());
    };
    h.synchronized_output = [](void* ctx, bool) { ++static_cast<Recorder*>(ctx)->syncCalls; };
    h.size = [](void*) -> std::optional<TerminalStreamHandler::SizeReport> {
        return TerminalStreamHandler::SizeReport{7, 15, 24, 80};
    };
    return h;
}

TEST(ModeSideEffects, MouseSyncMarginsOriginAndReports) {
    Term t(80, 24);
    Recorder rec;
    TerminalStreamHandler h = handlerFor(t, rec);

    ASSERT_TRUE(h.applyModeSideEffects(Mode::mouse_any, true));
    ASSERT_TRUE(h.applyModeSideEffects(Mode::mouse_normal, true));
    EXPECT_EQ(t.t.flags.mouse_event(), MouseEvents::normal);
    ASSERT_TRUE(h.applyModeSideEffects(Mode::mouse_normal, false));
    EXPECT_EQ(t.t.flags.mouse_event(), MouseEvents::none);
    ASSERT_TRUE(h.applyModeSideEffects(Mode::mouse_sgr, true));
    EXPECT_EQ(t.t.flags.mouse_format(), MouseFormat::sgr);

    ASSERT_TRUE(h.applyModeSideEffects(Mode::synchronized_output, true));
    ASSERT_TRUE(h.applyModeSideEffects(Mode::synchronized_output, true));
    EXPECT_EQ(rec.syncCalls, 1);
    t.t.modes.save(Mode::synchronized_output);
    h.restoreMode(Mode::synchronized_output);
    EXPECT_EQ(rec.syncCalls, 1);

    t.t.scrolling_region = {4, 19, 2, 39};
    ASSERT_TRUE(h.applyModeSideEffects(Mode::origin, true));
    EXPECT_EQ(t.cur().x, 2);
    EXPECT_EQ(t.cur().y, 4);
    ASSERT_TRUE(h.applyModeSideEffects(Mode::origin, false));
    EXPECT_EQ(t.cur().x, 0);
    EXPECT_EQ(t.cur().y, 0);

    ASSERT_TRUE(h.applyModeSideEffects(Mode::enable_left_right_margin, true));
    EXPECT_EQ(t.t.scrolling_region.left, 2);
    ASSERT_TRUE(h.applyModeSideEffects(Mode::enable_left_right_margin, false));
    EXPECT_EQ(t.t.scrolling_region.left, 0);
    EXPECT_EQ(t.t.scrolling_region.right, 79);

    t.t.flags.setState2033(false);
    ASSERT_TRUE(h.applyModeSideEffects(Mode::mode_2033, true));
    ASSERT_TRUE(h.applyModeSideEffects(Mode::mode_2033, false));
    EXPECT_EQ(rec.written, "\x1b[?999;2n");
    rec.written.clear();
    ASSERT_TRUE(h.applyModeSideEffects(Mode::in_band_size_reports, true));
    EXPECT_EQ(rec.written, "\x1b[48;24;80;360;560t");
}

}  // namespace
}  // namespace quorrel::testing
