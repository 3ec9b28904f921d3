#pragma once
// The selection a drag with the left button makes, from the press to the pointer:
// by cells (a cell counts once the pointer passed 60 % of it), words, lines or
// command output, as the click series that started it.

#include <cstdint>
#include <optional>
#include <span>

#include "terminal/screen/Screen.h"

namespace quorrel::apprt {

enum class ClickMode : std::uint8_t { cell, word, line, output };
enum class SelectionScroll : std::uint8_t { none, up, down };

struct SelectionDrag {
    Pin click;          // where the series started
    double clickX = 0;  // the press position, surface pixels
    Pin pin;            // the cell under the pointer
    double x = 0;
    std::span<const std::uint32_t> wordChars;
    std::uint32_t columns = 1;
    std::uint32_t cellWidth = 0;
    std::uint32_t paddingLeft = 0;
    bool rectangle = false;
};

std::optional<Selection> dragSelection(const Screen& screen, ClickMode mode, const SelectionDrag& drag);

// Up at or above the first pixel row, down past the last.
SelectionScroll selectionScrollFor(double y, std::uint32_t screenHeight);

}  // namespace quorrel::apprt
