/*
 * Gives page operations one small error code and a printable name for it. errorName pairs each
 * enumerator with a string literal, so naming an error allocates nothing and the returned view
 * stays valid for the whole run.
 */
#pragma once
// Errors of page operations. A caller answers an out-of-memory page error by
// growing the matching capacity field and retrying on the larger page.

#include <cstdint>
#include <string_view>

namespace quorrel {

enum class PageError : std::uint8_t {
    OutOfMemory,
    NeedsRehash,
    OutOfSpace,
    StyleSetOutOfMemory,
    StyleSetNeedsRehash,
    HyperlinkSetOutOfMemory,
    HyperlinkSetNeedsRehash,
    HyperlinkMapOutOfMemory,
    GraphemeMapOutOfMemory,
    GraphemeAllocOutOfMemory,
    StringAllocOutOfMemory,
    StringsOutOfMemory,
    SetOutOfMemory,
    SetNeedsRehash,
};

// Usable in constant expressions. The switch has no default label, so a compiler that checks enum
// switches can point out an enumerator added above without a name here.
constexpr std::string_view errorName(PageError e) noexcept {
    switch (e) {
    case PageError::OutOfMemory: return "OutOfMemory";
    case PageError::NeedsRehash: return "NeedsRehash";
    case PageError::OutOfSpace: return "OutOfSpace";
    case PageError::StyleSetOutOfMemory: return "StyleSetOutOfMemory";
    case PageError::StyleSetNeedsRehash: return "StyleSetNeedsRehash";
    case PageError::HyperlinkSetOutOfMemory: return "HyperlinkSetOutOfMemory";
    case PageError::HyperlinkSetNeedsRehash: return "HyperlinkSetNeedsRehash";
    case PageError::HyperlinkMapOutOfMemory: return "HyperlinkMapOutOfMemory";
    case PageError::GraphemeMapOutOfMemory: return "GraphemeMapOutOfMemory";
    case PageError::GraphemeAllocOutOfMemory: return "GraphemeAllocOutOfMemory";
    case PageError::StringAllocOutOfMemory: return "StringAllocOutOfMemory";
    case PageError::StringsOutOfMemory: return "StringsOutOfMemory";
    case PageError::SetOutOfMemory: return "SetOutOfMemory";
    case PageError::SetNeedsRehash: return "SetNeedsRehash";
    }
    // Reached only by a value outside the enumerators, such as one cast from a larger integer.
    return "Unexpected";
}

}  // namespace quorrel
