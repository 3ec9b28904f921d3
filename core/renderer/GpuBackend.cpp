#include "renderer/GpuBackend.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "os/Log.h"
#include "renderer/GpuErrorText.h"

namespace quorrel {

namespace {

constexpr unsigned uniformBinding = 1;
constexpr unsigned bgCellsBinding = 2;
constexpr unsigned textCellsBinding = 3;
constexpr unsigned bgRunsBinding = 4;
// Frame buffers kept for reuse: the host holds one or two, one is being made.
constexpr std::size_t framePoolSize = 4;

std::atomic<std::uint64_t> frameSerials{0};
std::atomic<std::uint64_t> processFrames{0}, processCarried{0}, processReadBack{0}, processFinishNs{0};

std::uint64_t nextFrameSerial() noexcept { return frameSerials.fetch_add(1, std::memory_order_relaxed) + 1; }

// The bytes copied.
std::size_t copyFrameRect(const Frame& from, Frame& to, const FrameRect& r) noexcept {
    const std::size_t stride = from.stride(), offset = std::size_t(r.left) * 4, bytes = std::size_t(r.width()) * 4;
    for (std::int32_t y = r.top; y < r.bottom; ++y)
        std::memcpy(to.pixels.data() + std::size_t(y) * stride + offset,
                    from.pixels.data() + std::size_t(y) * stride + offset, bytes);
    return bytes * std::size_t(r.height());
}

std::expected<GpuTexture, RenderError> makeImageTexture(const PixelData& pixels) {
    return GpuTexture::create(GpuPixelFormat::rgba8, pixels.width, pixels.height, pixels.view().data(), true);
}

// Image textures filled a band of rows at a time.
const TextureRows& imageTextureRows() {
    static const TextureRows rows{[](std::uint32_t width, std::uint32_t height) {
                                      return GpuTexture::create(GpuPixelFormat::rgba8, width, height, nullptr, true);
                                  },
                                  [](GpuTexture& texture, std::uint32_t top, std::uint32_t count,
                                     const std::uint8_t* rgba) { texture.replaceRows(top, count, rgba); }};
    return rows;
}

// Six indices per quad (a glyph, a run of cell backgrounds) over its four corners: the two
// triangles a strip of four makes, in its order. Shared corners are shaded once.
std::expected<void, RenderError> syncQuadIndices(GpuBuffer& buffer, std::size_t& have, std::size_t quads) {
    if (quads <= have) return {};
    const std::size_t wanted = std::max<std::size_t>(quads * 2, 1024);
    std::vector<std::uint32_t> indices(wanted * 6);
    constexpr std::array<std::uint32_t, 6> corners{0, 1, 2, 2, 1, 3};
    for (std::size_t q = 0; q < wanted; ++q)
        for (std::size_t i = 0; i < 6; ++i) indices[q * 6 + i] = std::uint32_t(q * 4) + corners[i];
    if (auto r = buffer.sync(indices.data(), indices.size()); !r) return r;
    have = wanted;
    return {};
}

ImageVertex vertexOf(const GpuImagePlacement& p) noexcept {
    return ImageVertex{{float(p.x), float(p.y)},
                       {float(p.cellOffsetX), float(p.cellOffsetY)},
                       {float(p.sourceX), float(p.sourceY), float(p.sourceWidth), float(p.sourceHeight)},
                       {float(p.width), float(p.height)}};
}

// The preparer's worker makes image textures through a context sharing the device's objects;
// without one the renderer makes them.
std::unique_ptr<ImagePreparer> makePreparer(const GpuDevice& device) {
    auto shared = device.createSharing();
    if (!shared) {
        log::emit(log::Scope::renderer_image, log::Level::warning,
                  "no shared context: image textures made while drawing err=", std::string_view(shared.error()));
        return std::make_unique<ImagePreparer>();
    }
    auto held = std::make_shared<std::unique_ptr<GpuDevice>>(std::move(*shared));
    return std::make_unique<ImagePreparer>(PreparerGpu{
        [held] { return *held && (*held)->makeCurrent(); }, [held] { held->reset(); }, imageTextureRows(),
        [] {
            auto fence = std::make_shared<GpuFence>(GpuFence::insert());
            return std::function<bool(std::uint64_t)>([fence](std::uint64_t t) { return fence->signalled(t); });
        }});
}

}  // namespace

GpuBackend::GpuBackend(std::unique_ptr<GpuDevice> device) noexcept
    : device_(std::move(device)), preparer_(makePreparer(*device_)) {}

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
    chainBroken_ = true;
    return {};
}

