#pragma once
// The text of a screen region with the cell every byte came from: link
// detection runs its patterns over `text` and maps a match back to cells.

#include <memory_resource>
#include <string>

#include "terminal/export/TerminalFormatter.h"

namespace quorrel {

struct ScreenText {
    std::pmr::string text;  // followed by its NUL, as every std::string
    PinMap map;             // one coordinate per byte of `text`

    explicit ScreenText(std::pmr::memory_resource* alloc = std::pmr::get_default_resource())
        : text(alloc), map(alloc) {}
};

}  // namespace quorrel
