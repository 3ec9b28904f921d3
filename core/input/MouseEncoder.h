#pragma once
// Mouse reports: turns one pointer event of a surface into the report the
// child selected (tracking mode and format), or into nothing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "input/Key.h"
#include "terminal/screen/Terminal.h"

namespace quorrel::input {

enum class MouseAction : std::uint8_t { press = 0, release = 1, motion = 2 };

// Buttons: 1 left, 2 right, 3 middle, 4 to 7 wheel steps, 8 to 11 further buttons.
using MouseButton = std::uint8_t;

struct MouseCell {
    std::uint16_t column = 0;
    std::uint16_t row = 0;
    bool valid = false;
};

// The surface's pointer state that the encoder reads, and the last reported
// cell that it updates.
struct MouseSurfaceState {
    MouseEvents events = MouseEvents::none;
    MouseFormat format = MouseFormat::x10;
    double width_px = 0;  // the screen size in pixels
    double height_px = 0;
    double cell_width = 0;
    double cell_height = 0;
    double padding_left = 0;
    double padding_top = 0;
    std::uint16_t columns = 0;  // the grid, which cells are clamped to
    std::uint16_t rows = 0;
    bool any_button_pressed = false;
    bool drop_writes = false;  // the surface frees writes to the child instead of queueing them
    MouseCell last_cell{};
};

struct MouseReport {
    static constexpr std::size_t capacity = 38;
    char data[capacity] = {};
    std::uint8_t size = 0;
    std::string_view bytes() const noexcept { return {data, size}; }
};

// The grid cell under a point in surface pixels, clamped to the grid (a drag
// outside the surface reports the nearest edge cell).
MouseCell mouseCellAt(const MouseSurfaceState& surface, double x, double y) noexcept;

namespace MouseEncoder {

// The report to queue for the child, or none.
std::optional<MouseReport> encode(MouseSurfaceState& surface, std::optional<MouseButton> button, MouseAction action,
                                  InputMods mods, double x, double y) noexcept;

}  // namespace MouseEncoder

}  // namespace quorrel::input
