/*
 * Gives the renderer's failures one-byte codes and turns a code into its enumerator's name.
 */
#pragma once
// The renderer's error values.

#include <cstdint>
#include <string_view>

namespace quorrel {

// The first value, 0, is already an error, so success has to be carried outside the enum, as
// std::expected does. A new value needs its case in errorName too.
enum class RenderError : std::uint8_t {
    OutOfMemory,
    NoGpuDevice,
    GpuFailed,
    UploadFailed,
    DecodeError,
    Overflow,
    ImageConversionError,
    ImageTooLarge,
    PlacementMissingPlacement,
    PlacementGridOutOfBounds,
    AtlasFull,
    GlyphNotFound,
    ShapeFailed,
    RegexFailed,
    RetryLimit,
    CodepointTooLarge,
    Cancelled,
};

// The switch has no default, so a compiler that warns of unhandled enumerators points out a value
// added without a name. A number outside the enum falls through to "Unexpected". The names are
// literals, so the returned view stays valid for the whole run.
constexpr std::string_view errorName(RenderError e) noexcept {
    switch (e) {
    case RenderError::OutOfMemory: return "OutOfMemory";
    case RenderError::NoGpuDevice: return "NoGpuDevice";
    case RenderError::GpuFailed: return "GpuFailed";
    case RenderError::UploadFailed: return "UploadFailed";
    case RenderError::DecodeError: return "DecodeError";
    case RenderError::Overflow: return "Overflow";
    case RenderError::ImageConversionError: return "ImageConversionError";
    case RenderError::ImageTooLarge: return "ImageTooLarge";
    case RenderError::PlacementMissingPlacement: return "PlacementMissingPlacement";
    case RenderError::PlacementGridOutOfBounds: return "PlacementGridOutOfBounds";
    case RenderError::AtlasFull: return "AtlasFull";
    case RenderError::GlyphNotFound: return "GlyphNotFound";
    case RenderError::ShapeFailed: return "ShapeFailed";
    case RenderError::RegexFailed: return "RegexFailed";
    case RenderError::RetryLimit: return "RetryLimit";
    case RenderError::CodepointTooLarge: return "CodepointTooLarge";
    case RenderError::Cancelled: return "Cancelled";
    }
    return "Unexpected";
}

}  // namespace quorrel
