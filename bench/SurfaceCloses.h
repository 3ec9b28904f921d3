#pragma once

// Whole surfaces closed at random moments of a heavy stream, as the app runs them: a real
// child on a pty, the renderer thread drawing on the machine's GL, and a host thread that
// ticks the app, takes every new frame (keeping the newest, as the terminal view does) and
// presses a key every 10 ms. Reports how long each close took, the longest any host call
// took (the host thread is the app's UI thread) and the longest wait for a new frame while
// keys were typed. SURFACE_CLOSES in the environment sets how many closes a run makes.
// A hold watcher sees the terminal's mutex meanwhile: the longest hold (holder, wall and CPU
// time) and, for every host call over 50 ms, what it waited on, who held the mutex, and where
// the host thread was (sampled by a signal once the call passed 50 ms); those are printed.

#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "os/HoldWatch.h"
#include "quorrel.h"

namespace quorrel::bench {

struct SurfaceCloseFigures {
    std::vector<double> closeMs;
    double longestCallMs = 0;                  // any single call of the host thread, the close aside
    std::string longestCall;                   // which call that was, what it waited on and who held the mutex
    std::vector<std::string> longCalls;        // every host call over 50 ms, described as `longestCall`
    quorrel::os::holdwatch::Hold longestHold;  // of the terminal's mutex, the closes included
    std::vector<quorrel::os::holdwatch::Hold> cpuHeavyHolds;  // whose holder itself worked over 50 ms
    quorrel::os::holdwatch::Hold longestRendererHold;         // the renderer thread's, by its own CPU time
    double longestFrameGapMs = 0;                             // between two new frames, after the first
    double longestConfigMs = 0;                               // a configuration reload, when the run asks for them
    double appFreeMs = 0;                                     // `quorrel_app_free` once the last close began

    // The `p`-th percentile of the closes (nearest rank).
    double closePercentile(double p) const {
        if (closeMs.empty()) return 0;
        std::vector<double> sorted = closeMs;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t rank = std::size_t(std::max(1.0, std::ceil(p / 100.0 * double(sorted.size()))));
        return sorted[std::min(rank, sorted.size()) - 1];
    }
};

struct SurfaceCloseRun {
    std::string command;
    int closes = 20;
    std::uint32_t widthPx = 4000, heightPx = 3400;
    // The close comes this long after the surface started, chosen at random in between.
    std::chrono::milliseconds earliest{400}, latest{1600};
    // Configuration texts swapped in turn every 100 ms (`quorrel_surface_update_config`).
    std::vector<std::string> configs;
};

namespace surfaceclose {

namespace holdwatch = quorrel::os::holdwatch;

// Where the host thread is while a call runs long: a watchdog signals it, the handler keeps its stack.
struct HostSampler {
    static inline std::atomic<std::int64_t> callStartNs{0};  // 0: no call running
    static inline std::atomic<int> sampledFrames{0};
    static inline void* frames[48];

    pthread_t host = ::pthread_self();
    std::atomic<bool> done{false};
    std::thread watchdog;

