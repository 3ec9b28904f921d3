// Reply blocks by the command they answer, and keeping the pane terminals in
// step with the window layouts.

#include <algorithm>
#include <array>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "terminal/tmux/TmuxViewer.h"

namespace quorrel::tmux {
namespace {

// Larger than any real pane; keeps a hostile layout from sizing a terminal
// at 65,535 squared (or at zero).
constexpr std::uint64_t maxPaneSide = 4096;
std::string_view trimmedBy(std::string_view s, std::string_view ws) noexcept {
    const auto b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// Calls `f` with each line of the block, trimmed, empty ones skipped; stops
// at the first failure.
template <class F>
std::expected<void, TmuxError> eachLine(std::string_view block, F&& f) {
    while (!block.empty()) {
        const std::size_t lf = block.find('\n');
        const std::string_view line = trimmedBy(block.substr(0, lf), " \t\r");
        block = lf == std::string_view::npos ? std::string_view{} : block.substr(lf + 1);
        if (line.empty()) continue;
        if (auto r = f(line); !r) return r;
    }
    return {};
}

std::expected<std::uint64_t, TmuxError> replyNumber(std::string_view text) noexcept {
    const auto v = parseNumber(text);
    if (!v) return std::unexpected(TmuxError::FormatError);
    return *v;
}

// "$1", "@2", "%3": the prefix and at least one more byte.
std::expected<std::uint64_t, TmuxError> id(std::string_view text, char prefix) noexcept {
    if (text.size() < 2 || text[0] != prefix) return std::unexpected(TmuxError::FormatError);
    return replyNumber(text.substr(1));
}

// The clamp works in 64 bits before the narrowing: 0 becomes 1 and 70000 becomes 4096, where a
// plain cast would turn 70000 into 4464.
std::uint16_t paneSide(std::uint64_t n) noexcept { return std::uint16_t(std::clamp<std::uint64_t>(n, 1, maxPaneSide)); }

struct PaneCell {
    std::uint64_t id;
    std::uint16_t cols;
    std::uint16_t rows;
};

// The panes of the layouts, first occurrence first. Stops once there are
// more panes or layout cells than the viewer keeps.
struct PaneCells {
    std::vector<PaneCell> cells;
    std::unordered_set<std::uint64_t> seen;
    std::size_t visited = 0;

    // Walks the tree depth first, and each call counts one cell in `visited`, splits included.
    // Past a limit it only stops and reports nothing, so callers must judge `visited` and
    // `cells.size()` themselves. One instance can collect several layouts in turn, which adds up
    // their counts.
    void collect(const TmuxLayout& cell) {
        if (cells.size() > TmuxViewer::maxPanes || ++visited > TmuxViewer::maxLayoutCells) return;
        if (const auto* pane = std::get_if<TmuxLayout::Pane>(&cell.content)) {
            if (seen.insert(pane->id).second) cells.push_back({pane->id, paneSide(cell.width), paneSide(cell.height)});
            return;
        }
        for (const auto& child : std::get<TmuxLayout::Children>(cell.content).cells) collect(child);
    }
};

// The 26 fields of a list-panes line.
struct PaneState {
    std::uint64_t pane_id = 0;
    std::uint64_t cursor_x = 0, cursor_y = 0;
    bool cursor_flag = false;
    // The string views point into the reply line, so a PaneState must not outlive the block it was
    // parsed from.
    std::string_view cursor_shape;
    bool cursor_blinking = false;
    bool alternate_on = false;
    std::uint64_t alternate_x = 0, alternate_y = 0;
    std::array<bool, 13> flags{};  // fields 11 to 23, in order
    std::uint64_t region_top = 0, region_bottom = 0;
    std::string_view tabs;
};

// Modes set by fields 11 to 23, in field order.
constexpr std::array<Mode, 13> flagModes = {
    Mode::insert,    Mode::wraparound,   Mode::keypad_keys,    Mode::cursor_keys, Mode::origin,
    Mode::mouse_any, Mode::mouse_button, Mode::mouse_normal,   Mode::mouse_x10,   Mode::mouse_utf8,
    Mode::mouse_sgr, Mode::focus_event,  Mode::bracketed_paste};

std::expected<PaneState, TmuxError> parsePaneLine(std::string_view line) {
    std::array<std::string_view, 26> f;
    std::size_t count = 0;
    std::size_t start = 0;
    // The first 25 fields each end at a semicolon and the last takes the rest: 24 semicolons leave
    // `count` at 24 and give MissingEntry, 25 are right, and a 26th turns up inside `f[25]` and
    // gives ExtraEntry.
    while (count < 25) {
        const std::size_t semi = line.find(';', start);
        if (semi == std::string_view::npos) break;
        f[count++] = line.substr(start, semi - start);
        start = semi + 1;
    }
    if (count < 25) return std::unexpected(TmuxError::MissingEntry);
    f[25] = line.substr(start);
    if (f[25].find(';') != std::string_view::npos) return std::unexpected(TmuxError::ExtraEntry);
    // Takes the field number counted from 1, so `flag(4)` reads `f[3]`. Anything but "1" counts as
    // off and is no error, while a bad number below fails the whole line.
    auto flag = [&f](std::size_t n) { return f[n - 1] == "1"; };
    PaneState s;
    auto pane = id(f[0], '%');
    if (!pane) return std::unexpected(pane.error());
    s.pane_id = *pane;
    const std::pair<std::size_t, std::uint64_t*> numbers[] = {{2, &s.cursor_x},    {3, &s.cursor_y},
                                                              {9, &s.alternate_x}, {10, &s.alternate_y},
                                                              {24, &s.region_top}, {25, &s.region_bottom}};
    for (const auto& [field, out] : numbers) {
        auto v = replyNumber(f[field - 1]);
        if (!v) return std::unexpected(v.error());
        *out = *v;
    }
    s.cursor_flag = flag(4);
    s.cursor_shape = f[4];
    s.cursor_blinking = flag(7);
    s.alternate_on = flag(8);
    for (std::size_t i = 0; i < s.flags.size(); ++i) s.flags[i] = flag(11 + i);
    s.tabs = f[25];
    return s;
}

// The coordinates are compared as 64-bit values before callers cast them to 16 bits; otherwise
// 65536 would turn into 0 and pass as the first column.
bool inside(const Screen& screen, std::uint64_t x, std::uint64_t y) noexcept {
    return x < 65536 && y < 65536 && x < screen.pages.cols && y < screen.pages.rows;
}

// On the screen the pane itself is on, already made active.
std::expected<void, TmuxError> applyPaneState(Terminal& t, const PaneState& s) {
    Screen& active = t.screen();
    if (inside(active, s.cursor_x, s.cursor_y))
        active.cursorAbsolute(std::uint16_t(s.cursor_x), std::uint16_t(s.cursor_y));
    if (s.cursor_shape == "bar") active.cursor.cursor_style = CursorStyle::bar;
    else if (s.cursor_shape == "block") active.cursor.cursor_style = CursorStyle::block;
    else if (s.cursor_shape == "underline") active.cursor.cursor_style = CursorStyle::underline;
    if (Screen* alt = t.screens.get(ScreenKey::alternate); alt && inside(*alt, s.alternate_x, s.alternate_y))
        alt->cursorAbsolute(std::uint16_t(s.alternate_x), std::uint16_t(s.alternate_y));
    t.modes.set(Mode::cursor_visible, s.cursor_flag);
    t.modes.set(Mode::cursor_blinking, s.cursor_blinking);
    for (std::size_t i = 0; i < flagModes.size(); ++i) t.modes.set(flagModes[i], s.flags[i]);
    // A region the grid cannot hold is not taken.
    if (s.region_top <= s.region_bottom && s.region_bottom < t.rows) {
        // Rows count from 0 with both ends included: with 24 rows, 0 to 23 is taken, and a bottom
        // of 24 leaves the old region in place.
        t.scrolling_region.top = std::uint16_t(s.region_top);
        t.scrolling_region.bottom = std::uint16_t(s.region_bottom);
    }
    // The stops in the reply replace the old ones, so those go first; an empty list leaves the
    // pane with none.
    t.tabstops.clearAll();
    std::string_view tabs = s.tabs;
    while (!tabs.empty()) {
        const std::size_t comma = tabs.find(',');
        const auto col = parseNumber(tabs.substr(0, comma));
        if (col && *col < 65536 && *col < t.cols) t.tabstops.set(*col);
        tabs = comma == std::string_view::npos ? std::string_view{} : tabs.substr(comma + 1);
    }
    return {};
}

}  // namespace

std::expected<void, TmuxError> TmuxViewer::handleBlockOutput(std::string_view block, bool error) {
    if (queue_.empty()) {
        logEvent("unexpected block output err=", error);
        return {};
    }
    // Blocks are matched to commands by order alone: each answers the one at the front. It is
    // taken off before its reply is handled, so a failing reply does not stay queued, and the
    // handlers may add to the queue or filter it.
    const Command command = std::move(queue_.front());
    queue_.pop_front();
    switch (command.kind) {
    case Command::Kind::tmux_version: {
        const std::string_view text = trimmedBy(block, " \t\r\n");
        if (text.empty()) return {};
        if (text.find(' ') != std::string_view::npos) {
            log::emit(viewerScope, log::Level::info, "failed to parse tmux version: ", LoggedText{text});
            return std::unexpected(TmuxError::ExtraEntry);
        }
        version_.assign(text);
        return {};
    }
    case Command::Kind::list_windows: return listWindows(block);
    case Command::Kind::pane_history:
    case Command::Kind::pane_visible: {
        const auto r = command.kind == Command::Kind::pane_history
                           ? loadPaneHistory(command.alternate, command.pane_id, block)
                           : loadPaneVisible(command.alternate, command.pane_id, block);
        if (!r) return std::unexpected(TmuxError::OutOfMemory);
        return {};
    }
    case Command::Kind::pane_refresh:
        // The pane may have gone while the command waited. The two loaders above make this check
        // themselves; `loadPane`, called directly here, expects a tracked pane.
        if (!find(command.pane_id)) return {};
        // Redraws the visible screen and not the scrollback; the final `true` puts the cursor back
        // where it was before the redraw.
        if (!loadPane(false, command.alternate, command.pane_id, block, true))
            return std::unexpected(TmuxError::OutOfMemory);
        return {};
    case Command::Kind::list_panes: return listPanes(block);
    case Command::Kind::user: return {};
    }
    return {};
}

std::expected<void, TmuxError> TmuxViewer::listWindows(std::string_view block) {
    // Collected aside first: one bad line or one limit passed fails the whole reply before the
    // viewer's own windows and panes are touched.
    std::vector<Window> windows;
    std::size_t layoutBytes = 0;
    auto r = eachLine(block, [&](std::string_view line) -> std::expected<void, TmuxError> {
        auto fail = [line](TmuxError e) {
            log::emit(viewerScope, log::Level::info, "failed to parse list-windows line: ", LoggedText{line});
            return std::unexpected(e);
        };
        // Four fields, then the layout (which holds no space).
        std::array<std::string_view, 5> f;
        std::size_t n = 0;
        std::string_view rest = line;
        // Splits at single spaces. "$0 @1 80 24" followed by a layout fills four fields and leaves
        // the layout in `rest`, which becomes the fifth, so `n` is 5. On a shorter line the later
        // fields stay empty views, which can be tested without harm.
        while (n < 4) {
            const std::size_t sp = rest.find(' ');
            f[n++] = rest.substr(0, sp);
            if (sp == std::string_view::npos) {
                rest = {};
                break;
            }
            rest = rest.substr(sp + 1);
        }
        if (n == 4 && !rest.empty()) f[n++] = rest;
        // The ids are tested before the count, so a line with no window id gives FormatError,
        // while one that stops right after it gives MissingEntry.
        if (!id(f[0], '$')) return fail(TmuxError::FormatError);
        auto window = id(f[1], '@');
        if (!window) return fail(TmuxError::FormatError);
        if (n < 3) return fail(TmuxError::MissingEntry);
        auto width = replyNumber(f[2]);
        if (!width) return fail(TmuxError::FormatError);
        if (n < 4) return fail(TmuxError::MissingEntry);
        auto height = replyNumber(f[3]);
        if (!height) return fail(TmuxError::FormatError);
        if (n < 5) return fail(TmuxError::MissingEntry);
        if (rest.find(' ') != std::string_view::npos) return fail(TmuxError::ExtraEntry);
        if (windows.size() == maxWindows) {
            log::emit(viewerScope, log::Level::warning, "too many windows, keeping at most ", maxWindows);
            return std::unexpected(TmuxError::OutOfMemory);
        }
        layoutBytes += rest.size();
        if (layoutBytes > maxLayoutBytes) {
            log::emit(viewerScope, log::Level::warning, "window layouts too large bytes=", layoutBytes);
            return std::unexpected(TmuxError::OutOfMemory);
        }
        auto layout = windowLayout(*window, rest);
        if (!layout) return std::unexpected(layout.error());
        windows.push_back(Window{*window, *width, *height, std::move(*layout)});
        return {};
    });
    if (!r) return r;
    if (auto s = syncPanes(std::move(windows)); !s) return s;
    actions_.push_back(Action{Action::Tag::windows, {}, windows_});
    return {};
}

// Unlike `listWindows`, this applies each line as soon as it is read, so a failing line leaves the
// panes before it updated and those after it untouched.
std::expected<void, TmuxError> TmuxViewer::listPanes(std::string_view block) {
    return eachLine(block, [&](std::string_view line) -> std::expected<void, TmuxError> {
        auto state = parsePaneLine(line);
        if (!state) {
            log::emit(viewerScope, log::Level::info, "failed to parse list-panes line: ", LoggedText{line});
            return std::unexpected(state.error());
        }
        if (!find(state->pane_id)) {
            logEvent("received pane state for untracked pane id=", state->pane_id);
            return {};
        }
        Terminal* t = terminalFor(state->pane_id);
        // `paneScreen` makes the screen the pane is on the active one, which `applyPaneState` then
        // writes to.
        if (!t || !paneScreen(*t, state->alternate_on)) return std::unexpected(TmuxError::OutOfMemory);
        if (auto r = applyPaneState(*t, *state); !r) return r;
        Pane& p = *find(state->pane_id);
        // Only a pane whose visible capture is in moves on to placed. One still waiting for its
        // captures, or placed earlier, takes the new state and keeps its stage.
        if (p.sync != Pane::Sync::shown) return {};
        p.sync = Pane::Sync::placed;
        // Live output that came between the visible capture and this state was drawn before the
        // cursor's place was known, so the screen may be off. One refresh captures it again, for
        // the screen the pane is on. The mark is cleared only once the command is queued.
        if (p.fedWhileShown && !enqueue(Command{Command::Kind::pane_refresh, p.id, state->alternate_on, {}}))
            return std::unexpected(TmuxError::OutOfMemory);
        p.fedWhileShown = false;
        return {};
    });
}

std::expected<TmuxLayout, TmuxError> TmuxViewer::windowLayout(std::uint64_t id, std::string_view text) const {
    if (text.size() > maxLayoutBytes) {
        log::emit(viewerScope, log::Level::warning, "window layout too large id=", id, " bytes=", text.size());
        return std::unexpected(TmuxError::OutOfMemory);
    }
    auto layout = TmuxLayout::parse(text);
    if (!layout)
        log::emit(viewerScope, log::Level::info, "failed to parse window layout id=", id, " layout=", LoggedText{text});
    return layout;
}

std::expected<void, TmuxError> TmuxViewer::syncPanes(std::vector<Window>&& windows) {
    if (auto r = installPanes(windows); !r) return r;
    // Reached only when the panes were accepted, so after a refusal `windows_` still holds the old
    // list.
    windows_ = std::move(windows);
    return {};
}

std::expected<void, TmuxError> TmuxViewer::syncOwnPanes() { return installPanes(windows_); }

// A short way for a layout change that names the same panes in the same order. True means the new
// sizes are stored and no captures are queued; false means nothing was changed and the panes still
// need a full sync. Two panes that swapped places therefore give false.
bool TmuxViewer::resizedOnly(const TmuxLayout& before, const TmuxLayout& now) {
    PaneCells old, named;
    old.collect(before);
    named.collect(now);
    // The cells of other windows' layouts are not counted here, so a layout with more cells than
    // the old one is refused; only `installPanes` holds the sum over all windows against the
    // limit.
    if (named.visited > old.visited || named.cells.size() != old.cells.size()) return false;
    for (std::size_t i = 0; i < named.cells.size(); ++i)
        if (named.cells[i].id != old.cells[i].id || !find(named.cells[i].id) ||
            std::uint64_t(named.cells[i].cols) * named.cells[i].rows > maxPaneCells)
            return false;
    // Both screens of every pane, as `installPanes` counts them.
    std::uint64_t total = 0;
    // Panes the new layout does not name count at the size they have. An 80 by 24 pane has 1920
    // cells and adds 3840.
    for (const auto& p : panes_) {
        std::uint64_t cells = std::uint64_t(p.cols) * p.rows;
        for (const auto& c : named.cells)
            if (c.id == p.id) cells = std::uint64_t(c.cols) * c.rows;
        total += 2 * cells;
    }
    if (total > maxSessionCells) return false;
    for (const auto& c : named.cells) {
        Pane* p = find(c.id);
        p->cols = c.cols;
        p->rows = c.rows;
    }
    return true;
}

// Makes the pane list match the panes the layouts name. A new pane gets no
// terminal yet and a pane that changed size keeps its terminal's size until
// it is next written into (see `terminalFor`), so a layout costs no cells.
// A new pane gets its four captures and a list-panes; commands still queued
// for panes that went are dropped.
std::expected<void, TmuxError> TmuxViewer::installPanes(const std::vector<Window>& windows) {
    PaneCells named;
    for (const auto& w : windows) named.collect(w.layout);
    // Both screens count: every pane's alternate screen is captured too.
    std::uint64_t total = 0;
    bool paneTooLarge = false;
    for (const auto& c : named.cells) {
        const std::uint64_t cells = std::uint64_t(c.cols) * c.rows;
        paneTooLarge = paneTooLarge || cells > maxPaneCells;
        total += 2 * cells;
    }
    // Refuses before the queue or the panes are touched. `collect` stops early, so the logged
    // counts can be lower than what the layouts really hold.
    if (named.cells.size() > maxPanes || named.visited > maxLayoutCells || paneTooLarge || total > maxSessionCells) {
        log::emit(viewerScope, log::Level::warning, "layout too large panes=", named.cells.size(), " cells=", total,
                  " layout cells=", named.visited);
        return std::unexpected(TmuxError::OutOfMemory);
    }
    std::unordered_set<std::uint64_t> known;
    known.reserve(panes_.size());
    for (const auto& p : panes_) known.insert(p.id);
    std::vector<std::uint64_t> fresh;
    for (const auto& c : named.cells)
        if (!known.contains(c.id)) fresh.push_back(c.id);
    // Behind the command in flight: captures for panes that went are dropped,
    // and a waiting list-panes moves behind the new captures.
    bool listPanes = !fresh.empty();
    // The front entry stays even if its pane is gone: its reply is still to come, and without the
    // entry that reply would be taken for the next command's. The size test also keeps `begin() +
    // 1` valid when the queue is empty.
    if (queue_.size() > 1)
        queue_.erase(std::remove_if(queue_.begin() + 1, queue_.end(),
                                    [&](const Command& q) {
                                        // The assignment does two things: it drops this entry and
                                        // notes that a list-panes must be queued again below, so
                                        // several waiting ones end as one.
                                        if (q.kind == Command::Kind::list_panes) return listPanes = true;
                                        const bool capture = q.kind == Command::Kind::pane_history ||
                                                             q.kind == Command::Kind::pane_visible ||
                                                             q.kind == Command::Kind::pane_refresh;
                                        return capture && !named.seen.contains(q.pane_id);
                                    }),
                     queue_.end());
    // For each pane the primary screen comes before the alternate, and history before the visible
    // part, since `loadPane` advances a pane's stage only in that order. Two new panes queue eight
    // captures.
    for (const std::uint64_t id : fresh)
        for (const bool alternate : {false, true})
            if (!enqueue(Command{Command::Kind::pane_history, id, alternate, {}}) ||
                !enqueue(Command{Command::Kind::pane_visible, id, alternate, {}}))
                return std::unexpected(TmuxError::OutOfMemory);
    // Queued last, because the state places the cursor that the captures move, and a pane becomes
    // placed only after its visible capture is in.
    if (listPanes && !enqueue(Command{Command::Kind::list_panes, 0, false, {}}))
        return std::unexpected(TmuxError::OutOfMemory);
    // By id, so that many windows' layout changes stay linear.
    std::unordered_map<std::uint64_t, Pane*> current;
    current.reserve(panes_.size());
    // These pointers lead into `panes_`, which must not grow or be reassigned until the loop below
    // is done with them.
    for (auto& p : panes_) current.emplace(p.id, &p);
    std::vector<Pane> next;
    next.reserve(named.cells.size());
    for (const auto& c : named.cells) {
        const auto found = current.find(c.id);
        Pane* existing = found == current.end() ? nullptr : found->second;
        if (!existing) {
            next.push_back(Pane{c.id, c.cols, c.rows, nullptr});
            continue;
        }
        existing->cols = c.cols;
        existing->rows = c.rows;
        next.push_back(std::move(*existing));
    }
    panes_ = std::move(next);  // vanished panes' terminals go with the old list
    return {};
}

}  // namespace quorrel::tmux