void GpuBackend::freeTarget() noexcept {
    if (target_.framebuffer != 0) glDeleteFramebuffers(1, &target_.framebuffer);
    if (target_.texture != 0) glDeleteTextures(1, &target_.texture);
    target_ = Target{};
}

std::expected<void, RenderError> GpuBackend::makeTarget(std::uint32_t width, std::uint32_t height) {
    freeTarget();
    glCreateTextures(GL_TEXTURE_2D, 1, &target_.texture);
    if (blending == AlphaBlending::native) {
        // An unsized format given BGRA bytes lets the driver store B, G, R, A, the frames' order,
        // where it can: the read-back is then a plain copy (Mesa's software rasterizer turns RGBA
        // into BGRA at half the speed of a copy). One level only: a mutable texture may otherwise
        // be given room for a mipmap chain. sRGB has no such choice there and stays converted.
        glTextureParameteri(target_.texture, GL_TEXTURE_MAX_LEVEL, 0);
        glBindTexture(GL_TEXTURE_2D, target_.texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(width), GLsizei(height), 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
    } else {
        glTextureStorage2D(target_.texture, 1, GL_SRGB8_ALPHA8, GLsizei(width), GLsizei(height));
    }
    glCreateFramebuffers(1, &target_.framebuffer);
    glNamedFramebufferTexture(target_.framebuffer, GL_COLOR_ATTACHMENT0, target_.texture, 0);
    const GLenum status = glCheckNamedFramebufferStatus(target_.framebuffer, GL_FRAMEBUFFER);
    const GLenum gl = glGetError();
    if (status != GL_FRAMEBUFFER_COMPLETE || gl != GL_NO_ERROR) {
        freeTarget();
        failure_ = gl != GL_NO_ERROR ? glErrorText(gl) : glFramebufferText(status);
        return std::unexpected(RenderError::GpuFailed);
    }
    target_.width = width;
    target_.height = height;
    target_.generation = targetGeneration;
    return {};
}

bool GpuBackend::syncImages(RendererImages& images, const Uniforms& uniforms) {
    bool changed = false;
    // An image is prepared for the screen on the preparer's worker (only the part placements
    // show, at the size they show it) and then goes up over several frames, so that no frame
    // waits for it; until then a frame shows what is up.
    std::uint64_t budget = imageUploadBytesPerFrame;
    uploadsPending_ = preparing_ = landing_ = false;
    preparedSeen_ = preparer_->finishedCount();
    preparer_->freeDropped();
    const std::uint32_t largest = device_->maxTextureSize();
    const ScreenArea area{uniforms.cell_size[0],
                          uniforms.cell_size[1],
                          -uniforms.grid_padding[3],
                          -uniforms.grid_padding[0],
                          uniforms.screen_size[0] - uniforms.grid_padding[3],
                          uniforms.screen_size[1] - uniforms.grid_padding[0]};
    for (auto it = images.map.begin(); it != images.map.end();) {
        RendererImage& image = it->second;
        if (image.isUnloading()) {
            it = images.map.erase(it);
            changed = true;
            continue;
        }
        // An image no placement shows waits until one does.
        const auto need = images.screenNeed(it->first, image.imageWidth(), image.imageHeight(), area);
        if (need && !image.needsUpload() && !image.covers(need->visible, need->scale)) image.prepareAgain();
        if (need && image.needsUpload()) {
            PreparedSize size = preparedSize(need->wanted.width, need->wanted.height, need->scale);
            const double fit = std::min(1.0, double(largest) / std::max({size.width, size.height, 1u}));
            if (fit < 1.0) size = preparedSize(size.width, size.height, fit);
            if (budget == 0 && !image.preparing()) {
                uploadsPending_ = true;
            } else if (auto r = image.prepareAndUploadRows(imageTextureRows(), *preparer_, need->wanted, size, budget);
                       !r) {
                log::emit(log::Scope::renderer_image, log::Level::warning,
                          "error preparing image for the screen err=", log::ErrorValue(r.error()));
                changed = true;
            } else if (*r) {
                changed = true;
            } else if (image.preparing()) {
                preparing_ = true;
                landing_ = landing_ || image.landing();
            } else {
                uploadsPending_ = true;
            }
        }
        ++it;
    }
    return changed;
}

bool GpuBackend::syncBackgroundImage(std::optional<RendererImage>& image) {
    if (!image) return false;
    if (image->isUnloading()) {
        image.reset();
        return true;
    }
    if (!image->needsUpload()) return false;
    // A background image that cannot be uploaded is dropped: the frame goes
    // on with the background colour instead of failing every time.
    if (auto r = image->upload(makeImageTexture); !r) {
        log::emit(log::Scope::renderer_image, log::Level::warning,
                  "error uploading background image err=", log::ErrorValue(r.error()));
        image.reset();
    }
    return true;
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
    RendererCells& cells = *in.cells;
    slot.background = backgroundPath(in);
    slot.onCpu = paintsOnCpu(slot, in);
    if (slot.onCpu) {
        // Painted from the cells as they are: nothing goes up to the GPU.
        cells.opaqueRuns(runs_);
        slot.bgRunCount = 0;
        return {};
    }
    if (auto r = slot.uniforms.sync(in.uniforms, 1); !r) return r;
    if (auto r = slot.bg.sync(cells.bg.data(), std::max<std::size_t>(cells.bg.size(), 1)); !r) return r;
    std::vector<std::span<const std::byte>> parts;
    parts.reserve(cells.text.size());
    slot.largestGlyph = 0;
    for (const auto& list : cells.text) {
        parts.push_back(std::as_bytes(std::span(list)));
        for (const TextCell& t : list)
            slot.largestGlyph = std::max({slot.largestGlyph, t.glyph_size[0], t.glyph_size[1]});
    }
    if (auto r = slot.text.syncParts(parts, cells.textCount()); !r) return r;
    slot.bgRunCount = 0;
    if (slot.background == BackgroundPath::runs) {
        cells.opaqueRuns(runs_);
        if (auto r = slot.bgRuns.sync(runs_.data(), runs_.size()); !r) return r;
        slot.bgRunCount = runs_.size();
    }
    if (auto r = syncQuadIndices(slot.quadIndices, slot.quads, std::max(cells.textCount(), slot.bgRunCount)); !r)
        return r;
    if (slot.bgImageGeneration != in.backgroundGeneration) {
        if (auto r = slot.bgImage.sync(&in.backgroundRecord, 1); !r) return r;
        slot.bgImageGeneration = in.backgroundGeneration;
    }
    std::vector<ImageVertex> vertices;
    vertices.reserve(in.images->placements.size());
    for (const auto& p : in.images->placements) {
        ImageVertex v = vertexOf(p);
        // A texture holding part of the image, scaled for the screen, is read at its offset and
        // scale.
        if (const auto it = in.images->map.find(RendererImageKey{p.image, p.kind}); it != in.images->map.end()) {
            const RendererImage& image = it->second;
            const float sx = image.textureScaleX(), sy = image.textureScaleY();
            const float x = float(image.shownRegion().x), y = float(image.shownRegion().y);
            v.source_rect = {(v.source_rect[0] - x) * sx, (v.source_rect[1] - y) * sy, v.source_rect[2] * sx,
                             v.source_rect[3] * sy};
        }
        vertices.push_back(v);
    }
    return slot.images.sync(vertices.data(), vertices.size());
}

void GpuBackend::drawImages(const RendererImages& images, std::uint32_t first, std::uint32_t end) {
    end = std::min<std::uint32_t>(end, std::uint32_t(images.placements.size()));
    for (std::uint32_t i = first, draws = 0; i < end; ++draws) {
        // Thousands of images are thousands of draws: a closing surface's frame is never
        // shown, so its draws stop here.
        if (draws % 64 == 0 && stopping()) return;
        const GpuImagePlacement& p = images.placements[i];
        // Placements of one image in a row are one draw, in their order: a software rasterizer
        // goes through its whole pipeline for each draw.
        std::uint32_t run = 1;
        while (i + run < end && images.placements[i + run].image == p.image &&
               images.placements[i + run].kind == p.kind)
            ++run;
        const std::uint32_t at = std::exchange(i, i + run);
        const auto it = images.map.find(RendererImageKey{p.image, p.kind});
        if (it == images.map.end()) {
            log::emit(log::Scope::renderer_image, log::Level::warning,
                      "image not found for placement image_id=", p.image);
            continue;
        }
        const RendererImage& image = it->second;
        // An image whose first upload is still under way shows once it is up; one being
        // replaced shows its old texture meanwhile.
        if (image.texture() == nullptr) continue;
        glBindTextureUnit(0, image.texture()->id());
        glDrawArraysInstancedBaseInstance(GL_TRIANGLE_STRIP, 0, 4, GLsizei(run), at);
    }
}

void GpuBackend::encode(Slot& slot, FrameInputs& in) {
    const FrameRegion& drawn = slot.drawn;
    if (!drawn.empty()) {
        glBindFramebuffer(GL_FRAMEBUFFER, target_.framebuffer);
        // Drawn with the top row first in memory, as frames are: a rectangle read back lands in
        // the frame as it is, with no rows to turn over.
        glClipControl(GL_UPPER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
        glViewport(0, 0, GLsizei(slot.width), GLsizei(slot.height));
        // Everything outside the changed pixels stays as the last frame left it.
        if (drawn.covers(slot.width, slot.height)) {
            encodePasses(slot, in);
        } else {
            // Rectangles that fill most of what bounds them are drawn as one: each draw goes
            // through every cell's vertices again. What lies between them shows what it showed.
            const FrameRect bounds = drawn.bounds();
            const FrameRegion passes = 2 * drawn.area() >= bounds.area() ? FrameRegion{bounds} : drawn;
            glEnable(GL_SCISSOR_TEST);
            for (const FrameRect& r : passes) {
                glScissor(r.left, r.top, r.width(), r.height());
                encodePasses(slot, in);
            }
            glDisable(GL_SCISSOR_TEST);
        }
        glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glBindVertexArray(0);
        glUseProgram(0);
    }
    // The pixels are read back once the fence says the drawing is done: a read-back now would
    // wait for it here (a software rasterizer draws in the read), where a close cannot end it.
    slot.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
}

bool GpuBackend::readBack(const Slot& slot, Frame& frame) {
    if (slot.drawn.empty()) return true;
    // The stored bytes as they are, without sRGB decoding, straight into the frame: the target's
    // rows run top first as the frame's do. The fence has signalled, so nothing waits here for
    // a buffer to be filled, and a buffer in between would cost a copy of every pixel.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target_.framebuffer);
    glDisable(GL_FRAMEBUFFER_SRGB);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, GLint(frame.width));
    for (const FrameRect& r : slot.drawn)
        glReadPixels(r.left, r.top, r.width(), r.height(), GL_BGRA, GL_UNSIGNED_BYTE,
                     frame.pixels.data() + std::size_t(r.top) * frame.stride() + std::size_t(r.left) * 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return glGetError() == GL_NO_ERROR;
}

void GpuBackend::drawQuads(const Slot& slot, std::size_t quads) {
    glVertexArrayElementBuffer(pipelines_.emptyLayout, slot.quadIndices.id());
    glDrawElements(GL_TRIANGLES, GLsizei(quads * 6), GL_UNSIGNED_INT, nullptr);
    glVertexArrayElementBuffer(pipelines_.emptyLayout, 0);
}

void GpuBackend::drawGlyphs(const Slot& slot, std::size_t count, bool points) {
    // One draw: a software rasterizer's threads meet at the end of every batch handed to them,
    // so on a loaded machine a frame in parts waits for its slowest thread once a part.
    if (!points) return drawQuads(slot, count);
    glEnable(GL_PROGRAM_POINT_SIZE);
    glDrawArrays(GL_POINTS, 0, GLsizei(count));
    glDisable(GL_PROGRAM_POINT_SIZE);
}

GpuBackend::BackgroundPath GpuBackend::backgroundPath(const FrameInputs& in) const noexcept {
    const std::optional<RendererImage>& background = *in.backgroundImage;
    if ((background && background->texture() != nullptr) || in.images->belowBackgroundEnd != 0 ||
        !in.cells->bgClearOrOpaque())
        return BackgroundPath::blended;
    // A clear is several times cheaper than a pass. The padding that takes the edge cells'
    // colours, and sRGB encoding (which a clear and a pass may round apart), take the pass.
    return blending == AlphaBlending::native && in.uniforms->padding_extend == 0 ? BackgroundPath::runs
                                                                                 : BackgroundPath::onePass;
}

void GpuBackend::encodeBackground(Slot& slot, FrameInputs& in) {
    switch (slot.background) {
    case BackgroundPath::runs: {
        glDisable(GL_BLEND);
        const auto& c = in.uniforms->bg_color;
        const float alpha = float(c[3]) / 255.0f;
        glClearColor(float(c[0]) / 255.0f * alpha, float(c[1]) / 255.0f * alpha, float(c[2]) / 255.0f * alpha, alpha);
        glClear(GL_COLOR_BUFFER_BIT);
        if (slot.bgRunCount != 0) {
            glUseProgram(pipelines_.bgRuns);
            glBindVertexArray(pipelines_.emptyLayout);
            glBindBufferBase(GL_SHADER_STORAGE_BUFFER, bgRunsBinding, slot.bgRuns.id());
            drawQuads(slot, slot.bgRunCount);
        }
        glEnable(GL_BLEND);
        return;
    }
    case BackgroundPath::onePass:
        glDisable(GL_BLEND);
        glUseProgram(pipelines_.screenBg);
        glBindVertexArray(pipelines_.emptyLayout);
        glDrawArraysInstanced(GL_TRIANGLES, 0, 3, 1);
        glEnable(GL_BLEND);
        return;
    case BackgroundPath::blended: break;
    }
    const RendererImages& images = *in.images;
    const std::optional<RendererImage>& background = *in.backgroundImage;
    if (background && background->texture() != nullptr) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        glUseProgram(pipelines_.bgImage);
        glBindVertexArray(pipelines_.bgImageLayout);
        glVertexArrayVertexBuffer(pipelines_.bgImageLayout, 0, slot.bgImage.id(), 0, sizeof(BgImageRecord));
        glBindTextureUnit(0, background->texture()->id());
        glDrawArraysInstanced(GL_TRIANGLES, 0, 3, 1);
    } else {
        // Drawn without blending over every pixel: no clear is needed under it.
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
}

void GpuBackend::encodePasses(Slot& slot, FrameInputs& in) {
    if (blending == AlphaBlending::native) glDisable(GL_FRAMEBUFFER_SRGB);
    else glEnable(GL_FRAMEBUFFER_SRGB);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBindBufferBase(GL_UNIFORM_BUFFER, uniformBinding, slot.uniforms.id());
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, bgCellsBinding, slot.bg.id());

    encodeBackground(slot, in);
    const RendererImages& images = *in.images;
    glUseProgram(pipelines_.image);
    glBindVertexArray(pipelines_.imageLayout);
    glVertexArrayVertexBuffer(pipelines_.imageLayout, 0, slot.images.id(), 0, sizeof(ImageVertex));
    drawImages(images, images.belowBackgroundEnd, images.belowTextEnd);

    const std::size_t textCount = in.cells->textCount();
    if (textCount != 0) {
        const Uniforms& u = *in.uniforms;
        const bool plain = !u.use_linear_blending && !(u.min_contrast > 1.0f);
        // A point is one vertex and one set-up where a quad is four and two: a software
        // rasterizer spends most of a large frame's drawing thread on those. Its side is the
        // glyph's longer side.
        const bool points = plain && glyphPoints && slot.largestGlyph <= device_->maxPointSize();
        glUseProgram(points ? pipelines_.pointText : plain ? pipelines_.plainText : pipelines_.cellText);
        glBindVertexArray(pipelines_.emptyLayout);
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, textCellsBinding, slot.text.id());
        glBindTextureUnit(0, slot.grayscale.id());
        glBindTextureUnit(1, slot.color.id());
        drawGlyphs(slot, textCount, points);
    }

    glUseProgram(pipelines_.image);
    glBindVertexArray(pipelines_.imageLayout);
    drawImages(images, images.belowTextEnd, std::uint32_t(images.placements.size()));
}

