/*
 * Reads 16- and 32-bit numbers out of a borrowed byte span; `i16` and `u32` are built on `u16`,
 * whose bounds check therefore covers all three.
 */
#pragma once
// Bounded big-endian reads from a font table: a read past the end gives nothing.

#include <cstdint>
#include <optional>
#include <span>

namespace quorrel::font {

class SfntReader {
public:
    explicit SfntReader(std::span<const std::uint8_t> bytes) noexcept : bytes_(bytes) {}
    std::size_t size() const noexcept { return bytes_.size(); }
    std::optional<std::uint16_t> u16(std::size_t at) const noexcept {
        // Testing `at` against the size first keeps the subtraction from wrapping, and no sum is
        // formed that a huge offset could overflow.
        if (at > bytes_.size() || bytes_.size() - at < 2) return std::nullopt;
        return std::uint16_t(bytes_[at] << 8 | bytes_[at + 1]);
    }
    std::optional<std::int16_t> i16(std::size_t at) const noexcept {
        auto v = u16(at);
        return v ? std::optional<std::int16_t>(std::int16_t(*v)) : std::nullopt;
    }
    std::optional<std::uint32_t> u32(std::size_t at) const noexcept {
        // If `at + 2` wraps, `at` itself is past the end and `hi` is already empty.
        auto hi = u16(at), lo = u16(at + 2);
        if (!hi || !lo) return std::nullopt;
        return std::uint32_t(*hi) << 16 | *lo;
    }

private:
    // Not a copy: the table's bytes must outlive the reader.
    std::span<const std::uint8_t> bytes_;
};

}  // namespace quorrel::font
