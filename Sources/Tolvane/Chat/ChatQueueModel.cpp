/*
 * Holds the rules of the queue strip as functions without state: which messages count as pending
 * or visible, how a move changes the order, and when an edit may be saved. They read the queue
 * through messages(), so a queue without a list behaves as an empty one.
 */
#include "Tolvane/Chat/ChatQueueModel.h"

#include <algorithm>

namespace tolvane::ChatQueueModel {

namespace {

const std::vector<QueuedMessage>& messages(const MessageQueue& queue) {
    // Static, because the function returns a reference that must outlive the call.
    static const std::vector<QueuedMessage> none;
    return queue.messages ? *queue.messages : none;
}

// If either session id is unknown, the message is not treated as foreign.
bool otherSession(const QueuedMessage& m, const std::optional<Unit>& unit) {
    return m.session_id && unit && unit->session_id && *m.session_id != *unit->session_id;
}

bool shownInConversation(const QueuedMessage& m, const std::vector<ChatItem>& items) {
    const double c = m.created.value_or(0);
    return std::any_of(items.begin(), items.end(), [&](const ChatItem& item) {
        const auto& e = item.event;
        if (e.kind.value_or("") != "user" || !e.text || *e.text != m.text) return false;
        // Equal text is not enough, since the same words may have been sent before: a message
        // created at 100 is not matched by an event at 90. An event without a time falls back to
        // the delivery time, then to the creation time, which matches.
        const double t = e.ts ? *e.ts : m.delivered_at ? *m.delivered_at : m.created.value_or(0);
        return t >= c;
    });
}

bool blank(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

}  // namespace

std::string label(const std::string& status) {
    if (status == "pending") return "Pending";
    if (status == "delivering") return "Sending…";
    if (status == "delivery_unknown") return "Check Terminal";
    if (status == "delivered") return "Delivered";
    return "Unavailable";
}

std::vector<QueuedMessage> pending(const MessageQueue& queue) {
    std::vector<QueuedMessage> out;
    for (const auto& m : messages(queue)) {
        if (m.status != "delivered") out.push_back(m);
    }
    return out;
}

std::vector<QueuedMessage> visible(const MessageQueue& queue, const std::set<std::string>& delivered,
                                   const std::optional<Unit>& unit, const std::vector<ChatItem>& items) {
    std::vector<QueuedMessage> out;
    for (const auto& m : messages(queue)) {
        if (m.id.empty()) continue;
        if (m.status == "delivered" &&
            (delivered.contains(m.id) || otherSession(m, unit) || shownInConversation(m, items))) {
            continue;
        }
        out.push_back(m);
    }
    return out;
}

// Swaps two neighbours for a delta of 1 or -1. An unknown id or a target outside the pending list
// gives nullopt.
std::optional<std::vector<std::string>> moved(const MessageQueue& queue, const std::string& id, int delta) {
    std::vector<std::string> ids;
    for (const auto& m : pending(queue)) ids.push_back(m.id);
    const auto at = std::find(ids.begin(), ids.end(), id);
    if (at == ids.end()) return std::nullopt;
    const auto i = at - ids.begin();
    const auto j = i + delta;
    if (j < 0 || j >= static_cast<long>(ids.size())) return std::nullopt;
    std::swap(ids[i], ids[j]);
    return ids;
}

std::string scrollText(size_t visibleCount) {
    if (visibleCount < 5) return "Sent when ready";
    // Four rows of 28 fill the 112 that listHeight() allows, so six messages leave 2 to scroll to.
    return "Scroll for " + std::to_string(visibleCount - 4) + " more";
}

double listHeight(size_t visibleCount) { return std::min(28.0 * static_cast<double>(visibleCount), 112.0); }

bool needsFile(const QueuedMessage& message) {
    return message.error && message.error->code && message.error->code->starts_with("attachment");
}

bool canSave(const MessageQueue& queue, const std::optional<QueuedMessage>& editing, const std::string& text,
             bool busy) {
    if (busy || !editing || blank(text)) return false;
    const auto& all = messages(queue);
    // The message must still be pending in the current queue; once it is being sent, its edit can
    // no longer be saved.
    return std::any_of(all.begin(), all.end(),
                       [&](const QueuedMessage& m) { return m.id == editing->id && m.status == "pending"; });
}

}  // namespace tolvane::ChatQueueModel
