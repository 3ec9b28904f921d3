/*
 * Keeps one bit per column, bit col % 8 of its byte, and sends get, set and unset through byteFor,
 * whose null for a column without a byte turns reads into false and writes into nothing.
 */
#include "terminal/screen/Tabstops.h"

#include <algorithm>
#include <new>

namespace quorrel {

std::expected<void, Error> Tabstops::init(std::pmr::memory_resource* alloc, std::uint64_t columns) noexcept {
    try {
        std::pmr::vector<std::uint8_t> fresh(alloc);
        // Rounds up to whole bytes: 513 to 520 columns take one extra byte, 521 take two.
        if (columns > inlineColumns) fresh.resize((columns - inlineColumns + 7) / 8);
        dynamic = std::move(fresh);
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::OutOfMemory);
    }
    // Must come before reset, since set ignores columns at or past cols.
    cols = columns;
    reset();
    return {};
}

void Tabstops::clearAll() noexcept {
    inline_.fill(0);
    std::fill(dynamic.begin(), dynamic.end(), std::uint8_t{0});
}

void Tabstops::reset() noexcept {
    clearAll();
    // The last column never gets a default stop.
    for (std::uint64_t c = interval; c + 1 < cols; c += interval) set(c);
}

const std::uint8_t* Tabstops::byteFor(std::uint64_t col) const noexcept {
    if (col >= cols) return nullptr;
    if (col < inlineColumns) return &inline_[col / 8];
    // Column 520 gives 65 - 64 = 1, the second byte of dynamic.
    const std::uint64_t i = col / 8 - inlineColumns / 8;
    return i < dynamic.size() ? &dynamic[i] : nullptr;
}

bool Tabstops::get(std::uint64_t col) const noexcept {
    const std::uint8_t* b = byteFor(col);
    return b && ((*b >> (col % 8)) & 1u);
}

void Tabstops::set(std::uint64_t col) noexcept {
    if (std::uint8_t* b = byteFor(col)) *b = std::uint8_t(*b | (1u << (col % 8)));
}

void Tabstops::unset(std::uint64_t col) noexcept {
    if (std::uint8_t* b = byteFor(col)) *b = std::uint8_t(*b & ~(1u << (col % 8)));
}

}  // namespace quorrel
