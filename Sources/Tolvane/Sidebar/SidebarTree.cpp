/*
 * Works out which units and panes the sidebar lists, and opens or closes the row that the panel is
 * on. rows and panes apply the filter to one host's frame, and visibleUnits and order run them
 * over the hosts in store order, skipping what is collapsed unless a filter is active. disclose
 * goes the other way and writes the expanded, collapsed and open sets back to the shell, which the
 * next listing reads. The overloads without a shell argument use the shared one.
 */
#include "Tolvane/Sidebar/SidebarTree.h"

#include <algorithm>
#include <set>

#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane::SidebarTree {

namespace {

const HostStatus* frame(const std::string& host, const TolvaneStore& store) {
    const auto found = store.frames().find(host);
    return found == store.frames().end() ? nullptr : &found->second;
}

// Works on a copy, so the shell's sets change only through its setters. Adding a key that is there
// or erasing one that is not has no effect.
std::set<std::string> toggled(std::set<std::string> set, const std::string& key, bool present) {
    if (present) {
        set.insert(key);
    } else {
        set.erase(key);
    }
    return set;
}

// True means that something was done. Collapsing an open parent closes it; collapsing again, or on
// a leaf, moves to the parent row, and at a root the result is false.
bool discloseUnit(bool expand, const RowID::UnitRow& row, TolvaneStore& store, ShellState& shell) {
    const auto listed = rows(row.host, store, shell);
    const auto found = std::find_if(listed.begin(), listed.end(),
                                    [&](const SessionTree::Row& r) { return displayName(*r.unit) == row.name; });
    // Expanded parents are stored as "host:name", without the "unit:" prefix of row keys; unitRow
    // looks them up in the same form.
    const std::string key = row.host + ":" + row.name;
    const bool parent = found != listed.end() && found->childCount >= 1;
    if (expand) {
        if (!parent) return false;
        shell.setExpandedParents(toggled(shell.expandedParents(), key, true));
        return true;
    }
    if (parent && shell.expandedParents().contains(key)) {
        shell.setExpandedParents(toggled(shell.expandedParents(), key, false));
        return true;
    }
    // Looks in the full tree, not in the filtered rows, so a parent is found even when the filter
    // hides it.
    const auto up = tree(row.host, store).parent(row.name);
    if (!up) return false;
    shell.activate("unit:" + row.host + ":" + *up, store, false);
    return true;
}

}  // namespace

// unitRow and discloseUnit put this same string together themselves, so the form must change in
// all three places.
std::string unitKey(const std::string& host, const Unit& unit) { return "unit:" + host + ":" + displayName(unit); }
std::string paneKey(const std::string& host, const OtherPane& pane) { return "pane:" + host + ":" + paneRef(pane); }

SessionTree tree(const std::string& host, const TolvaneStore& store) {
    const HostStatus* status = frame(host, store);
    return SessionTree{status && status->units ? *status->units : std::vector<Unit>{}, host};
}

std::vector<SessionTree::Row> rows(const std::string& host, const TolvaneStore& store, const ShellState& shell) {
    const std::string filter = TolvaneStore::trimmedFilter(shell);
    // Stays empty without a filter. With one, units are matched by display name only.
    SessionTree::Predicate matching;
    if (!filter.empty()) {
        matching = [filter](const Unit& unit) { return TolvaneStore::containsFilter(displayName(unit), filter); };
    }
    const HostStatus* status = frame(host, store);
    if (!status || !status->units) return {};
    return SessionTree::rows(*status->units, host, shell.expandedParents(), matching);
}

std::vector<SessionTree::Row> rows(const std::string& host, const TolvaneStore& store) {
    return rows(host, store, ShellState::shared());
}

std::vector<OtherPane> panes(const std::string& host, const TolvaneStore& store, const ShellState& shell) {
    const HostStatus* status = frame(host, store);
    if (!status || !status->other) return {};
    const std::string filter = TolvaneStore::trimmedFilter(shell);
    std::vector<OtherPane> out;
    for (const OtherPane& pane : *status->other) {
        if (filter.empty() || TolvaneStore::containsFilter(title(pane), filter)) out.push_back(pane);
    }
    return out;
}

// The position in this list decides the digit hints, so the first unit of the first host that is
// not collapsed gets 1.
std::vector<std::pair<std::string, Unit>> visibleUnits(const TolvaneStore& store, const ShellState& shell) {
    std::vector<std::pair<std::string, Unit>> out;
    const bool filtering = TolvaneStore::filterActive(shell);
    for (const std::string& host : store.hosts()) {
        if (shell.collapsedHosts().contains(host) && !filtering) continue;
        for (const auto& row : rows(host, store, shell)) out.emplace_back(host, *row.unit);
    }
    return out;
}

std::vector<std::pair<std::string, Unit>> visibleUnits(const TolvaneStore& store) {
    return visibleUnits(store, ShellState::shared());
}

// Holds the keys of units and panes only, each host's units before its panes, as the sidebar shows
// them.
std::vector<std::string> order(const TolvaneStore& store, const ShellState& shell) {
    std::vector<std::string> out;
    const bool filtering = TolvaneStore::filterActive(shell);
    for (const std::string& host : store.hosts()) {
        if (shell.collapsedHosts().contains(host) && !filtering) continue;
        for (const auto& row : rows(host, store, shell)) out.push_back(unitKey(host, *row.unit));
        // Tested after the units were added, so a closed group leaves out only the panes.
        if (!shell.openPanes().contains(host) && !filtering) continue;
        for (const auto& pane : panes(host, store, shell)) out.push_back(paneKey(host, pane));
    }
    return out;
}

std::vector<std::string> order(const TolvaneStore& store) { return order(store, ShellState::shared()); }

bool disclose(bool expand, TolvaneStore& store, ShellState& shell) {
    const auto& key = shell.panel().id();
    if (!key) return false;
    const auto row = RowID::fromKey(*key);
    if (!row) return false;
    if (const auto* host = row->as<RowID::HostRow>()) {
        // This set names the collapsed hosts, so expanding means removal and the flag is turned
        // round. The set of open panes below works the other way and takes it as it is.
        shell.setCollapsedHosts(toggled(shell.collapsedHosts(), host->id, !expand));
        return true;
    }
    // A pane has nothing of its own to open, so the call acts on the whole group of its host.
    if (const auto* pane = row->as<RowID::PaneRow>()) {
        shell.setOpenPanes(toggled(shell.openPanes(), pane->host, expand));
        return true;
    }
    if (const auto* unit = row->as<RowID::UnitRow>()) return discloseUnit(expand, *unit, store, shell);
    return false;
}

bool disclose(bool expand, TolvaneStore& store) { return disclose(expand, store, ShellState::shared()); }

}  // namespace tolvane::SidebarTree
