#pragma once
// Pixels whose memory going back is watched: how often, and whether the
// terminal's mutex was held then.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "KittyImageBytes.h"
#include "os/CountedMutex.h"
#include "terminal/kitty/ImageStore.h"

namespace quorrel::testing {

// Pixels whose memory going back is counted, with whether the terminal's
// mutex was held then. Made before the session: the session's end frees
// them too, unwatched.
struct WatchedFrees {
    CountedMutex* mutex = nullptr;
    std::atomic<int> freed{0}, underLock{0};
    std::atomic<bool> watching{true};

    kitty::Pixels pixels() {
        // Whether the mutex is held is asked from another thread: the one
        // freeing may be its holder.
        const auto drop = [this](kitty::Pixels::Buffer* b) {
            if (watching) {
                std::thread([&] {
                    if (mutex->try_lock()) mutex->unlock();
                    else ++underLock;
                }).join();
                ++freed;
            }
            delete b;
        };
        return kitty::Pixels(std::shared_ptr<kitty::Pixels::Buffer>(new kitty::Pixels::Buffer(16, 1), drop));
    }
    // Image 1 of `store` and its one frame take watched pixels.
    void watch(kitty::ImageStore& store) {
        std::lock_guard lock(*mutex);
        kitty::KittyImage* image = store.imageByIdOrNumber(1, 0);
        ASSERT_TRUE(image && image->animation && image->animation->frames.size() == 1U);
        image->data = pixels();
        image->animation->frames[0].data = pixels();
    }
};

// An image 1 (number 4) of 2x2 with a second frame.
inline const std::string imageWithAFrame = "\x1b_Ga=T,I=4,q=2,f=32,s=2,v=2;" + imageBase64(gradient(2, 2)) +
                                           "\x1b\\\x1b_Ga=f,i=1,q=2,f=32,s=2,v=2;" + imageBase64(gradient(2, 2)) +
                                           "\x1b\\";

}  // namespace quorrel::testing
