/*
 * Holds the built-in colour table and looks rows up by token or by name. A token's numeric value
 * is its row index, so token() reads its row directly, and a check at build time keeps table and
 * enum in step.
 */
#include "Tolvane/DesignSystem/ColorTokens.h"

namespace tolvane::P {

namespace {

using enum TokenName;

// Each row holds a token, its name, its light and dark colours as 0xRRGGBB, and two opacities. A
// new token needs its row at the position it has in the enum.
constexpr std::array<Token, tokenCount> table = {{
    {canvas, "canvas", 0xFFFFFF, 0x0E0F12, 1.0, 1.0},
    {sidebar, "sidebar", 0xF7F7F8, 0x14151A, 1.0, 1.0},
    {surface, "surface", 0xFFFFFF, 0x18191D, 1.0, 1.0},
    {inset, "inset", 0xF1F1F4, 0x1E1F24, 1.0, 1.0},
    {raised, "raised", 0xFFFFFF, 0x20212A, 1.0, 1.0},
    {hover, "hover", 0xF0F0F3, 0x1C1D22, 1.0, 1.0},
    {active, "active", 0xE6E6EA, 0x24262C, 1.0, 1.0},
    {border, "border", 0xE3E3E8, 0x26282F, 1.0, 1.0},
    {borderStrong, "borderStrong", 0xCFCFD6, 0x363A42, 1.0, 1.0},
    {pill, "pill", 0xFFFFFF, 0x3A3D47, 1.0, 1.0},
    {pillBorder, "pillBorder", 0xE3E3E8, 0x484C56, 1.0, 1.0},
    {text, "text", 0x17171B, 0xEDEEF1, 1.0, 1.0},
    {text2, "text2", 0x5E5E68, 0x9EA1AA, 1.0, 1.0},
    {text3, "text3", 0x6B6B74, 0x84878F, 1.0, 1.0},
    {text4, "text4", 0xB0B0B8, 0x4C4F58, 1.0, 1.0},
    {accent, "accent", 0x4A58D8, 0x7C88F4, 1.0, 1.0},
    {accentHover, "accentHover", 0x3F4CC7, 0x8F99F7, 1.0, 1.0},
    {accentActive, "accentActive", 0x3542B3, 0x6B78E8, 1.0, 1.0},
    {accentText, "accentText", 0x4150CF, 0x9AA4F8, 1.0, 1.0},
    {accentSoft, "accentSoft", 0xEDEFFC, 0x1E2140, 1.0, 1.0},
    {onAccent, "onAccent", 0xFFFFFF, 0x0E0F12, 1.0, 1.0},
    {okFg, "okFg", 0x1C7A47, 0x5FD08A, 1.0, 1.0},
    {okDot, "okDot", 0x22A35E, 0x3DBF72, 1.0, 1.0},
    {okSoft, "okSoft", 0xE6F6EC, 0x13261B, 1.0, 1.0},
    {warnFg, "warnFg", 0x9A5A05, 0xE8B45A, 1.0, 1.0},
    {warnDot, "warnDot", 0xDB8A12, 0xE09A2A, 1.0, 1.0},
    {warnSoft, "warnSoft", 0xFBF1DF, 0x2D2412, 1.0, 1.0},
    {badFg, "badFg", 0xC42D2D, 0xF27A77, 1.0, 1.0},
    {badDot, "badDot", 0xE24D4D, 0xE85D5B, 1.0, 1.0},
    {badSoft, "badSoft", 0xFCE9E9, 0x30181A, 1.0, 1.0},
    {onBad, "onBad", 0xFFFFFF, 0x0E0F12, 1.0, 1.0},
    {selection, "selection", 0x4A58D8, 0x7C88F4, 0.22, 0.3},
    {scrim, "scrim", 0x17171B, 0x000000, 0.2, 0.45},
    {ansiMagenta, "ansiMagenta", 0xA15BD8, 0xC48BF0, 1.0, 1.0},
    {ansiCyan, "ansiCyan", 0x1E8FA6, 0x5BC4D8, 1.0, 1.0},
    {ansiWhite, "ansiWhite", 0xE3E3E8, 0xEDEEF1, 1.0, 1.0},
}};

// Row i must describe token i, so that a token indexes its own row.
constexpr bool rowsInEnumOrder() {
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (static_cast<std::size_t>(table[i].token) != i) return false;
    }
    return true;
}
// Swapping the rows of hover (5) and active (6) would put token 6 at index 5 and stop the build;
// without this check, token() would silently return the wrong colour.
static_assert(rowsInEnumOrder());

}  // namespace

const std::array<Token, tokenCount>& tokens() { return table; }

// There is no range check, so the value must be a real token, not an arbitrary number cast to the
// enum.
const Token& token(TokenName name) { return table[static_cast<std::size_t>(name)]; }

std::string_view name(TokenName name) { return token(name).name; }

std::optional<TokenName> tokenNamed(std::string_view name) {
    // Names are compared exactly and with case: "text2" finds its token, while "Text2" or an empty
    // name gives nothing.
    for (const Token& row : table) {
        if (row.name == name) return row.token;
    }
    return std::nullopt;
}

}  // namespace tolvane::P
