/*
 * Keeps the bounded list of display items in step with pages and live batches. Incoming events are
 * folded to one per id, matched to held items through the index, and parsed only where they
 * differ. Whenever positions shift, the index is rebuilt before listeners are notified, so they
 * can look up items from the signal.
 */
#include "Tolvane/Conversation/ChatHistory.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace tolvane {

namespace {

std::optional<std::string> diffText(const TranscriptEvent& event) {
    if (!event.tool || !event.tool->result) return std::nullopt;
    return event.tool->result->diff;
}

// No diff gives no lines, whereas an empty diff gives one empty line.
std::vector<std::string> diffLines(const std::optional<std::string>& diff) {
    std::vector<std::string> lines;
    if (!diff) return lines;
    size_t start = 0;
    while (true) {
        const size_t end = diff->find('\n', start);
        lines.push_back(diff->substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// The last version of every id, at the place of its first occurrence.
std::vector<const TranscriptEvent*> folded(auto first, auto last) {
    // Keys and pointers refer to the caller's events, which must stay alive and unmoved while the
    // result is used.
    std::unordered_map<std::string_view, const TranscriptEvent*> latest;
    for (auto it = first; it != last; ++it) latest[it->id] = &*it;
    std::vector<const TranscriptEvent*> out;
    std::unordered_set<std::string_view> seen;
    for (auto it = first; it != last; ++it) {
        // Versions a1, b1, a2 come out as a2, b1: the newest content at the oldest place.
        if (seen.insert(it->id).second) out.push_back(latest[it->id]);
    }
    return out;
}

}  // namespace

ChatItem::ChatItem(TranscriptEvent e, const ChatItem* previous) : event(std::move(e)) {
    if (previous && previous->event.text == event.text) {
        blocks = previous->blocks;
    } else {
        blocks = std::make_shared<const std::vector<ChatBlock>>(ChatBlock::parse(event.text.value_or("")));
    }
    const auto diff = diffText(event);
    // Two events without a diff also compare equal and share the empty list.
    if (previous && diffText(previous->event) == diff) {
        this->diff = previous->diff;
    } else {
        this->diff = std::make_shared<const std::vector<std::string>>(diffLines(diff));
    }
}

bool ChatItem::operator==(const ChatItem& other) const {
    // Compares the contents behind the pointers, so separately parsed but equal items are equal.
    return event == other.event && *blocks == *other.blocks && *diff == *other.diff;
}

std::optional<size_t> ChatHistory::index(const std::string& id) const {
    const auto it = indices_.find(id);
    if (it == indices_.end()) return std::nullopt;
    return it->second;
}

void ChatHistory::setPending(int pending) {
    if (pending_ == pending) return;
    pending_ = pending;
    Q_EMIT changed();
}

void ChatHistory::setBrowsing(bool browsing) {
    if (browsing_ == browsing) return;
    browsing_ = browsing;
    Q_EMIT changed();
}

void ChatHistory::setBefore(std::optional<std::string> before) {
    if (before_ == before) return;
    before_ = std::move(before);
    Q_EMIT changed();
}

void ChatHistory::reindex() {
    indices_.clear();
    for (size_t i = 0; i < items_.size(); ++i) indices_.emplace(items_[i].id(), i);
}

// Marks a change of the items themselves. The small setters emit the signal without raising the
// revision.
void ChatHistory::bump() {
    ++revision_;
    Q_EMIT changed();
}

void ChatHistory::reset() {
    items_.clear();
    indices_.clear();
    before_.reset();
    browsing_ = false;
    pending_ = 0;
    bump();
}

void ChatHistory::replace(const TranscriptPage& page) {
    static const std::vector<TranscriptEvent> none;
    const auto& events = page.events ? *page.events : none;
    // Cut to the window before folding, so repeated ids within the last 400 events leave fewer
    // than 400 items.
    const auto first = events.end() - static_cast<std::ptrdiff_t>(std::min(events.size(), window));
    std::vector<ChatItem> next;
    for (const TranscriptEvent* event : folded(first, events.end())) {
        // The index still describes the old items here; they must stay in place until the loop
        // ends, as previous points into them.
        const auto held = indices_.find(event->id);
        const ChatItem* previous = held == indices_.end() ? nullptr : &items_[held->second];
        if (previous && previous->event == *event) {
            next.push_back(*previous);
        } else {
            next.emplace_back(*event, previous);
            ++preparations_;
        }
    }
    items_ = std::move(next);
    reindex();
    before_ = page.before;
    browsing_ = false;
    pending_ = 0;
    bump();
}

// A known id is updated where it stands, in either direction; unknown ones are added at the front
// or the back.
void ChatHistory::apply(const std::vector<TranscriptEvent>& events, bool earlier) {
    if (events.empty()) return;
    const size_t count = std::min(events.size(), window);
    const auto first = earlier ? events.begin() : events.end() - static_cast<std::ptrdiff_t>(count);
    const auto last = earlier ? events.begin() + static_cast<std::ptrdiff_t>(count) : events.end();
    bool changedItems = false;
    const int pendingBefore = pending_;
    std::vector<ChatItem> fresh;
    for (const TranscriptEvent* event : folded(first, last)) {
        if (const auto held = indices_.find(event->id); held != indices_.end()) {
            ChatItem& item = items_[held->second];
            if (item.event == *event) continue;
            // The new item is built in full from the old one before it is assigned, so passing the
            // item it replaces is fine.
            item = ChatItem(*event, &item);
            ++preparations_;
            changedItems = true;
        } else if (!browsing_ || earlier) {
            fresh.emplace_back(*event, nullptr);
            ++preparations_;
            changedItems = true;
        } else {
            // While browsing, new events are only counted, so the list doesn't move under the
            // reader. Updates to held items still come through.
            ++pending_;
        }
    }
    if (!changedItems) {
        // Only the waiting count moved, so listeners are told but the revision stays.
        if (pending_ != pendingBefore) Q_EMIT changed();
        return;
    }
    if (earlier) {
        fresh.insert(fresh.end(), std::make_move_iterator(items_.begin()), std::make_move_iterator(items_.end()));
        // Older events push out the newest: 400 held plus 50 earlier ones drops the last 50. The
        // other branch drops the oldest instead.
        if (fresh.size() > window) fresh.erase(fresh.begin() + static_cast<std::ptrdiff_t>(window), fresh.end());
        items_ = std::move(fresh);
    } else {
        items_.insert(items_.end(), std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
        if (items_.size() > window) items_.erase(items_.begin(), items_.end() - static_cast<std::ptrdiff_t>(window));
    }
    reindex();
    bump();
}

}  // namespace tolvane

#include "moc_ChatHistory.cpp"
