/*
 * Checks the bytes sent to a program for mouse events, per report format and tracking mode,
 * together with the events that must send nothing. A case builds a surface state, then passes it
 * to report, which turns the encoder's optional result into a string that can be compared. The
 * state goes in by reference and remembers the last reported cell, so the order of calls on one
 * surface matters.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "core/input/ModShorthands.h"
#include "input/MouseEncoder.h"
#include "support/core/LogCapture.h"

namespace quorrel::input {
namespace {

using namespace mod_shorthands;

// An 80x24 grid of 10x20 cells, no padding.
MouseSurfaceState surface(MouseEvents events, MouseFormat format) {
    // Pixel and grid sizes have to agree: 80 columns of 10 give 800, 24 rows of 20 give 480. A
    // test that raises columns raises width_px too, or its far cells would lie outside the
    // surface.
    MouseSurfaceState s;
    s.events = events;
    s.format = format;
    s.cell_width = 10;
    s.cell_height = 20;
    s.columns = 80;
    s.rows = 24;
    s.width_px = 800;
    s.height_px = 480;
    return s;
}

// The centre of a cell.
double px(std::uint16_t column) { return column * 10 + 5; }
// Row 23 maps to 470, still inside the height of 480.
double py(std::uint16_t row) { return row * 20 + 10; }

std::string report(MouseSurfaceState& s, std::optional<MouseButton> button, MouseAction action, double x, double y,
                   std::uint16_t mods = 0) {
    const auto r = MouseEncoder::encode(s, button, action, InputMods{mods}, x, y);
    return r ? std::string(r->bytes()) : std::string("<none>");
}

TEST(MouseEncoding, Formats) {
    auto sgr = surface(MouseEvents::normal, MouseFormat::sgr);
    EXPECT_EQ(report(sgr, 1, MouseAction::press, px(0), py(0)), "\x1b[<0;1;1M");
    EXPECT_EQ(report(sgr, 1, MouseAction::release, px(0), py(0)), "\x1b[<0;1;1m");
    // Button 3 has code 1; shift adds 4 and alt adds 8, giving 13. Cell 79,23 is sent counted from
    // one, as 80;24.
    EXPECT_EQ(report(sgr, 3, MouseAction::press, px(79), py(23), S | A), "\x1b[<13;80;24M");
    // Button 4 is a wheel button with code 64, and ctrl adds 16, giving 80.
    EXPECT_EQ(report(sgr, 4, MouseAction::press, px(2), py(3), C), "\x1b[<80;3;4M");

    auto x10 = surface(MouseEvents::normal, MouseFormat::x10);
    // This format cannot say which button was released, so it sends code 3. Values are offset by
    // 32, and cells by one more: 3 + 32 = 35, column 4 gives 37, row 2 gives 35.
    EXPECT_EQ(report(x10, 1, MouseAction::release, px(4), py(2)),
              std::string("\x1b[M") + char(35) + char(37) + char(35));

    auto urxvt = surface(MouseEvents::normal, MouseFormat::urxvt);
    // Shares the release code 3 + 32 = 35 with x10, but writes the numbers in decimal.
    EXPECT_EQ(report(urxvt, 1, MouseAction::release, px(0), py(0)), "\x1b[35;1;1M");
    EXPECT_EQ(report(urxvt, 2, MouseAction::press, px(9), py(0)), "\x1b[34;10;1M");

    // Column 299 needs two UTF-8 bytes: 33 + 299 = 332 = U+014C.
    auto utf8 = surface(MouseEvents::normal, MouseFormat::utf8);
    utf8.columns = 400;
    utf8.width_px = 4000;
    EXPECT_EQ(report(utf8, 1, MouseAction::press, px(299), py(0)), "\x1b[M \xc5\x8c!");

    auto pixels = surface(MouseEvents::normal, MouseFormat::sgr_pixels);
    pixels.padding_left = 2;
    pixels.padding_top = 2;
    // Padding comes off before rounding: 10.5 - 2 = 8.5 becomes 9 and 3.2 - 2 = 1.2 becomes 1.
    // Pixel positions are not shifted to start at one.
    EXPECT_EQ(report(pixels, 1, MouseAction::press, 10.5, 3.2), "\x1b[<0;9;1M");
    EXPECT_EQ(report(pixels, 1, MouseAction::release, 2.5, 1.5), "\x1b[<0;1;-1m");  // halves away from zero
}

TEST(MouseEncoding, X10LimitIsLogged) {
    testsupport::LogCapture logs;
    auto s = surface(MouseEvents::normal, MouseFormat::x10);
    s.columns = 300;
    s.width_px = 3000;
    // Column 223 would need 32 + 1 + 223 = 256, which does not fit in a byte; column 222 gives
    // 255, the last that does. The six bytes are the three of the prefix, then button, column and
    // row.
    EXPECT_EQ(report(s, 1, MouseAction::press, px(223), py(0)), "<none>");
    EXPECT_EQ(report(s, 1, MouseAction::press, px(222), py(0)).size(), 6u);
    EXPECT_THAT(logs.stderrLines(),
                testing::Contains(testing::HasSubstr("X10 mouse format can only encode X/Y up to 223")));
}

TEST(MouseEncoding, TrackingModes) {
    auto x10 = surface(MouseEvents::x10, MouseFormat::sgr);
    // The x10 tracking mode leaves modifiers out: ctrl would otherwise make the code 2 + 16 = 18.
    // Releases and the wheel button are not reported either.
    EXPECT_EQ(report(x10, 2, MouseAction::press, px(0), py(0), C), "\x1b[<2;1;1M");
    EXPECT_EQ(report(x10, 2, MouseAction::release, px(0), py(0)), "<none>");
    EXPECT_EQ(report(x10, 4, MouseAction::press, px(0), py(0)), "<none>");

    auto none = surface(MouseEvents::none, MouseFormat::sgr);
    EXPECT_EQ(report(none, 1, MouseAction::press, px(0), py(0)), "<none>");

    auto normal = surface(MouseEvents::normal, MouseFormat::sgr);
    // Normal tracking covers presses and releases, not motion.
    EXPECT_EQ(report(normal, 1, MouseAction::motion, px(1), py(0)), "<none>");

    auto button = surface(MouseEvents::button, MouseFormat::sgr);
    // Motion without a button is dropped before the cell is recorded; otherwise the next call, in
    // the same cell, would count as a repeat and yield nothing.
    EXPECT_EQ(report(button, std::nullopt, MouseAction::motion, px(1), py(0)), "<none>");
    // Motion adds 32 to the button's code. The following move from x 15 to 17 stays in column 1,
    // so it is not sent again.
    EXPECT_EQ(report(button, 1, MouseAction::motion, px(1), py(0)), "\x1b[<32;2;1M");
    EXPECT_EQ(report(button, 1, MouseAction::motion, px(1) + 2, py(0)), "<none>");  // same cell

    auto any = surface(MouseEvents::any, MouseFormat::sgr);
    // No button is code 3, plus 32 for motion.
    EXPECT_EQ(report(any, std::nullopt, MouseAction::motion, px(5), py(5)), "\x1b[<35;6;6M");

    auto pixels = surface(MouseEvents::button, MouseFormat::sgr_pixels);
    // Both positions lie in cell 1,0, yet both are sent: pixel reports are not held back by the
    // repeated-cell check.
    EXPECT_EQ(report(pixels, 1, MouseAction::motion, 15, 10), "\x1b[<32;15;10M");
    EXPECT_EQ(report(pixels, 1, MouseAction::motion, 16, 10), "\x1b[<32;16;10M");

    // Button 10 has no code, so even the widest tracking mode drops it.
    EXPECT_EQ(report(any, 10, MouseAction::press, px(0), py(0)), "<none>");
}

TEST(MouseEncoding, OutsideTheSurface) {
    auto s = surface(MouseEvents::button, MouseFormat::sgr);
    EXPECT_EQ(report(s, 1, MouseAction::motion, -30, 900), "<none>");  // no button held
    s.any_button_pressed = true;
    // A drag that left the surface reports the nearest edge cell.
    EXPECT_EQ(report(s, 1, MouseAction::motion, -30, 900), "\x1b[<32;1;24M");
    // Clamping must cope with positions far beyond a 32-bit integer, not just ones slightly past
    // the edge.
    EXPECT_EQ(report(s, 1, MouseAction::motion, 1e12, -1e12), "\x1b[<32;80;1M");

    auto pixels = surface(MouseEvents::any, MouseFormat::sgr_pixels);
    pixels.any_button_pressed = true;
    // Pixel reports keep the true position, negative values included, where cell reports clamp to
    // the grid.
    EXPECT_EQ(report(pixels, 1, MouseAction::motion, -30, 5), "\x1b[<32;-30;5M");
    pixels.padding_left = std::nan("");
    pixels.padding_top = 1e300;
    // A NaN coordinate becomes 0, and 5 - 1e300 saturates at the lowest 32-bit integer; a plain
    // cast of either value would be undefined.
    EXPECT_EQ(report(pixels, 1, MouseAction::motion, 7, 5), "\x1b[<32;0;-2147483648M");

    auto normal = surface(MouseEvents::normal, MouseFormat::sgr);
    normal.any_button_pressed = true;
    // A held button excuses motion outside the surface but not a press: 801 lies past the width of
    // 800.
    EXPECT_EQ(report(normal, 1, MouseAction::press, 801, 5), "<none>");
    EXPECT_EQ(report(normal, 1, MouseAction::release, 900, 5), "\x1b[<0;80;1m");  // releases are not filtered

    auto x10 = surface(MouseEvents::any, MouseFormat::x10);
    x10.any_button_pressed = true;
    EXPECT_EQ(report(x10, 1, MouseAction::press, std::nan(""), 5), "<none>");
}

TEST(MouseEncoding, DroppedWritesStillTrackTheCell) {
    auto s = surface(MouseEvents::any, MouseFormat::sgr);
    s.drop_writes = true;
    EXPECT_EQ(report(s, std::nullopt, MouseAction::motion, px(3), py(3)), "<none>");
    // Nothing was sent, but the cell is recorded. With writes enabled again, the same motion is
    // therefore a repeat and still gives nothing.
    EXPECT_TRUE(s.last_cell.valid);
    EXPECT_EQ(s.last_cell.column, 3);
    s.drop_writes = false;
    EXPECT_EQ(report(s, std::nullopt, MouseAction::motion, px(3), py(3)), "<none>");
}

}  // namespace
}  // namespace quorrel::input
