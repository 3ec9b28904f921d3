#pragma once

// The order of backend checks: open checks by how bad they are, passed ones last.

#include <string>
#include <vector>

#include "Tolvane/Model/Inventory.h"

namespace tolvane::CheckGrouping {

// The check's level, else its status, else "info", lower-cased.
std::string grade(const Check& check);
bool passed(const Check& check);
// fail 0, wait 1, warn 2, pass 4, any other grade 3.
int rank(const std::string& grade);
// Stable by rank: fail, wait, warn, then info and unknown grades, then pass.
std::vector<Check> sorted(std::vector<Check> checks);
// The first check with this id.
const Check* find(const std::vector<Check>& checks, const std::string& id);

}  // namespace tolvane::CheckGrouping
