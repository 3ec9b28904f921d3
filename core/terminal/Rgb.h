#pragma once
// A 24-bit colour, shared by the page cells, the palette and every colour reader, with the one
// colour-string reader of the core: X11 rgb:/rgbi: forms, #hex, bare hex and the X11 colour names.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

namespace quorrel {

enum class RgbError : std::uint8_t { InvalidFormat };
constexpr std::string_view errorName(RgbError) noexcept { return "InvalidFormat"; }

struct RGB {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    friend constexpr bool operator==(RGB, RGB) = default;

    static std::expected<RGB, RgbError> parse(std::string_view text) noexcept;
    // One component of the rgb: form: 1 to 4 hex digits, scaled to 0-255.
    static std::expected<std::uint8_t, RgbError> parseHexChannel(std::string_view text) noexcept;
    // One component of the rgbi: form: a decimal in 0 ... 1, scaled to 0-255.
    static std::expected<std::uint8_t, RgbError> parseIntensity(std::string_view text) noexcept;
};

// The X11 colour-name table (case-insensitive for ASCII letters).
struct ColorName {
    std::string_view name;
    RGB rgb;
};
std::optional<RGB> lookupColorName(std::string_view name) noexcept;
std::span<const ColorName> colorNames() noexcept;

}  // namespace quorrel
