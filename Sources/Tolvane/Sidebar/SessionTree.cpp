#include "Tolvane/Sidebar/SessionTree.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "Tolvane/Model/Unicode.h"

namespace tolvane {

namespace {

int roleRank(const Unit& unit) {
    const std::string_view role = unit.role ? std::string_view(*unit.role) : std::string_view("agent");
    if (role == "orchestrator") return 0;
    if (role == "lane") return 1;
    if (role == "agent") return 2;
    return 3;
}

// The parent name a unit's `parent` text names on `host`, or none for another host or a
// malformed text.
std::optional<std::string> parentName(const std::string& text, const std::string& host) {
    if (text.find(':') == std::string::npos) return text;
    const size_t start = text.find_first_not_of(':');
    if (start == std::string::npos) return std::nullopt;
    const size_t colon = text.find(':', start);
    if (colon == std::string::npos) return std::nullopt;
    const std::string first = text.substr(start, colon - start);
    std::string second = text.substr(colon + 1);
    if (first.empty() || second.empty() || first != host) return std::nullopt;
    return second;
}

// The units' display names, worked out once: the tree looks each up several times.
std::vector<std::string> sessionTreeNames(const std::vector<Unit>& units) {
    std::vector<std::string> names;
    names.reserve(units.size());
    for (const Unit& unit : units) names.push_back(displayName(unit));
    return names;
}

// Child name to parent name, cycles broken, as views into `display` and `named` (the parent
// names the units give, which it fills): no name is copied while the tree is worked out.
using SessionTreeLinks = std::unordered_map<std::string_view, std::string_view>;
SessionTreeLinks sessionTreeParents(const std::vector<Unit>& units, const std::vector<std::string>& display,
                                    const std::string& host, std::vector<std::string>& named) {
    const std::unordered_set<std::string_view> names(display.begin(), display.end());
    named.assign(units.size(), std::string());
    SessionTreeLinks map;
    for (size_t i = 0; i < units.size(); ++i) {
        if (!units[i].parent) continue;
        auto name = parentName(*units[i].parent, host);
        const std::string& self = display[i];
        if (!name || *name == self || !names.contains(*name)) continue;
        named[i] = std::move(*name);
        map[self] = named[i];
    }
    // A chain that comes back to a name it has passed loses its first link; chains are
    // followed through the unbroken map. Each name is settled once: a walk stops at a root,
    // at a name already settled, or on coming back to its own path (a cycle).
    enum class Chain { ends, loops };
    std::unordered_map<std::string_view, Chain> settled;
    std::vector<std::string_view> path;
    for (const auto& [key, unused] : map) {
        path.clear();
        std::string_view at = key;
        Chain result = Chain::ends;
        while (true) {
            if (const auto known = settled.find(at); known != settled.end()) {
                result = known->second;
                break;
            }
            const auto step = map.find(at);
            if (step == map.end()) break;
            if (std::find(path.begin(), path.end(), at) != path.end()) {
                result = Chain::loops;
                break;
            }
            path.push_back(at);
            at = step->second;
        }
        for (const auto name : path) settled.emplace(name, result);
    }
    for (const auto& [name, chain] : settled) {
        if (chain == Chain::loops) map.erase(name);
    }
    return map;
}

// Sorts siblings by role rank, then display name by code point, then frame order; `name` gives
// a unit's display name.
template <typename NameOf>
void sessionTreeOrder(std::vector<const Unit*>& siblings, const NameOf& name) {
    struct Keyed {
        int rank;
        std::string name;
        const Unit* unit;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(siblings.size());
    for (const Unit* unit : siblings) keyed.push_back({roleRank(*unit), nfc(name(*unit)), unit});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        return a.name < b.name;  // UTF-8 byte order is code-point order
    });
    for (size_t i = 0; i < keyed.size(); ++i) siblings[i] = keyed[i].unit;
}

}  // namespace

std::unordered_map<std::string, std::string> SessionTree::parents() const { return parents(units, host); }

std::unordered_map<std::string, std::string> SessionTree::parents(const std::vector<Unit>& units,
                                                                  const std::string& host) {
    const std::vector<std::string> display = sessionTreeNames(units);
    std::vector<std::string> named;
    std::unordered_map<std::string, std::string> map;
    for (const auto& [child, parent] : sessionTreeParents(units, display, host, named)) map.emplace(child, parent);
    return map;
}

std::optional<std::string> SessionTree::parent(const std::string& name) const {
    const auto map = parents();
    const auto found = map.find(name);
    if (found == map.end()) return std::nullopt;
    return found->second;
}

void SessionTree::order(std::vector<const Unit*>& siblings) {
    sessionTreeOrder(siblings, [](const Unit& unit) { return displayName(unit); });
}

std::vector<SessionTree::Row> SessionTree::rows(const std::set<std::string>& expanded,
                                                const Predicate& matching) const {
    return rows(units, host, expanded, matching);
}

std::vector<SessionTree::Row> SessionTree::rows(const std::vector<Unit>& units, const std::string& host,
                                                const std::set<std::string>& expanded, const Predicate& matching) {
    std::vector<Row> out;
    out.reserve(units.size());
    const std::vector<std::string> names = sessionTreeNames(units);
    const auto nameOf = [&](const Unit& unit) -> const std::string& {
        return names[static_cast<size_t>(&unit - units.data())];
    };
    if (matching) {
        std::vector<const Unit*> listed;
        for (const Unit& unit : units) {
            if (matching(unit)) listed.push_back(&unit);
        }
        sessionTreeOrder(listed, nameOf);
        for (const Unit* unit : listed) out.push_back({unit, 0, 0});
        return out;
    }
    std::vector<std::string> named;
    const SessionTreeLinks map = sessionTreeParents(units, names, host, named);
    std::unordered_map<std::string_view, std::vector<const Unit*>> children;
    std::vector<const Unit*> roots;
    for (const Unit& unit : units) {
        const auto link = map.find(nameOf(unit));
        if (link == map.end()) {
            roots.push_back(&unit);
        } else {
            children[link->second].push_back(&unit);
        }
    }
    for (auto& [name, list] : children) sessionTreeOrder(list, nameOf);
    sessionTreeOrder(roots, nameOf);
    // The map has no cycles, so every descent ends.
    const auto visit = [&](auto&& self, const Unit* unit, int depth) -> void {
        const std::string& name = nameOf(*unit);
        const auto found = children.find(name);
        const std::vector<const Unit*>* kids = found == children.end() ? nullptr : &found->second;
        out.push_back({unit, depth, kids ? static_cast<int>(kids->size()) : 0});
        if (!kids || !expanded.contains(host + ":" + name)) return;
        for (const Unit* child : *kids) self(self, child, depth + 1);
    };
    for (const Unit* root : roots) visit(visit, root, 0);
    return out;
}

}  // namespace tolvane
