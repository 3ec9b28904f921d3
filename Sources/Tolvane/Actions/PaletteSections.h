#pragma once

// The sections the palette's command table is built from, in the order they are appended.

#include <optional>
#include <vector>

#include "Tolvane/Actions/PaletteCommand.h"
#include "Tolvane/Keyboard/Shortcuts.h"

namespace tolvane {

class TolvaneStore;

namespace PaletteSections {

using List = std::vector<PaletteCommand>;

// The keys that run a command where the keys go back to when the palette closes (its n-th item
// for a ranged one); nothing where no key runs it there.
std::optional<QString> keysOf(ShortcutID id, int n = 0);
// Foundation's `capitalized`: every word's first letter upper case, the rest lower case.
QString capitalized(const QString& text);

void laneRoles(TolvaneStore& store, List& out);
void newSessions(TolvaneStore& store, List& out);
// Only while a new-session draft is open and idle.
void draftOptions(TolvaneStore& store, List& out);
void addMachine(TolvaneStore& store, List& out);
void decisions(TolvaneStore& store, List& out);
void dialogs(TolvaneStore& store, List& out);
void units(TolvaneStore& store, List& out);
void hosts(TolvaneStore& store, List& out);
void application(TolvaneStore& store, List& out);

}  // namespace PaletteSections

}  // namespace tolvane
