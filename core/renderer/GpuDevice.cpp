#include "renderer/GpuDevice.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <atomic>
#include <cstring>

#include "os/Log.h"
#include "renderer/GpuErrorText.h"

namespace quorrel {

extern std::atomic<int> posixRegexShimAnchor;

namespace {

std::expected<EGLDisplay, std::string> openDisplay() {
    if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
        EGLDisplay d = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr)) return d;
    }
    EGLDisplay d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (d == EGL_NO_DISPLAY) return std::unexpected(eglErrorText("eglGetDisplay", std::uint32_t(eglGetError())));
    if (!eglInitialize(d, nullptr, nullptr))
        return std::unexpected(eglErrorText("eglInitialize", std::uint32_t(eglGetError())));
    return d;
}

std::expected<EGLContext, std::string> createContext(EGLDisplay display, EGLContext share) {
    const EGLint attributes[] = {
        EGL_CONTEXT_MAJOR_VERSION,           4,       EGL_CONTEXT_MINOR_VERSION, 5, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, share, attributes);
    if (context != EGL_NO_CONTEXT) return context;
    const auto code = std::uint32_t(eglGetError());
    log::emit(log::Scope::metal, log::Level::error,
              "gpu error=no OpenGL 4.5 core context egl=", log::Hex{std::uint64_t(code)});
    return std::unexpected(eglErrorText("eglCreateContext(OpenGL 4.5 core)", code));
}

}  // namespace

std::expected<std::unique_ptr<GpuDevice>, std::string> GpuDevice::create() {
    posixRegexShimAnchor.store(1, std::memory_order_relaxed);
    auto display = openDisplay();
    if (!display) return std::unexpected(display.error());
    if (!eglBindAPI(EGL_OPENGL_API))
        return std::unexpected(eglErrorText("eglBindAPI(OpenGL)", std::uint32_t(eglGetError())));
    auto context = createContext(*display, EGL_NO_CONTEXT);
    if (!context) return std::unexpected(context.error());
    std::unique_ptr<GpuDevice> device(new GpuDevice());
    device->display_ = *display;
    device->context_ = *context;
    if (!device->makeCurrent()) return std::unexpected(eglErrorText("eglMakeCurrent", std::uint32_t(eglGetError())));
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (maxSize > 0) device->maxTextureSize_ = std::uint32_t(maxSize);
    GLfloat pointSizes[2] = {1, 1};
    glGetFloatv(GL_POINT_SIZE_RANGE, pointSizes);
    if (pointSizes[1] >= 1 && pointSizes[1] < 65536) device->maxPointSize_ = std::uint32_t(pointSizes[1]);
    if (const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER)))
        device->software_ = std::strstr(name, "llvmpipe") != nullptr || std::strstr(name, "softpipe") != nullptr;
    return device;
}

std::expected<std::unique_ptr<GpuDevice>, std::string> GpuDevice::createSharing() const {
    if (!eglBindAPI(EGL_OPENGL_API))
        return std::unexpected(eglErrorText("eglBindAPI(OpenGL)", std::uint32_t(eglGetError())));
    auto context = createContext(display_, context_);
    if (!context) return std::unexpected(context.error());
    std::unique_ptr<GpuDevice> device(new GpuDevice());
    device->display_ = display_;
    device->context_ = *context;
    device->maxTextureSize_ = maxTextureSize_;
    device->maxPointSize_ = maxPointSize_;
    device->software_ = software_;
    return device;
}

GpuDevice::~GpuDevice() {
    if (display_ == nullptr) return;
    // Another thread's context stays current there (a shared device may go anywhere).
    if (eglGetCurrentContext() == context_) eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context_ != nullptr) eglDestroyContext(display_, context_);
    // The display is shared by every device of the process; EGL keeps it
    // initialised once and terminating it would pull it from the others.
}

bool GpuDevice::makeCurrent() noexcept {
    // The bound API is the thread's: a worker's first call has none bound.
    return eglBindAPI(EGL_OPENGL_API) && eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
}

void GpuDevice::release() noexcept { eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }

}  // namespace quorrel