std::expected<void, RenderError> GpuBackend::draw(FrameInputs& in, bool sync) {
    failure_.clear();
    auto r = drawFrame(in, sync);
    if (!r && failure_.empty()) {
        const GLenum gl = glGetError();
        failure_ = gl != GL_NO_ERROR ? glErrorText(gl) : "frame failed: " + std::string(errorName(r.error()));
    }
    return r;
}

std::expected<void, RenderError> GpuBackend::drawFrame(FrameInputs& in, bool sync) {
    const std::uint32_t maxSize = device_->maxTextureSize();
    const std::uint32_t width = std::min(in.width, maxSize), height = std::min(in.height, maxSize);
    if (width == 0 || height == 0 || stopping()) return {};
    if (!framesReady_)
        if (auto r = createFrames(); !r) return r;
    // The frames before are finished first: each is read back from the one target, which the
    // next frame draws over.
    collect(true);
    if (framesInFlight()) return {};  // the surface closes: the frame is not drawn
    index_ = (index_ + 1) % slots_.size();
    Slot& slot = slots_[index_];
    bool whole = in.damage.full || chainBroken_;
    if (pipelinesStale) {
        pipelinesStale = false;
        pipelines_.release();
        auto built = GpuPipelines::build();
        if (!built) {
            pipelinesStale = true;  // never draw with no programs; the next frame tries again
            chainBroken_ = true;
            return std::unexpected(built.error());
        }
        pipelines_ = *built;
        whole = true;
    }
    if (target_.width != width || target_.height != height || target_.generation != targetGeneration ||
        target_.texture == 0) {
        if (auto r = makeTarget(width, height); !r) {
            chainBroken_ = true;
            return r;
        }
        whole = true;
    }
    const std::size_t bytes = std::size_t(width) * height * 4;
    if (frameBytes_ != bytes) {
        frameBytes_ = bytes;
        stockFrames(bytes);
    }
    if (syncImages(*in.images, *in.uniforms)) whole = true;
    if (syncBackgroundImage(*in.backgroundImage)) whole = true;
    if (in.backgroundGeneration != backgroundGeneration_) {
        backgroundGeneration_ = in.backgroundGeneration;
        whole = true;
    }
    if (auto r = syncBuffers(slot, in); !r) {
        chainBroken_ = true;
        return r;
    }
    // A frame painted on the CPU reads the atlases there; the slot's textures catch up when
    // one is drawn on the GPU again.
    if (in.grid != nullptr) {
        if (slot.onCpu) syncCpuAtlases(*in.grid);
        else syncAtlases(slot, *in.grid);
    }
    // Nothing of a frame the stop came before is drawn: a software rasterizer's draw of a
    // large frame is the longest step of all.
    if (stopping()) {
        chainBroken_ = true;
        return {};
    }
    slot.width = width;
    slot.height = height;
    slot.drawn = whole ? FrameRegion{FrameRect{0, 0, std::int32_t(width), std::int32_t(height)}}
                       : in.damage.region.clipped(width, height);
    slot.serial = nextFrameSerial();
    slot.from = lastDrawnSerial_;
    lastDrawnSerial_ = slot.serial;
    lastDrawn_ = slot.drawn;
    chainBroken_ = false;
    if (slot.onCpu) {
        // Nothing is drawn into the target: a later frame drawn there redraws what it reads back.
        paintOnCpu(slot, in);
        reportHealth(glGetError() == GL_NO_ERROR);
        return {};
    }
    encode(slot, in);
    const GLenum gl = glGetError();
    if (gl != GL_NO_ERROR) failure_ = glErrorText(gl);
    reportHealth(gl == GL_NO_ERROR);
    if (sync) finish(slot);
    return {};
}

