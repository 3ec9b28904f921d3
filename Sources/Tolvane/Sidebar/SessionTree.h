#pragma once

// The parent and child tree of one host's units, flattened into sidebar rows.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "Tolvane/Model/Unit.h"

namespace tolvane {

// Units are known in the tree by their display name; a unit's expansion key is the host,
// ":" and that name. Nothing is cached: every call works from `units` afresh.
struct SessionTree {
    struct Row {
        const Unit* unit = nullptr;  // into the units the rows were made from
        int depth = 0;
        int childCount = 0;  // direct children, listed or not; 0 in a filtered listing
    };
    using Predicate = std::function<bool(const Unit&)>;

    std::vector<Unit> units;  // in the order of the host's status frame
    std::string host;

    // The parent's display name of the unit with this display name; none for a root or an
    // unknown name.
    std::optional<std::string> parent(const std::string& name) const;
    // Depth first, children only under expanded parents; with `matching`, the matching units
    // flat at depth 0. The rows point into `units`.
    std::vector<Row> rows(const std::set<std::string>& expanded, const Predicate& matching = nullptr) const;

    // The same over units held elsewhere, without copying them into a tree.
    static std::vector<Row> rows(const std::vector<Unit>& units, const std::string& host,
                                 const std::set<std::string>& expanded, const Predicate& matching);

    // Child name to parent name, cycles broken.
    std::unordered_map<std::string, std::string> parents() const;
    static std::unordered_map<std::string, std::string> parents(const std::vector<Unit>& units,
                                                                const std::string& host);
    // The sibling order: role rank, then display name by code point, then frame order.
    static void order(std::vector<const Unit*>& siblings);
};

}  // namespace tolvane
