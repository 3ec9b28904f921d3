#pragma once
// What a status feed's thread hands to the main thread: gathered until the main thread takes
// them, so a burst of lines costs few deliveries, and a host's newer frame replaces its older
// one still waiting, so the main thread never works through frames that are already out of
// date and the backlog stays within a few entries per host.

#include <mutex>
#include <optional>
#include <vector>

#include "Tolvane/Bridge/FeedLine.h"

namespace tolvane {

class FeedMailbox {
public:
    // Without `coalesce` every line is kept (the feed's own tests follow lines one by one).
    explicit FeedMailbox(bool coalesce = true) : coalesce_(coalesce) {}

    struct Item {
        enum class Kind { line, up, interval };
        Kind kind = Kind::line;
        FeedLine line;
        bool up = false;
        int interval = 0;
        bool operator==(const Item&) const = default;
    };

    // Each returns true when the mailbox had nothing waiting: the caller then schedules a
    // delivery, which takes items until the mailbox is empty or asks for another. Any thread.
    bool post(FeedLine line);
    bool postUp(bool up);
    bool postInterval(int seconds);

    // The oldest item waiting, if any; the rest stay, and a newer frame still replaces its host's
    // older one among them. Any thread.
    std::optional<Item> takeFirst();
    size_t pending() const;

private:
    bool push(Item item);

    const bool coalesce_;
    mutable std::mutex mutex_;
    std::vector<Item> items_;
};

}  // namespace tolvane
