#include "renderer/GpuBackend.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "os/Log.h"

namespace quorrel {

namespace {

constexpr unsigned uniformBinding = 1;
constexpr unsigned bgCellsBinding = 2;

std::expected<GpuTexture, RenderError> makeImageTexture(const PixelData& pixels) {
    return GpuTexture::create(GpuPixelFormat::rgba8, pixels.width, pixels.height, pixels.bytes.data(), true);
}

ImageVertex vertexOf(const GpuImagePlacement& p) noexcept {
    return ImageVertex{{float(p.x), float(p.y)},
                       {float(p.cellOffsetX), float(p.cellOffsetY)},
                       {float(p.sourceX), float(p.sourceY), float(p.sourceWidth), float(p.sourceHeight)},
                       {float(p.width), float(p.height)}};
}

}  // namespace

GpuBackend::GpuBackend(std::unique_ptr<GpuDevice> device) noexcept : device_(std::move(device)) {}

GpuBackend::~GpuBackend() {
    releaseFrames();
    pipelines_.release();
}

std::expected<void, RenderError> GpuBackend::createFrames() {
    for (Slot& slot : slots_) {
        auto gray = GpuTexture::create(GpuPixelFormat::r8, 1, 1, nullptr, false);
        auto color = GpuTexture::create(GpuPixelFormat::bgra8, 1, 1, nullptr, false);
        if (!gray || !color) {
            releaseFrames();
            return std::unexpected(RenderError::GpuFailed);
        }
        slot.grayscale = std::move(*gray);
        slot.color = std::move(*color);
        slot.grayscaleModified = slot.colorModified = 0;
        slot.bgImageGeneration = ~std::uint64_t{0};
    }
    framesReady_ = true;
    return {};
}

void GpuBackend::freeTarget(Slot& slot) noexcept {
    if (slot.framebuffer != 0) glDeleteFramebuffers(1, &slot.framebuffer);
    if (slot.target != 0) glDeleteTextures(1, &slot.target);
    if (slot.readback != 0) glDeleteBuffers(1, &slot.readback);
    slot.framebuffer = slot.target = slot.readback = 0;
    slot.width = slot.height = 0;
}

std::expected<void, RenderError> GpuBackend::makeTarget(Slot& slot, std::uint32_t width, std::uint32_t height) {
    freeTarget(slot);
    const GLenum format = blending == AlphaBlending::native ? GL_RGBA8 : GL_SRGB8_ALPHA8;
    glCreateTextures(GL_TEXTURE_2D, 1, &slot.target);
    glTextureStorage2D(slot.target, 1, format, GLsizei(width), GLsizei(height));
    glCreateFramebuffers(1, &slot.framebuffer);
    glNamedFramebufferTexture(slot.framebuffer, GL_COLOR_ATTACHMENT0, slot.target, 0);
    glCreateBuffers(1, &slot.readback);
    glNamedBufferData(slot.readback, GLsizeiptr(std::size_t(width) * height * 4), nullptr, GL_STREAM_READ);
    if (glCheckNamedFramebufferStatus(slot.framebuffer, GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE ||
        glGetError() != GL_NO_ERROR) {
        freeTarget(slot);
        return std::unexpected(RenderError::GpuFailed);
    }
    slot.width = width;
    slot.height = height;
    slot.generation = targetGeneration;
    return {};
}

void GpuBackend::syncImages(RendererImages& images) {
    for (auto it = images.map.begin(); it != images.map.end();) {
        RendererImage& image = it->second;
        if (image.isUnloading()) {
            it = images.map.erase(it);
            continue;
        }
        if (image.needsUpload()) {
            if (auto r = image.upload(makeImageTexture); !r)
                log::emit(log::Scope::renderer_image, log::Level::warning,
                          "error uploading image to GPU err=", log::ErrorValue(r.error()));
        }
        ++it;
    }
}

void GpuBackend::syncBackgroundImage(std::optional<RendererImage>& image) {
    if (!image) return;
    if (image->isUnloading()) {
        image.reset();
        return;
    }
    if (!image->needsUpload()) return;
    // A background image that cannot be uploaded is dropped: the frame goes
    // on with the background colour instead of failing every time.
    if (auto r = image->upload(makeImageTexture); !r) {
        log::emit(log::Scope::renderer_image, log::Level::warning,
                  "error uploading background image err=", log::ErrorValue(r.error()));
        image.reset();
    }
}

void GpuBackend::syncAtlases(Slot& slot, GlyphGrid& grid) {
    const std::uint32_t maxSize = device_->maxTextureSize();
    const auto copy = [&](const AtlasView& atlas, GpuTexture& texture, std::uint64_t& modified, GpuPixelFormat format) {
        if (atlas.pixels == nullptr || atlas.size == 0 || atlas.modified <= modified) return;
        // An atlas the GPU cannot hold is not uploaded; its glyphs are missing
        // but the frame still draws.
        if (atlas.size > maxSize) {
            log::emit(log::Scope::metal, log::Level::warning,
                      "atlas larger than the largest texture size=", atlas.size);
            modified = atlas.modified;
            return;
        }
        if (texture.width() < atlas.size) {
            auto grown = GpuTexture::create(format, atlas.size, atlas.size, nullptr, false);
            if (!grown) return;
            texture = std::move(*grown);
        }
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTextureSubImage2D(texture.id(), 0, 0, 0, GLsizei(atlas.size), GLsizei(atlas.size),
                            format == GpuPixelFormat::r8 ? GL_RED : GL_BGRA, GL_UNSIGNED_BYTE, atlas.pixels);
        modified = atlas.modified;
    };
    grid.withAtlases([&](const AtlasView& gray, const AtlasView& color) {
        copy(gray, slot.grayscale, slot.grayscaleModified, GpuPixelFormat::r8);
        copy(color, slot.color, slot.colorModified, GpuPixelFormat::bgra8);
    });
}

std::expected<void, RenderError> GpuBackend::syncBuffers(Slot& slot, FrameInputs& in) {
    if (auto r = slot.uniforms.sync(in.uniforms, 1); !r) return r;
    RendererCells& cells = *in.cells;
    if (auto r = slot.bg.sync(cells.bg.data(), std::max<std::size_t>(cells.bg.size(), 1)); !r) return r;
    std::vector<std::span<const std::byte>> parts;
    parts.reserve(cells.text.size());
    for (const auto& list : cells.text) parts.push_back(std::as_bytes(std::span(list)));
    if (auto r = slot.text.syncParts(parts, cells.textCount()); !r) return r;
    if (slot.bgImageGeneration != in.backgroundGeneration) {
        if (auto r = slot.bgImage.sync(&in.backgroundRecord, 1); !r) return r;
        slot.bgImageGeneration = in.backgroundGeneration;
    }
    std::vector<ImageVertex> vertices;
    vertices.reserve(in.images->placements.size());
    for (const auto& p : in.images->placements) vertices.push_back(vertexOf(p));
    return slot.images.sync(vertices.data(), vertices.size());
}

void GpuBackend::drawImages(const RendererImages& images, std::uint32_t first, std::uint32_t end) {
    for (std::uint32_t i = first; i < end && i < images.placements.size(); ++i) {
        const GpuImagePlacement& p = images.placements[i];
        const auto it = images.map.find(RendererImageKey{p.image, p.kind});
        if (it == images.map.end()) {
            log::emit(log::Scope::renderer_image, log::Level::warning,
                      "image not found for placement image_id=", p.image);
            continue;
        }
        const RendererImage& image = it->second;
        if (image.state() != RendererImageState::ready && image.state() != RendererImageState::unloadReady) {
            log::emit(log::Scope::renderer_image, log::Level::warning,
                      "image not ready for placement image_id=", p.image);
            continue;
        }
        glBindTextureUnit(0, image.texture()->id());
        glDrawArraysInstancedBaseInstance(GL_TRIANGLE_STRIP, 0, 4, 1, i);
    }
}

void GpuBackend::encode(Slot& slot, FrameInputs& in) {
    glBindFramebuffer(GL_FRAMEBUFFER, slot.framebuffer);
    glViewport(0, 0, GLsizei(slot.width), GLsizei(slot.height));
    if (blending == AlphaBlending::native) glDisable(GL_FRAMEBUFFER_SRGB);
    else glEnable(GL_FRAMEBUFFER_SRGB);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBindBufferBase(GL_UNIFORM_BUFFER, uniformBinding, slot.uniforms.id());
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, bgCellsBinding, slot.bg.id());

    const RendererImages& images = *in.images;
    const std::optional<RendererImage>& background = *in.backgroundImage;
    if (background && background->texture() != nullptr) {
        glEnable(GL_BLEND);
        glUseProgram(pipelines_.bgImage);
        glBindVertexArray(pipelines_.bgImageLayout);
        glVertexArrayVertexBuffer(pipelines_.bgImageLayout, 0, slot.bgImage.id(), 0, sizeof(BgImageRecord));
        glBindTextureUnit(0, background->texture()->id());
        glDrawArraysInstanced(GL_TRIANGLES, 0, 3, 1);
    } else {
        glDisable(GL_BLEND);
        glUseProgram(pipelines_.bgColor);
        glBindVertexArray(pipelines_.emptyLayout);
        glDrawArraysInstanced(GL_TRIANGLES, 0, 3, 1);
    }
    glEnable(GL_BLEND);

    glUseProgram(pipelines_.image);
    glBindVertexArray(pipelines_.imageLayout);
    glVertexArrayVertexBuffer(pipelines_.imageLayout, 0, slot.images.id(), 0, sizeof(ImageVertex));
    drawImages(images, 0, images.belowBackgroundEnd);

    glUseProgram(pipelines_.cellBg);
    glBindVertexArray(pipelines_.emptyLayout);
    glDrawArraysInstanced(GL_TRIANGLES, 0, 3, 1);

    glUseProgram(pipelines_.image);
    glBindVertexArray(pipelines_.imageLayout);
    drawImages(images, images.belowBackgroundEnd, images.belowTextEnd);

    const std::size_t textCount = in.cells->textCount();
    if (textCount != 0) {
        glUseProgram(pipelines_.cellText);
        glBindVertexArray(pipelines_.textLayout);
        glVertexArrayVertexBuffer(pipelines_.textLayout, 0, slot.text.id(), 0, sizeof(TextCell));
        glBindTextureUnit(0, slot.grayscale.id());
        glBindTextureUnit(1, slot.color.id());
        glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, GLsizei(textCount));
    }

