#pragma once
// Error values of the vector canvas.

#include <cstdint>
#include <expected>
#include <string_view>

namespace quorrel::canvas {

enum class CanvasError : std::uint8_t {
    OutOfMemory,
    NoCurrentPoint,
    InvalidWidth,
    InvalidHeight,
    InvalidState,
    InvalidMatrix,
    PathNotClosed,
    PixelSourceNotPreMultiplied,
    // Geometry that cannot be scan converted: non-finite extents (a NaN or
    // infinite transform or line width), a non-finite tolerance, or a working
    // buffer beyond any size.
    InvalidGeometry,
};

constexpr std::string_view errorName(CanvasError e) noexcept {
    switch (e) {
    case CanvasError::OutOfMemory: return "OutOfMemory";
    case CanvasError::NoCurrentPoint: return "NoCurrentPoint";
    case CanvasError::InvalidWidth: return "InvalidWidth";
    case CanvasError::InvalidHeight: return "InvalidHeight";
    case CanvasError::InvalidState: return "InvalidState";
    case CanvasError::InvalidMatrix: return "InvalidMatrix";
    case CanvasError::PathNotClosed: return "PathNotClosed";
    case CanvasError::PixelSourceNotPreMultiplied: return "PixelSourceNotPreMultiplied";
    case CanvasError::InvalidGeometry: return "InvalidGeometry";
    }
    return "InvalidState";
}

using Status = std::expected<void, CanvasError>;

inline Status fail(CanvasError e) { return std::unexpected(e); }

}  // namespace quorrel::canvas
