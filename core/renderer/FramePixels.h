#pragma once
// Storage for a frame's pixels. A whole frame of a large surface is tens of megabytes, and
// filling that much fresh memory a small page at a time can take longer than a frame may;
// large buffers are mapped on their own and asked for huge pages, which makes the first touch
// of a new frame cheap.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace quorrel {

template <class T>
struct FramePixelAllocator {
    using value_type = T;
    // Below this a buffer comes from the heap as usual.
    static constexpr std::size_t mappedBytes = std::size_t(2) << 20;

    FramePixelAllocator() noexcept = default;
    template <class U>
    FramePixelAllocator(const FramePixelAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < mappedBytes) return std::allocator<T>{}.allocate(n);
        void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        // Only advice: without huge pages the buffer still works.
        ::madvise(p, bytes, MADV_HUGEPAGE);
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < mappedBytes) return std::allocator<T>{}.deallocate(p, n);
        ::munmap(p, bytes);
    }
    template <class U>
    friend bool operator==(const FramePixelAllocator&, const FramePixelAllocator<U>&) noexcept {
        return true;
    }
};

using FramePixels = std::vector<std::uint8_t, FramePixelAllocator<std::uint8_t>>;

}  // namespace quorrel
