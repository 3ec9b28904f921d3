#pragma once

// How the conversation engine finds a target's unit and nudges the status feed.

#include <memory>
#include <string>

#include "Tolvane/Model/Unit.h"
#include "Tolvane/Store/TermTarget.h"

namespace tolvane {

class TolvaneStore;
class SessionLaunch;

namespace ConversationUnits {
// The first unit of the target's host whose display name is the target's name.
const Unit* unit(const TolvaneStore& store, const TermTarget& target);
// Asks the running status feed, if any, for fresh frames.
void refreshFeed(TolvaneStore& store);
// True when the store shows `target` (its key equals the shown terminal's key).
bool shown(const TolvaneStore& store, const std::string& key);
// The session launch under `key`, or null.
std::shared_ptr<SessionLaunch> launchOf(const TolvaneStore& store, const std::string& key);
}  // namespace ConversationUnits

}  // namespace tolvane
