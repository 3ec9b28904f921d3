#pragma once

// The palette's grouping, its "Recent" group and the stored list of recently run entries.

#include <QString>
#include <vector>

#include "Tolvane/Actions/PaletteCommand.h"

namespace tolvane {

class Preferences;

namespace PaletteLayout {

inline constexpr int recentLimit = 5;

// Groups in order of first appearance, entries in their incoming order inside each.
std::vector<PaletteCommand> grouped(const std::vector<PaletteCommand>& list);
// Copies of the recent entries (looked up in `all`) under "Recent", then `list` without them.
std::vector<PaletteCommand> withRecents(const std::vector<PaletteCommand>& list, const std::vector<PaletteCommand>& all,
                                        const std::vector<QString>& recents);
// The id first, then the old list without it, at most five.
std::vector<QString> recording(const QString& id, const std::vector<QString>& recents);
// How many group headers the list draws.
int headerCount(const std::vector<PaletteCommand>& list);
std::vector<QString> loadRecents(const Preferences& defaults);
void saveRecents(const std::vector<QString>& recents, Preferences& defaults);

}  // namespace PaletteLayout

}  // namespace tolvane