    glUseProgram(pipelines_.image);
    glBindVertexArray(pipelines_.imageLayout);
    drawImages(images, images.belowTextEnd, std::uint32_t(images.placements.size()));

    // Read back the stored bytes as they are, without sRGB decoding.
    glDisable(GL_FRAMEBUFFER_SRGB);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.readback);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, GLsizei(slot.width), GLsizei(slot.height), GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindVertexArray(0);
    glUseProgram(0);
    slot.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
}

std::expected<void, RenderError> GpuBackend::draw(FrameInputs& in, bool sync) {
    const std::uint32_t maxSize = device_->maxTextureSize();
    const std::uint32_t width = std::min(in.width, maxSize), height = std::min(in.height, maxSize);
    if (width == 0 || height == 0) return {};
    if (!framesReady_)
        if (auto r = createFrames(); !r) return r;
    index_ = (index_ + 1) % slots_.size();
    Slot& slot = slots_[index_];
    if (slot.fence != nullptr) finish(slot);  // at most three frames in flight
    if (pipelinesStale) {
        pipelinesStale = false;
        pipelines_.release();
        auto built = GpuPipelines::build();
        if (!built) {
            pipelinesStale = true;  // never draw with no programs; the next frame tries again
            return std::unexpected(built.error());
        }
        pipelines_ = *built;
    }
    if (slot.width != width || slot.height != height || slot.generation != targetGeneration || slot.target == 0)
        if (auto r = makeTarget(slot, width, height); !r) return r;
    syncImages(*in.images);
    syncBackgroundImage(*in.backgroundImage);
    if (auto r = syncBuffers(slot, in); !r) return r;
    if (in.grid != nullptr) syncAtlases(slot, *in.grid);
    encode(slot, in);
    reportHealth(glGetError() == GL_NO_ERROR);
    if (sync) finish(slot);
    return {};
}

