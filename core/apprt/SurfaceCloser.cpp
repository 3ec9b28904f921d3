/*
 * Deletes each surface on a new thread and keeps that thread, with a shared flag, until it is
 * joined. The flag is set as the thread's last step, so the next close can join the threads that
 * have ended without waiting for the others. Destruction joins whatever is left.
 */
#include "apprt/SurfaceCloser.h"

#include <pthread.h>

#include <new>
#include <system_error>

#include "apprt/EmbeddedSurface.h"
#include "renderer/Renderer.h"

namespace quorrel::apprt {

SurfaceCloser::~SurfaceCloser() { waitAll(); }

void SurfaceCloser::close(std::unique_ptr<EmbeddedSurface> surface) {
    joinEnded();
    try {
        auto done = std::make_shared<std::atomic<bool>>(false);
        // With room reserved first, push_back cannot throw once the thread owns the surface;
        // losing a joinable thread there would end the program.
        endings_.reserve(endings_.size() + 1);
        // The surface moves into the thread only once it has started.
        EmbeddedSurface* ending = surface.get();
        std::thread thread([ending, done] {
            pthread_setname_np(pthread_self(), "surface-close");
            delete ending;
            returnFreeMemory();  // much of what the surface held is free only now
            done->store(true, std::memory_order_release);
        });
        surface.release();
        endings_.push_back({std::move(thread), std::move(done)});
    } catch (const std::system_error&) {
        surface.reset();
    } catch (const std::bad_alloc&) {
        surface.reset();
    }
}

void SurfaceCloser::joinEnded() {
    std::erase_if(endings_, [](Ending& e) {
        if (!e.done->load(std::memory_order_acquire)) return false;
        e.thread.join();
        return true;
    });
}

void SurfaceCloser::waitAll() {
    for (Ending& e : endings_) e.thread.join();
    endings_.clear();
}

}  // namespace quorrel::apprt
