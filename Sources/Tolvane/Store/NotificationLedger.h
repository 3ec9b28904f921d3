#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace tolvane {

// What the user notifications have dealt with: per host the highest event sequence taken as
// new, and the one-shot keys that fired and are not re-armed yet.
struct NotificationLedger {
    std::map<std::string, std::int64_t> sequences;
    std::set<std::string> keys;

    bool operator==(const NotificationLedger&) const = default;

    // {"sequences":{...},"keys":[...]}, compact.
    std::string encode() const;
    // Both members are required with their types; anything else gives nothing.
    static std::optional<NotificationLedger> decode(const std::string& text);
};

}  // namespace tolvane
