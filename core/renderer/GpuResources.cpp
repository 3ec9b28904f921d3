/*
 * Owns OpenGL buffers, textures and fences as objects that can be moved but leave the source
 * empty, so each name is deleted once. Buffers grow through reserve() and are filled by sync() or
 * syncParts(); textures get fixed storage in create() and new pixels through replaceRows(). A
 * fence tells when the commands before it are done. Objects holding a name must be destroyed with
 * their context, or one sharing with it, current.
 */
#include "renderer/GpuResources.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>

#include "os/Log.h"

namespace quorrel {

GpuBuffer::~GpuBuffer() {
    if (id_ != 0) glDeleteBuffers(1, &id_);
}

GpuBuffer& GpuBuffer::operator=(GpuBuffer&& o) noexcept {
    if (this != &o) {
        // The old buffer goes first, as its name is about to be overwritten.
        if (id_ != 0) glDeleteBuffers(1, &id_);
        id_ = std::exchange(o.id_, 0u);
        elementSize_ = o.elementSize_;
        capacity_ = std::exchange(o.capacity_, 0u);
    }
    return *this;
}

std::expected<void, RenderError> GpuBuffer::reserve(std::size_t count) {
    if (id_ == 0) glCreateBuffers(1, &id_);
    if (id_ == 0) return std::unexpected(RenderError::GpuFailed);
    // The second test makes a first call with a count of 0 allocate as well, so the buffer has
    // storage to bind.
    if (count <= capacity_ && capacity_ != 0) return {};
    // Doubling spares an allocation for each small growth: 100 elements allocate 200, 150 then
    // fit, and 201 allocate 402. It never shrinks.
    capacity_ = std::max<std::size_t>(2 * count, 1);
    // New storage drops the old contents, so callers write what they need again after a reserve
    // that grew.
    glNamedBufferData(id_, GLsizeiptr(capacity_ * elementSize_), nullptr, GL_STREAM_DRAW);
    return {};
}

std::expected<void, RenderError> GpuBuffer::sync(const void* data, std::size_t count) {
    if (auto r = reserve(count); !r) return r;
    if (count != 0) glNamedBufferSubData(id_, 0, GLsizeiptr(count * elementSize_), data);
    return {};
}

// Copies the parts one after another without gaps. count is in elements while the parts are in
// bytes: together they must fit in count * elementSize_ bytes, which is not checked.
std::expected<void, RenderError> GpuBuffer::syncParts(std::span<const std::span<const std::byte>> parts,
                                                      std::size_t count) {
    if (auto r = reserve(count); !r) return r;
    if (count == 0) return {};
    // Invalidating lets the driver hand out fresh memory instead of waiting for draws that still
    // read the old contents.
    void* dst = glMapNamedBufferRange(id_, 0, GLsizeiptr(count * elementSize_),
                                      GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    if (dst == nullptr) {
        log::emit(log::Scope::metal, log::Level::warning, "buffer contents ptr is null");
        return std::unexpected(RenderError::GpuFailed);
    }
    auto* out = static_cast<std::byte*>(dst);
    for (auto part : parts) {
        // An empty span may have a null pointer, which memcpy must not be given even for 0 bytes.
        if (part.empty()) continue;
        std::memcpy(out, part.data(), part.size());
        out += part.size();
    }
    glUnmapNamedBuffer(id_);
    return {};
}

GpuTexture::~GpuTexture() {
    if (id_ != 0) glDeleteTextures(1, &id_);
}

GpuTexture& GpuTexture::operator=(GpuTexture&& o) noexcept {
    if (this != &o) {
        if (id_ != 0) glDeleteTextures(1, &id_);
        id_ = std::exchange(o.id_, 0u);
        width_ = std::exchange(o.width_, 0u);
        height_ = std::exchange(o.height_, 0u);
        format_ = o.format_;
    }
    return *this;
}

namespace {
struct FormatInfo {
    GLenum internal, format;
    int bytes;
};
FormatInfo info(GpuPixelFormat f) noexcept {
    switch (f) {
    case GpuPixelFormat::r8: return {GL_R8, GL_RED, 1};
    // Stored as RGBA; only the upload format differs, and the driver swaps red and blue on the way
    // in.
    case GpuPixelFormat::bgra8: return {GL_RGBA8, GL_BGRA, 4};
    case GpuPixelFormat::rgba8: break;
    }
    return {GL_RGBA8, GL_RGBA, 4};
}
}  // namespace

std::expected<GpuTexture, RenderError> GpuTexture::create(GpuPixelFormat format, std::uint32_t width,
                                                          std::uint32_t height, const void* pixels, bool linear) {
    GpuTexture t;
    glCreateTextures(GL_TEXTURE_2D, 1, &t.id_);
    // On this and the next failure the destructor of t deletes the name, if there is one.
    if (t.id_ == 0 || width == 0 || height == 0) return std::unexpected(RenderError::GpuFailed);
    t.width_ = width;
    t.height_ = height;
    t.format_ = format;
    glTextureStorage2D(t.id_, 1, info(format).internal, GLsizei(width), GLsizei(height));
    if (glGetError() != GL_NO_ERROR) return std::unexpected(RenderError::GpuFailed);
    const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
    glTextureParameteri(t.id_, GL_TEXTURE_MIN_FILTER, filter);
    glTextureParameteri(t.id_, GL_TEXTURE_MAG_FILTER, filter);
    glTextureParameteri(t.id_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTextureParameteri(t.id_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Without pixels the contents are undefined until they are replaced or drawn to.
    if (pixels != nullptr) t.replace(pixels);
    return t;
}

// Carries a size but no OpenGL object: the id stays 0, so replacing its pixels does nothing.
GpuTexture GpuTexture::detached(std::uint32_t width, std::uint32_t height) noexcept {
    GpuTexture t;
    t.width_ = width;
    t.height_ = height;
    return t;
}

void GpuTexture::replace(const void* pixels) noexcept { replaceRows(0, height_, pixels); }

void GpuTexture::replaceRows(std::uint32_t top, std::uint32_t rows, const void* pixels) noexcept {
    // The test on top also keeps height_ - top below from wrapping.
    if (id_ == 0 || top >= height_) return;
    const FormatInfo f = info(format_);
    // Rows are packed without padding. With the default alignment of 4, an r8 texture 5 wide would
    // be read as if each row took 8 bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // pixels points at the first row replaced, not at row 0 of the image. Rows past the bottom are
    // dropped: height 100, top 90 and 20 rows upload 10.
    glTextureSubImage2D(id_, 0, 0, GLint(top), GLsizei(width_), GLsizei(std::min(rows, height_ - top)), f.format,
                        GL_UNSIGNED_BYTE, pixels);
}

GpuFence::~GpuFence() {
    if (sync_ != nullptr) glDeleteSync(static_cast<GLsync>(sync_));
}

GpuFence& GpuFence::operator=(GpuFence&& o) noexcept {
    if (this != &o) {
        if (sync_ != nullptr) glDeleteSync(static_cast<GLsync>(sync_));
        sync_ = std::exchange(o.sync_, nullptr);
        done_ = std::exchange(o.done_, false);
    }
    return *this;
}

GpuFence GpuFence::insert() noexcept {
    GpuFence f;
    f.sync_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (f.sync_ != nullptr) {
        // signalled() waits without asking for a flush, so the fence has to be sent to the GPU
        // here or a wait might never see it pass.
        glFlush();
        return f;
    }
    // No fence: wait for the commands here instead.
    glFinish();
    f.done_ = true;
    return f;
}

bool GpuFence::signalled(std::uint64_t timeoutNs) noexcept {
    // Once done, the answer is kept and the driver is not asked again. A fence that was moved from
    // answers false.
    if (done_ || sync_ == nullptr) return done_;
    // A timeout of 0 only polls.
    const GLenum r = glClientWaitSync(static_cast<GLsync>(sync_), 0, timeoutNs);
    // A wait that failed never succeeds later: taken as done, or what waits on it would wait for ever.
    done_ = r != GL_TIMEOUT_EXPIRED;
    return done_;
}

}  // namespace quorrel
