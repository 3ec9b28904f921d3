/*
 * Opens one EGL display for the process and makes OpenGL 4.5 core contexts on it that draw without
 * a window surface. create() goes from display to context to current context, then reads the
 * limits of the driver; createSharing() makes a second context on the same display and copies
 * those limits. Devices are counted under displayMutex, and the destructor that brings the count
 * to zero terminates the display. A new context is counted as soon as its device owns it, because
 * the destructor takes one off for it.
 */
#include "renderer/GpuDevice.h"

#include <dlfcn.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <link.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "os/Log.h"
#include "renderer/GpuErrorText.h"

namespace quorrel {

// The store in create() makes this object file refer to the symbol, so a link has to bring in the
// unit that defines it. The value is not read here.
extern std::atomic<int> posixRegexShimAnchor;

namespace {

std::recursive_mutex displayMutex;  // recursive: a device that fails while made goes under it
// Counts the devices that hold a context; read and changed only under displayMutex.
std::size_t liveDevices = 0;

// The driver stays loaded once the display ends: loading it again would cost each terminal
// opened after, and what it keeps for the process would be lost with it.
void keepDriverLoaded() {
    static std::once_flag once;
    // Runs once per process, after the first context exists, since the driver must already be
    // loaded to be found by name.
    std::call_once(once, [] {
        std::vector<std::string> drivers;
        // Names are gathered first, so that dlopen runs after the walk and not inside the loader's
        // callback.
        dl_iterate_phdr(
            [](dl_phdr_info* info, std::size_t, void* out) {
                const std::string_view name = info->dlpi_name != nullptr ? info->dlpi_name : "";
                if (name.ends_with("_dri.so")) static_cast<std::vector<std::string>*>(out)->emplace_back(name);
                return 0;
            },
            &drivers);
        // RTLD_NOLOAD loads nothing new: it finds the library already in the process, and
        // RTLD_NODELETE then marks that one as never to be unloaded.
        for (const std::string& driver : drivers) dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    });
}

std::expected<EGLDisplay, std::string> openDisplay() {
    // Asked with EGL_NO_DISPLAY because this is a client extension, known before a display exists.
    if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
        EGLDisplay d = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        // A failure here is not reported: the default display is tried next, and the caller sees
        // only its error. Initializing a display that is already initialized does no harm, so
        // later devices take this path too.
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
    // No config is tied to the context, as it is made current without surfaces.
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, share, attributes);
    if (context != EGL_NO_CONTEXT) return context;
    // Read before logging, since a later EGL call on this thread would replace the code.
    const auto code = std::uint32_t(eglGetError());
    log::emit(log::Scope::metal, log::Level::error,
              "gpu error=no OpenGL 4.5 core context egl=", log::Hex{std::uint64_t(code)});
    return std::unexpected(eglErrorText("eglCreateContext(OpenGL 4.5 core)", code));
}

}  // namespace

std::expected<std::unique_ptr<GpuDevice>, std::string> GpuDevice::create() {
    posixRegexShimAnchor.store(1, std::memory_order_relaxed);
    std::lock_guard lock(displayMutex);
    auto display = openDisplay();
    if (!display) return std::unexpected(display.error());
    // The API bound to the thread decides what kind of context eglCreateContext makes; without
    // this it would be OpenGL ES, the default.
    if (!eglBindAPI(EGL_OPENGL_API))
        return std::unexpected(eglErrorText("eglBindAPI(OpenGL)", std::uint32_t(eglGetError())));
    auto context = createContext(*display, EGL_NO_CONTEXT);
    if (!context) return std::unexpected(context.error());
    keepDriverLoaded();
    std::unique_ptr<GpuDevice> device(new GpuDevice());
    // Both handles are set before anything more can fail, so from here the destructor cleans up.
    device->display_ = *display;
    device->context_ = *context;
    ++liveDevices;
    // The error text is built before the device is destroyed, so the EGL calls of its destructor
    // cannot change the code.
    if (!device->makeCurrent()) return std::unexpected(eglErrorText("eglMakeCurrent", std::uint32_t(eglGetError())));
    GLint maxSize = 0;
    // Limits can be read only with the context current, and create() leaves it current on the
    // calling thread.
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (maxSize > 0) device->maxTextureSize_ = std::uint32_t(maxSize);
    GLfloat pointSizes[2] = {1, 1};
    glGetFloatv(GL_POINT_SIZE_RANGE, pointSizes);
    // The range check keeps the cast to an integer defined. The fraction is dropped: a largest
    // size of 255.875 gives 255. Outside the range the default of 1 stays.
    if (pointSizes[1] >= 1 && pointSizes[1] < 65536) device->maxPointSize_ = std::uint32_t(pointSizes[1]);
    if (const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER)))
        device->software_ = std::strstr(name, "llvmpipe") != nullptr || std::strstr(name, "softpipe") != nullptr;
    return device;
}

std::expected<std::unique_ptr<GpuDevice>, std::string> GpuDevice::createSharing() const {
    std::lock_guard lock(displayMutex);
    if (!eglBindAPI(EGL_OPENGL_API))
        return std::unexpected(eglErrorText("eglBindAPI(OpenGL)", std::uint32_t(eglGetError())));
    auto context = createContext(display_, context_);
    if (!context) return std::unexpected(context.error());
    std::unique_ptr<GpuDevice> device(new GpuDevice());
    device->display_ = display_;
    device->context_ = *context;
    ++liveDevices;
    // Copied, not queried: the new context is not current here, and the caller's current context
    // is left alone.
    device->maxTextureSize_ = maxTextureSize_;
    device->maxPointSize_ = maxPointSize_;
    device->software_ = software_;
    return device;
}

std::size_t GpuDevice::liveCount() noexcept {
    std::lock_guard lock(displayMutex);
    return liveDevices;
}

GpuDevice::~GpuDevice() {
    if (display_ == nullptr) return;
    std::lock_guard lock(displayMutex);
    // Another thread's context stays current there (a shared device may go anywhere).
    if (eglGetCurrentContext() == context_) eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context_ != nullptr) eglDestroyContext(display_, context_);
    // The display is shared by every device of the process: it ends with the last.
    if (context_ != nullptr && --liveDevices == 0) eglTerminate(display_);
}

// Fails while the context is current on another thread, which must call release() first. With no
// surfaces bound, drawing has to go to framebuffer objects.
bool GpuDevice::makeCurrent() noexcept {
    // The bound API is the thread's: a worker's first call has none bound.
    return eglBindAPI(EGL_OPENGL_API) && eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
}

void GpuDevice::release() noexcept { eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }

}  // namespace quorrel
