// Writing into the pane terminals: live %output, and the captures that fill
// a new pane's scrollback and screen.

#include <algorithm>
#include <string>

#include "terminal/parser/Stream.h"
#include "terminal/tmux/TmuxViewer.h"

namespace quorrel::tmux {
namespace {

bool isOctal(char c) noexcept { return c >= '0' && c <= '7'; }

// tmux writes control bytes as "\ooo": the backslash too in %output, as "\\"
// in captures taken with -C.
std::string unescape(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\\' && i + 3 < bytes.size() && isOctal(bytes[i + 1]) && isOctal(bytes[i + 2]) &&
            isOctal(bytes[i + 3])) {
            out.push_back(char(((bytes[i + 1] - '0') << 6) | ((bytes[i + 2] - '0') << 3) | (bytes[i + 3] - '0')));
            i += 3;
            continue;
        }
        if (bytes[i] == '\\' && i + 1 < bytes.size() && bytes[i + 1] == '\\') ++i;
        out.push_back(bytes[i]);
    }
    return out;
}

// Captured lines end in a bare LF; each is started again at the left margin.
std::string capture(std::string_view escaped) {
    const std::string bytes = unescape(escaped);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 32);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) out.push_back('\r');
        out.push_back(bytes[i]);
    }
    return out;
}

// Cells an action of a pane's output may touch beyond the few it moves
// over: the screen-sized ones are counted against the read's budget.
std::uint64_t paneActionCells(const Terminal& t, const StreamAction& a) noexcept {
    using Tag = StreamActionTag;
    const std::uint64_t cols = t.cols, rows = t.rows, screen = cols * rows;
    const ScrollingRegion& r = t.scrolling_region;
    const std::uint64_t y = t.screen().cursor.y;
    const std::uint64_t region = std::uint64_t(r.bottom - r.top + 1) * (r.right - r.left + 1);
    const bool margins = r.left != 0 || r.right != cols - 1;
    switch (a.tag) {
    // Scrolling a part of the screen moves its rows (cells, inside left and
    // right margins); the whole screen only gains a row. Row moves cost far
    // less than clearing, and a line feed's less than a reverse index's.
    case Tag::linefeed:
    case Tag::index:
    case Tag::next_line:
        if (y != r.bottom || (r.top == 0 && r.bottom == rows - 1 && !margins)) return 0;
        return margins ? region : region / 256;
    case Tag::reverse_index:
        if (y != r.top) return 0;
        return margins ? region : region / 64;
    case Tag::set_mode:
    case Tag::reset_mode:
    case Tag::restore_mode:
        // DECCOLM and the alternate screens clear (or build) a screen.
        if (a.mode.ansi) return 0;
        return a.mode.number == 3 || a.mode.number == 47 || a.mode.number == 1047 || a.mode.number == 1049 ? screen : 0;
    case Tag::erase_display: {
        if (a.erase.mode == 0) return (rows - std::min(y, rows - 1)) * cols;
        if (a.erase.mode == 1) return (y + 1) * cols;
        return screen;
    }
    case Tag::decaln: return screen;
    case Tag::full_reset: return 2 * screen;
    case Tag::insert_lines:
    case Tag::delete_lines:
    case Tag::scroll_up:
    case Tag::scroll_down: return std::min<std::uint64_t>(std::max<std::uint16_t>(a.count, 1), rows) * cols + rows;
    case Tag::print_repeat: return std::max<std::uint16_t>(a.count, 1);
    default: return 0;
    }
}

// The pane's own handler: the terminal's, with screen-sized actions counted
// against the read's budget and skipped once it is spent.
struct PaneStreamHandler : TerminalStreamHandler {
    TmuxViewer::PaneWork* work = nullptr;

    void vt(const StreamAction& a) noexcept {
        const std::uint64_t cells = paneActionCells(*terminal, a);
        if (cells != 0 && !work->charge(cells)) return;
        TerminalStreamHandler::vt(a);
    }
};

// A stream of its own for one call: no replies, no host callbacks, and any
// partial sequence left at the end is dropped with it.
void feed(Terminal& t, TmuxViewer::PaneWork& work, std::string_view bytes) {
    Stream<PaneStreamHandler> stream(t.allocator);
    stream.handler.terminal = &t;
    stream.handler.work = &work;
    stream.nextSlice({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

}  // namespace

void TmuxViewer::handleOutput(std::uint64_t paneId, std::string_view bytes) {
    if (!find(paneId)) {
        logEvent("received output for untracked pane id=", paneId);
        return;
    }
    if (Terminal* t = terminalFor(paneId)) feed(*t, work_, unescape(bytes));
}

std::expected<void, Error> TmuxViewer::loadPaneHistory(bool alternate, std::uint64_t paneId, std::string_view bytes) {
    if (!find(paneId)) {
        logEvent("received pane history for untracked pane id=", paneId);
        return {};
    }
    Terminal* t = terminalFor(paneId);
    if (!t) return std::unexpected(Error::OutOfMemory);
    if (auto s = paneScreen(*t, alternate); !s) return s;
    feed(*t, work_, capture(bytes));
    // Push the captured lines out of the active area into the scrollback.
    if (!work_.charge(std::uint64_t(t->cols) * t->rows)) return std::unexpected(Error::OutOfMemory);
    t->carriageReturn();
    for (std::uint16_t i = 0; i < t->rows; ++i)
        if (auto r = t->index(); !r) return r;
    t->setCursorPos(1, 1);
    return {};
}

std::expected<void, Error> TmuxViewer::loadPaneVisible(bool alternate, std::uint64_t paneId, std::string_view bytes) {
    if (!find(paneId)) {
        logEvent("received pane visible for untracked pane id=", paneId);
        return {};
    }
    Terminal* t = terminalFor(paneId);
    if (!t) return std::unexpected(Error::OutOfMemory);
    if (auto s = paneScreen(*t, alternate); !s) return s;
    if (!work_.charge(std::uint64_t(t->cols) * t->rows)) return std::unexpected(Error::OutOfMemory);
    t->eraseDisplay(EraseDisplay::complete, false);
    t->setCursorPos(1, 1);
    feed(*t, work_, capture(bytes));
    return {};
}

}  // namespace quorrel::tmux
