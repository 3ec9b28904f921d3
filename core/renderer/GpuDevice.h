#pragma once
// The GPU a renderer draws with: an OpenGL 4.5 core context on a surfaceless
// EGL display (Mesa's surfaceless platform, else the default display). The
// context is current on one thread at a time: the renderer thread. A second
// device may share its objects (textures made on another thread).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "renderer/RenderError.h"

namespace quorrel {

class GpuDevice {
public:
    // Opens a display and creates a context; when neither platform gives one,
    // the reason in EGL's words.
    static std::expected<std::unique_ptr<GpuDevice>, std::string> create();
    // The devices alive in the process. The display ends with the last of them, and with it the
    // driver's threads and caches; the next device opens it again.
    static std::size_t liveCount() noexcept;
    // A context on the same display sharing this one's objects, current nowhere yet.
    std::expected<std::unique_ptr<GpuDevice>, std::string> createSharing() const;
    ~GpuDevice();
    GpuDevice(const GpuDevice&) = delete;
    GpuDevice& operator=(const GpuDevice&) = delete;

    // Makes the context current on the calling thread; false on failure.
    bool makeCurrent() noexcept;
    // Leaves the calling thread without a current context.
    void release() noexcept;

    std::uint32_t maxTextureSize() const noexcept { return maxTextureSize_; }
    // The largest point side the context draws, in pixels.
    std::uint32_t maxPointSize() const noexcept { return maxPointSize_; }
    // The context rasterizes on the CPU (Mesa's llvmpipe or softpipe).
    bool software() const noexcept { return software_; }

private:
    GpuDevice() = default;
    void* display_ = nullptr;
    void* context_ = nullptr;
    std::uint32_t maxTextureSize_ = 8192;
    std::uint32_t maxPointSize_ = 1;
    bool software_ = false;
};

}  // namespace quorrel
