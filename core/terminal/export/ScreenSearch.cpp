/*
 * Finds a needle in the pages of a screen and keeps the matches in step as the screen changes.
 * Pages from the active top down are searched anew by `reloadActive`. Those above are taken in bit
 * by bit: `feed` hands text to a reverse window and `searchHistoryWindow` collects the matches,
 * with `state` telling which step is due. Both match lists share one index that counts from the
 * bottom up, so code that changes a list must also correct the selected index. Tracked pins mark
 * the selection and the borders of the history, and must be untracked before they are let go.
 */
#include "terminal/export/ScreenSearch.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <unordered_map>

#include "os/Log.h"

namespace quorrel {

namespace {

bool lastRowWraps(const Page& page) noexcept { return page.size.rows > 0 && page.getRow(page.size.rows - 1)->wrap(); }

// Drains every remaining match of a window into `out`, skipping those `skip` rejects.
template <class Skip>
std::expected<void, Error> drain(SlidingWindow& w, std::vector<FlattenedHighlight>& out, Skip skip) noexcept {
    // Matches taken before a failure stay in `out`, and the window has already moved past them.
    while (auto h = w.next()) {
        if (skip(*h)) continue;
        auto copy = h->copy();
        if (!copy) return std::unexpected(copy.error());
        if (auto r = catchOutOfMemory([&] { out.push_back(std::move(*copy)); }); !r) return r;
    }
    return {};
}

// Bytes of a page's search text, for sizing the lead-in.
std::uint64_t textBytes(const Page& page) noexcept {
    // The counting writer accepts everything and no pin map is set, so `format` cannot fail here
    // and its result can be ignored.
    PageFormatter pf;
    pf.page = &page;
    pf.options.unwrap = true;
    pf.options.trim = true;
    CountingWriter w;
    (void)pf.format(w);
    (void)w.flush();
    // The break after the last row is held back by the formatter, so it is added here unless the
    // text runs on into the next page.
    return w.count + (lastRowWraps(page) ? 0 : 1);
}

}  // namespace

std::expected<SlidingWindow::Appended, Error> appendNode(SlidingWindow& window, const PageList& list, PageNode* node,
                                                         std::pmr::memory_resource* alloc) noexcept;

std::expected<SlidingWindow::Appended, Error> appendNode(SlidingWindow& window, const PageList& list,
                                                         PageNode* node) noexcept {
    return appendNode(window, list, node, std::pmr::get_default_resource());
}

// Searches a readable copy but hands the window the real node, so that matches can be compared
// with nodes of the list. Running out of memory is reported; a failure of another kind aborts.
std::expected<SlidingWindow::Appended, Error> appendNode(SlidingWindow& window, const PageList& list, PageNode* node,
                                                         std::pmr::memory_resource* alloc) noexcept {
    auto copy = list.readableCopy(node, alloc);
    if (!copy) {
        if (copy.error() == Error::OutOfMemory) return std::unexpected(Error::OutOfMemory);
        // Our own page data could not be restored: nothing sensible is left to do.
        log::emit(log::Scope::search_screen, log::Level::error, "failed to clone compressed terminal page");
        std::abort();
    }
    auto r = window.appendPage(node, copy->page, lastRowWraps(copy->page));
    // Freed whether or not the append worked, so the window must not keep pointers into the copy.
    PageList::freeReadableCopy(*copy);
    return r;
}

// A serial below this belongs to a page that has left the list. Live serials 7, 8 and 9 give 7; an
// empty list gives `next_serial`, so each serial below that counts as gone.
std::uint64_t lowestLiveSerial(const PageList& list) noexcept {
    std::uint64_t lowest = list.next_serial;
    for (const PageNode* n = list.first; n; n = n->next) lowest = std::min(lowest, n->serial);
    return lowest;
}

std::expected<ScreenSearch, Error> ScreenSearch::init(std::pmr::memory_resource* alloc, Screen& screen,
                                                      std::string_view needle) noexcept {
    auto w = SlidingWindow::init(alloc, needle, SlidingWindow::Direction::forward);
    if (!w) return std::unexpected(w.error());
    ScreenSearch s(alloc, screen, std::move(*w));
    if (auto r = catchOutOfMemory([&] { s.needle_.assign(needle); }); !r) return std::unexpected(r.error());
    // The size must be set before `reloadActive`, whose `sizeCheck` would otherwise see a
    // difference and call `init` again without end.
    s.rows = screen.pages.rows;
    s.cols = screen.pages.cols;
    s.state = State::active;
    if (auto r = s.reloadActive(); !r) {
        // The reload may already have tracked pins, which must not stay behind in the list.
        s.deinit(true);
        return std::unexpected(r.error());
    }
    return s;
}

// With `untrack` false no pin is touched and only the search's own state is cleared.
void ScreenSearch::deinit(bool untrack) noexcept {
    if (untrack && screen) {
        PageList& list = screen->pages;
        if (history) {
            list.untrackPin(history->history_pin);
            list.untrackPin(history->start_pin);
        }
        if (selected) {
            list.untrackPin(selected->start);
            list.untrackPin(selected->end);
        }
    }
    history.reset();
    selected.reset();
    history_matches.clear();
    active_matches.clear();
    active.clear();
}

// Starts over when the screen has a new size, and returns true if it did. The fresh search is
// already loaded then, and has no selection.
std::expected<bool, Error> ScreenSearch::sizeCheck() noexcept {
    if (screen->pages.rows == rows && screen->pages.cols == cols) return false;
    // Built before the old state is torn down: a failure leaves this search as it was, and
    // `needle_` is still needed as the argument.
    auto fresh = init(alloc_, *screen, needle_);
    if (!fresh) return std::unexpected(fresh.error());
    deinit(true);
    *this = std::move(*fresh);
    return true;
}

// Active matches are stored from top to bottom and history matches from bottom to top, so only the
// first list is read backwards. With three active matches, index 0 is `active_matches[2]`, index 2
// is `active_matches[0]` and index 3 is `history_matches[0]`.
const FlattenedHighlight* ScreenSearch::match(std::uint64_t index) const noexcept {
    const std::uint64_t a = active_matches.size();
    if (index < a) return &active_matches[std::size_t(a - 1 - index)];
    if (index - a < history_matches.size()) return &history_matches[std::size_t(index - a)];
    return nullptr;
}

// The pointer leads into a match list and holds only until that list changes.
std::optional<std::pair<std::uint64_t, const FlattenedHighlight*>> ScreenSearch::selectedMatch() const noexcept {
    if (!selected) return std::nullopt;
    const FlattenedHighlight* h = match(selected->index);
    if (!h) return std::nullopt;
    return std::pair{selected->index, h};
}

void ScreenSearch::dropSelection() noexcept {
    if (!selected) return;
    screen->pages.untrackPin(selected->start);
    screen->pages.untrackPin(selected->end);
    selected.reset();
}

// Succeeds without touching the selection when the index has no match.
std::expected<void, Error> ScreenSearch::selectIndex(std::uint64_t index) noexcept {
    const FlattenedHighlight* h = match(index);
    if (!h || h->chunks.empty()) return {};
    const HighlightChunk& f = h->chunks.front();
    const HighlightChunk& l = h->chunks.back();
    PageList& list = screen->pages;
    auto start = list.trackPin(Pin{f.node, f.start, h->top_x, false});
    if (!start) return std::unexpected(start.error());
    // `end` is exclusive, so the last row of the match is one less.
    auto end = list.trackPin(Pin{l.node, std::uint16_t(l.end - 1), h->bottom_x, false});
    if (!end) {
        list.untrackPin(*start);
        return std::unexpected(end.error());
    }
    // The old selection goes only after both new pins exist, so a failure leaves it in place.
    dropSelection();
    selected = Selected{index, *start, *end};
    return {};
}

// Moves the pages between the old active top and `top` into the history. Requires a history whose
// start pin lies above `top`. Matches that began in the old start page were left out of the
// history until now, so searching from that page adds no duplicates.
std::expected<void, Error> ScreenSearch::rebuildHistoryStart(PageNode* top) noexcept {
    PageList& list = screen->pages;
    auto temp = SlidingWindow::init(alloc_, needle_, SlidingWindow::Direction::forward);
    if (!temp) return std::unexpected(temp.error());
    for (PageNode* n = history->start_pin->node; n; n = n->next) {
        auto r = appendNode(*temp, list, n, alloc_);
        if (!r) return std::unexpected(r.error());
        *history->start_pin = Pin{n, 0, 0, false};
        if (n == top) break;
    }
    std::vector<FlattenedHighlight> found;
    // A match that begins in `top` belongs to the active list.
    if (auto r = drain(*temp, found, [&](const HighlightView& h) { return h.chunks.front().node == top; }); !r)
        return r;
    if (found.empty()) return {};
    if (auto r = catchOutOfMemory([&] {
            // Found from top to bottom, but the history is kept from bottom to top. The new
            // matches lie below the ones already there, so they go in front.
            std::reverse(found.begin(), found.end());
            history_matches.insert(history_matches.begin(), std::make_move_iterator(found.begin()),
                                   std::make_move_iterator(found.end()));
        });
        !r)
        return r;
    // `active_matches` still holds the old set here. With two active matches and index 3 selected,
    // four new history matches move the selection to 7.
    if (selected && selected->index >= active_matches.size()) selected->index += found.size();
    return {};
}

std::expected<void, Error> ScreenSearch::reloadActive() noexcept {
    auto replaced = sizeCheck();
    if (!replaced) return std::unexpected(replaced.error());
    // The replacement has already been through a reload inside `init`.
    if (*replaced) return {};
    PageList& list = screen->pages;
    // The selected index refers to the old lists until the end of this method, so the old count is
    // kept to tell active from history and to shift the index later.
    const std::uint64_t oldA = active_matches.size();

    if (selected) {
        const bool garbage = selected->start->stale || selected->end->stale;
        bool keep = !garbage;
        // A selected history match survives only if each page it touches is still in the list. The
        // serial is compared as well as the pointer, because a new page can have the address of a
        // freed one.
        if (keep && selected->index >= oldA) {
            const FlattenedHighlight* h = match(selected->index);
            std::unordered_map<const PageNode*, std::uint64_t> live;
            for (const PageNode* n = list.first; n; n = n->next) live.emplace(n, n->serial);
            const std::uint64_t lowest = lowestLiveSerial(list);
            keep = h != nullptr;
            if (h)
                for (const HighlightChunk& c : h->chunks) {
                    auto it = live.find(c.node);
                    if (it == live.end() || it->second != c.serial || c.serial < lowest) keep = false;
                }
        }
        if (!keep) {
            dropSelection();
            // Remembered until the matches are up to date; the selection is made again at the end.
            if (garbage) reselect_ = true;
        }
    }

    active.clear();
    // The test for an empty needle also protects `needle_.size() - 1` below from wrapping around.
    if (!needle_.empty() && list.first) {
        PageNode* top = list.activeTop().node;
        if (screen->no_scrollback) {
            // Without a history, text soft-wrapped into the active area from
            // above is read here, in reading order before the active pages.
            std::vector<PageNode*> lead;
            std::uint64_t bytes = 0;
            // A match that reaches the active pages has at least one byte there, so a needle of
            // five bytes needs no more than four from above. The walk also ends at a page whose
            // last row does not wrap, as its text does not run on.
            for (PageNode* n = top->prev; n && bytes < needle_.size() - 1; n = n->prev) {
                auto copy = list.readableCopy(n, alloc_);
                if (!copy) return std::unexpected(Error::OutOfMemory);
                const bool wraps = lastRowWraps(copy->page);
                if (wraps) bytes += textBytes(copy->page);
                PageList::freeReadableCopy(*copy);
                if (!wraps) break;
                if (auto r = catchOutOfMemory([&] { lead.push_back(n); }); !r) return r;
            }
            for (auto it = lead.rbegin(); it != lead.rend(); ++it)
                if (auto r = appendNode(active, list, *it, alloc_); !r) return std::unexpected(r.error());
        }
        for (PageNode* n = top; n; n = n->next)
            if (auto r = appendNode(active, list, n, alloc_); !r) return std::unexpected(r.error());

        if (!screen->no_scrollback) {
            // The page where the history began is gone, so the history is built again from
            // nothing. A selection in it must go while `oldA` still separates the two lists.
            if (history && history->start_pin->stale) {
                const std::uint64_t a = oldA;
                if (selected && selected->index >= a) dropSelection();
                list.untrackPin(history->history_pin);
                list.untrackPin(history->start_pin);
                history.reset();
                history_matches.clear();
            }
            if (!history) {
                auto w = SlidingWindow::init(alloc_, needle_, SlidingWindow::Direction::reverse);
                if (!w) return std::unexpected(w.error());
                const Page& tp = top->header;
                auto sp = list.trackPin(Pin{top, 0, 0, false});
                if (!sp) return std::unexpected(sp.error());
                auto hp =
                    list.trackPin(Pin{top, std::uint16_t(tp.size.rows - 1), std::uint16_t(tp.size.cols - 1), false});
                if (!hp) {
                    list.untrackPin(*sp);
                    return std::unexpected(hp.error());
                }
                history.emplace(History{std::move(*w), *hp, *sp});
                // The top page goes into the reverse window first, so that a match running from
                // the history into the active area is found. `feed` then goes on with the page
                // above it.
                if (auto r = appendNode(history->window, list, top, alloc_); !r) return std::unexpected(r.error());
            } else if (history->start_pin->node != top) {
                if (auto r = rebuildHistoryStart(top); !r) return r;
            }
        }
    }

    // The active matches, found again from scratch.
    const State before = state;
    std::vector<FlattenedHighlight> fresh;
    if (auto r = drain(active, fresh, [](const HighlightView&) { return false; }); !r) return r;
    // Replaced only after the drain has succeeded, so a failure keeps the old matches.
    active_matches = std::move(fresh);
    // Only the first search moves the state on. A history that is complete or waiting for data
    // stays that way.
    state = before == State::active ? State::history : before;

    if (screen->no_scrollback && list.first) {
        const Pin top = list.activeTop();
        std::size_t cut = 0;
        // Whole pages were searched, so there can be matches above the first active row. The list
        // runs from top to bottom, which lets the loop stop at the first match to keep.
        for (const FlattenedHighlight& h : active_matches) {
            const HighlightChunk& l = h.chunks.back();
            const std::uint16_t lastRow = std::uint16_t(l.end - 1);
            bool above = true;
            for (PageNode* n = top.node; n; n = n->next)
                if (n == l.node) above = false;
            const bool before = above || (l.node == top.node && lastRow < top.y) ||
                                (l.node == top.node && lastRow == top.y && h.bottom_x == 0);
            if (!before) break;
            ++cut;
        }
        active_matches.erase(active_matches.begin(), active_matches.begin() + std::ptrdiff_t(cut));
    }

    const std::uint64_t newA = active_matches.size();
    if (selected) {
        if (selected->index < oldA) {
            // The old index says nothing about the new list, so the match is recognised by the
            // positions of its tracked pins.
            const Pin s = *selected->start, e = *selected->end;
            std::optional<std::uint64_t> found;
            for (std::size_t j = 0; j < active_matches.size(); ++j) {
                const FlattenedHighlight& h = active_matches[j];
                const HighlightChunk& f = h.chunks.front();
                const HighlightChunk& l = h.chunks.back();
                if (f.node == s.node && f.start == s.y && h.top_x == s.x && l.node == e.node && l.end - 1 == e.y &&
                    h.bottom_x == e.x)
                    found = newA - 1 - j;
            }
            if (found) {
                selected->index = *found;
            } else {
                dropSelection();
                // The selected text no longer matches, so the lowest match takes its place, if
                // there is one.
                if (total()) (void)selectIndex(0);
            }
        } else {
            // Only the number of active matches in front has changed: index 4 with three old and
            // five new active matches becomes 6.
            selected->index = selected->index - oldA + newA;
        }
    }
    start_page_ = history ? history->start_pin->node : nullptr;
    if (reselect_) {
        reselect_ = false;
        // The highest index is the match furthest up. A failure here is only logged, since the
        // reload itself has succeeded.
        if (total())
            if (auto r = selectIndex(total() - 1); !r)
                log::emit(log::Scope::search_screen, log::Level::info,
                          "reload failed to reset search selection err=", log::ErrorValue(r.error()));
    }
    return {};
}

// Removes history matches whose pages have left the list or been replaced, packing the rest in
// place and in order.
void ScreenSearch::dropStaleHistoryMatches() noexcept {
    if (history_matches.empty()) return;
    const PageList& list = screen->pages;
    const std::uint64_t lowest = lowestLiveSerial(list);
    std::unordered_map<const PageNode*, std::uint64_t> live;
    try {
        for (const PageNode* n = list.first; n; n = n->next) live.emplace(n, n->serial);
    } catch (const std::bad_alloc&) {
        // Without memory for the lookup the list stays as it is; a later call can remove the
        // matches.
        return;
    }
    const std::uint64_t a = active_matches.size();
    std::optional<std::uint64_t> sel;
    if (selected && selected->index >= a) sel = selected->index - a;
    bool selDropped = false;
    std::uint64_t removedBeforeSel = 0;
    std::size_t out = 0;
    for (std::size_t i = 0; i < history_matches.size(); ++i) {
        const FlattenedHighlight& h = history_matches[i];
        if (h.chunks.front().serial < lowest) {
            // Everything further up lies in older pages: gone as well.
            if (sel && *sel >= i) selDropped = true;
            break;
        }
        bool ok = true;
        for (const HighlightChunk& c : h.chunks) {
            auto it = live.find(c.node);
            if (it == live.end() || it->second != c.serial) ok = false;
        }
        if (!ok) {
            if (sel && *sel == i) selDropped = true;
            // With two active matches and index 5 selected, `sel` is 3. If entry 1 is removed, the
            // match moves to slot 2 and the index becomes 4.
            if (sel && *sel > i) ++removedBeforeSel;
            continue;
        }
        if (out != i) history_matches[out] = std::move(history_matches[i]);
        ++out;
    }
    history_matches.erase(history_matches.begin() + std::ptrdiff_t(out), history_matches.end());
    if (selDropped) dropSelection();
    else if (sel) selected->index -= removedBeforeSel;
}

// Adds older pages to the history window but does not search them; `searchHistoryWindow` does that
// next.
std::expected<void, Error> ScreenSearch::feed() noexcept {
    auto replaced = sizeCheck();
    if (!replaced) return std::unexpected(replaced.error());
    if (!history) {
        state = State::complete;
        return {};
    }
    if (history->history_pin->stale) {
        state = State::complete;
        dropStaleHistoryMatches();
        return {};
    }
    const PageList& list = screen->pages;
    std::uint64_t appended = 0;
    bool any = false;
    // Goes upwards until at least a needle's length of text has been added. With a needle of five
    // bytes and pages of three, it takes two pages.
    for (PageNode* n = history->history_pin->node->prev; n && appended < needle_.size(); n = n->prev) {
        auto r = appendNode(history->window, list, n, alloc_);
        if (!r) return std::unexpected(r.error());
        appended += r->bytes;
        any = true;
        *history->history_pin =
            Pin{n, std::uint16_t(n->header.size.rows - 1), std::uint16_t(n->header.size.cols - 1), false};
    }
    start_page_ = history->start_pin->node;
    if (any) {
        state = State::history;
    } else {
        // Nothing is left above, so the search is finished until the screen changes.
        state = State::complete;
        dropStaleHistoryMatches();
    }
    return {};
}

// Brings both lists up to date before it counts, because the step is relative to the selected
// index. `next` goes up the screen and the other direction goes down, both wrapping around: of
// three matches, `next` from index 2 gives 0. Without a selection, `next` starts at the lowest
// match and the other direction at the highest.
std::expected<void, Error> ScreenSearch::select(SearchDirection direction) noexcept {
    auto replaced = sizeCheck();
    if (!replaced) return std::unexpected(replaced.error());
    if (auto r = reloadActive(); !r) return r;
    dropStaleHistoryMatches();
    const std::uint64_t n = total();
    if (n == 0) return {};
    std::uint64_t index;
    if (direction == SearchDirection::next)
        index = !selected ? 0 : (selected->index + 1 >= n ? 0 : selected->index + 1);
    else index = !selected ? n - 1 : (selected->index == 0 ? n - 1 : selected->index - 1);
    return selectIndex(index);
}

// Adds to the list instead of replacing it, so it takes only what the window has not yet returned.
std::expected<void, Error> ScreenSearch::searchActiveWindow() noexcept {
    if (auto r = drain(active, active_matches, [](const HighlightView&) { return false; }); !r) return r;
    state = State::history;
    return {};
}

std::expected<void, Error> ScreenSearch::searchHistoryWindow() noexcept {
    if (!history) {
        state = State::complete;
        return {};
    }
    // Matches that begin in the start page are already in the active list and would be counted
    // twice.
    PageNode* startPage = start_page_;
    if (auto r = drain(history->window, history_matches,
                       [&](const HighlightView& h) { return h.chunks.front().node == startPage; });
        !r)
        return r;
    // The window has no more matches to give, so `feed` has to bring more text first.
    state = State::needs_data;
    return {};
}

}  // namespace quorrel
