#pragma once

// One agent runtime on a host as `runtimes ls` reports it, and the reply's list.

#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Model/Record.h"

namespace tolvane {

struct RuntimeRow {
    std::optional<std::string> name;  // "claude" or "codex"
    std::optional<bool> installed;
    std::optional<std::string> version;
    std::optional<bool> logged_in;
    std::optional<std::string> remedy;  // may hold a command between backticks
};
TOLVANE_RECORD(RuntimeRow, name, installed, version, logged_in, remedy)
TOLVANE_RECORD_EXTERN(RuntimeRow)

struct RuntimeList {
    std::optional<std::vector<RuntimeRow>> runtimes;
};
TOLVANE_RECORD(RuntimeList, runtimes)
TOLVANE_RECORD_EXTERN(RuntimeList)

}  // namespace tolvane
