/*
 * Keeps one quiet deadline in a function-local static, which snooze moves 1800 seconds past the
 * store's current time.
 */
#include "Tolvane/Store/EvacuateSnooze.h"

#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

double& EvacuateSnooze::until() {
    static double quietUntil = 0;
    return quietUntil;
}

void EvacuateSnooze::snooze(TolvaneStore& store) {
    until() = store.clock().now() + 1800;
    store.setEvacuateOffer(std::nullopt);
}

}  // namespace tolvane
