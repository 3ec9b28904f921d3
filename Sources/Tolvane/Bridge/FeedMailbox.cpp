#include "Tolvane/Bridge/FeedMailbox.h"

#include <algorithm>

namespace tolvane {

namespace {

// The host a frame or beat speaks for, or none for other lines and items.
const std::string* frameHost(const FeedMailbox::Item& item) {
    if (item.kind != FeedMailbox::Item::Kind::line) return nullptr;
    if (const auto* host = item.line.host()) return &host->id;
    if (const auto* beat = item.line.beat()) return &beat->id;
    return nullptr;
}

}  // namespace

bool FeedMailbox::post(FeedLine line) {
    Item item;
    item.line = std::move(line);
    return push(std::move(item));
}

bool FeedMailbox::postUp(bool up) {
    Item item;
    item.kind = Item::Kind::up;
    item.up = up;
    return push(std::move(item));
}

bool FeedMailbox::postInterval(int seconds) {
    Item item;
    item.kind = Item::Kind::interval;
    item.interval = seconds;
    return push(std::move(item));
}

bool FeedMailbox::push(Item item) {
    std::lock_guard lock(mutex_);
    const bool wasEmpty = items_.empty();
    if (!coalesce_ || item.kind != Item::Kind::line) {
        // Stream state and interval changes are rare and keep their place.
    } else if (const auto* host = item.line.host()) {
        // A full frame says everything an older frame or beat of its host still waiting says.
        std::erase_if(items_, [&](const Item& waiting) {
            const std::string* id = frameHost(waiting);
            return id && *id == host->id;
        });
    } else if (const auto* beat = item.line.beat()) {
        // One beat per host is enough; it keeps its place after the host's waiting frame.
        std::erase_if(items_, [&](const Item& waiting) {
            return waiting.kind == Item::Kind::line && waiting.line.beat() && waiting.line.beat()->id == beat->id;
        });
    }
    items_.push_back(std::move(item));
    return wasEmpty;
}

std::optional<FeedMailbox::Item> FeedMailbox::takeFirst() {
    std::lock_guard lock(mutex_);
    if (items_.empty()) return std::nullopt;
    Item first = std::move(items_.front());
    items_.erase(items_.begin());
    return first;
}

size_t FeedMailbox::pending() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}

}  // namespace tolvane
