#pragma once
// Tab-stop columns: one bit per column, the first 512 columns inline and the
// rest in an owned array of one byte per 8 columns.

#include <array>
#include <cstdint>
#include <expected>
#include <memory_resource>
#include <vector>

#include "os/Error.h"

namespace quorrel {

struct Tabstops {
    static constexpr std::size_t inlineColumns = 512;
    static constexpr std::size_t interval = 8;

    std::uint64_t cols = 0;
    std::pmr::vector<std::uint8_t> dynamic;
    std::array<std::uint8_t, inlineColumns / 8> inline_{};

    // Built for `columns` with the default stops.
    std::expected<void, Error> init(std::pmr::memory_resource* alloc, std::uint64_t columns) noexcept;
    // Columns 8, 16, ... below the last column; everything else cleared.
    void reset() noexcept;
    void clearAll() noexcept;

    bool get(std::uint64_t col) const noexcept;
    void set(std::uint64_t col) noexcept;
    void unset(std::uint64_t col) noexcept;

private:
    const std::uint8_t* byteFor(std::uint64_t col) const noexcept;
    std::uint8_t* byteFor(std::uint64_t col) noexcept {
        return const_cast<std::uint8_t*>(static_cast<const Tabstops*>(this)->byteFor(col));
    }
};

}  // namespace quorrel
