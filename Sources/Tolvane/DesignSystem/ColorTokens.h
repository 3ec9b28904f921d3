#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tolvane {

// 0xRRGGBB in the low 24 bits; the top byte is zero.
using ColorValue = std::uint32_t;

namespace P {

// The 36 colour tokens, in table order. Views name every colour by one of these.
enum class TokenName : std::uint8_t {
    canvas,
    sidebar,
    surface,
    inset,
    raised,
    hover,
    active,
    border,
    borderStrong,
    pill,
    pillBorder,
    text,
    text2,
    text3,
    text4,
    accent,
    accentHover,
    accentActive,
    accentText,
    accentSoft,
    onAccent,
    okFg,
    okDot,
    okSoft,
    warnFg,
    warnDot,
    warnSoft,
    badFg,
    badDot,
    badSoft,
    onBad,
    selection,
    scrim,
    ansiMagenta,
    ansiCyan,
    ansiWhite,
};

inline constexpr std::size_t tokenCount = 36;

// One row of the token table.
struct Token {
    TokenName token;
    std::string_view name;
    ColorValue light;
    ColorValue dark;
    double lightAlpha;
    double darkAlpha;

    friend bool operator==(const Token&, const Token&) = default;
};

// The rows in table order.
const std::array<Token, tokenCount>& tokens();

// The row of a token.
const Token& token(TokenName name);

// The token's name as the table writes it.
std::string_view name(TokenName name);

// Exact, case-sensitive lookup of a name from outside the code (theme files, the gallery);
// any other text gives nothing.
std::optional<TokenName> tokenNamed(std::string_view name);

}  // namespace P
}  // namespace tolvane
