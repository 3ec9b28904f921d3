/*
 * Arranges palette entries for display and keeps the ids of those run lately. Search results are
 * gathered by group, while the unsearched list gets its recents moved to the front. Only ids are
 * stored, so each recent is matched anew against the live entries. Recording yields a new id list,
 * which has to be saved separately.
 */
#include "Tolvane/Actions/PaletteLayout.h"

#include <algorithm>

#include "Tolvane/Platform/Preferences.h"
#include "Tolvane/Platform/ProcessEnvironment.h"

namespace tolvane::PaletteLayout {

namespace {
constexpr const char* recentsKey = "paletteRecents";
}

std::vector<PaletteCommand> grouped(const std::vector<PaletteCommand>& list) {
    std::vector<QString> groups;
    for (const auto& c : list) {
        // The first entry of a group fixes its place: groups A, B, A come out as A, A, B.
        if (std::find(groups.begin(), groups.end(), c.group) == groups.end()) groups.push_back(c.group);
    }
    std::vector<PaletteCommand> out;
    out.reserve(list.size());
    for (const QString& g : groups) {
        for (const auto& c : list) {
            if (c.group == g) out.push_back(c);
        }
    }
    return out;
}

std::vector<PaletteCommand> withRecents(const std::vector<PaletteCommand>& list, const std::vector<PaletteCommand>& all,
                                        const std::vector<QString>& recents) {
    std::vector<PaletteCommand> out;
    std::vector<QString> seen;
    for (const QString& id : recents) {
        if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
        seen.push_back(id);
        // Searched in the full set, so a search-only entry can appear here once it has been run.
        const auto found = std::find_if(all.begin(), all.end(), [&](const PaletteCommand& c) { return c.id == id; });
        // An id with no live entry is passed over without using up one of the five places.
        if (found == all.end()) continue;
        if (out.size() < size_t(recentLimit)) {
            PaletteCommand copy = *found;
            copy.group = QStringLiteral("Recent");
            out.push_back(std::move(copy));
        }
    }
    for (const auto& c : list) {
        if (std::find(recents.begin(), recents.end(), c.id) == recents.end()) out.push_back(c);
    }
    return out;
}

// Running "b" with "a", "b", "c" stored gives "b", "a", "c"; a sixth id falls off the end.
std::vector<QString> recording(const QString& id, const std::vector<QString>& recents) {
    std::vector<QString> out{id};
    for (const QString& r : recents) {
        if (r != id) out.push_back(r);
    }
    if (out.size() > size_t(recentLimit)) out.resize(size_t(recentLimit));
    return out;
}

// Counts changes between neighbours, not distinct groups: A, B, A needs three headers.
int headerCount(const std::vector<PaletteCommand>& list) {
    if (list.empty()) return 0;
    int n = 1;
    for (size_t i = 1; i < list.size(); ++i) {
        if (list[i].group != list[i - 1].group) ++n;
    }
    return n;
}

std::vector<QString> loadRecents(const Preferences& defaults) {
    std::vector<QString> out;
    for (const std::string& id : defaults.stringList(recentsKey).value_or(std::vector<std::string>{})) {
        out.push_back(QString::fromStdString(id));
    }
    return out;
}

void saveRecents(const std::vector<QString>& recents, Preferences& defaults) {
    // In preview mode the user's real recents stay untouched, while a replacement object is still
    // written.
    if (&defaults == &Preferences::standard() && equals(processEnvironment(), "TOLVANE_PREVIEW", "1")) return;
    std::vector<std::string> ids;
    for (const QString& id : recents) ids.push_back(id.toStdString());
    defaults.set(recentsKey, ids);
}

}  // namespace tolvane::PaletteLayout
