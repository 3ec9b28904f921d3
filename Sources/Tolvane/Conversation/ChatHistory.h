#pragma once

// The window of display items of the shown conversation: at most 400, oldest first.

#include <QObject>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Conversation/ChatBlock.h"
#include "Tolvane/Conversation/TranscriptRecords.h"

namespace tolvane {

// One event with its parsed blocks and diff lines; both are shared with the item it replaced
// while the text (or the diff) stays the same, so a streamed event is parsed only when it changes.
struct ChatItem {
    TranscriptEvent event;
    std::shared_ptr<const std::vector<ChatBlock>> blocks;
    std::shared_ptr<const std::vector<std::string>> diff;

    ChatItem(TranscriptEvent event, const ChatItem* previous);

    const std::string& id() const { return event.id; }
    bool operator==(const ChatItem& other) const;
};

class ChatHistory : public QObject {
    Q_OBJECT
public:
    static constexpr size_t window = 400;

    const std::vector<ChatItem>& items() const { return items_; }
    int preparations() const { return preparations_; }
    const std::optional<std::string>& before() const { return before_; }
    bool browsing() const { return browsing_; }
    int pending() const { return pending_; }
    int revision() const { return revision_; }
    // Position of the item of an event, if held.
    std::optional<size_t> index(const std::string& id) const;

    void setBrowsing(bool browsing);
    // Newer events waiting behind the jump-to-latest control (previews hold a count).
    void setPending(int pending);
    void setBefore(std::optional<std::string> before);
    void reset();
    // The window becomes the page's newest 400 events.
    void replace(const TranscriptPage& page);
    // Folds a live batch (or, with `earlier`, an older page) into the window.
    void apply(const std::vector<TranscriptEvent>& events, bool earlier);

Q_SIGNALS:
    void changed();

private:
    void reindex();
    void bump();

    std::vector<ChatItem> items_;
    std::map<std::string, size_t, std::less<>> indices_;
    int preparations_ = 0;
    std::optional<std::string> before_;
    bool browsing_ = false;
    int pending_ = 0;
    int revision_ = 0;
};

}  // namespace tolvane
