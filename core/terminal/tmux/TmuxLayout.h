#pragma once
// A tmux window layout string ("c0de,80x24,0,0{40x24,0,0,1,39x24,41,0,2}"):
// its checksum and the tree of cells it describes.

#include <cstdint>
#include <expected>
#include <string_view>
#include <variant>
#include <vector>

#include "terminal/tmux/TmuxError.h"

namespace quorrel::tmux {

struct TmuxLayout {
    enum class Split : std::uint8_t { horizontal, vertical };  // "{...}" side by side, "[...]" stacked
    struct Pane {
        std::uint64_t id;
    };
    struct Children {
        Split split;
        std::vector<TmuxLayout> cells;  // at least one, in written order
    };

    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::variant<Pane, Children> content{Pane{0}};

    static std::expected<TmuxLayout, TmuxError> parse(std::string_view text);
    // One cell at `pos`, moving `pos` past it.
    static std::expected<TmuxLayout, TmuxError> parseCell(std::string_view text, std::size_t& pos, int depth = 0);
};

// The 16-bit checksum tmux writes in front of a layout.
std::uint16_t layoutChecksum(std::string_view body) noexcept;

}  // namespace quorrel::tmux
