/*
 * Turns the ledger into one JSON object and back. Decoding is all or nothing: a parse error, a
 * missing member or a single entry of the wrong type gives no ledger, so a caller never gets half
 * of one.
 */
#include "Tolvane/Store/NotificationLedger.h"

#include <nlohmann/json.hpp>

#include "Tolvane/Model/JSONValue.h"
#include "Tolvane/Model/Record.h"

namespace tolvane {

std::string NotificationLedger::encode() const {
    nlohmann::json json = nlohmann::json::object();
    json["sequences"] = nlohmann::json::object();
    for (const auto& [host, seq] : sequences) json["sequences"][host] = seq;
    // Created even when there are no keys, because `decode` refuses a text without this member.
    json["keys"] = nlohmann::json::array();
    for (const auto& key : keys) json["keys"].push_back(key);
    return dumpJSON(json);
}

std::optional<NotificationLedger> NotificationLedger::decode(const std::string& text) {
    // With exceptions turned off, a parse error comes back as a discarded value, which the next
    // line tests.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    const auto sequences = json.find("sequences");
    const auto keys = json.find("keys");
    if (sequences == json.end() || !sequences->is_object()) return std::nullopt;
    if (keys == json.end() || !keys->is_array()) return std::nullopt;
    NotificationLedger ledger;
    for (const auto& [host, value] : sequences->items()) {
        const auto seq = readLenientInteger(value);
        if (!seq) return std::nullopt;
        ledger.sequences[host] = *seq;
    }
    for (const auto& key : *keys) {
        if (!key.is_string()) return std::nullopt;
        ledger.keys.insert(key.get<std::string>());
    }
    return ledger;
}

}  // namespace tolvane
