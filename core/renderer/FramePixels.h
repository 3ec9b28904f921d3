#pragma once
// Storage for a frame's pixels. A whole frame of a large surface is tens of megabytes, and
// filling that much fresh memory a small page at a time can take longer than a frame may;
// large buffers are mapped on their own and asked for huge pages, which makes the first touch
// of a new frame cheap. Fresh memory comes zeroed, so it is never zeroed again.

#include <cstddef>
#include <cstdint>
#include <utility>

namespace quorrel {

class FramePixels {
public:
    // Below this a buffer comes from the heap.
    static constexpr std::size_t mappedBytes = std::size_t(2) << 20;

    FramePixels() = default;
    explicit FramePixels(std::size_t size) { resize(size); }
    FramePixels(const FramePixels& o);
    FramePixels& operator=(const FramePixels& o);
    FramePixels(FramePixels&& o) noexcept { swap(o); }
    FramePixels& operator=(FramePixels&& o) noexcept {
        FramePixels(std::move(o)).swap(*this);
        return *this;
    }
    ~FramePixels() { release(); }

    // Bytes past the old size read zero; throws std::bad_alloc when no memory is left.
    void resize(std::size_t size);
    // Gives back what the size does not use (a mapping goes back to the heap when small).
    void shrink_to_fit();

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    std::uint8_t* data() noexcept { return data_; }
    const std::uint8_t* data() const noexcept { return data_; }
    std::uint8_t& operator[](std::size_t i) noexcept { return data_[i]; }
    const std::uint8_t& operator[](std::size_t i) const noexcept { return data_[i]; }
    std::uint8_t* begin() noexcept { return data_; }
    std::uint8_t* end() noexcept { return data_ + size_; }
    const std::uint8_t* begin() const noexcept { return data_; }
    const std::uint8_t* end() const noexcept { return data_ + size_; }
    std::uint8_t& back() noexcept { return data_[size_ - 1]; }
    const std::uint8_t& back() const noexcept { return data_[size_ - 1]; }

    friend bool operator==(const FramePixels& a, const FramePixels& b) noexcept;

    void swap(FramePixels& o) noexcept {
        std::swap(data_, o.data_);
        std::swap(size_, o.size_);
        std::swap(capacity_, o.capacity_);
        std::swap(written_, o.written_);
    }

private:
    // A zeroed buffer of `capacity` bytes becomes the storage, the first `keep` bytes copied.
    void reallocate(std::size_t capacity, std::size_t keep);
    void release() noexcept;

    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    // Bytes that may have been written: past them the buffer is still as it came, zeroed.
    std::size_t written_ = 0;
};

}  // namespace quorrel
