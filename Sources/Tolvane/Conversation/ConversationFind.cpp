/*
 * Searches chat items for the query and tracks which match is selected. FindText::content defines
 * the text that match offsets refer to, occurrences finds the ranges in it, and update() collects
 * them into matches_ in item order. current() and step() then work on that list, so it is only as
 * recent as the last update(). revision_ rises on a step, on raiseRevision() and on an update that
 * asks to scroll.
 */
#include "Tolvane/Conversation/ConversationFind.h"

#include <QList>
#include <QString>
#include <algorithm>

namespace tolvane {

namespace FindText {

// Absent and empty parts add no newline: text "a", no title and result "b" give "a\nb". Changing
// the order or the separator shifts the offsets of every later part, so whoever applies the ranges
// must use this same string.
std::string content(const TranscriptEvent& event) {
    std::vector<const std::string*> parts;
    const auto add = [&](const std::optional<std::string>& part) {
        if (part && !part->empty()) parts.push_back(&*part);
    };
    add(event.text);
    if (event.tool) {
        add(event.tool->title);
        if (event.tool->result) {
            add(event.tool->result->text);
            add(event.tool->result->diff);
        }
    }
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '\n';
        out += *parts[i];
    }
    return out;
}

std::vector<TextRange> occurrences(std::string_view text, std::string_view query) {
    std::vector<TextRange> out;
    if (query.empty()) return out;
    const QString haystack = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const QString needle = QString::fromUtf8(query.data(), static_cast<qsizetype>(query.size()));
    // An empty needle would match without moving `start`, and the loop would pile up zero-length
    // ranges until maxPerText.
    if (needle.isEmpty()) return out;
    qsizetype start = 0;
    while (start < haystack.size() && out.size() < maxPerText) {
        const qsizetype at = haystack.indexOf(needle, start, Qt::CaseInsensitive);
        if (at < 0) break;
        out.push_back({static_cast<long>(at), static_cast<long>(needle.size())});
        // Continuing after the whole hit keeps matches from overlapping: "aa" in "aaaa" gives {0,
        // 2} and {2, 2}, counted in UTF-16 units.
        start = at + needle.size();
    }
    return out;
}

std::vector<TextRange> snippet(const HistoryHit& hit, std::string_view query) {
    if (!hit.ranges) return occurrences(hit.snippet, query);
    const auto scalars = QString::fromStdString(hit.snippet).toUcs4();
    // UTF-16 offset of every scalar position, the end included.
    std::vector<long> offsets(static_cast<size_t>(scalars.size()) + 1, 0);
    // The hit's ranges count code points, while TextRange here counts UTF-16 units. For one
    // character above U+FFFF followed by "ab" the offsets are 0, 2, 3, 4, so the range [1, 2]
    // becomes start 2, length 1.
    for (qsizetype i = 0; i < scalars.size(); ++i) {
        offsets[static_cast<size_t>(i) + 1] = offsets[static_cast<size_t>(i)] + (scalars[i] >= 0x10000 ? 2 : 1);
    }
    std::vector<TextRange> out;
    for (const auto& range : *hit.ranges) {
        if (range.size() != 2) continue;
        const auto start = range[0];
        const auto end = range[1];
        // `end` may equal the scalar count, since the table has one extra entry for it. A range
        // outside the snippet is dropped and the others are kept.
        if (start < 0 || end < start || end > scalars.size()) continue;
        const long from = offsets[static_cast<size_t>(start)];
        out.push_back({from, offsets[static_cast<size_t>(end)] - from});
    }
    return out;
}

}  // namespace FindText

void ConversationFind::setQuery(std::string query) { assign(query_, std::move(query)); }
void ConversationFind::setFieldFocused(bool focused) { assign(fieldFocused_, focused); }
void ConversationFind::setSelected(int selected) { assign(selected_, selected); }
void ConversationFind::setEarlier(bool earlier) { assign(earlier_, earlier); }
void ConversationFind::raiseRevision() {
    ++revision_;
    Q_EMIT changed();
}

std::optional<FeedMatch> ConversationFind::current() const {
    if (selected_ < 0 || static_cast<size_t>(selected_) >= matches_.size()) return std::nullopt;
    return matches_[static_cast<size_t>(selected_)];
}

void ConversationFind::show() {
    open_ = true;
    // Rises even when the bar is already open, so a repeated show() can still be noticed.
    ++focus_;
    Q_EMIT changed();
}

// Query, matches and selection are left as they are.
void ConversationFind::close() {
    open_ = false;
    earlier_ = false;
    fieldFocused_ = false;
    history_.reset();
    Q_EMIT changed();
}

void ConversationFind::update(const std::vector<ChatItem>& items, bool scroll) {
    // Must be read before matches_ is replaced. After a query change the old match is not looked
    // up, as its range belonged to other text.
    const auto remembered = query_ == indexedQuery_ ? current() : std::nullopt;
    std::vector<FeedMatch> matches;
    for (const auto& item : items) {
        for (const auto& range : FindText::occurrences(FindText::content(item.event), query_)) {
            matches.push_back({item.id(), range});
        }
    }
    // Falls back to the same index, cut to the last match: 7 with three matches becomes 2. With no
    // matches it becomes 0, for which current() returns nothing.
    int selected = std::min(selected_, std::max(0, static_cast<int>(matches.size()) - 1));
    if (remembered) {
        const auto it = std::find(matches.begin(), matches.end(), *remembered);
        // Follows the match itself when its position shifts: if two new matches appear before
        // number 4, the selection moves to 6.
        if (it != matches.end()) selected = static_cast<int>(it - matches.begin());
    }
    matches_ = std::move(matches);
    selected_ = selected;
    indexedQuery_ = query_;
    if (scroll) ++revision_;
    Q_EMIT changed();
}

void ConversationFind::step(int delta) {
    if (matches_.empty()) return;
    const int count = static_cast<int>(matches_.size());
    // Wraps both ways. With five matches, -1 from 0 gives (-1 + 5) % 5 = 4; adding `count` is
    // needed because % keeps the negative sign. The empty check above prevents a division by zero.
    selected_ = ((selected_ + delta) % count + count) % count;
    ++revision_;
    Q_EMIT changed();
}

}  // namespace tolvane

#include "moc_ConversationFind.cpp"
