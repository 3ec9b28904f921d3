/*
 * Holds the drafts in a map and, while durable, saves the whole map as one JSON text under a
 * single preferences key. put() is the one place that writes, and rename() goes through it, so a
 * rename is saved as well. configure(true) merges the stored text into memory.
 */
#include "Tolvane/Conversation/ConversationDrafts.h"

#include "Tolvane/Platform/Preferences.h"

namespace tolvane {

std::map<std::string, ConversationDraft> ConversationDrafts::decode(std::string_view text) {
    std::map<std::string, Draft> out;
    // The false turns parse exceptions off: broken text gives a discarded value and so an empty
    // map.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return out;
    for (const auto& [key, value] : json.items()) {
        if (auto draft = fromJSON<Draft>(value)) out.emplace(key, std::move(*draft));
    }
    return out;
}

std::optional<std::string> ConversationDrafts::encode(const std::map<std::string, Draft>& drafts) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, draft] : drafts) {
        auto json = toJSON(draft);
        // One draft that cannot be encoded fails the whole text; put() then leaves the stored text
        // as it was, though the map in memory already has the change.
        if (!json) return std::nullopt;
        object[key] = std::move(*json);
    }
    // Invalid UTF-8 in a draft is written as the replacement character, where the default handler
    // would throw.
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

ConversationDraft ConversationDrafts::get(const std::string& key) const {
    const auto it = values_.find(key);
    return it == values_.end() ? Draft{} : it->second;
}

void ConversationDrafts::put(Draft draft, const std::string& key) {
    values_[key] = std::move(draft);
    if (!durable_) return;
    if (auto text = encode(values_)) defaults_.set(ConversationDrafts::key, std::move(*text));
}

void ConversationDrafts::rename(const std::string& from, const std::string& to) {
    // Extracting first keeps the old key out of the text that put() saves. An unknown `from` does
    // nothing, and a draft already under `to` is overwritten.
    if (auto node = values_.extract(from)) put(std::move(node.mapped()), to);
}

void ConversationDrafts::configure(bool durable) {
    if (durable == durable_) return;
    durable_ = durable;
    // Switching off leaves the stored text in place; later puts stay in memory.
    if (!durable) return;
    const auto text = defaults_.string(ConversationDrafts::key);
    if (!text) return;
    // Drafts written in memory before the switch are newer than the stored ones: they win.
    auto stored = decode(*text);
    for (auto& [key, draft] : values_) stored[key] = std::move(draft);
    values_ = std::move(stored);
}

TOLVANE_RECORD_INSTANTIATE(ConversationDraft)

}  // namespace tolvane
