#pragma once

// The small toned labels that a unit's conditions earn: framework chips, a permission mode
// apart from its host's, pending changes, warnings, moves and arrivals.

#include <vector>

#include "Tolvane/DesignSystem/Controls/TChip.h"
#include "Tolvane/Model/Unit.h"

namespace tolvane::UnitChips {

// In chip order; `now` (seconds since 1970) decides whether an arrival is still recent.
std::vector<TChipRow::Item> items(const Unit& unit, double now);
std::vector<TChipRow::Item> items(const Unit& unit);

}  // namespace tolvane::UnitChips
