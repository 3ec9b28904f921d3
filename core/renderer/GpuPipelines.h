#pragma once
// The shader programs and vertex layouts every frame draws with, built from
// the GLSL sources embedded in the library.

#include <expected>
#include <string_view>

#include "renderer/RenderError.h"

namespace quorrel {

// The embedded source of a shader file (resources/shaders), or empty.
std::string_view shaderSource(std::string_view name) noexcept;

struct GpuPipelines {
    unsigned bgColor = 0;
    unsigned cellBg = 0;
    unsigned screenBg = 0;  // the screen's background and the cells' in one pass, without blending
    unsigned bgRuns = 0;    // opaque cell backgrounds as quads of runs of one colour
    unsigned cellText = 0;
    // The same for frames with native blending and no minimum contrast, without those paths: a
    // software rasterizer runs both sides of every branch, for each vertex and pixel.
    unsigned plainText = 0;
    unsigned pointText = 0;  // and each glyph one point, where the device draws points that large
    unsigned image = 0;
    unsigned bgImage = 0;
    // Vertex layouts: none (text cells are read from a storage buffer), image vertex (40),
    // background image record (8).
    unsigned emptyLayout = 0;
    unsigned imageLayout = 0;
    unsigned bgImageLayout = 0;
    bool released = true;

    // Compiles and links the nine programs; on failure nothing of the
    // attempt survives and the compiler's log is logged.
    static std::expected<GpuPipelines, RenderError> build();
    // Deletes everything once; the empty value releases nothing.
    void release() noexcept;
};

}  // namespace quorrel
