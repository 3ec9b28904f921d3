#pragma once

// The offers to evacuate this machine (before sleep, with the display asleep on battery, on a
// low battery, after repeated network drops), their snooze and notification, and the lock
// that keeps this machine awake while one of its moves copies data.

#include <memory>
#include <string>
#include <vector>

namespace tolvane {

class SleepInhibitor;
class TolvaneStore;

namespace EvacuateOfferPolicy {
// True when at least three of the drops lie no more than 600 s before now (later ones count).
bool network(const std::vector<double>& drops, double now);
}  // namespace EvacuateOfferPolicy

namespace PowerWatch {
// Offers are quiet until this time (seconds since 1970); shared with the banner's snooze.
double& snoozedUntil();
// Offers evacuating this machine for the reason, unless snoozed or none of its units could
// move; posts one notification per reason and half-hour.
void offer(const std::string& reason, TolvaneStore& store);
// "evacuate:REASON:N", N the whole half-hours since 1970.
std::string notificationKey(const std::string& reason, double now);
// Holds the lock while a move of this machine freezes, snapshots or transfers; lets go when
// none does.
void updateAssertion(TolvaneStore& store);
// Lets go of a held lock (at quit).
void releaseAssertion();
bool assertionHeld();
// The lock used; logind's unless a test sets its own. Setting one forgets a held lock.
void setInhibitor(std::shared_ptr<SleepInhibitor> inhibitor);
}  // namespace PowerWatch

}  // namespace tolvane
