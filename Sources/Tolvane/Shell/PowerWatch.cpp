/*
 * Decides whether to put an evacuation offer into the store, which needs an expired snooze and a
 * local unit that could still move.
 */
#include "Tolvane/Shell/PowerWatch.h"

#include <algorithm>

#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

bool EvacuateOfferPolicy::network(const std::vector<double>& drops, double now) {
    // The limit is inclusive: at now = 1000, drops at 400, 700 and 900 all count and give true,
    // while 399 in place of 400 leaves two and gives false.
    return std::count_if(drops.begin(), drops.end(), [now](double d) { return now - d <= 600; }) > 2;
}

double& PowerWatch::snoozedUntil() {
    static double until = 0;
    return until;
}

namespace {

// A unit with no activity counts as movable.
bool movable(const Unit& unit) {
    const std::string activity = unit.activity.value_or("");
    return activity != "stopped" && activity != "done" && activity != "failed" && activity != "moving";
}

bool localUnitCouldMove(const TolvaneStore& store) {
    for (const InventoryHost& host : store.inventory()) {
        if (!host.local.value_or(false) || !host.id) continue;
        for (const auto& [h, unit] : store.units()) {
            if (h == *host.id && movable(unit)) return true;
        }
    }
    return false;
}

}  // namespace

void PowerWatch::offer(const std::string& reason, TolvaneStore& store) {
    if (snoozedUntil() > store.clock().now()) return;
    if (!localUnitCouldMove(store)) return;
    store.setEvacuateOffer(reason);
}

}  // namespace tolvane
