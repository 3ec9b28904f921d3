/*
 * Builds the shader programs and vertex layouts from embedded GLSL text. build() takes each
 * program through program(), which compiles two stages with compile() and links them, then makes
 * the layouts with layout(). Compiler and linker logs go to the log, while the caller gets only
 * GpuFailed. A context must be current for build() and for a release() that has something to
 * delete.
 */
#include "renderer/GpuPipelines.h"

#include <epoxy/gl.h>

#include <array>
#include <string>
#include <utility>

#include "os/Log.h"

namespace quorrel {

namespace {

struct ShaderFile {
    std::string_view name;
    std::string_view source;
};

// The included file has to expand to initializers of a name and a source, in that order.
constexpr ShaderFile shaderFiles[] = {
#include "renderer/ShaderSources.inc"
};

void logShaderError(std::string_view what, const std::string& text) {
    log::emit(log::Scope::metal, log::Level::error, "metal error=", what, ": ", std::string_view(text));
}

unsigned compile(GLenum stage, std::string_view body, std::string_view defines = {}) {
    // The order matters: GLSL wants #version before anything else, and the defines come before
    // common.glsl so that they act on it as well as on the body.
    const std::string text = std::string("#version 450 core\n") + std::string(defines) +
                             std::string(shaderSource("common.glsl")) + "\n" + std::string(body);
    const char* src = text.c_str();
    const unsigned shader = glCreateShader(stage);
    glShaderSource(shader, 1, &src, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == 0) {
        // A log longer than the buffer is cut. The length returned leaves out the terminating
        // zero, so the resize drops the unused rest.
        std::string log(4096, '\0');
        GLsizei len = 0;
        glGetShaderInfoLog(shader, GLsizei(log.size()), &len, log.data());
        log.resize(std::size_t(len));
        logShaderError("shader compile", log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

struct ProgramFiles {
    std::string_view vertex, fragment, defines;
};

std::expected<unsigned, RenderError> program(const ProgramFiles& files) {
    // Both stages are compiled before either is checked, so one run logs the errors of both.
    const unsigned vs = compile(GL_VERTEX_SHADER, shaderSource(files.vertex), files.defines);
    const unsigned fs = compile(GL_FRAGMENT_SHADER, shaderSource(files.fragment), files.defines);
    if (vs == 0 || fs == 0) {
        if (vs != 0) glDeleteShader(vs);
        if (fs != 0) glDeleteShader(fs);
        return std::unexpected(RenderError::GpuFailed);
    }
    const unsigned p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    // An attached shader is only marked for deletion here and goes when the program does, so there
    // is nothing to free later but the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (ok == 0) {
        std::string log(4096, '\0');
        GLsizei len = 0;
        glGetProgramInfoLog(p, GLsizei(log.size()), &len, log.data());
        log.resize(std::size_t(len));
        logShaderError("program link", log);
        glDeleteProgram(p);
        return std::unexpected(RenderError::GpuFailed);
    }
    return p;
}

struct Attribute {
    unsigned index;
    int size;
    GLenum type;
    // In bytes from the start of a record; the stride is not part of the layout and is given where
    // a buffer is bound.
    unsigned offset;
    bool integer;
};

unsigned layout(std::initializer_list<Attribute> attributes) {
    unsigned vao = 0;
    glCreateVertexArrays(1, &vao);
    for (const Attribute& a : attributes) {
        glEnableVertexArrayAttrib(vao, a.index);
        if (a.integer) glVertexArrayAttribIFormat(vao, a.index, a.size, a.type, a.offset);
        else glVertexArrayAttribFormat(vao, a.index, a.size, a.type, GL_FALSE, a.offset);
        glVertexArrayAttribBinding(vao, a.index, 0);
    }
    // Divisor 1 moves on one record per instance, not per vertex, so the vertices of an instance
    // share its record. The attributes all read from binding 0.
    if (attributes.size() != 0) glVertexArrayBindingDivisor(vao, 0, 1);
    return vao;
}

}  // namespace

std::string_view shaderSource(std::string_view name) noexcept {
    for (const ShaderFile& f : shaderFiles)
        if (f.name == name) return f.source;
    return {};
}

std::expected<GpuPipelines, RenderError> GpuPipelines::build() {
    GpuPipelines p;
    // Set before the first program is made, or release() would return at once on a failure and
    // leave the programs built so far.
    p.released = false;
    // The slots point into p, so p has to stay in place while this table is used.
    const std::array<std::pair<unsigned*, ProgramFiles>, 9> programs{{
        {&p.bgColor, {"full_screen.vert.glsl", "bg_color.frag.glsl"}},
        {&p.cellBg, {"full_screen.vert.glsl", "cell_bg.frag.glsl"}},
        {&p.screenBg, {"full_screen.vert.glsl", "cell_bg.frag.glsl", "#define OVER_SCREEN_BACKGROUND\n"}},
        {&p.bgRuns, {"bg_run.vert.glsl", "bg_run.frag.glsl"}},
        {&p.cellText, {"cell_text.vert.glsl", "cell_text.frag.glsl"}},
        {&p.plainText,
         {"cell_text.vert.glsl", "cell_text.frag.glsl", "#define NATIVE_BLENDING\n#define NO_MINIMUM_CONTRAST\n"}},
        {&p.pointText,
         {"cell_text.vert.glsl", "cell_text.frag.glsl",
          "#define NATIVE_BLENDING\n#define NO_MINIMUM_CONTRAST\n#define GLYPH_POINTS\n"}},
        {&p.image, {"image.vert.glsl", "image.frag.glsl"}},
        {&p.bgImage, {"bg_image.vert.glsl", "bg_image.frag.glsl"}},
    }};
    for (const auto& [slot, files] : programs) {
        auto built = program(files);
        if (!built) {
            // Deletes the programs already stored; slots not reached are still 0 and are skipped.
            p.release();
            return std::unexpected(built.error());
        }
        *slot = *built;
    }
    // A core profile needs a vertex array bound to draw, even when no attribute is read from it.
    p.emptyLayout = layout({});
    // The last attribute starts at 32 and holds two floats of 4 bytes, so the record ends at 40.
    p.imageLayout = layout({{0, 2, GL_FLOAT, 0, false},
                            {1, 2, GL_FLOAT, 8, false},
                            {2, 4, GL_FLOAT, 16, false},
                            {3, 2, GL_FLOAT, 32, false}});
    // The byte at offset 4 ends at 5; the record is 8 long with its padding.
    p.bgImageLayout = layout({{0, 1, GL_FLOAT, 0, false}, {1, 1, GL_UNSIGNED_BYTE, 4, true}});
    return p;
}

// There is no destructor to call this, and copies hold the same names, so only one of them may be
// released.
void GpuPipelines::release() noexcept {
    if (released) return;
    released = true;
    for (unsigned* prog :
         {&bgColor, &cellBg, &screenBg, &bgRuns, &cellText, &plainText, &pointText, &image, &bgImage}) {
        if (*prog != 0) glDeleteProgram(*prog);
        *prog = 0;
    }
    for (unsigned* vao : {&emptyLayout, &imageLayout, &bgImageLayout}) {
        if (*vao != 0) glDeleteVertexArrays(1, vao);
        *vao = 0;
    }
}

}  // namespace quorrel
