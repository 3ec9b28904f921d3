/*
 * Answers lookups from the store's current frames, terminal and sessions and keeps no state of its
 * own; whatever is absent gives null, false or no action.
 */
#include "Tolvane/Conversation/ConversationUnits.h"

#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane::ConversationUnits {

// The result points into the unit list held by the host's frame, so it is good only while that
// list lives.
const Unit* unit(const TolvaneStore& store, const TermTarget& target) {
    const auto frame = store.frames().find(target.host);
    if (frame == store.frames().end() || !frame->second.units) return nullptr;
    for (const auto& unit : *frame->second.units) {
        if (displayName(unit) == target.target) return &unit;
    }
    return nullptr;
}

void refreshFeed(TolvaneStore& store) {
    if (auto* feed = store.feed()) feed->refresh();
}

bool shown(const TolvaneStore& store, const std::string& key) {
    return store.terminal() && store.terminal()->id() == key;
}

std::shared_ptr<SessionLaunch> launchOf(const TolvaneStore& store, const std::string& key) {
    const auto it = store.sessions().find(key);
    return it == store.sessions().end() ? nullptr : it->second;
}

}  // namespace tolvane::ConversationUnits
