#pragma once

// The one ordered list of what waits for the operator: open decisions, then dialogs that block
// units, then dialogs of foreign panes that run an agent runtime.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Tolvane/Model/Blocked.h"
#include "Tolvane/Model/Decision.h"

namespace tolvane {

class ShellState;
class TolvaneStore;

struct NeedsItem {
    struct DecisionItem {
        std::string host;
        Decision decision;
        bool operator==(const DecisionItem&) const = default;
    };
    struct DialogItem {
        std::string host;
        std::string target;
        Blocked blocked;
        bool adoptFirst = false;  // a foreign pane is adopted in place before it is answered
        bool canAnswer = true;
        bool operator==(const DialogItem&) const = default;
    };
    std::variant<DecisionItem, DialogItem> item;
    // The card identity: "decision-" + id (or question), "dialog-" + host + ":" + target. An
    // identity already taken by an earlier entry gets "#" and its position appended.
    std::string id;

    const DecisionItem* decision() const { return std::get_if<DecisionItem>(&item); }
    const DialogItem* dialog() const { return std::get_if<DialogItem>(&item); }
    bool operator==(const NeedsItem&) const = default;
};

namespace NeedsYou {

// The list under the sidebar's filter text (trimmed of spaces and tabs; matched without regard
// to case against question, asker, host id and label, or target, kind label and dialog text).
std::vector<NeedsItem> items(const TolvaneStore& store, const std::string& filter);
// Under the shared window state's filter.
std::vector<NeedsItem> items(const TolvaneStore& store);

// The item keyboard actions address: the selected decision row while its decision is listed,
// else the first item.
std::optional<std::string> currentItemID(const TolvaneStore& store, const ShellState& shell);

// The identity of a decision entry before any de-duplication.
std::string decisionID(const Decision& decision);

}  // namespace NeedsYou

}  // namespace tolvane
