#pragma once

// Find in the shown conversation: every occurrence of a literal text in the loaded events, the
// current one, and counters through which it asks the views to focus the field and to scroll.

#include <QObject>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Conversation/ChatHistory.h"
#include "Tolvane/Store/ChatSessionBase.h"
#include "Tolvane/Store/HistorySearch.h"

namespace tolvane {

// A range of UTF-16 code units.
struct TextRange {
    long location = 0;
    long length = 0;
    bool operator==(const TextRange&) const = default;
};

struct FeedMatch {
    std::string event;  // the event's id
    TextRange range;    // within FindText::content of that event
    bool operator==(const FeedMatch&) const = default;
};

namespace FindText {
inline constexpr size_t maxPerText = 1000;
// The searchable text of an event: its text, tool title, tool output and diff, one per line.
std::string content(const TranscriptEvent& event);
// Case-insensitive, non-overlapping occurrences in text order, at most 1,000.
std::vector<TextRange> occurrences(std::string_view text, std::string_view query);
// The marked parts of a hit's snippet: its scalar ranges as UTF-16 ranges, or, without
// ranges, the occurrences of the query.
std::vector<TextRange> snippet(const HistoryHit& hit, std::string_view query);
}  // namespace FindText

class ConversationFind : public QObject, public ConversationFindBase {
    Q_OBJECT
public:
    bool open() const { return open_; }
    const std::string& query() const { return query_; }
    void setQuery(std::string query) override;
    bool fieldFocused() const { return fieldFocused_; }
    void setFieldFocused(bool focused);
    int focus() const { return focus_; }
    // The last focus request a bar served: a bar made anew (its pane rebuilt) takes no keys for
    // a request an earlier bar already met.
    int focusServed() const { return focusServed_; }
    void setFocusServed(int request) { focusServed_ = request; }
    const std::vector<FeedMatch>& matches() const { return matches_; }
    int selected() const { return selected_; }
    void setSelected(int selected);
    int revision() const { return revision_; }
    void raiseRevision();
    bool earlier() const override { return earlier_; }
    void setEarlier(bool earlier);
    HistorySearch& history() { return history_; }
    std::optional<FeedMatch> current() const;

    void show() override;
    // Hides the bar and leaves earlier-history mode; the query and matches stay.
    void close() override;
    void update(const std::vector<ChatItem>& items, bool scroll);
    void step(int delta);

Q_SIGNALS:
    void changed();

private:
    template <class T>
    void assign(T& member, T value) {
        if (member == value) return;
        member = std::move(value);
        Q_EMIT changed();
    }

    bool open_ = false;
    std::string query_;
    bool fieldFocused_ = false;
    int focus_ = 0;
    int focusServed_ = 0;
    std::vector<FeedMatch> matches_;
    int selected_ = 0;
    int revision_ = 0;
    bool earlier_ = false;
    std::string indexedQuery_;
    HistorySearch history_;
};

}  // namespace tolvane
