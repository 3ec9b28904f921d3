// What a key with a modifier costs while the pointer rests on the terminal: each Shift
// press and release looks for a link under the pointer. Over an empty screen, and over
// one line of 20 MB without a line break (a minified bundle), the pointer on its last
// rows or in its middle.
//
//   build-release/bench/bench_surface_links
#include <benchmark/benchmark.h>

#include <string>
#include <thread>

#include "quorrel.h"

namespace {

constexpr std::uint32_t shiftKeycode = 50;  // XKB code of the left Shift

struct LinksHost {
    quorrel_app_t app = nullptr;
    quorrel_surface_t surface = nullptr;

    LinksHost() {
        quorrel_config_t c = quorrel_config_new();
        quorrel_config_finalize(c);
        quorrel_runtime_callbacks_s cb{};
        cb.wakeup = [](void*) {};
        cb.action = [](quorrel_app_t, quorrel_target_s, quorrel_action_s) { return false; };
        app = quorrel_app_new(&cb, c);
        quorrel_config_free(c);
        quorrel_surface_config_s o = quorrel_surface_config_new();
        o.platform_tag = QUORREL_PLATFORM_MACOS;
        o.platform.view = this;
        o.userdata = this;
        o.backend = QUORREL_SURFACE_IO_HOST_MANAGED;
        o.receive_buffer = [](void*, const std::uint8_t*, size_t) {};
        surface = quorrel_surface_new(app, &o);
        quorrel_surface_set_size(surface, 800, 600);
    }
    ~LinksHost() {
        quorrel_surface_free(surface);
        quorrel_app_tick(app);
        quorrel_app_free(app);
    }

    // Program output, fed from another thread as a host's feeding thread is.
    void feed(const std::string& bytes) {
        std::thread t([&] {
            for (std::size_t at = 0; at < bytes.size(); at += 1 << 20) {
                const std::size_t n = std::min<std::size_t>(1 << 20, bytes.size() - at);
                quorrel_surface_write_buffer(surface, reinterpret_cast<const std::uint8_t*>(bytes.data() + at), n);
            }
        });
        t.join();
        quorrel_app_tick(app);
    }

    void shiftDownUp() {
        quorrel_input_key_s k{
            QUORREL_INPUT_PRESS, QUORREL_MODS_SHIFT, QUORREL_MODS_NONE, shiftKeycode, nullptr, 0, false};
        quorrel_surface_key(surface, k);
        k.action = QUORREL_INPUT_RELEASE;
        k.mods = QUORREL_MODS_NONE;
        quorrel_surface_key(surface, k);
    }
};

// A line of words and URLs, as minified code or a JSON log carries them.
std::string longLine(std::size_t bytes) {
    static constexpr std::string_view piece = "{\"k\":\"value\",\"u\":\"https://example.com/a/b?c=d\"} ";
    std::string s;
    s.reserve(bytes + piece.size());
    while (s.size() < bytes) s += piece;
    return s;
}

void BM_ModifierChangeUnderThePointer(benchmark::State& state) {
    const std::size_t bytes = std::size_t(state.range(0)) << 20;
    LinksHost host;
    if (bytes) host.feed(longLine(bytes));
    // range(1): 0 the pointer on the bottom rows (the line's end), 1 on the top rows.
    quorrel_surface_mouse_pos(host.surface, 400, state.range(1) ? 10 : 590, QUORREL_MODS_NONE);
    for (auto _ : state) host.shiftDownUp();
    // Each iteration is two changes: Shift down and up.
    state.SetLabel(bytes ? "20 MB line, 2 changes" : "empty screen, 2 changes");
}
BENCHMARK(BM_ModifierChangeUnderThePointer)
    ->Args({0, 0})
    ->Args({20, 0})
    ->Args({20, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
