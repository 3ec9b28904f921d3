#pragma once

// The offer to evacuate this machine (before sleep, on low battery, after network drops), in
// the least form the application's delegate needs until host management completes it.

#include <string>
#include <vector>

namespace tolvane {

class TolvaneStore;

namespace EvacuateOfferPolicy {
// True when more than two of the drops lie 600 s or less before now.
bool network(const std::vector<double>& drops, double now);
}  // namespace EvacuateOfferPolicy

namespace PowerWatch {
// Offers evacuating this machine for the reason, unless the offer is snoozed or no local unit
// could move.
void offer(const std::string& reason, TolvaneStore& store);
// Offers are quiet until this time (seconds since 1970).
double& snoozedUntil();
}  // namespace PowerWatch

}  // namespace tolvane
