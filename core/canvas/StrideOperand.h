#pragma once
// Moving pixels between a PixelStride and a 16-pixel IntBatch.

#include <cstddef>

#include "canvas/CanvasSurface.h"
#include "canvas/CompositeOperator.h"

namespace quorrel::canvas {

namespace StrideOperand {
// Pixels offset .. offset+15 of the stride.
IntBatch loadBatch(const PixelStride& stride, std::size_t offset) noexcept;
// Pixels offset .. offset+n-1 (n 1..15) in lanes 0..n-1; the other lanes are zero, except
// alpha 255 in every lane for formats without alpha. Only the n pixels are read.
IntBatch loadPartial(const PixelStride& stride, std::size_t offset, std::size_t n) noexcept;
}  // namespace StrideOperand

namespace Compositor {
// Writes the 16 lanes to pixels offset .. offset+15, keeping each lane's low 8 bits.
void storeBatch(const IntBatch& batch, const PixelStride& stride, std::size_t offset) noexcept;
// Writes lanes 0 .. count-1 to pixels offset .. offset+count-1.
void storePartial(const IntBatch& batch, const PixelStride& stride, std::size_t offset, std::size_t count) noexcept;
}  // namespace Compositor

}  // namespace quorrel::canvas
