// Renamed units: what was kept under the old name follows the unit to its new one.
#include "Tolvane/Store/RowID.h"
#include "Tolvane/Store/SessionLaunch.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

// Moves a map's entry from one key to another; an entry already under the new key stays.
template <class Map>
bool moveKey(Map& map, const std::string& from, const std::string& to) {
    auto node = map.extract(from);
    if (!node) return false;
    node.key() = to;
    map.insert(std::move(node));
    return true;
}

}  // namespace

void TolvaneStore::expectRename(const std::string& host, const std::string& from, const std::string& to) {
    if (from == to) return;
    renames_[{host, from}] = to;
    // The frame with the new name may have come before the reply.
    carryRenames(host);
}

void TolvaneStore::carryRenames(const std::string& host) {
    for (auto it = renames_.lower_bound({host, std::string()}); it != renames_.end() && it->first.first == host;) {
        const std::string from = it->first.second;
        const std::string to = it->second;
        const bool oldShown = matchingUnit(host, from) != nullptr;
        const bool newShown = matchingUnit(host, to) != nullptr;
        // Still under the old name: the backend has not reported it yet.
        if (oldShown && !newShown) {
            ++it;
            continue;
        }
        it = renames_.erase(it);
        if (newShown && !oldShown) carryRename(host, from, to);
    }
}

void TolvaneStore::carryRename(const std::string& host, const std::string& from, const std::string& to) {
    const std::string oldKey = TermTarget{host, from}.id();
    const std::string newKey = TermTarget{host, to}.id();
    chat_->renameTarget(oldKey, newKey);
    if (moveKey(terminalModes_, oldKey, newKey)) touched(Field::terminalModes);
    if (moveKey(sessions_, oldKey, newKey)) {
        const auto& launch = sessions_[newKey];
        if (launch && launch->target && launch->target->id() == oldKey) launch->target->target = to;
        touched(Field::sessions);
    }
    std::set<std::string> taken;
    for (const auto& key : takenOver_)
        taken.insert(key.starts_with(oldKey + "|") ? newKey + key.substr(oldKey.size()) : key);
    setTakenOver(std::move(taken));

    ShellState& shell = ShellState::shared();
    auto expanded = shell.expandedParents();
    if (expanded.erase(host + ":" + from)) {
        expanded.insert(host + ":" + to);
        shell.setExpandedParents(std::move(expanded));
    }
    // Set, not selected: the row stays where it is, with nothing scrolled.
    if (shell.panel().id() == RowID::unit(host, from).key()) shell.panel().setId(RowID::unit(host, to).key());
    if (terminal_ && !terminal_->isShell && terminal_->host == host && terminal_->target == from) {
        TermTarget next = *terminal_;
        next.target = to;
        if (next.title == from) next.title = to;
        setTerminal(next);
    }
}

}  // namespace tolvane
