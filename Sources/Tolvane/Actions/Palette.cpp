/*
 * Turns the store's query into an ordered list and acts on the row the store's index points at. An
 * empty query gives the entries not marked search-only, with recents on top; other queries are
 * split into words, scored, sorted and regrouped. Moving, jumping and running rebuild that list
 * from the store instead of keeping one, so the index is applied to the entries as they stand at
 * that call. Recents go through one Preferences object, replaceable for the whole process.
 */
#include "Tolvane/Actions/Palette.h"

#include <algorithm>

#include "Tolvane/Actions/PaletteLayout.h"
#include "Tolvane/Actions/PaletteScoring.h"
#include "Tolvane/Platform/Preferences.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane::Palette {

namespace {

// Not owned: a replacement has to outlive its use here, or be reset with null first.
Preferences* recentsOverride = nullptr;

Preferences& recentsDefaults() { return recentsOverride ? *recentsOverride : Preferences::standard(); }

}  // namespace

void setRecentsDefaults(Preferences* defaults) { recentsOverride = defaults; }

std::vector<PaletteCommand> results(const std::vector<PaletteCommand>& entries, const QString& queryText,
                                    const std::vector<QString>& recents) {
    const QString query = queryText.trimmed().toLower();
    if (query.isEmpty()) {
        std::vector<PaletteCommand> kept;
        for (const auto& e : entries) {
            if (!e.searchOnly) kept.push_back(e);
        }
        return PaletteLayout::withRecents(kept, entries, recents);
    }
    const QStringList words = query.split(u' ', Qt::SkipEmptyParts);
    std::vector<std::pair<int, const PaletteCommand*>> scored;
    for (const auto& e : entries) {
        const QString rest = e.subtitle.value_or(QString()) + u' ' + e.keywords + u' ' + e.group;
        int total = 0;
        bool all = true;
        for (const QString& w : words) {
            const int s = PaletteScoring::score(w, e.title, rest);
            // One word that matches nowhere drops the entry, so all words typed must match.
            if (s == 0) {
                all = false;
                break;
            }
            total += s;
        }
        if (!all) continue;
        // The bonus outweighs a title prefix (100): for one word, a role matching at 40 reaches
        // 240 and leads.
        if (e.id.startsWith(QStringLiteral("role-")) && !e.echoesQuery) total += 200;
        scored.emplace_back(total, &e);
    }
    // Stable, so equal totals keep table order; grouping then places each group by its best entry.
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<PaletteCommand> sorted;
    sorted.reserve(scored.size());
    for (const auto& [s, e] : scored) sorted.push_back(*e);
    return PaletteLayout::grouped(sorted);
}

std::vector<PaletteCommand> results(TolvaneStore& store) {
    return results(commands(store), QString::fromStdString(store.paletteQuery()),
                   PaletteLayout::loadRecents(recentsDefaults()));
}

void open(TolvaneStore& store) {
    // Each search starts afresh: what was typed the last time is not what the user looks for now.
    store.setPaletteQuery("");
    store.setPaletteIndex(0);
    store.setPaletteOpen(true);
}

void move(TolvaneStore& store, int delta) {
    const int n = int(results(store).size());
    if (n == 0) return;
    // The added n handles negative steps: with 5 rows, index 0 and delta -1 give (-1 + 5) % 5 = 4.
    const int index = ((store.paletteIndex() + delta) % n + n) % n;
    if (index != store.paletteIndex()) store.setPaletteIndex(index);
}

void jump(TolvaneStore& store, bool toEnd) {
    const int n = int(results(store).size());
    if (n == 0) return;
    const int index = toEnd ? n - 1 : 0;
    if (index != store.paletteIndex()) store.setPaletteIndex(index);
}

void run(TolvaneStore& store, bool keepOpen) {
    Preferences& defaults = recentsDefaults();
    const auto list = results(store);
    if (list.empty()) return;
    // The list may have shrunk since the index was set, so it is clamped: index 7 of 3 rows runs
    // row 2.
    const PaletteCommand entry = list[size_t(std::min(std::max(store.paletteIndex(), 0), int(list.size()) - 1))];
    if (!keepOpen) store.setPaletteOpen(false);
    if (entry.run) entry.run();
    PaletteLayout::saveRecents(PaletteLayout::recording(entry.id, PaletteLayout::loadRecents(defaults)), defaults);
}

}  // namespace tolvane::Palette
