#include "renderer/FramePixels.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "os/HugePages.h"

namespace quorrel {

namespace {

std::uint8_t* zeroedBuffer(std::size_t bytes) {
    if (bytes < FramePixels::mappedBytes) {
        void* p = std::calloc(bytes, 1);
        if (p == nullptr) throw std::bad_alloc();
        return static_cast<std::uint8_t*>(p);
    }
    // A fresh mapping reads zero; its pages are zeroed by the kernel as they are first touched.
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    os::adviseHugePages(p, bytes);
    return static_cast<std::uint8_t*>(p);
}

void freeBuffer(std::uint8_t* p, std::size_t bytes) noexcept {
    if (bytes < FramePixels::mappedBytes) std::free(p);
    else ::munmap(p, bytes);
}

}  // namespace

FramePixels::FramePixels(const FramePixels& o) {
    if (o.size_ == 0) return;
    reallocate(o.size_, 0);
    std::memcpy(data_, o.data_, o.size_);
    size_ = written_ = o.size_;
}

FramePixels& FramePixels::operator=(const FramePixels& o) {
    if (this != &o) FramePixels(o).swap(*this);
    return *this;
}

bool operator==(const FramePixels& a, const FramePixels& b) noexcept {
    return a.size_ == b.size_ && (a.size_ == 0 || std::memcmp(a.data_, b.data_, a.size_) == 0);
}

void FramePixels::release() noexcept {
    if (data_ != nullptr) freeBuffer(data_, capacity_);
    data_ = nullptr;
    size_ = capacity_ = written_ = 0;
}

void FramePixels::reallocate(std::size_t capacity, std::size_t keep) {
    std::uint8_t* fresh = zeroedBuffer(std::max<std::size_t>(capacity, 1));
    if (keep != 0) std::memcpy(fresh, data_, keep);
    const std::size_t size = size_;
    release();
    data_ = fresh;
    capacity_ = std::max<std::size_t>(capacity, 1);
    size_ = size;
    written_ = keep;
}

void FramePixels::resize(std::size_t size) {
    if (size > capacity_) {
        // Grown as a vector grows, so that a frame grown a row at a time copies little.
        reallocate(std::max(size, size_ + size_ / 2), size_);
    } else if (size > size_) {
        // Bytes once written and then cut off are zeroed again; the rest are still zero.
        std::memset(data_ + size_, 0, std::min(size, written_) - std::min(size_, written_));
    }
    size_ = size;
    written_ = std::max(written_, size_);
}

void FramePixels::shrink_to_fit() {
    if (size_ == capacity_) return;
    if (size_ == 0) {
        release();
        return;
    }
    reallocate(size_, size_);
    written_ = size_;
}

}  // namespace quorrel
