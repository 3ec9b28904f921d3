#pragma once
// CIE L*a*b* colours (D65, sRGB) and the 256-colour palette generated in them.

#include <array>
#include <bitset>
#include <cstdint>

#include "terminal/Rgb.h"

namespace quorrel::config {

struct LabColor {
    float l = 0;
    float a = 0;
    float b = 0;

    // An RGB colour packed as red in bits 0-7, green in 8-15, blue in 16-23.
    static LabColor fromRgb(std::uint32_t rgb) noexcept;
    static std::uint32_t toRgb(LabColor lab) noexcept;

    static LabColor of(RGB c) noexcept { return fromRgb(c.r | (std::uint32_t(c.g) << 8) | (std::uint32_t(c.b) << 16)); }
    RGB rgb() const noexcept {
        const std::uint32_t v = toRgb(*this);
        return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16)};
    }
};

// Entries 16 to 255 made from the background, the foreground and entries 1 to 6:
// the colour cube by trilinear interpolation, the grey ramp between its ends.
// Entries that were set explicitly (`set`), and 0 to 15, keep their values. Nothing
// is generated when no entry was set explicitly.
std::array<RGB, 256> generatePalette(const std::array<RGB, 256>& palette, const std::bitset<256>& set, RGB background,
                                     RGB foreground, bool harmonious) noexcept;

}  // namespace quorrel::config
