#pragma once
// Builds the shader programs once on a throw-away context so that the driver's
// shader cache is warm before the first surface draws.

#include <expected>

#include "renderer/RenderError.h"

namespace quorrel {

// Nothing without a GPU; a failed build is returned (and left to the caller to log).
std::expected<void, RenderError> warmGpuPipelines() noexcept;

}  // namespace quorrel
