#pragma once
// A fixed ring of messages under a mutex: any thread pushes, one thread pops,
// and a push into a full ring may wait for room.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

namespace quorrel::os {

// What a push does when every slot is taken: give up at once, wait for a free
// slot (or for close()), or wait at most the given time.
enum class RingWait : std::uint8_t { none, forever, timed };

// A queue's own push mode with the enumerators instant, forever and timed.
template <class Mode>
constexpr RingWait ringWaitOf(Mode mode) {
    switch (mode) {
    case Mode::instant: return RingWait::none;
    case Mode::forever: return RingWait::forever;
    case Mode::timed: return RingWait::timed;
    }
    return RingWait::none;
}

template <class T, std::size_t N>
class BlockingRing {
public:
    static constexpr std::size_t capacity = N;

    // Stores `value` and returns the new length, or 0 when it was not stored
    // (full and the wait gave up, closed, or `beforeWait` said no).
    // `beforeWait` runs once, without the ring's lock, just before a push
    // starts waiting; it may release locks of the caller that the popping
    // thread needs.
    template <class U, class BeforeWait>
    std::size_t push(U&& value, RingWait wait, std::chrono::nanoseconds timeout, BeforeWait&& beforeWait) {
        std::unique_lock guard(mutex_);
        if (closed_) return 0;
        if (length_ < capacity) return store(std::forward<U>(value));
        if (wait == RingWait::none) return 0;
        guard.unlock();
        if (!beforeWait()) return 0;
        guard.lock();
        ++waiters_;
        auto ready = [this] { return closed_ || length_ < capacity; };
        bool room = true;
        if (wait == RingWait::forever) {
            notFull_.wait(guard, ready);
        } else {
            room = notFull_.wait_for(guard, timeout, ready);
        }
        --waiters_;
        if (!room || closed_) return 0;
        return store(std::forward<U>(value));
    }

    template <class U>
    std::size_t push(U&& value, RingWait wait, std::chrono::nanoseconds timeout = {}) {
        return push(std::forward<U>(value), wait, timeout, [] { return true; });
    }

    // As push, but a waiting value for which `same(value)` holds is dropped
    // first and `value` stored behind the rest: state of which only the
    // latest counts never waits for room behind an older copy of itself.
    template <class U, class Same>
    std::size_t pushReplacing(U&& value, Same&& same, RingWait wait, std::chrono::nanoseconds timeout = {}) {
        {
            std::lock_guard guard(mutex_);
            if (closed_) return 0;
            for (std::size_t i = 0; i < length_; ++i) {
                if (!same(slots_[(read_ + i) % capacity])) continue;
                for (std::size_t j = i; j + 1 < length_; ++j)
                    slots_[(read_ + j) % capacity] = std::move(slots_[(read_ + j + 1) % capacity]);
                write_ = (write_ + capacity - 1) % capacity;
                slots_[write_] = T{};
                --length_;
                return store(std::forward<U>(value));
            }
        }
        return push(std::forward<U>(value), wait, timeout);
    }

    // The oldest value, or nothing; wakes one waiting push.
    std::optional<T> pop() {
        std::lock_guard guard(mutex_);
        if (length_ == 0) return std::nullopt;
        std::optional<T> value(std::move(slots_[read_]));
        slots_[read_] = T{};
        read_ = (read_ + 1) % capacity;
        --length_;
        if (waiters_ != 0) notFull_.notify_one();
        return value;
    }

    // Ends every wait; this and later pushes store nothing. What is stored
    // stays poppable.
    void close() {
        {
            std::lock_guard guard(mutex_);
            closed_ = true;
        }
        notFull_.notify_all();
    }

    bool closed() const {
        std::lock_guard guard(mutex_);
        return closed_;
    }

    std::size_t size() const {
        std::lock_guard guard(mutex_);
        return length_;
    }

    // Pushes waiting for room.
    std::size_t waiters() const {
        std::lock_guard guard(mutex_);
        return waiters_;
    }

private:
    template <class U>
    std::size_t store(U&& value) {
        slots_[write_] = std::forward<U>(value);
        write_ = (write_ + 1) % capacity;
        return ++length_;
    }

    mutable std::mutex mutex_;
    std::condition_variable notFull_;
    std::array<T, capacity> slots_{};
    std::size_t write_ = 0;
    std::size_t read_ = 0;
    std::size_t length_ = 0;
    std::size_t waiters_ = 0;
    bool closed_ = false;
};

}  // namespace quorrel::os