void GpuBackend::finish(Slot& slot) {
    if (slot.fence == nullptr) return;
    auto fence = static_cast<GLsync>(slot.fence);
    glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
    glDeleteSync(fence);
    slot.fence = nullptr;
    if (!healthy_ || slot.readback == 0) return;
    auto frame = std::make_shared<Frame>();
    frame->width = slot.width;
    frame->height = slot.height;
    frame->pixels.resize(std::size_t(slot.width) * slot.height * 4);
    const auto* src = static_cast<const std::uint8_t*>(
        glMapNamedBufferRange(slot.readback, 0, GLsizeiptr(frame->pixels.size()), GL_MAP_READ_BIT));
    if (src == nullptr) return;
    // GL rows run bottom-up; frames are top row first.
    const std::size_t stride = frame->stride();
    for (std::uint32_t y = 0; y < slot.height; ++y)
        std::memcpy(frame->pixels.data() + y * stride, src + std::size_t(slot.height - 1 - y) * stride, stride);
    glUnmapNamedBuffer(slot.readback);
    if (present) present(std::move(frame));
}

void GpuBackend::collect(bool wait) {
    // Oldest first, so frames reach the host in the order they were drawn.
    for (std::size_t k = 1; k <= slots_.size(); ++k) {
        Slot& slot = slots_[(index_ + k) % slots_.size()];
        if (slot.fence == nullptr) continue;
        if (!wait) {
            GLint status = GL_UNSIGNALED;
            glGetSynciv(static_cast<GLsync>(slot.fence), GL_SYNC_STATUS, 1, nullptr, &status);
            if (status != GL_SIGNALED) continue;
        }
        finish(slot);
    }
}

void GpuBackend::releaseFrames() noexcept {
    if (!framesReady_) return;
    collect(true);
    for (Slot& slot : slots_) {
        freeTarget(slot);
        slot = Slot{};
    }
    framesReady_ = false;
}

void GpuBackend::reportHealth(bool healthy) {
    if (healthy == healthy_) return;
    healthy_ = healthy;
    if (healthChanged) healthChanged(healthy);
}

}  // namespace quorrel
