// Configuration load and finalize: a 200-line file, and a light/dark rebuild
// with a theme pair.
#include "config/Config.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/GlobalState.h"
#include "config/Loader.h"

using namespace quorrel;
using namespace quorrel::config;

namespace {

// Writes a config file and two themes into a fresh temporary directory, then times loading that
// file and switching a finished configuration to dark. Both benchmarks share one Fixture, which
// also sets the process-wide resourcesDir to the directory holding the themes. It therefore has to
// be built before a configuration that names them is finalized.
struct Fixture {
    std::filesystem::path dir;
    std::string configPath;

    Fixture() {
        // mkdtemp replaces the six trailing X characters in place, so the template has to be a
        // writable string.
        std::string tmpl = (std::filesystem::temp_directory_path() / "quorrel-bench-XXXXXX").string();
        dir = ::mkdtemp(tmpl.data());
        std::ofstream cfg(dir / "config");
        const char* lines[] = {"font-size = 14",
                               "cursor-style = bar",
                               "background = #101010",
                               "keybind = ctrl+a=new_tab",
                               "env = FOO=bar",
                               "palette = 3=#aabbcc",
                               "window-padding-x = 4,8",
                               "undo-timeout = 1h30m",
                               "# a comment",
                               "font-codepoint-map = U+E000-U+E0FF=Symbols"};
        // Ten distinct lines cycle 20 times, so every key is repeated and 20 of the 200 lines are
        // comments.
        for (int i = 0; i < 200; ++i) cfg << lines[i % std::size(lines)] << "\n";
        std::filesystem::create_directories(dir / "themes");
        std::ofstream(dir / "themes" / "Day") << "background = #ffffff\nforeground = #000000\n";
        std::ofstream(dir / "themes" / "Night") << "background = #000000\nforeground = #ffffff\n";
        configPath = (dir / "config").string();
        globalState().resourcesDir = dir.string();
        globalState().doubleClickInterval = 0.5;
    }
    ~Fixture() { std::filesystem::remove_all(dir); }
};

Fixture& fixture() {
    // Built on the first call and destroyed at normal exit, which removes the directory.
    static Fixture f;
    return f;
}

void BM_LoadAndFinalize200Lines(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        // A fresh default configuration each time keeps repeated keys from piling up across
        // iterations; its creation and destruction are timed too.
        auto c = Config::makeDefault();
        auto r = Config::loadOptionalFile(*c, f.configPath);
        auto fin = Config::finalize(*c);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(fin);
    }
}
BENCHMARK(BM_LoadAndFinalize200Lines)->Unit(benchmark::kMicrosecond);

void BM_RebuildForDarkWithThemePair(benchmark::State& state) {
    Fixture& f = fixture();
    auto c = Config::makeDefault();
    // Day and Night match the file names under themes. The config file has no theme line, so the
    // pair comes from here alone.
    const std::string_view args[] = {"--theme=light:Day,dark:Night", "--font-size=13"};
    (void)Config::parseArgs(*c, args);
    (void)Config::loadOptionalFile(*c, f.configPath);
    (void)Config::finalize(*c);
    for (auto _ : state) {
        // Changes the theme condition and passes the current os through. The result does not
        // replace c, so each iteration asks the same object again.
        auto dark = c->changeConditionalState({ConditionalState::Theme::dark, c->_conditional_state.os});
        benchmark::DoNotOptimize(dark);
    }
}
BENCHMARK(BM_RebuildForDarkWithThemePair)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
