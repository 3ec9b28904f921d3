#pragma once
// Cells of one page as plain text, VT (text with the sequences that
// reproduce its styles) or HTML. Rows and blank cells that carry nothing are
// held back and only written when text follows, on this page or, through the
// returned `TrailingState`, on the next one. With a pin map, every output
// byte gets the coordinate of the cell it came from.

#include <array>
#include <cstdint>
#include <expected>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "terminal/Rgb.h"
#include "terminal/export/ByteWriter.h"
#include "terminal/page/Page.h"

namespace quorrel {

enum class FormatEmit : std::uint8_t { plain = 0, vt = 1, html = 2 };

// Codepoints replaced on output. Looked up from the last entry towards the
// first, so a later entry overrides an earlier one.
struct CodepointReplacementMap {
    struct Entry {
        std::uint32_t first = 0;  // inclusive
        std::uint32_t last = 0;   // inclusive
        std::variant<std::uint32_t, std::string> replacement;
    };
    std::vector<Entry> entries;

    const Entry* find(std::uint32_t cp) const noexcept {
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
            if (cp >= it->first && cp <= it->last) return &*it;
        return nullptr;
    }
};

using PaletteColors = std::array<RGB, 256>;

struct FormatterOptions {
    const CodepointReplacementMap* codepoint_map = nullptr;
    const PaletteColors* palette = nullptr;
    std::optional<RGB> background;
    std::optional<RGB> foreground;
    FormatEmit emit = FormatEmit::plain;
    bool unwrap = false;
    bool trim = false;

    // Any value other than plain and vt is html.
    FormatEmit kind() const noexcept {
        return emit == FormatEmit::plain || emit == FormatEmit::vt ? emit : FormatEmit::html;
    }
};

// Row breaks and blank cells a page held back.
struct TrailingState {
    std::uint64_t rows = 0;
    std::uint64_t cells = 0;
    friend bool operator==(const TrailingState&, const TrailingState&) = default;
};

struct PinMapCoordinate {
    std::uint16_t x = 0;
    std::uint32_t y = 0;
    friend bool operator==(const PinMapCoordinate&, const PinMapCoordinate&) = default;
};

using CoordinateList = std::pmr::vector<PinMapCoordinate>;

struct PageFormatter {
    struct PinMapTarget {
        CoordinateList* coordinates = nullptr;
        std::size_t first_index = 0;  // where this page's entries begin
    };

    const Page* page = nullptr;
    FormatterOptions options;
    std::optional<PinMapTarget> pin_map;
    std::optional<TrailingState> continuation;
    std::uint16_t start_x = 0;
    std::uint16_t start_y = 0;
    std::optional<std::uint16_t> end_x;
    std::optional<std::uint16_t> end_y;
    bool rectangle = false;
    // Shared framing of a multi-page export: when set, the VT colour preamble
    // and the HTML wrapper opening are written only while it is false (then
    // it becomes true), and the wrapper closing is left to the owner.
    bool* framing_open = nullptr;

    std::expected<TrailingState, WriteError> format(ByteWriter& writer) const noexcept;

    // Style output.
    static std::expected<void, WriteError> writeStyleSgr(const Style& style, const PaletteColors* palette,
                                                         ByteWriter& writer) noexcept;
    static std::expected<void, WriteError> writeReset(ByteWriter& writer) noexcept;
    static std::expected<void, WriteError> writeColorPreamble(std::optional<RGB> foreground,
                                                              std::optional<RGB> background,
                                                              ByteWriter& writer) noexcept;
    static std::expected<void, WriteError> openWrapper(std::optional<RGB> background, std::optional<RGB> foreground,
                                                       ByteWriter& writer) noexcept;
    static std::expected<void, WriteError> writeHtmlCodepoint(std::uint32_t cp, ByteWriter& writer) noexcept;
    static std::expected<void, WriteError> openStyleDivision(const PaletteColors* palette, const Style& style,
                                                             ByteWriter& writer) noexcept;
    static std::expected<void, WriteError> openLink(std::string_view uri, ByteWriter& writer) noexcept;

    static constexpr std::string_view resetSequence = "\x1b[0m";
    static constexpr std::string_view wrapperClosing = "</div>";
    static constexpr std::string_view styleDivisionClosing = "</div>";
    static constexpr std::string_view linkClosing = "</a>";
};

// Writes the UTF-8 form of a codepoint; one that cannot be encoded (a
// surrogate, or beyond U+10FFFF) is written as U+FFFD. Returns the length.
std::size_t encodeUtf8(std::uint32_t cp, char out[4]) noexcept;

}  // namespace quorrel
