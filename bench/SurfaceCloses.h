#pragma once

// Whole surfaces closed at random moments of a heavy stream, as the app runs them: a real
// child on a pty, the renderer thread drawing on the machine's GL, and a host thread that
// ticks the app, takes every new frame (keeping the newest, as the terminal view does) and
// presses a key every 10 ms. Reports how long each close took, the longest any host call
// took (the host thread is the app's UI thread) and the longest wait for a new frame while
// keys were typed. SURFACE_CLOSES in the environment sets how many closes a run makes.

#include <unistd.h>

#include <algorithm>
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

#include "quorrel.h"

namespace quorrel::bench {

struct SurfaceCloseFigures {
    std::vector<double> closeMs;
    double longestCallMs = 0;      // any single call of the host thread, the close aside
    std::string longestCall;       // which call that was
    double longestFrameGapMs = 0;  // between two new frames, after the first
    double longestConfigMs = 0;    // a configuration reload, when the run asks for them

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
            const auto t0 = Clock::now();
            f();
            if (msSince(t0) > out.longestCallMs) out.longestCall = name;
            out.longestCallMs = std::max(out.longestCallMs, msSince(t0));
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
    quorrel_app_free(app);
    return out;
}

}  // namespace quorrel::bench
