#pragma once
// The terminal's 256-colour palette and dynamic colours.

#include <array>
#include <bitset>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>

#include "os/Error.h"
#include "terminal/page/Cell.h"

namespace quorrel {

using PaletteTable = std::array<RGB, 256>;

// The built-in palette: 16 named colours, the 6x6x6 cube, 24 greys.
const PaletteTable& builtinPalette() noexcept;

struct Palette {
    // The built-in table, or an owned copy when the configured one differs.
    const PaletteTable* default_ = &builtinPalette();
    std::unique_ptr<PaletteTable> owned;
    std::bitset<256> changed;
    PaletteTable current = builtinPalette();

    Palette() = default;
    Palette(const Palette& o) : default_(o.default_), changed(o.changed), current(o.current) {
        if (o.owned) {
            owned = std::make_unique<PaletteTable>(*o.owned);
            default_ = owned.get();
        }
    }
    Palette& operator=(const Palette& o) {
        if (this != &o) {
            Palette copy(o);
            *this = std::move(copy);
        }
        return *this;
    }
    Palette(Palette&&) noexcept = default;
    Palette& operator=(Palette&&) noexcept = default;

    bool ownsDefault() const noexcept { return owned != nullptr; }
    // Installs `newDefault` and rebuilds `current`, keeping the entries the
    // program changed. Unchanged on failure.
    std::expected<void, Error> copyIfChanged(const PaletteTable& newDefault) noexcept;
};

struct DynamicRGB {
    std::optional<RGB> override_;
    std::optional<RGB> default_;
    std::optional<RGB> get() const noexcept { return override_ ? override_ : default_; }
};

struct TerminalColors {
    Palette palette;
    DynamicRGB background;
    DynamicRGB foreground;
    DynamicRGB cursor;
};

}  // namespace quorrel