std::shared_ptr<Frame> GpuBackend::spareFrame(std::uint32_t width, std::uint32_t height) {
    const std::size_t bytes = std::size_t(width) * height * 4;
    try {
        for (auto& spare : framePool_) {
            if (spare.use_count() != 1) continue;
            // The host's last reads of these pixels come before the writes that follow.
            std::atomic_thread_fence(std::memory_order_acquire);
            // The spare keeps its serial: it still shows that frame, so only what changed since
            // has to be brought over. New pixels show no frame.
            if (spare->width != width || spare->height != height) {
                spare->serial = 0;
                spare->historyCount = 0;
                spare->width = width;
                spare->height = height;
                spare->pixels.resize(bytes);
            }
            return spare;
        }
        auto fresh = std::make_shared<Frame>();
        fresh->width = width;
        fresh->height = height;
        if (auto made = frameStock_.take(bytes)) fresh->pixels = std::move(*made);
        else fresh->pixels.resize(bytes);
        if (framePool_.size() < framePoolSize) framePool_.push_back(fresh);
        stockFrames(bytes);
        return fresh;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void GpuBackend::stockFrames(std::size_t bytes) {
    // Two ahead at most, and none past what the pool keeps.
    frameStock_.keep(bytes, std::min<std::size_t>(2, framePoolSize - std::min(framePoolSize, framePool_.size())));
}

bool GpuBackend::awaitFence(Slot& slot) {
    // In short waits, so that a close meets at most one of them.
    constexpr GLuint64 step = 2'000'000;
    auto fence = static_cast<GLsync>(slot.fence);
    GLbitfield flags = GL_SYNC_FLUSH_COMMANDS_BIT;
    while (!stopping()) {
        const GLenum r = glClientWaitSync(fence, flags, step);
        flags = 0;
        if (r != GL_TIMEOUT_EXPIRED) return true;
    }
    return false;
}

void GpuBackend::finish(Slot& slot) {
    // A closing surface's frames are neither waited for nor made: nobody will see them, and
    // making one costs a copy of the whole frame.
    if (slot.fence == nullptr || stopping() || !awaitFence(slot)) return;
    glDeleteSync(static_cast<GLsync>(slot.fence));
    slot.fence = nullptr;
    if (target_.texture == 0 || target_.width != slot.width || target_.height != slot.height) {
        chainBroken_ = true;
        return;
    }
    const auto started = std::chrono::steady_clock::now();
    std::size_t carried = 0;
    std::shared_ptr<Frame> frame = beginFrame(slot, carried);
    if (!frame) return;
    // Over what was brought over.
    if (!readBack(slot, *frame)) {
        chainBroken_ = true;
        return;
    }
    endFrame(slot, std::move(frame), carried, started);
}

std::shared_ptr<Frame> GpuBackend::beginFrame(const Slot& slot, std::size_t& carried) {
    const std::uint32_t width = slot.width, height = slot.height;
    const bool whole = slot.drawn.covers(width, height);
    // A partial frame is the frame before it with its own pixels written over: without that
    // frame it cannot be made, and the next one is drawn whole.
    const bool follows =
        lastFrame_ && lastFrame_->serial == slot.from && lastFrame_->width == width && lastFrame_->height == height;
    std::shared_ptr<Frame> frame;
    if (healthy_ && (whole || follows)) frame = spareFrame(width, height);
    if (!frame) {
        chainBroken_ = true;
        return nullptr;
    }
    const std::uint64_t shown = std::exchange(frame->serial, 0);  // unfinished until the end
    carried = 0;
    if (!whole) {
        // The spare shows some earlier frame: bring over what changed since (all of it when
        // that frame is too far back).
        const auto stale = lastFrame_->changedSince(shown);
        if (!stale) {
            std::memcpy(frame->pixels.data(), lastFrame_->pixels.data(), frame->pixels.size());
            carried = frame->pixels.size();
        } else {
            for (const FrameRect& r : stale->clipped(width, height)) carried += copyFrameRect(*lastFrame_, *frame, r);
        }
    }
    return frame;
}

void GpuBackend::endFrame(const Slot& slot, std::shared_ptr<Frame> frame, std::size_t carried,
                          std::chrono::steady_clock::time_point started) {
    const FrameRegion& drawn = slot.drawn;
    // History: this step first, then the steps that made the frame before.
    frame->history[0] = Frame::Change{slot.from, drawn};
    std::size_t count = 1;
    if (!drawn.covers(slot.width, slot.height))
        for (std::size_t i = 0; i < lastFrame_->historyCount && count < Frame::historyLength; ++i)
            frame->history[count++] = lastFrame_->history[i];
    frame->historyCount = std::uint8_t(count);
    frame->serial = slot.serial;
    tally(carried, drawn.area() * 4, std::chrono::steady_clock::now() - started);
    lastFrame_ = frame;
    if (present) present(std::move(frame));
}

bool GpuBackend::paintsOnCpu(const Slot& slot, const FrameInputs& in) const noexcept {
    const Uniforms& u = *in.uniforms;
    // The runs path holds only with no background image, no image under the cells, no partly
    // clear cell and no padding taking the edge cells' colours.
    return plainFramesOnCpu && device_->software() && blending == AlphaBlending::native &&
           slot.background == BackgroundPath::runs && in.images->placements.empty() && !u.use_linear_blending &&
           !(u.min_contrast > 1.0f) && PlainFramePainter::takes(u);
}

void GpuBackend::syncCpuAtlases(GlyphGrid& grid) {
    grid.withAtlases([&](const AtlasView& gray, const AtlasView& color) {
        copyAtlas(gray, cpuGrayscale_, 1);
        copyAtlas(color, cpuColor_, 4);
    });
}

void GpuBackend::paintOnCpu(Slot& slot, FrameInputs& in) {
    const auto started = std::chrono::steady_clock::now();
    std::size_t carried = 0;
    std::shared_ptr<Frame> frame = beginFrame(slot, carried);
    if (!frame) return;
    const PlainScene scene{in.uniforms, in.cells->text, runs_, &cpuGrayscale_, &cpuColor_};
    if (!painter_.paint(scene, *frame, slot.drawn, stop)) {
        chainBroken_ = true;
        return;
    }
    ++counts_.paintedFrames;
    endFrame(slot, std::move(frame), carried, started);
}

void GpuBackend::collect(bool wait) {
    // Oldest first, so frames reach the host in the order they were drawn.
    for (std::size_t k = 1; k <= slots_.size() && !stopping(); ++k) {
        Slot& slot = slots_[(index_ + k) % slots_.size()];
        if (slot.fence == nullptr) continue;
        if (!wait) {
            // Frames finish in the order they were drawn: each is made from the one before.
            GLint status = GL_UNSIGNALED;
            glGetSynciv(static_cast<GLsync>(slot.fence), GL_SYNC_STATUS, 1, nullptr, &status);
            if (status != GL_SIGNALED) break;
        }
        finish(slot);
    }
}

void GpuBackend::releaseFrames() noexcept {
    if (!framesReady_) return;
    collect(true);
    dropFrames();
}

void GpuBackend::dropFrames() noexcept {
    if (!framesReady_) return;
    for (Slot& slot : slots_) {
        // A fence not yet signalled goes once the GPU is done with it.
        if (slot.fence != nullptr) glDeleteSync(static_cast<GLsync>(slot.fence));
        slot = Slot{};
    }
    frameBytes_ = 0;
    freeTarget();
    lastFrame_.reset();
    framePool_.clear();
    // A surface nobody sees holds no frame memory: the stock and the painter's copies of the
    // atlases are made again with the next frame.
    frameStock_.keep(0, 0);
    cpuGrayscale_ = {};
    cpuColor_ = {};
    chainBroken_ = true;
    framesReady_ = false;
}

void GpuBackend::tally(std::uint64_t carried, std::uint64_t readBack, std::chrono::nanoseconds took) noexcept {
    const auto ns = std::uint64_t(std::max<std::int64_t>(0, took.count()));
    ++counts_.frames;
    counts_.carriedBytes += carried;
    counts_.readBackBytes += readBack;
    counts_.finishNanoseconds += ns;
    processFrames.fetch_add(1, std::memory_order_relaxed);
    processCarried.fetch_add(carried, std::memory_order_relaxed);
    processReadBack.fetch_add(readBack, std::memory_order_relaxed);
    processFinishNs.fetch_add(ns, std::memory_order_relaxed);
}

FrameCopyCounts GpuBackend::processCopyCounts() noexcept {
    return {processFrames.load(std::memory_order_relaxed), processCarried.load(std::memory_order_relaxed),
            processReadBack.load(std::memory_order_relaxed), processFinishNs.load(std::memory_order_relaxed)};
}

void GpuBackend::reportHealth(bool healthy) {
    if (healthy == healthy_) return;
    healthy_ = healthy;
    if (healthChanged) healthChanged(healthy);
}

}  // namespace quorrel
