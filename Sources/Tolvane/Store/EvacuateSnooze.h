#pragma once

// How long the offers to evacuate this machine stay quiet: process-wide, lost at quit.

namespace tolvane {

class TolvaneStore;

namespace EvacuateSnooze {
// Seconds since 1970 before which no offer is made.
double& until();
// Quiet for 30 minutes from the store's clock; the pending offer goes.
void snooze(TolvaneStore& store);
}  // namespace EvacuateSnooze

}  // namespace tolvane
