/*
 * Checks the messages built for EGL errors, OpenGL errors and incomplete framebuffers against
 * literal strings. A code with a known name gives that name and the hex number in brackets, and
 * any other tested code gives the number alone.
 */
#include <gtest/gtest.h>

#include "renderer/GpuErrorText.h"

namespace {

// The reason the host shows for a terminal that cannot be drawn names EGL's or OpenGL's error.
TEST(GpuErrorText, NamesTheErrorAndKeepsItsNumber) {
    struct Case {
        std::string text, expected;
    };
    // Each of the three functions also gets a code it has no name for: 0x300F, 0x0508 and 0 come
    // back as bare numbers. 0x12 becomes 0x0012, so short numbers are padded to four digits.
    const Case cases[] = {
        {quorrel::eglErrorText("eglInitialize", 0x3001), "eglInitialize failed: EGL_NOT_INITIALIZED (0x3001)"},
        {quorrel::eglErrorText("eglCreateContext", 0x3009), "eglCreateContext failed: EGL_BAD_MATCH (0x3009)"},
        {quorrel::eglErrorText("eglMakeCurrent", 0x300E), "eglMakeCurrent failed: EGL_CONTEXT_LOST (0x300E)"},
        {quorrel::eglErrorText("eglGetDisplay", 0x300F), "eglGetDisplay failed: 0x300F"},
        {quorrel::glErrorText(0x0505), "OpenGL error GL_OUT_OF_MEMORY (0x0505)"},
        {quorrel::glErrorText(0x0500), "OpenGL error GL_INVALID_ENUM (0x0500)"},
        {quorrel::glErrorText(0x0507), "OpenGL error GL_CONTEXT_LOST (0x0507)"},
        {quorrel::glErrorText(0x0508), "OpenGL error 0x0508"},
        {quorrel::glErrorText(0x12), "OpenGL error 0x0012"},
        {quorrel::glFramebufferText(0x8CDD), "OpenGL framebuffer incomplete: GL_FRAMEBUFFER_UNSUPPORTED (0x8CDD)"},
        {quorrel::glFramebufferText(0x8219), "OpenGL framebuffer incomplete: GL_FRAMEBUFFER_UNDEFINED (0x8219)"},
        {quorrel::glFramebufferText(0), "OpenGL framebuffer incomplete: 0x0000"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

}  // namespace
