#pragma once

// The command palette's entries built from the store, its ranked result list and the
// operations on its selection. The palette's state is the store's: open, query and index.

#include <vector>

#include "Tolvane/Actions/PaletteCommand.h"

namespace tolvane {

class Preferences;
class TolvaneStore;

namespace Palette {

// Every entry the live state allows, in table order.
std::vector<PaletteCommand> commands(TolvaneStore& store);
// What the palette shows now, in display order.
std::vector<PaletteCommand> results(TolvaneStore& store);
// The same over given entries and stored recents (tests, previews).
std::vector<PaletteCommand> results(const std::vector<PaletteCommand>& entries, const QString& query,
                                    const std::vector<QString>& recents);
// Opens the palette as the user asks for it: an empty query, the first row highlighted.
void open(TolvaneStore& store);
// Moves the selection, wrapping at both ends.
void move(TolvaneStore& store, int delta);
void jump(TolvaneStore& store, bool toEnd);
// Runs the selected entry and records it among the recents.
void run(TolvaneStore& store, bool keepOpen);
// Where the recents live: the standard user defaults unless replaced (tests); none restores.
void setRecentsDefaults(Preferences* defaults);

}  // namespace Palette

}  // namespace tolvane
