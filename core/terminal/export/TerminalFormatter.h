#pragma once
// A screen, or a selection of it, exported page chunk after page chunk, with
// the held-back row breaks and blanks carried across pages. VT output can end
// with the terminal state a receiving terminal needs to continue (cursor,
// style, link, protection, kitty keyboard flags, character sets).

#include <cstdint>
#include <expected>
#include <memory_resource>
#include <optional>
#include <string>

#include "terminal/export/PageFormatter.h"
#include "terminal/screen/Screen.h"
#include "terminal/screen/Selection.h"

namespace quorrel {

// Output byte -> cell: one coordinate per byte, and the node of every run.
struct PinMap {
    struct NodeStart {
        std::uint64_t index = 0;
        PageNode* node = nullptr;
    };
    CoordinateList coordinates;
    std::pmr::vector<NodeStart> nodes;

    explicit PinMap(std::pmr::memory_resource* alloc = std::pmr::get_default_resource())
        : coordinates(alloc), nodes(alloc) {}

    // The cell that output byte `i` came from (none past the end).
    std::optional<Pin> pinOf(std::uint64_t i) const noexcept;
};

enum class SelectionOrder : std::uint8_t { forward = 0, reverse = 1, mirrored_forward = 2, mirrored_reverse = 3 };

// How the two ends of a selection lie on the screen.
SelectionOrder selectionOrder(const Selection& selection, const Screen& screen) noexcept;

struct TerminalFormatter {
    struct Extra {
        bool cursor = false;
        bool style = false;
        bool hyperlink = false;
        bool protection = false;
        bool kitty_keyboard = false;
        bool charsets = false;
        bool any() const noexcept { return cursor || style || hyperlink || protection || kitty_keyboard || charsets; }
    };

    const Screen* screen = nullptr;
    FormatterOptions options;
    std::optional<Selection> selection;
    bool content = true;
    PinMap* pin_map = nullptr;
    Extra extra;

    std::expected<void, WriteError> format(ByteWriter& writer) const noexcept;

    static std::expected<void, WriteError> writeCursorPosition(ByteWriter& writer, std::uint32_t row,
                                                               std::uint32_t column) noexcept;
};

// A selection as plain text (unwrap on, no colours, no replacements), as the
// read-text functions and selection features use it; fills `map` when given.
std::expected<std::string, WriteError> selectionString(const Screen& screen, const Selection& selection, bool trim,
                                                       PinMap* map = nullptr) noexcept;

}  // namespace quorrel
