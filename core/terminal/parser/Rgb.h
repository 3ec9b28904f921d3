#pragma once
// Colour strings: X11 rgb:/rgbi: forms, #hex, bare hex and the X11
// colour names. The one colour reader of the core (OSC colours and config).

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "terminal/Rgb.h"

namespace quorrel {

// The X11 colour-name table (case-insensitive for ASCII letters).
struct ColorName {
    std::string_view name;
    RGB rgb;
};
std::optional<RGB> lookupColorName(std::string_view name) noexcept;
std::span<const ColorName> colorNames() noexcept;

}  // namespace quorrel
