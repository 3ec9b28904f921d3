#pragma once
// The pixel bytes of a stored image or animation frame. A job may share them
// to read without the terminal's lock while the store keeps them: the store
// copies a buffer a job still holds before writing to it, so a job always
// sees the bytes it was given, and whoever lets go last frees them.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <vector>

namespace quorrel::kitty {

class Pixels {
public:
    using Buffer = std::vector<std::uint8_t>;
    using Shared = std::shared_ptr<const Buffer>;
    using const_iterator = const std::uint8_t*;
    using iterator = const_iterator;
    using value_type = std::uint8_t;

    Pixels() = default;
    // Throws std::bad_alloc; `bytes` is kept when it does.
    explicit Pixels(Buffer&& bytes) : buffer_(std::make_shared<Buffer>(std::move(bytes))) {}

    // Bytes already shared, taken as they are (their deleter too).
    explicit Pixels(std::shared_ptr<Buffer> shared) noexcept : buffer_(std::move(shared)) {}

    // Takes `bytes`; false when out of memory, `bytes` then untouched.
    bool assign(Buffer&& bytes) noexcept {
        try {
            buffer_ = std::make_shared<Buffer>(std::move(bytes));
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

    const std::uint8_t* data() const noexcept { return buffer_ ? buffer_->data() : nullptr; }
    std::size_t size() const noexcept { return buffer_ ? buffer_->size() : 0; }
    bool empty() const noexcept { return size() == 0; }
    const_iterator begin() const noexcept { return data(); }
    const_iterator end() const noexcept { return data() + size(); }
    std::uint8_t operator[](std::size_t i) const noexcept { return (*buffer_)[i]; }
    operator std::span<const std::uint8_t>() const noexcept { return {data(), size()}; }
    const Buffer& bytes() const noexcept {
        static const Buffer none;
        return buffer_ ? *buffer_ : none;
    }

    // The bytes to write to, copied first while a job holds them; null when
    // there are none or the copy is out of memory.
    Buffer* writable() noexcept {
        if (!buffer_) return nullptr;
        // A job lets go of its share after its last read: seeing the count drop to one must
        // also see those reads done before these bytes are written.
        const long users = buffer_.use_count();
        std::atomic_thread_fence(std::memory_order_acquire);
        if (users > 1) {
            try {
                buffer_ = std::make_shared<Buffer>(*buffer_);
            } catch (const std::bad_alloc&) {
                return nullptr;
            }
        }
        return buffer_.get();
    }
    // The bytes for a job to read without the lock.
    Shared share() const noexcept { return buffer_; }
    // Whether these are the very bytes `shared` holds.
    bool isShared(const Shared& shared) const noexcept { return buffer_ && buffer_ == shared; }

    friend bool operator==(const Pixels& a, const Pixels& b) noexcept {
        return a.size() == b.size() && (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size()) == 0);
    }
    friend bool operator==(const Pixels& a, const Buffer& b) noexcept {
        return a.size() == b.size() && (b.empty() || std::memcmp(a.data(), b.data(), b.size()) == 0);
    }

private:
    std::shared_ptr<Buffer> buffer_;
};

}  // namespace quorrel::kitty
