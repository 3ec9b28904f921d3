/*
 * Turns EGL and OpenGL codes into readable text. Each public function looks up the name of its
 * code and hands both to gpuErrorNamed, which falls back to the number alone when the name is
 * empty.
 */
#include "renderer/GpuErrorText.h"

#include <array>
#include <charconv>

namespace quorrel {

namespace {

std::string gpuErrorHex(std::uint32_t code) {
    // Eight digits hold the largest 32-bit value in hex, so to_chars cannot run out of room.
    std::array<char, 8> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), code, 16).ptr;
    std::string hex(digits.data(), end);
    for (char& c : hex) c = c >= 'a' && c <= 'f' ? char(c - 'a' + 'A') : c;
    // Pads to at least four digits: 0x505 gives "505", one zero is added, and the result is
    // "0x0505". Longer numbers are not cut.
    return "0x" + std::string(hex.size() < 4 ? 4 - hex.size() : 0, '0') + hex;
}

std::string_view eglErrorName(std::uint32_t code) {
    // The order is the numbering: entry i names code 0x3000 + i, so an entry must not be moved or
    // left out.
    static constexpr std::array<std::string_view, 15> names = {
        "EGL_SUCCESS",       "EGL_NOT_INITIALIZED", "EGL_BAD_ACCESS",        "EGL_BAD_ALLOC",
        "EGL_BAD_ATTRIBUTE", "EGL_BAD_CONFIG",      "EGL_BAD_CONTEXT",       "EGL_BAD_CURRENT_SURFACE",
        "EGL_BAD_DISPLAY",   "EGL_BAD_MATCH",       "EGL_BAD_NATIVE_PIXMAP", "EGL_BAD_NATIVE_WINDOW",
        "EGL_BAD_PARAMETER", "EGL_BAD_SURFACE",     "EGL_CONTEXT_LOST",
    };
    // The lower bound is checked first, or the unsigned subtraction would wrap. 0x3008 gives index
    // 8, EGL_BAD_DISPLAY; 0x300F gives 15, past the end, and so an empty name.
    return code >= 0x3000 && code - 0x3000 < names.size() ? names[code - 0x3000] : std::string_view();
}

std::string_view glErrorName(std::uint32_t code) {
    // Entry i names code 0x0500 + i, in the same way.
    static constexpr std::array<std::string_view, 8> names = {
        "GL_INVALID_ENUM",
        "GL_INVALID_VALUE",
        "GL_INVALID_OPERATION",
        "GL_STACK_OVERFLOW",
        "GL_STACK_UNDERFLOW",
        "GL_OUT_OF_MEMORY",
        "GL_INVALID_FRAMEBUFFER_OPERATION",
        "GL_CONTEXT_LOST",
    };
    return code >= 0x0500 && code - 0x0500 < names.size() ? names[code - 0x0500] : std::string_view();
}

std::string_view glFramebufferStatusName(std::uint32_t status) {
    // These values have gaps between them, so a switch serves instead of a table.
    switch (status) {
    case 0x8219: return "GL_FRAMEBUFFER_UNDEFINED";
    case 0x8CD6: return "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT";
    case 0x8CD7: return "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT";
    case 0x8CDB: return "GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER";
    case 0x8CDC: return "GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER";
    case 0x8CDD: return "GL_FRAMEBUFFER_UNSUPPORTED";
    case 0x8D56: return "GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE";
    case 0x8DA8: return "GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS";
    default: return {};
    }
}

std::string gpuErrorNamed(std::string_view name, std::uint32_t code) {
    return name.empty() ? gpuErrorHex(code) : std::string(name) + " (" + gpuErrorHex(code) + ")";
}

}  // namespace

std::string eglErrorText(std::string_view call, std::uint32_t code) {
    return std::string(call) + " failed: " + gpuErrorNamed(eglErrorName(code), code);
}

std::string glErrorText(std::uint32_t code) { return "OpenGL error " + gpuErrorNamed(glErrorName(code), code); }

std::string glFramebufferText(std::uint32_t status) {
    return "OpenGL framebuffer incomplete: " + gpuErrorNamed(glFramebufferStatusName(status), status);
}

}  // namespace quorrel
