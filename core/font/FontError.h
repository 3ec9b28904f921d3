#pragma once
// Error values of the font system.

#include <cstdint>
#include <expected>
#include <string_view>

namespace quorrel::font {

#define QUORREL_FONT_ERRORS(X)                                                                                 \
    X(OutOfMemory)                                                                                             \
    X(InvalidSVGTable)                                                                                         \
    X(FontInitFailure)                                                                                         \
    X(SetSizeFailed) X(CollectionFull) X(DeferredLoadingUnavailable) X(DefaultUnavailable) X(SpecialHasNoFace) \
        X(IndexOutOfBounds) X(CannotLoadPrimaryFont) X(AtlasFull) X(InvalidAtlasFormat) X(CodepointTooLarge)   \
            X(Utf8CannotEncodeSurrogateHalf) X(FontNotFound) X(BuiltinFontMissing) X(SpriteDrawFailed)         \
                X(RasterizeFailed) X(ShapingFailed)

enum class FontError : std::uint8_t {
#define QUORREL_FONT_ERROR_ENUM(name) name,
    QUORREL_FONT_ERRORS(QUORREL_FONT_ERROR_ENUM)
#undef QUORREL_FONT_ERROR_ENUM
};

constexpr std::string_view errorName(FontError e) noexcept {
    switch (e) {
#define QUORREL_FONT_ERROR_NAME(name) \
    case FontError::name: return #name;
        QUORREL_FONT_ERRORS(QUORREL_FONT_ERROR_NAME)
#undef QUORREL_FONT_ERROR_NAME
    }
    return "Unexpected";
}

template <class T>
using FontResult = std::expected<T, FontError>;

}  // namespace quorrel::font
