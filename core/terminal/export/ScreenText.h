#pragma once
// The text of a screen region with the cell every byte came from: link
// detection runs its patterns over `text` and maps a match back to cells.

#include <expected>
#include <memory_resource>
#include <optional>
#include <string>

#include "terminal/export/TerminalFormatter.h"

namespace quorrel {

struct ScreenText {
    std::pmr::string text;  // followed by its NUL, as every std::string
    PinMap map;             // one coordinate per byte of `text`

    explicit ScreenText(std::pmr::memory_resource* alloc = std::pmr::get_default_resource())
        : text(alloc), map(alloc) {}

    // The plain text of `selection` (soft wraps joined, nothing trimmed) and
    // its map. A failed export frees whatever map it had started.
    static std::expected<ScreenText, WriteError> of(
        const Screen& screen, const Selection& selection,
        std::pmr::memory_resource* alloc = std::pmr::get_default_resource()) noexcept;

    // The cell that byte `i` came from; none past the text or for a byte
    // without a cell.
    std::optional<Pin> pinOf(std::size_t i) const noexcept { return map.pinOf(i); }
};

}  // namespace quorrel
