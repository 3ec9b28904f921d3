#include "renderer/FrameStock.h"

#include <pthread.h>

#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace quorrel {

struct FrameStock::Shelf {
    std::mutex mutex;
    std::vector<FramePixels> ready;
    std::size_t bytes = 0;
    std::size_t count = 0;
    bool making = false;
    bool closed = false;
    std::atomic<bool> stop{false};  // closed, read without the mutex while a buffer is touched

    // On the maker's thread: buffers until the shelf holds what is asked.
    void make() {
        std::unique_lock lock(mutex);
        while (!closed && ready.size() < count) {
            const std::size_t size = bytes;
            lock.unlock();
            FramePixels made(size);
            // A write to each page has the kernel give it now rather than in a frame.
            for (std::size_t at = 0; at < size; at += 4096) {
                if (at % (std::size_t{1} << 20) == 0 && stop.load(std::memory_order_relaxed)) break;
                made[at] = 0;
            }
            lock.lock();
            if (!closed && size == bytes && ready.size() < count) {
                ready.push_back(std::move(made));
                continue;
            }
            // Unmapped with the shelf free: `take` never waits for it.
            lock.unlock();
            { FramePixels unwanted = std::move(made); }
            lock.lock();
        }
        making = false;
    }
};

FrameStock::FrameStock() : shelf_(std::make_shared<Shelf>()) {}

FrameStock::~FrameStock() {
    {
        std::lock_guard lock(shelf_->mutex);
        shelf_->closed = true;
    }
    shelf_->stop.store(true, std::memory_order_relaxed);
    if (maker_.joinable()) maker_.join();
}

void FrameStock::keep(std::size_t bytes, std::size_t count) {
    std::vector<FramePixels> unwanted;  // unmapped once the shelf is free again
    std::lock_guard lock(shelf_->mutex);
    if (shelf_->bytes != bytes) unwanted.swap(shelf_->ready);
    while (shelf_->ready.size() > count) {
        unwanted.push_back(std::move(shelf_->ready.back()));
        shelf_->ready.pop_back();
    }
    shelf_->bytes = bytes;
    shelf_->count = count;
    if (shelf_->making || shelf_->ready.size() >= count) return;
    // A maker that has stopped making has only its return left.
    if (maker_.joinable()) maker_.join();
    try {
        maker_ = std::thread([shelf = shelf_] {
            pthread_setname_np(pthread_self(), "frame-stock");
            shelf->make();
        });
        shelf_->making = true;
    } catch (const std::system_error&) {
        // No thread to be had: frames make their own buffers, as without a stock.
    }
}

std::optional<FramePixels> FrameStock::take(std::size_t bytes) {
    std::lock_guard lock(shelf_->mutex);
    if (shelf_->bytes != bytes || shelf_->ready.empty()) return std::nullopt;
    FramePixels out = std::move(shelf_->ready.back());
    shelf_->ready.pop_back();
    return out;
}

}  // namespace quorrel
