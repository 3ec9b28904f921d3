// Theme derivation and colour lookup: the table is built once, lookups run on every paint.
#include <benchmark/benchmark.h>

#include "Tolvane/DesignSystem/AppTheme.h"
#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/Platform/Preferences.h"

namespace {

using namespace tolvane;

// The recipe with its contrast search, for the ten built-in themes (done once per process).
void BM_DeriveTenThemes(benchmark::State& state) {
    const auto& all = AppThemes::all();
    for (auto _ : state) {
        for (const AppTheme& t : all) {
            AppTheme copy(
                t.id, t.name, t.family, t.isDark,
                ThemeBase{t.chrome[P::TokenName::canvas], t.chrome[P::TokenName::sidebar],
                          t.chrome[P::TokenName::surface], t.chrome[P::TokenName::inset], t.chrome[P::TokenName::text],
                          t.chrome[P::TokenName::text2], t.chrome[P::TokenName::text3], t.chrome[P::TokenName::accent]},
                t.terminal.ansi, t.gradient);
            benchmark::DoNotOptimize(copy);
        }
    }
}
BENCHMARK(BM_DeriveTenThemes);

// A paint that asks for every token once, the way a dense view does per frame.
void BM_ResolveAllTokens(benchmark::State& state) {
    MemoryPreferences defaults;
    defaults.set("theme", std::string("sync"));
    ThemeState themes(defaults, {});
    for (auto _ : state) {
        for (const P::Token& row : P::tokens()) {
            benchmark::DoNotOptimize(P::nsColor(row.token, themes, false).resolve(PlatformAppearance::darkAqua));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(P::tokenCount));
}
BENCHMARK(BM_ResolveAllTokens);

}  // namespace

BENCHMARK_MAIN();
