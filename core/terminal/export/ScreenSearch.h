#pragma once
// One needle searched over one screen. The active area (which output keeps
// changing) is searched whole again at every reload; the history above it is
// searched once, page by page going up, and its results stay valid while the
// output scrolls on. Holds the selected match, moved with next and previous.
//
// Result index space: with A active and H history matches, index i < A names
// active match A - 1 - i and index i >= A history match i - A; index 0 is the
// bottom-most match and indexes grow upwards into the history.
//
// Every call that reads pages or pins runs with the terminal mutex held.

#include <cstdint>
#include <expected>
#include <memory_resource>
#include <optional>
#include <string>
#include <vector>

#include "os/Error.h"
#include "terminal/export/SlidingWindow.h"
#include "terminal/screen/Screen.h"

namespace quorrel {

enum class SearchDirection : std::uint8_t { next = 0, previous = 1 };

class ScreenSearch {
public:
    enum class State : std::uint8_t { active = 0, history = 1, needs_data = 2, complete = 3 };

    struct History {
        SlidingWindow window;        // reverse
        Pin* history_pin = nullptr;  // bottom-right of the last page fed
        Pin* start_pin = nullptr;    // top-left of the top page when history began or last moved
    };
    struct Selected {
        std::uint64_t index = 0;
        Pin* start = nullptr;
        Pin* end = nullptr;
    };

    ScreenSearch(ScreenSearch&&) noexcept = default;
    ScreenSearch& operator=(ScreenSearch&&) noexcept = default;
    ~ScreenSearch() = default;

    static std::expected<ScreenSearch, Error> init(std::pmr::memory_resource* alloc, Screen& screen,
                                                   std::string_view needle) noexcept;
    // Frees everything; with `untrack` the tracked pins go back to the page list.
    void deinit(bool untrack) noexcept;

    std::expected<void, Error> reloadActive() noexcept;
    std::expected<void, Error> feed() noexcept;
    std::expected<void, Error> select(SearchDirection direction) noexcept;

    // The search thread's steps between feeds (no mutex needed).
    std::expected<void, Error> searchActiveWindow() noexcept;
    std::expected<void, Error> searchHistoryWindow() noexcept;

    std::uint64_t total() const noexcept { return active_matches.size() + history_matches.size(); }
    const FlattenedHighlight* match(std::uint64_t index) const noexcept;
    // The selected match with its index.
    std::optional<std::pair<std::uint64_t, const FlattenedHighlight*>> selectedMatch() const noexcept;

    // Fields, in order.
    Screen* screen = nullptr;
    SlidingWindow active;
    std::optional<History> history;
    std::optional<Selected> selected;
    std::vector<FlattenedHighlight> history_matches;  // nearest to the active area first
    std::vector<FlattenedHighlight> active_matches;   // window (reading) order
    std::uint16_t rows = 0;
    std::uint16_t cols = 0;
    State state = State::active;

private:
    ScreenSearch(std::pmr::memory_resource* alloc, Screen& s, SlidingWindow&& w) noexcept
        : screen(&s), active(std::move(w)), alloc_(alloc) {}

    std::expected<bool, Error> sizeCheck() noexcept;
    void dropStaleHistoryMatches() noexcept;
    void dropSelection() noexcept;
    std::expected<void, Error> selectIndex(std::uint64_t index) noexcept;
    std::expected<void, Error> rebuildHistoryStart(PageNode* top) noexcept;

    std::pmr::memory_resource* alloc_ = nullptr;
    std::string needle_;
    bool reselect_ = false;
    // The start pin's page as of the last call under the terminal mutex, so
    // that searching the history window never reads a tracked pin without it.
    PageNode* start_page_ = nullptr;
};

// Appends a node's page (through a readable copy when compressed) to a window.
std::expected<SlidingWindow::Appended, Error> appendNode(SlidingWindow& window, const PageList& list,
                                                         PageNode* node) noexcept;

// The smallest serial of the list's nodes: a serial below it names a page
// that has left the list.
std::uint64_t lowestLiveSerial(const PageList& list) noexcept;

}  // namespace quorrel
