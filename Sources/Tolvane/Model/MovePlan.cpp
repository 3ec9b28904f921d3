/*
 * Copies out the items of an evacuation plan, whichever list holds them.
 */
#include "Tolvane/Model/MovePlan.h"

namespace tolvane {

std::vector<EvacuatePlan::Item> items(const EvacuatePlan& plan) {
    if (plan.plan) return *plan.plan;
    if (plan.units) return *plan.units;
    return {};
}

}  // namespace tolvane
