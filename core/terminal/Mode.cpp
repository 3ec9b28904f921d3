/*
 * Turns a mode number, read as ANSI or DEC, into a Mode by bisecting a table built and sorted at
 * compile time; a number the table lacks gives none.
 */
#include "terminal/Mode.h"

#include <algorithm>
#include <array>

namespace quorrel {

namespace {

struct Entry {
    std::uint16_t tag;
    std::uint8_t bit;
};

// The tags sorted as u16 values (DEC first, then ANSI), for bisection.
constexpr std::array<Entry, modeCount> sorted = [] {
    std::array<Entry, modeCount> out{};
    for (std::size_t i = 0; i < modeCount; ++i) out[i] = {std::uint16_t(detail::byBit[i]), std::uint8_t(i)};
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    return out;
}();

const Entry* find(std::uint16_t tag) noexcept {
    const auto it =
        std::lower_bound(sorted.begin(), sorted.end(), tag, [](const Entry& e, std::uint16_t t) { return e.tag < t; });
    if (it == sorted.end() || it->tag != tag) return nullptr;
    return &*it;
}

}  // namespace

std::optional<Mode> modeFromInt(std::uint16_t number, bool ansi) noexcept {
    // A number already carrying the ANSI bit is refused: 0x8004 with `ansi` false would otherwise
    // match insert, while DEC 4 is smooth_scroll.
    if (number & 0x8000) return std::nullopt;
    const std::uint16_t tag = ansi ? std::uint16_t(number | 0x8000) : number;
    if (!find(tag)) return std::nullopt;
    return Mode(tag);
}

}  // namespace quorrel
