#pragma once
// Surfaces the host freed end on threads of their own: joining a surface's renderer (a
// software rasterizer may be a second into a large frame), its io thread and reader, and
// freeing its pages never holds up the host thread. The app waits for them as it goes.

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace quorrel::apprt {

class EmbeddedSurface;

class SurfaceCloser {
public:
    SurfaceCloser() = default;
    // Waits for every surface still ending.
    ~SurfaceCloser();
    SurfaceCloser(const SurfaceCloser&) = delete;
    SurfaceCloser& operator=(const SurfaceCloser&) = delete;

    // Ends `surface` (its close begun) on a thread of its own; at once where no thread can
    // be started.
    void close(std::unique_ptr<EmbeddedSurface> surface);
    // Waits for every surface still ending.
    void waitAll();

private:
    struct Ending {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void joinEnded();

    std::vector<Ending> endings_;
};

}  // namespace quorrel::apprt
