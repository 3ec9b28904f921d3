/*
 * Builds the 256-entry default table at compile time and installs configured tables into a
 * Palette. A table equal to the built-in one is shared by pointer; a different one is copied into
 * owned storage, and current is then rebuilt around the changed bits.
 */
#include "terminal/screen/Palette.h"

#include <new>

namespace quorrel {

namespace {

constexpr PaletteTable makeBuiltin() {
    PaletteTable t{};
    constexpr std::uint32_t named[16] = {0x1D1F21, 0xCC6666, 0xB5BD68, 0xF0C674, 0x81A2BE, 0xB294BB,
                                         0x8ABEB7, 0xC5C8C6, 0x666666, 0xD54E53, 0xB9CA4A, 0xE7C547,
                                         0x7AA6DA, 0xC397D8, 0x70C0B1, 0xEAEAEA};
    for (int i = 0; i < 16; ++i)
        t[i] = RGB{std::uint8_t(named[i] >> 16), std::uint8_t(named[i] >> 8), std::uint8_t(named[i])};
    constexpr std::uint8_t levels[6] = {0, 95, 135, 175, 215, 255};
    // Red varies slowest: r=5, g=0, b=0 lands at 16 + 180 = 196 with the colour 255, 0, 0.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b) t[16 + 36 * r + 6 * g + b] = RGB{levels[r], levels[g], levels[b]};
    for (int i = 0; i < 24; ++i) {
        const auto v = std::uint8_t(8 + 10 * i);
        t[232 + i] = RGB{v, v, v};
    }
    return t;
}

constexpr PaletteTable builtin = makeBuiltin();

}  // namespace

const PaletteTable& builtinPalette() noexcept { return builtin; }

std::expected<void, Error> Palette::copyIfChanged(const PaletteTable& newDefault) noexcept {
    if (newDefault == builtin) {
        owned.reset();
        default_ = &builtin;
    } else {
        // An earlier owned table is reused. A first allocation happens before any member is
        // altered, so its failure leaves the palette as it was.
        if (!owned) {
            owned.reset(new (std::nothrow) PaletteTable);
            if (!owned) return std::unexpected(Error::OutOfMemory);
        }
        *owned = newDefault;
        default_ = owned.get();
    }
    PaletteTable next = *default_;
    for (std::size_t i = 0; i < next.size(); ++i)
        if (changed.test(i)) next[i] = current[i];
    current = next;
    return {};
}

}  // namespace quorrel
