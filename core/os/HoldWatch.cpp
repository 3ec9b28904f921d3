#include "os/HoldWatch.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace quorrel::os::holdwatch {

namespace {

struct Kept {
    std::mutex mutex;
    std::vector<Hold> holds;
    std::atomic<double> thresholdMs{50};
};

Kept& kept() {
    static Kept k;
    return k;
}

constexpr std::size_t keptAtMost = 4096;

thread_local Waits waits{};

// "binary(_ZN3foo3barEv+0x1c) [0x...]" -> "foo::bar()".
std::string frameName(const char* symbol) {
    const std::string s = symbol;
    const auto open = s.find('('), plus = s.find('+', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return s;
    const std::string mangled = s.substr(open + 1, plus - open - 1);
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> plain(abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status),
                                                      &std::free);
    return status == 0 && plain ? std::string(plain.get()) : mangled;
}

std::vector<void*> framesHere() {
    void* frames[32];
    const int n = ::backtrace(frames, 32);
    // The watcher's own frames and the mutex's are no news.
    return n > 2 ? std::vector<void*>(frames + 2, frames + n) : std::vector<void*>();
}

Hold named(Hold h) {
    h.stack = stackOf(h.frames.data(), int(h.frames.size()));
    return h;
}

std::string threadName() {
    char name[32] = {};
    ::pthread_getname_np(::pthread_self(), name, sizeof name);
    return name;
}

}  // namespace

std::string stackOf(void* const* frames, int count) {
    std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames, count), &std::free);
    std::string out;
    for (int i = 0; i < count && symbols; ++i) out += frameName(symbols.get()[i]) + "\n";
    return out;
}

const char* nameOf(Wait w) noexcept {
    switch (w) {
    case Wait::terminal_mutex: return "terminal mutex";
    case Wait::io_queue_full: return "io queue full";
    case Wait::count: break;
    }
    return "?";
}

std::int64_t threadCpuNs() noexcept {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void start(double thresholdMs) {
    Kept& k = kept();
    {
        std::lock_guard lock(k.mutex);
        k.holds.clear();
        k.thresholdMs.store(thresholdMs, std::memory_order_relaxed);
    }
    detail::watching.store(true, std::memory_order_relaxed);
}

void stop() { detail::watching.store(false, std::memory_order_relaxed); }

std::vector<Hold> holdsBetween(Clock::time_point from, Clock::time_point to) {
    Kept& k = kept();
    std::lock_guard lock(k.mutex);
    std::vector<Hold> out;
    for (const Hold& h : k.holds)
        if (h.end >= from && h.start <= to) out.push_back(named(h));
    return out;
}

Hold longestHold() {
    Kept& k = kept();
    std::lock_guard lock(k.mutex);
    const auto it = std::max_element(k.holds.begin(), k.holds.end(),
                                     [](const Hold& a, const Hold& b) { return a.wallMs < b.wallMs; });
    return it == k.holds.end() ? Hold{} : named(*it);
}

void resetThreadWaits() noexcept { waits = {}; }

const Waits& threadWaits() noexcept { return waits; }

void addWait(Wait w, Clock::time_point since) noexcept {
    waits[std::size_t(w)] += std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

HoldStart holdBegins() noexcept { return {Clock::now(), threadCpuNs()}; }

void holdEnds(const HoldStart& begun) noexcept {
    const auto end = Clock::now();
    const double wallMs = std::chrono::duration<double, std::milli>(end - begun.wall).count();
    Kept& k = kept();
    if (wallMs < k.thresholdMs.load(std::memory_order_relaxed)) return;
    try {
        Hold h{threadName(), wallMs, double(threadCpuNs() - begun.cpuNs) / 1e6, begun.wall, end, {}, framesHere()};
        std::lock_guard lock(k.mutex);
        if (k.holds.size() >= keptAtMost) k.holds.erase(k.holds.begin());
        k.holds.push_back(std::move(h));
    } catch (...) {
        // A hold not kept: the watcher never breaks what it watches.
    }
}

}  // namespace quorrel::os::holdwatch
