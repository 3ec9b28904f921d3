#pragma once

#include <string>

namespace tolvane {

// What a terminal or chat attaches to: a unit, a foreign pane or a plain login shell.
struct TermTarget {
    std::string host;
    std::string target;
    std::string title;
    bool isShell = false;

    // The terminal key: per-target state (modes, drafts, launches, transfers) is keyed by it.
    std::string id() const { return host + "|" + target + (isShell ? "|shell" : ""); }
    // A tmux pane reference rather than a unit name.
    bool isPane() const { return target.find(":%") != std::string::npos || target.starts_with("%"); }

    bool operator==(const TermTarget&) const = default;
};

}  // namespace tolvane
