#include "apprt/Warmup.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "font/FontDiscovery.h"
#include "font/SharedGridSet.h"
#include "os/Log.h"
#include "os/Thread.h"
#include "renderer/GpuWarmup.h"

namespace quorrel::apprt {

namespace {

namespace log = quorrel::log;

// Warm-up threads are detached, but one still inside the font library when the
// process exits races its teardown: exit waits for them.
struct Running {
    std::mutex mutex;
    std::condition_variable done;
    int count = 0;
};

Running& running() {
    static Running r;
    return r;
}

void waitForWarmups() {
    Running& r = running();
    std::unique_lock lock(r.mutex);
    r.done.wait(lock, [&] { return r.count == 0; });
}

void finished() {
    Running& r = running();
    std::lock_guard lock(r.mutex);
    --r.count;
    r.done.notify_all();
}

// Opens the colour emoji font once: the first lookup through the font
// configuration library builds its caches, which is slow.
void fontWarmupMain(void*) {
    struct Done {
        ~Done() { finished(); }
    } done;
    os::AltSignalStack altStack;
    font::FontDiscovery discovery;
    font::OwnedDescriptor want;
    want.family = font::BuiltinFonts{}.emojiFamily;
    want.size = 12;
    auto found = discovery.discover(want.view());
    if (!found) return;
    if (auto face = found->next()) (void)face->load(font::FontSize{});
}

// Compiles the renderer's shaders once, off the host thread.
void rendererWarmupMain(void*) {
    struct Done {
        ~Done() { finished(); }
    } done;
    os::AltSignalStack altStack;
    if (auto r = warmGpuPipelines(); !r)
        log::emit(log::Scope::metal, log::Level::warning,
                  "metal warmup shader init failed err=", log::ErrorValue(r.error()));
}

void start(void (*main)(void*), std::string_view failure) {
    Running& r = running();
    {
        std::lock_guard lock(r.mutex);
        ++r.count;
    }
    if (auto t = os::startThread(main, nullptr, true); !t) {
        finished();
        log::emit(log::Scope::app, log::Level::warning, failure, log::ErrorValue(t.error()));
    }
}

}  // namespace

void startWarmupThreads() {
    // Both warm caches that live as long as the process: once is enough, however many apps come.
    static std::once_flag started;
    std::call_once(started, [] {
        Running& r = running();  // made before the exit hook, so it outlives it
        (void)r;
        (void)std::atexit(waitForWarmups);
        start(fontWarmupMain, "font warmup thread spawn failed err=");
        start(rendererWarmupMain, "renderer warmup thread spawn failed err=");
    });
}

void waitForWarmupThreads() { waitForWarmups(); }

}  // namespace quorrel::apprt
