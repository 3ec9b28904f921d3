/*
 * Names the failures that font code returns as values and pairs them with a successful result in
 * FontResult, so a caller tests the result instead of catching an exception.
 */
#pragma once
// Error values of the font system.

#include <cstdint>
#include <expected>
#include <string_view>

namespace quorrel::font {

enum class FontError : std::uint8_t {
    OutOfMemory,
    InvalidSVGTable,
    FontInitFailure,
    SetSizeFailed,
    CollectionFull,
    DeferredLoadingUnavailable,
    DefaultUnavailable,
    SpecialHasNoFace,
    IndexOutOfBounds,
    CannotLoadPrimaryFont,
    AtlasFull,
    InvalidAtlasFormat,
    CodepointTooLarge,
    Utf8CannotEncodeSurrogateHalf,
    FontNotFound,
    SpriteDrawFailed,
    RasterizeFailed,
};

// Gives the enumerator's own spelling, so AtlasFull yields "AtlasFull". The views refer to string
// literals and stay valid for the whole run. Without a default label, a compiler can warn when a
// new enumerator has no case here.
constexpr std::string_view errorName(FontError e) noexcept {
    switch (e) {
    case FontError::OutOfMemory: return "OutOfMemory";
    case FontError::InvalidSVGTable: return "InvalidSVGTable";
    case FontError::FontInitFailure: return "FontInitFailure";
    case FontError::SetSizeFailed: return "SetSizeFailed";
    case FontError::CollectionFull: return "CollectionFull";
    case FontError::DeferredLoadingUnavailable: return "DeferredLoadingUnavailable";
    case FontError::DefaultUnavailable: return "DefaultUnavailable";
    case FontError::SpecialHasNoFace: return "SpecialHasNoFace";
    case FontError::IndexOutOfBounds: return "IndexOutOfBounds";
    case FontError::CannotLoadPrimaryFont: return "CannotLoadPrimaryFont";
    case FontError::AtlasFull: return "AtlasFull";
    case FontError::InvalidAtlasFormat: return "InvalidAtlasFormat";
    case FontError::CodepointTooLarge: return "CodepointTooLarge";
    case FontError::Utf8CannotEncodeSurrogateHalf: return "Utf8CannotEncodeSurrogateHalf";
    case FontError::FontNotFound: return "FontNotFound";
    case FontError::SpriteDrawFailed: return "SpriteDrawFailed";
    case FontError::RasterizeFailed: return "RasterizeFailed";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "Unexpected";
}

// Holds either a T or a FontError; a failure is returned through std::unexpected.
template <class T>
using FontResult = std::expected<T, FontError>;

}  // namespace quorrel::font
