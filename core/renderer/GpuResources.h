#pragma once
// GL buffers that grow to fit what a frame copies into them, and textures
// made with optional initial pixels. Handles are owned: destroying one
// deletes the GL object, so it must happen where the context is current.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <utility>

#include "renderer/RenderError.h"

namespace quorrel {

class GpuBuffer {
public:
    GpuBuffer() = default;
    explicit GpuBuffer(std::size_t elementSize) noexcept : elementSize_(elementSize) {}
    ~GpuBuffer();
    GpuBuffer(GpuBuffer&& o) noexcept { *this = std::move(o); }
    GpuBuffer& operator=(GpuBuffer&& o) noexcept;

    // Copies `count` elements, growing the buffer to twice `count` first when
    // it is too small; never shrinks.
    std::expected<void, RenderError> sync(const void* data, std::size_t count);
    // Copies the byte spans one after the other (the rows' text cells).
    std::expected<void, RenderError> syncParts(std::span<const std::span<const std::byte>> parts, std::size_t count);

    unsigned id() const noexcept { return id_; }
    std::size_t capacity() const noexcept { return capacity_; }

private:
    std::expected<void, RenderError> reserve(std::size_t count);
    unsigned id_ = 0;
    std::size_t elementSize_ = 1;
    std::size_t capacity_ = 0;
};

enum class GpuPixelFormat : std::uint8_t { r8, rgba8, bgra8 };

class GpuTexture {
public:
    GpuTexture() = default;
    ~GpuTexture();
    GpuTexture(GpuTexture&& o) noexcept { *this = std::move(o); }
    GpuTexture& operator=(GpuTexture&& o) noexcept;

    // A width × height texture; `pixels`, when given, fill it (rows top first,
    // tightly packed). Linear filtering for images, nearest for atlases.
    static std::expected<GpuTexture, RenderError> create(GpuPixelFormat format, std::uint32_t width,
                                                         std::uint32_t height, const void* pixels, bool linear);
    // A texture value without a GL object, for code that only tracks sizes.
    static GpuTexture detached(std::uint32_t width, std::uint32_t height) noexcept;

    // Replaces the whole texture's pixels.
    void replace(const void* pixels) noexcept;
    // Replaces rows [`top`, `top` + `rows`), tightly packed.
    void replaceRows(std::uint32_t top, std::uint32_t rows, const void* pixels) noexcept;

    unsigned id() const noexcept { return id_; }
    std::uint32_t width() const noexcept { return width_; }
    std::uint32_t height() const noexcept { return height_; }
    GpuPixelFormat format() const noexcept { return format_; }

private:
    unsigned id_ = 0;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    GpuPixelFormat format_ = GpuPixelFormat::rgba8;
};

// A mark in one context's GL commands that another context of its share group can look for:
// what came before it is complete once it has signalled.
class GpuFence {
public:
    GpuFence() = default;
    ~GpuFence();
    GpuFence(GpuFence&& o) noexcept { *this = std::move(o); }
    GpuFence& operator=(GpuFence&& o) noexcept;

    // Marks the commands so far and sends them on (a fence never flushed may never signal).
    static GpuFence insert() noexcept;
    // Whether it signalled, waiting at most `timeoutNs` (0: only looks).
    bool signalled(std::uint64_t timeoutNs = 0) noexcept;

private:
    void* sync_ = nullptr;
    bool done_ = false;
};

}  // namespace quorrel