    static std::int64_t nowNs() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    HostSampler() {
        void* prime[4];
        (void)::backtrace(prime, 4);  // loads the unwinder outside the handler
        struct sigaction sa {};
        sa.sa_handler = [](int) {
            if (sampledFrames.load() == 0) sampledFrames.store(::backtrace(frames, 48));
        };
        sa.sa_flags = SA_RESTART;
        ::sigaction(SIGUSR2, &sa, nullptr);
        watchdog = std::thread([this] {
            std::int64_t sampledCall = 0;
            while (!done) {
                const std::int64_t start = callStartNs.load();
                if (start && start != sampledCall && nowNs() - start > 50'000'000) {
                    sampledCall = start;
                    ::pthread_kill(host, SIGUSR2);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~HostSampler() {
        done = true;
        watchdog.join();
        ::signal(SIGUSR2, SIG_DFL);
    }
    void begin() {
        sampledFrames.store(0);
        callStartNs.store(nowNs());
    }
    // The host's stack if it was sampled during the call, the sampler's own frames left out.
    std::string end() {
        callStartNs.store(0);
        const int n = sampledFrames.exchange(0);
        return n > 2 ? holdwatch::stackOf(frames + 2, std::min(n - 2, 16)) : std::string();
    }
};

inline std::string fixed(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f", v);
    return b;
}

// The first `lines` lines of a stack, joined by " < ".
inline std::string topOf(const std::string& stack, int lines) {
    std::string out;
    std::size_t at = 0;
    for (int i = 0; i < lines && at < stack.size(); ++i) {
        const std::size_t nl = stack.find('\n', at);
        out += (out.empty() ? "" : " < ") + stack.substr(at, nl - at);
        at = nl == std::string::npos ? stack.size() : nl + 1;
    }
    return out;
}

// A host call that ran long, described once the run is over (a holder keeps its hold a
// moment after letting go).
struct LongCall {
    const char* name;
    double ms;
    std::chrono::steady_clock::time_point from, to;
    holdwatch::Waits waits;
    std::string hostStack;
};

// How long, what it waited on, the longest hold of the mutex during it and where the host was.
inline std::string describeCall(const LongCall& c) {
    std::string out = std::string(c.name) + " " + fixed(c.ms) + " ms; waited:";
    bool any = false;
    for (std::size_t w = 0; w < c.waits.size(); ++w)
        if (c.waits[w] >= 0.05) {
            out += std::string(" ") + holdwatch::nameOf(holdwatch::Wait(w)) + " " + fixed(c.waits[w]) + " ms";
            any = true;
        }
    if (!any) out += " nothing watched";
    const auto holds = holdwatch::holdsBetween(c.from, c.to);
    const auto longest =
        std::max_element(holds.begin(), holds.end(), [](const auto& a, const auto& b) { return a.wallMs < b.wallMs; });
    if (longest != holds.end())
        out += "; held by " + longest->thread + " " + fixed(longest->wallMs) + " ms (cpu " + fixed(longest->cpuMs) +
               ") at " + topOf(longest->stack, 4);
    if (!c.hostStack.empty()) out += "; host at " + topOf(c.hostStack, 8);
    return out;
}

inline double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

inline quorrel_config_t configOf(const std::string& text) {
    char path[] = "/tmp/surface-closes-config-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd >= 0) {
        (void)!::write(fd, text.data(), text.size());
        ::close(fd);
    }
    quorrel_config_t c = quorrel_config_new();
    quorrel_config_load_file(c, path);
    ::unlink(path);
    quorrel_config_finalize(c);
    return c;
}

}  // namespace surfaceclose

inline SurfaceCloseFigures closeSurfaces(const SurfaceCloseRun& run, std::uint32_t seed = 1) {
    using Clock = std::chrono::steady_clock;
    using namespace surfaceclose;
    static const int initialised = quorrel_init(0, nullptr);
    (void)initialised;
    SurfaceCloseFigures out;
    holdwatch::start(5);
    ::pthread_setname_np(::pthread_self(), "host");
    HostSampler sampler;
    LongCall longest{"", 0, {}, {}, {}, {}};
    std::vector<LongCall> longCalls;
    quorrel_runtime_callbacks_s cb{};
    cb.wakeup = [](void*) {};
    cb.action = [](quorrel_app_t, quorrel_target_s, quorrel_action_s) { return false; };
    const std::string base = "shell-integration = none\n";
    quorrel_config_t appConfig = configOf(base);
    quorrel_app_t app = quorrel_app_new(&cb, appConfig);
    quorrel_config_free(appConfig);
    std::vector<quorrel_config_t> configs;
    for (const std::string& text : run.configs) configs.push_back(configOf(base + text));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> delay(int(run.earliest.count()), int(run.latest.count()));
    const quorrel_input_key_s press{QUORREL_INPUT_PRESS, QUORREL_MODS_NONE, QUORREL_MODS_NONE, 38, "a", 'a', false};
    const quorrel_input_key_s release{
        QUORREL_INPUT_RELEASE, QUORREL_MODS_NONE, QUORREL_MODS_NONE, 38, nullptr, 'a', false};
    const char* given = std::getenv("SURFACE_CLOSES");
    const int closes = given ? std::atoi(given) : run.closes;
    for (int i = 0; i < closes; ++i) {
        quorrel_surface_config_s o = quorrel_surface_config_new();
        o.platform_tag = QUORREL_PLATFORM_MACOS;
        o.platform.view = &out;  // a host view: any address the host recognises
        o.command = run.command.c_str();
        quorrel_surface_t s = quorrel_surface_new(app, &o);
        if (!s) {
            std::fprintf(stderr, "no surface\n");
            break;
        }
        const auto call = [&](auto&& f, const char* name = "") {
            holdwatch::resetThreadWaits();
            sampler.begin();
            const auto t0 = Clock::now();
            f();
            const double ms = msSince(t0);
            std::string hostStack = sampler.end();
            if (ms <= longest.ms && ms <= 50) return;
            const LongCall c{name, ms, t0, Clock::now(), holdwatch::threadWaits(), std::move(hostStack)};
            if (ms > 50) longCalls.push_back(c);
            if (ms > longest.ms) longest = c;
        };
        call([&] { quorrel_surface_set_size(s, run.widthPx, run.heightPx); }, "set_size");
        quorrel_frame_s held{};
        const auto start = Clock::now();
        const auto end = start + std::chrono::milliseconds(delay(rng));
        auto nextKey = start, nextConfig = start + std::chrono::milliseconds(100);
        std::optional<Clock::time_point> lastFrame;
        std::size_t nextConfigIndex = 0;
        while (Clock::now() < end) {
            call([&] { quorrel_app_tick(app); }, "tick");
            quorrel_frame_s f{};
            bool got = false;
            call([&] { got = quorrel_surface_frame(s, &f); }, "frame");
            if (got && f.serial != held.serial) {
                if (lastFrame) out.longestFrameGapMs = std::max(out.longestFrameGapMs, msSince(*lastFrame));
                lastFrame = Clock::now();
                quorrel_frame_free(&held);
                held = f;
            } else if (got) {
                quorrel_frame_free(&f);
            }
            if (Clock::now() >= nextKey) {
                call([&] { quorrel_surface_key(s, press); }, "key");
                call([&] { quorrel_surface_key(s, release); }, "key");
                // After a change of its own the app asks for a frame at once.
                call([&] { quorrel_surface_refresh(s); }, "refresh");
                call([&] { quorrel_surface_draw(s); }, "draw");
                nextKey += std::chrono::milliseconds(10);
            }
            if (!configs.empty() && Clock::now() >= nextConfig) {
                const auto t0 = Clock::now();
                quorrel_surface_update_config(s, configs[nextConfigIndex++ % configs.size()]);
                out.longestConfigMs = std::max(out.longestConfigMs, msSince(t0));
                nextConfig += std::chrono::milliseconds(100);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const auto closing = Clock::now();
        quorrel_surface_free(s);
        out.closeMs.push_back(msSince(closing));
        quorrel_frame_free(&held);
        quorrel_app_tick(app);
    }
    for (quorrel_config_t c : configs) quorrel_config_free(c);
    const auto freeing = Clock::now();
    quorrel_app_free(app);
    out.appFreeMs = msSince(freeing);
    out.longestHold = holdwatch::longestHold();
    for (holdwatch::Hold& h : holdwatch::holdsBetween({}, Clock::time_point::max())) {
        if (h.thread == "renderer" && h.cpuMs > out.longestRendererHold.cpuMs) out.longestRendererHold = h;
        if (h.cpuMs > 50) out.cpuHeavyHolds.push_back(std::move(h));
    }
    out.longestCallMs = longest.ms;
    out.longestCall = describeCall(longest);
    for (const LongCall& c : longCalls) out.longCalls.push_back(describeCall(c));
    holdwatch::stop();
    return out;
}

}  // namespace quorrel::bench
