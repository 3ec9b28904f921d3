#pragma once
// Image bytes that several stores share: every screen of the terminals a
// tmux session mirrors counts against one limit, so a session of many panes
// holds no more images than one terminal may.

#include <cstdint>
#include <utility>

#include "terminal/WorkMeter.h"

namespace quorrel::kitty {

struct ImageBudget {
    std::uint64_t limit = 0;
    std::uint64_t used = 0;  // the sum of the member stores' bytes
    // Charged with the work of turning the members' transmissions into
    // pixels under the lock, which stops once it is spent.
    WorkMeter* work = nullptr;

    // Bytes beyond the limit once `adding` more replace `freeing` of them.
    std::uint64_t excess(std::uint64_t adding, std::uint64_t freeing) const noexcept {
        const std::uint64_t after = used - freeing + adding;
        return after > limit ? after - limit : 0;
    }
};

// One store's byte count, mirrored into the budget it belongs to (if any).
// Moving hands both on; a count that goes away leaves the budget.
class StoredBytes {
public:
    StoredBytes() = default;
    StoredBytes(StoredBytes&& other) noexcept
        : value_(std::exchange(other.value_, 0)), budget_(std::exchange(other.budget_, nullptr)) {}
    StoredBytes& operator=(StoredBytes&& other) noexcept {
        if (this != &other) {
            *this = 0;
            value_ = std::exchange(other.value_, 0);
            budget_ = std::exchange(other.budget_, nullptr);
        }
        return *this;
    }
    ~StoredBytes() { *this = 0; }

    StoredBytes& operator=(std::uint64_t v) noexcept {
        if (budget_) budget_->used = budget_->used - value_ + v;
        value_ = v;
        return *this;
    }
    StoredBytes& operator+=(std::uint64_t n) noexcept { return *this = value_ + n; }
    StoredBytes& operator-=(std::uint64_t n) noexcept { return *this = value_ - n; }
    operator std::uint64_t() const noexcept { return value_; }  // NOLINT: reads as the count

    ImageBudget* budget() const noexcept { return budget_; }
    // Leaves the current budget (taking its bytes along) and joins `budget`.
    void join(ImageBudget* budget) noexcept {
        const std::uint64_t v = value_;
        *this = 0;
        budget_ = budget;
        *this = v;
    }

private:
    std::uint64_t value_ = 0;
    ImageBudget* budget_ = nullptr;
};

}  // namespace quorrel::kitty
