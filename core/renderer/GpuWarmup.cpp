#include "renderer/GpuWarmup.h"

#include "renderer/GpuDevice.h"
#include "renderer/GpuPipelines.h"

namespace quorrel {

std::expected<void, RenderError> warmGpuPipelines() noexcept {
    auto device = GpuDevice::create();
    if (!device) return {};  // no GPU: nothing to warm
    if (!(*device)->makeCurrent()) return std::unexpected(RenderError::GpuFailed);
    // The programs do not depend on the target's pixel format: one build covers both.
    auto pipelines = GpuPipelines::build();
    if (pipelines) pipelines->release();
    (*device)->release();
    if (!pipelines) return std::unexpected(pipelines.error());
    return {};
}

}  // namespace quorrel
