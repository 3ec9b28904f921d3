// The viewer's state machine: startup, one command in flight, session
// changes, layout changes and new windows.

#include "terminal/tmux/TmuxViewer.h"

#include <algorithm>
#include <new>

namespace quorrel::tmux {
namespace {

// `format()` returns this text unchanged, so the closing line feed belongs to the command: without
// it tmux would go on waiting for the rest of the line.
constexpr std::string_view listWindowsText =
    "list-windows -F '#{session_id} #{window_id} #{window_width} #{window_height} #{window_layout}'\n";
// -s: every pane of the session, not only the current window's, so that panes in other windows
// get their cursor and modes too.
constexpr std::string_view listPanesText =
    "list-panes -s -F "
    "'#{pane_id};#{cursor_x};#{cursor_y};#{cursor_flag};#{cursor_shape};#{cursor_colour};#{cursor_blinking};"
    "#{alternate_on};#{alternate_saved_x};#{alternate_saved_y};#{insert_flag};#{wrap_flag};#{keypad_flag};"
    "#{keypad_cursor_flag};#{origin_flag};#{mouse_all_flag};#{mouse_any_flag};#{mouse_button_flag};"
    "#{mouse_standard_flag};#{mouse_utf8_flag};#{mouse_sgr_flag};#{focus_flag};#{bracketed_paste};"
    "#{scroll_region_upper};#{scroll_region_lower};#{pane_tabs}'\n";
constexpr std::string_view versionText = "display-message -p '#{version}'\n";

// An edit that changes a text's length stops the build until the count here is changed with it.
// `versionText` is 31 visible characters and the line feed, hence 32. Swapping two fields keeps
// the length and passes.
static_assert(listWindowsText.size() == 95 && listPanesText.size() == 468 && versionText.size() == 32);

// Returns a view into `s`, not a copy, so that a command's line feed does not break the log line.
// "list-panes\n" has its first character to keep at 0 and its last at 9, which gives a length of
// 10.
std::string_view trimmedAction(std::string_view s) noexcept {
    constexpr std::string_view ws = " \t\r\n";
    const auto b = s.find_first_not_of(ws);
    // Must come before the `substr` below: with `b` at npos that call would throw, and a throw out
    // of a noexcept function ends the program.
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// Passes on at most `limit` bytes; a window list can hold thousands of
// cells, and the log gets the start of it and a mark where it was cut.
class CutWriter final : public log::Writer {
public:
    CutWriter(log::Writer& out, std::size_t limit) noexcept : out_(out), left_(limit) {}
    void write(std::string_view bytes) noexcept override {
        // Text that exactly fits is not a cut. With 10 bytes left a 10-byte write passes whole and
        // leaves 0; the next non-empty write is shortened to nothing and sets `cut_`. The cut
        // counts bytes, so it can fall inside a number.
        if (bytes.size() > left_) {
            bytes = bytes.substr(0, left_);
            cut_ = true;
        }
        out_.write(bytes);
        left_ -= bytes.size();
    }
    bool cut() const noexcept { return cut_; }

private:
    log::Writer& out_;
    std::size_t left_;
    bool cut_ = false;
};

constexpr std::size_t loggedWindowBytes = 4096;

// Writes one cell and, depth first, the cells inside it. Pane 3 of 80x24 at the origin gives ".{
// .width = 80, .height = 24, .x = 0, .y = 0, .content = .{ .pane = 3 } }". The cut is tested on
// entry and before each child, so a huge layout is not walked to its end for text nobody gets.
void writeLayout(CutWriter& w, const TmuxLayout& cell) noexcept {
    if (w.cut()) return;
    w.write(".{ .width = ");
    log::formatUnsigned(w, cell.width);
    w.write(", .height = ");
    log::formatUnsigned(w, cell.height);
    w.write(", .x = ");
    log::formatUnsigned(w, cell.x);
    w.write(", .y = ");
    log::formatUnsigned(w, cell.y);
    w.write(", .content = .{ ");
    if (const auto* pane = std::get_if<TmuxLayout::Pane>(&cell.content)) {
        w.write(".pane = ");
        log::formatUnsigned(w, pane->id);
    } else {
        const auto& children = std::get<TmuxLayout::Children>(cell.content);
        w.write(children.split == TmuxLayout::Split::horizontal ? ".horizontal = { " : ".vertical = { ");
        for (std::size_t i = 0; i < children.cells.size() && !w.cut(); ++i) {
            if (i) w.write(", ");
            writeLayout(w, children.cells[i]);
        }
        w.write(" }");
    }
    w.write(" } }");
}

}  // namespace

// Pane 3's alternate history becomes "capture-pane -p -e -C -q -a -S - -E -1 -t %3" and a line
// feed. A refresh sends the same text as a visible capture, so only the `kind` kept in the queue
// tells their replies apart.
std::string TmuxViewer::Command::format() const {
    auto capture = [this](bool history) {
        // -C: escape sequences in the capture come back as "\033", since a raw
        // ESC would end the control-mode string.
        std::string out = "capture-pane -p -e -C -q ";
        if (alternate) out += "-a ";
        if (history) out += "-S - -E -1 ";
        out += "-t %" + std::to_string(pane_id) + "\n";
        return out;
    };
    switch (kind) {
    case Kind::list_windows: return std::string(listWindowsText);
    case Kind::pane_history: return capture(true);
    case Kind::pane_visible:
    case Kind::pane_refresh: return capture(false);
    case Kind::list_panes: return std::string(listPanesText);
    case Kind::tmux_version: return std::string(versionText);
    case Kind::user: return text;
    }
    return {};
}

void logFormat(log::Writer& w, const TmuxViewer::Action& action) noexcept {
    w.write("terminal.tmux.viewer.Viewer.Action{ .");
    switch (action.tag) {
    case TmuxViewer::Action::Tag::exit: w.write("exit = void"); break;
    case TmuxViewer::Action::Tag::command:
        w.write("command = \"");
        w.write(trimmedAction(action.text));
        w.write("\"");
        break;
    case TmuxViewer::Action::Tag::windows: {
        w.write("windows = { ");
        CutWriter cw(w, loggedWindowBytes);
        for (std::size_t i = 0; i < action.windows.size() && !cw.cut(); ++i) {
            const auto& win = action.windows[i];
            if (i) cw.write(", ");
            cw.write(".{ .id = ");
            log::formatUnsigned(cw, win.id);
            cw.write(", .width = ");
            log::formatUnsigned(cw, win.width);
            cw.write(", .height = ");
            log::formatUnsigned(cw, win.height);
            cw.write(", .layout = ");
            writeLayout(cw, win.layout);
            cw.write(" }");
        }
        // The mark and the count go to `w` itself, since `cw` passes nothing on once it is cut.
        // The count is of all windows in the action, not of those that fitted.
        if (cw.cut()) {
            w.write(" ... (");
            log::formatUnsigned(w, action.windows.size());
            w.write(" windows)");
        }
        w.write(" }");
        break;
    }
    }
    w.write(" }");
}

// The viewer gives out addresses of its own members, `work_` here and `images_` to each pane
// terminal, so it has to stay where it was built.
TmuxViewer::TmuxViewer(TerminalHandle io, std::pmr::memory_resource* alloc, std::uint64_t imageLimit) noexcept
    : io_(io), alloc_(alloc), images_{imageLimit, 0, &work_} {}

TmuxViewer::~TmuxViewer() {
    notificationBurst_.count();
    burst_.count();
}

// Without this call the work of separate reads would add up until an ordinary session ran over its
// budget. `defunctBurst_` is left out on purpose of the rule that whatever comes after the end
// counts as one burst over all reads.
void TmuxViewer::newRead() noexcept {
    work_.used = 0;
    work_.resized = 0;
    notificationBurst_.count();
    burst_.count();
}

// Each existing screen counts at the larger of the two sizes, so shrinking costs as much as
// growing back. From 80x24 to 100x30 with both screens made: 2 * max(1920, 3000) = 6000. A pane
// without a terminal costs 0, as it is built at the right size later. The factors are widened
// first because 16-bit values multiply as int.
std::uint64_t TmuxViewer::resizeCells(const Pane& p) noexcept {
    const Terminal* t = p.terminal.get();
    if (!t || (t->cols == p.cols && t->rows == p.rows)) return 0;
    std::uint64_t screens = 0;
    for (const auto& screen : t->screens.screens) screens += screen ? 1 : 0;
    return screens * std::max(std::uint64_t(t->cols) * t->rows, std::uint64_t(p.cols) * p.rows);
}

void TmuxViewer::resizeWithinRead() noexcept {
    for (auto& p : panes_) {
        const std::uint64_t resized = resizeCells(p);
        // Tested here so that `terminalFor` is not reached with a resize too large for any read,
        // which would use up the whole budget; such a pane waits until it is written into. A pane
        // that does not fit is passed over, and a smaller one after it may still be resized.
        if (resized != 0 && work_.resized + resized <= readResizeCells) (void)terminalFor(p.id);
    }
}

// A non-null result can still have the old size, when this read has no resizes left, so callers go
// by the terminal's own `cols` and `rows`. A null result may also mean that the budget is spent,
// which `running` and `failedReply` find out from `work_`.
Terminal* TmuxViewer::terminalFor(std::uint64_t id) noexcept {
    Pane* p = find(id);
    if (!p) return nullptr;
    const std::uint64_t cells = std::uint64_t(p->cols) * p->rows;
    if (Terminal* t = p->terminal.get()) {
        if (t->cols == p->cols && t->rows == p->rows) return t;
        // The layout's latest size: every screen is rebuilt at it.
        const std::uint64_t resized = resizeCells(*p);
        // No later read could take this resize either, so waiting would never end. A 1000x400 pane
        // with both screens is 800,000 cells against 786,432. Charging more than a whole budget
        // makes `work_` spent, and that is what stops the viewer.
        if (resized > readResizeCells) {
            (void)work_.add(readWorkCells + resized);  // more than any read may do
            return nullptr;
        }
        if (work_.resized + resized > readResizeCells) return t;  // in a later read
        work_.resized += resized;
        if (auto r = t->resize(alloc_, {std::nullopt, p->cols, p->rows}); !r) {
            log::emit(viewerScope, log::Level::warning, "failed to resize pane terminal id=", id,
                      " err=", log::ErrorValue(r.error()));
            return nullptr;
        }
        return t;
    }
    // Charged before anything is allocated, so a pane past the budget costs no memory. This covers
    // one screen; `paneScreen` charges the other when it is first needed.
    if (!work_.add(cells)) return nullptr;
    auto t = std::unique_ptr<Terminal>(new (std::nothrow) Terminal);
    Terminal::Options options;
    options.cols = p->cols;
    options.rows = p->rows;
    options.max_scrollback_bytes = paneScrollbackBytes;
    options.image_storage_limit = images_.limit;
    options.image_budget = &images_;
    if (!t) return nullptr;
    if (auto r = t->init(io_, alloc_, options); !r) {
        log::emit(viewerScope, log::Level::warning, "failed to create pane terminal id=", id,
                  " err=", log::ErrorValue(r.error()));
        return nullptr;
    }
    // A terminal made while a list is in force was not there for the loop in `releasingTo`, so it
    // takes the current list here.
    t->image_garbage = image_garbage_;
    // Stored only after `init` succeeded: a failed one leaves the pane without a terminal, never
    // with a half-made one.
    p->terminal = std::move(t);
    return p->terminal.get();
}

// Charges a missing screen before `switchScreen` makes it. A spent budget is reported as
// OutOfMemory like a failed allocation, and `failedReply` tells the two apart by asking `work_`.
std::expected<void, Error> TmuxViewer::paneScreen(Terminal& t, bool alternate) noexcept {
    const ScreenKey key = alternate ? ScreenKey::alternate : ScreenKey::primary;
    if (!t.screens.get(key) && !work_.add(std::uint64_t(t.cols) * t.rows)) return std::unexpected(Error::OutOfMemory);
    if (auto s = t.switchScreen(key); !s) return std::unexpected(s.error());
    return {};
}

// The pointer is kept here and in every pane terminal, so the caller has to pass null before the
// list goes away.
void TmuxViewer::releasingTo(std::vector<kitty::KittyImage>* to) noexcept {
    image_garbage_ = to;
    for (auto& p : panes_)
        if (p.terminal) p.terminal->image_garbage = to;
}

void TmuxViewer::setImageLimit(std::uint64_t limit) noexcept {
    images_.limit = limit;
    for (auto& p : panes_) {
        if (!p.terminal) continue;
        for (const auto& screen : p.terminal->screens.screens) {
            if (!screen) continue;
            // In place before `setLimit`, which may already drop images that have to go to the
            // list.
            const kitty::ReleasingTo releasing(screen->kitty_images.store, image_garbage_);
            screen->kitty_images.setLimit(limit, &screen->pages);
            // `used` is the total over all panes and is read afresh for each screen. With a limit
            // of 100 and 130 in use the first screen is asked for 30; if it can free only 10, the
            // next is asked for 20. The test also keeps the subtraction from wrapping below zero.
            if (images_.used > limit)
                (void)screen->kitty_images.store.evictBytes(images_.used - limit, std::nullopt, &screen->pages);
            screen->kitty_images.sync();
        }
    }
}

// The limit is 4 * 256 + 8 = 1032 commands, counting the one in flight, which stays at the front.
bool TmuxViewer::enqueue(Command command) {
    if (queue_.size() >= maxQueued) return false;
    queue_.push_back(std::move(command));
    return true;
}

Terminal* TmuxViewer::pane(std::uint64_t id) const noexcept {
    for (const auto& p : panes_)
        if (p.id == id) return p.terminal.get();
    return nullptr;
}

TmuxViewer::Pane* TmuxViewer::find(std::uint64_t id) noexcept {
    for (auto& p : panes_)
        if (p.id == id) return &p;
    return nullptr;
}

// Clearing `actions_` drops commands this call had already prepared, so `exit` is all the caller
// gets. It comes once, because `next` returns nothing in the defunct state. Windows and panes stay
// readable.
std::span<const TmuxViewer::Action> TmuxViewer::becomeDefunct(std::string_view why) {
    carry_.reset();
    if (!why.empty()) log::emit(viewerScope, log::Level::warning, why);
    state_ = State::defunct;
    actions_.clear();
    actions_.push_back(Action{Action::Tag::exit, {}, {}});
    return actions_;
}

std::span<const TmuxViewer::Action> TmuxViewer::overBudget() {
    log::emit(viewerScope, log::Level::warning, "pane work of one read over its budget cells=", work_.used,
              ", becoming defunct");
    return becomeDefunct({});
}

std::span<const TmuxViewer::Action> TmuxViewer::next(const Notification& n) {
    try {
        switch (state_) {
        case State::awaiting_first_block:
            // The first block only shows that tmux is answering; its text is not looked at, and an
            // error block will do as well.
            if (std::holds_alternative<BlockEnd>(n) || std::holds_alternative<BlockErr>(n))
                state_ = State::awaiting_session;
            else if (std::holds_alternative<Exit>(n)) return becomeDefunct({});
            return {};
        case State::awaiting_session:
            if (const auto* s = std::get_if<SessionChanged>(&n)) {
                session_id_ = s->id;
                actions_.clear();
                texts_.clear();
                queue_.push_back(Command{Command::Kind::tmux_version, 0, false, {}});
                // Only the version command goes out now. This one waits in the queue until the
                // version's reply has been handled, as one command is in flight at a time.
                queue_.push_back(Command{Command::Kind::list_windows, 0, false, {}});
                state_ = State::running;
                texts_.push_back(queue_.front().format());
                actions_.push_back(Action{Action::Tag::command, texts_.back(), {}});
                return actions_;
            }
            if (std::holds_alternative<Exit>(n)) return becomeDefunct({});
            return {};
        case State::defunct: defunctBurst_.emit("received notification in defunct state, ignoring"); return {};
        case State::running: return running(n);
        }
    } catch (const std::bad_alloc&) {
        return becomeDefunct("failed to queue command, becoming defunct");
    }
    return {};
}

void TmuxViewer::resetSession(std::uint64_t id) {
    // Goes before the panes, since the carried stream writes into one of their terminals.
    carry_.reset();
    windows_.clear();
    panes_.clear();
    // A command in flight is still answered: its reply is dropped (as a
    // `user` command's is), and the new session's list-windows goes after
    // it. So changes that come faster than replies type nothing more.
    if (!queue_.empty()) {
        // A queue of history, visible and list-panes becomes the dropped reply and one
        // list-windows. A second change before that reply cuts the waiting list-windows and adds
        // it again, so the queue stays at two.
        queue_.resize(1);
        queue_.front() = Command{Command::Kind::user, 0, false, {}};
    }
    queue_.push_back(Command{Command::Kind::list_windows, 0, false, {}});
    session_id_ = id;
}

bool TmuxViewer::sendNext() {
    if (queue_.empty()) return true;
    // The command stays at the front while its reply is awaited, so this may be called only when
    // nothing is in flight. `texts_` is a deque because adding to it leaves the earlier strings
    // where they are, and the actions hold views into them.
    texts_.push_back(queue_.front().format());
    actions_.push_back(Action{Action::Tag::command, texts_.back(), {}});
    return true;
}

std::span<const TmuxViewer::Action> TmuxViewer::running(const Notification& n) {
    actions_.clear();
    texts_.clear();
    // Taken before the notification is handled: a command that is added to an empty queue has no
    // reply to wait for and goes out in this same call.
    const bool wasEmpty = queue_.empty();
    bool consumed = false;
    if (std::holds_alternative<Exit>(n)) return becomeDefunct({});
    // A caller that does not wait for a carried reply: it is fed to the end first.
    if (carry_) {
        // A reply's end lets the next command go; a line's does not.
        consumed = !carriedOutput();
        if (!feedCarry(false)) return failedReply();
        carry_.reset();
    }
    if (const auto* b = std::get_if<BlockEnd>(&n)) {
        if (!handleBlockOutput(b->output, false)) return failedReply();
        consumed = true;
    } else if (const auto* e = std::get_if<BlockErr>(&n)) {
        if (!handleBlockOutput(e->output, true)) return failedReply();
        consumed = true;
    } else if (const auto* o = std::get_if<Output>(&n)) {
        handleOutput(o->pane_id, o->data);
    } else if (const auto* s = std::get_if<SessionChanged>(&n)) {
        resetSession(s->id);
        actions_.push_back(Action{Action::Tag::windows, {}, windows_, burst_.repeated("tmux viewer action=.windows")});
    } else if (const auto* l = std::get_if<LayoutChange>(&n)) {
        Window* window = nullptr;
        for (auto& w : windows_)
            if (w.id == l->window_id) {
                window = &w;
                break;
            }
        if (!window) {
            // Not an error: after a session change `windows_` is empty until the list-windows
            // reply fills it.
            logEvent("layout change for unknown window id=", l->window_id);
        } else {
            auto layout = windowLayout(l->window_id, l->layout);
            if (!layout) return becomeDefunct("failed to handle layout change, becoming defunct");
            // After the swap `*layout` holds the old layout, which `resizedOnly` compares with and
            // which is put back if the new one is refused.
            std::swap(window->layout, *layout);
            if (!resizedOnly(*layout, window->layout) && !syncOwnPanes()) {
                std::swap(window->layout, *layout);  // a refused layout is not kept
                return becomeDefunct("failed to handle layout change, becoming defunct");
            }
            // A pane that prints nothing more must still end at tmux's size.
            resizeWithinRead();
            // tmux sends one per window when the client resizes: with many
            // windows each would log the whole list.
            actions_.push_back(
                Action{Action::Tag::windows, {}, windows_, burst_.repeated("tmux viewer action=.windows")});
        }
    } else if (std::holds_alternative<WindowAdd>(n) || std::holds_alternative<WindowClose>(n)) {
        // A list-windows still waiting to be sent will see this window too
        // (or see it gone: the panes of a closed window go with the reply).
        const bool waiting = std::any_of(queue_.begin() + (queue_.empty() ? 0 : 1), queue_.end(),
                                         [](const Command& c) { return c.kind == Command::Kind::list_windows; });
        // The front is not counted as waiting, since tmux may have answered it before this window
        // came or went. With only a list-windows in flight one more is added; with list-panes in
        // flight and list-windows behind it, none is, so a burst of new windows queues a single
        // listing.
        if (!waiting && !enqueue(Command{Command::Kind::list_windows, 0, false, {}}))
            return becomeDefunct(std::holds_alternative<WindowAdd>(n)
                                     ? "failed to handle window add, becoming defunct"
                                     : "failed to handle window close, becoming defunct");
    }
    // `handleOutput` returns nothing and a resize may have charged the budget without an error, so
    // the overrun is looked for here, before another command goes out.
    if (work_.spent()) return overBudget();
    // Behind a carried reply the next command waits for its end.
    if (!queue_.empty() && (wasEmpty || consumed) && !carry_) sendNext();
    return actions_;
}

std::span<const TmuxViewer::Action> TmuxViewer::resume() {
    actions_.clear();
    texts_.clear();
    if (!carry_) return actions_;
    if (state_ != State::running) {
        carry_.reset();
        return actions_;
    }
    try {
        // Asked before the feeding and the reset, while `carry_` still tells what it is. The end
        // of a reply frees the way for the next command; the end of an output line does not.
        const bool reply = !carriedOutput();
        const auto done = feedCarry(true);
        if (!done) return failedReply();
        // Not all in yet: the caller gets no actions and calls again in a later read for as long
        // as `carrying()` holds.
        if (!*done) return actions_;
        carry_.reset();
        if (reply) sendNext();
    } catch (const std::bad_alloc&) {
        return becomeDefunct("failed to queue command, becoming defunct");
    }
    return actions_;
}

std::span<const TmuxViewer::Action> TmuxViewer::failedReply() {
    carry_.reset();
    return work_.spent() ? overBudget() : becomeDefunct("failed to process command output, becoming defunct");
}

// Unlike `becomeDefunct` this prepares no `exit` action, so the caller has to act on the end
// itself. The windows and pane terminals stay until the viewer is destroyed.
void TmuxViewer::stopFollowing(std::string_view why) noexcept {
    queue_.clear();
    carry_.reset();
    if (!why.empty()) log::emit(viewerScope, log::Level::warning, why);
    state_ = State::defunct;
}

}  // namespace quorrel::tmux
