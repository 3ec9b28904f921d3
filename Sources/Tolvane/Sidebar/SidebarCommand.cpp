/*
 * Hands a command line's words to the store to run; when a name is refused, words puts up the
 * toast and returns nothing, so perform stops without running a command.
 */
#include "Tolvane/Sidebar/SidebarCommand.h"

#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane::SidebarCommand {

std::optional<std::vector<std::string>> words(TolvaneStore& store, const CommandLine& line) {
    auto words = line.words();
    if (words) return *words;
    Toast toast;
    toast.message = TolvaneStore::message(words.error());
    toast.error = true;
    store.setToast(std::move(toast), 6);
    return std::nullopt;
}

void perform(TolvaneStore& store, const CommandLine& line, const std::string& host) {
    if (auto args = words(store, line)) store.perform(*args, host);
}

}  // namespace tolvane::SidebarCommand
