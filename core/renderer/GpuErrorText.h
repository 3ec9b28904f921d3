#pragma once
// The reason a GPU could not be had or could not draw, in the words of EGL and OpenGL, for the
// host to show and log.

#include <cstdint>
#include <string>
#include <string_view>

namespace quorrel {

// "eglCreateContext failed: EGL_BAD_MATCH (0x3009)"; an unknown code keeps its number alone.
std::string eglErrorText(std::string_view call, std::uint32_t code);
// "OpenGL error GL_OUT_OF_MEMORY (0x0505)"; an unknown code keeps its number alone.
std::string glErrorText(std::uint32_t code);
// "OpenGL framebuffer incomplete: GL_FRAMEBUFFER_UNSUPPORTED (0x8CDD)", for a status that is not complete.
std::string glFramebufferText(std::uint32_t status);

}  // namespace quorrel
