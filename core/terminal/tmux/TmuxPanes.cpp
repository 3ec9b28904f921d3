// Writing into the pane terminals: live %output, and the captures that fill
// a new pane's scrollback and screen.

#include <algorithm>
#include <string>

#include "terminal/parser/Stream.h"
#include "terminal/tmux/TmuxViewer.h"

namespace quorrel::tmux {
namespace {

bool isOctal(char c) noexcept { return c >= '0' && c <= '7'; }

// tmux's escaped form of pane bytes turned back into them, a piece at a time,
// so a long line or block is fed in pieces and no further than its work
// allows. Control bytes come as "\ooo": the backslash too in %output, as
// "\\" in captures taken with -C. Captured lines end in a bare LF; each is
// started again at the left margin.
class Unescaper {
public:
    Unescaper(std::string_view in, bool capture) noexcept : in_(in), capture_(capture) {}
    bool done() const noexcept { return at_ >= in_.size(); }
    // Bytes of the escaped form taken so far.
    std::size_t taken() const noexcept { return at_; }
    // About `max` more bytes (one more for a line end).
    std::string_view next(std::string& out, std::size_t max) {
        out.clear();
        while (at_ < in_.size() && out.size() < max) {
            char b = in_[at_++];
            if (b == '\\' && at_ + 2 < in_.size() && isOctal(in_[at_]) && isOctal(in_[at_ + 1]) &&
                isOctal(in_[at_ + 2])) {
                b = char(((in_[at_] - '0') << 6) | ((in_[at_ + 1] - '0') << 3) | (in_[at_ + 2] - '0'));
                at_ += 3;
            } else if (b == '\\' && at_ < in_.size() && in_[at_] == '\\') {
                ++at_;
            }
            if (capture_ && b == '\n' && last_ != '\r') out.push_back('\r');
            out.push_back(b);
            last_ = b;
        }
        return out;
    }

private:
    std::string_view in_;
    std::size_t at_ = 0;
    char last_ = 0;
    bool capture_;
};

// Cells an action builds beyond what the terminal charges itself (its
// clearing is charged where it happens): a screen made or reset as a whole.
std::uint64_t paneActionCells(const Terminal& t, const StreamAction& a) noexcept {
    using Tag = StreamActionTag;
    const std::uint64_t screen = std::uint64_t(t.cols) * t.rows;
    switch (a.tag) {
    case Tag::set_mode:
    case Tag::reset_mode:
    case Tag::restore_mode: {
        // DECCOLM resizes the screen; an alternate screen is built when first entered.
        if (a.mode.ansi) return 0;
        const std::uint16_t n = a.mode.number;
        if (n == 3) return screen;
        return (n == 47 || n == 1047 || n == 1049) && !t.screens.get(ScreenKey::alternate) ? screen : 0;
    }
    case Tag::full_reset: return 2 * screen;
    default: return 0;
    }
}

// The pane's own handler: the terminal's, stopped once the read's budget is
// spent; every later action of the stream is skipped.
struct PaneStreamHandler : TerminalStreamHandler {
    WorkMeter* work = nullptr;

    void vt(const StreamAction& a) noexcept {
        if (work->spent()) return;
        work->charge(paneActionCells(*terminal, a));
        if (!work->spent()) TerminalStreamHandler::vt(a);
    }
    void printSlice(std::span<const std::uint32_t> cps) noexcept {
        if (!work->spent()) TerminalStreamHandler::printSlice(cps);
    }
    void printAscii(std::span<const std::uint32_t> cps) noexcept {
        if (!work->spent()) TerminalStreamHandler::printAscii(cps);
    }
    void cursorPos(std::uint16_t row, std::uint16_t col) noexcept {
        if (!work->spent()) TerminalStreamHandler::cursorPos(row, col);
    }
    void setAttributes(std::span<const std::uint16_t> params, std::uint32_t separators) noexcept {
        if (!work->spent()) TerminalStreamHandler::setAttributes(params, separators);
    }
    void apcPutSlice(std::span<const std::uint8_t> bytes) noexcept {
        if (!work->spent()) TerminalStreamHandler::apcPutSlice(bytes);
    }
};

// A stream of its own for one call: no replies, no host callbacks, and any
// partial sequence left at the end is dropped with it. The bytes go in a
// piece at a time, each charged for its bytes, and stop once the read's
// budget is spent.
void feed(Terminal& t, WorkMeter& work, Unescaper bytes) {
    Stream<PaneStreamHandler> stream(t.allocator);
    stream.handler.terminal = &t;
    stream.handler.work = &work;
    t.work = &work;
    std::string piece;
    while (!bytes.done() && !work.spent()) {
        const std::size_t from = bytes.taken();
        const std::string_view p = bytes.next(piece, Stream<PaneStreamHandler>::sliceSize);
        // Paid before it is done: a piece the bytes alone cannot pay for is skipped.
        work.charge((bytes.taken() - from) * WorkMeter::byte);
        stream.nextSlice({reinterpret_cast<const std::uint8_t*>(p.data()), p.size()});
    }
    t.work = nullptr;
}

}  // namespace

void TmuxViewer::handleOutput(std::uint64_t paneId, std::string_view bytes) {
    if (!find(paneId)) {
        logEvent("received output for untracked pane id=", paneId);
        return;
    }
    if (Terminal* t = terminalFor(paneId)) feed(*t, work_, Unescaper(bytes, false));
}

std::expected<void, Error> TmuxViewer::loadPaneHistory(bool alternate, std::uint64_t paneId, std::string_view bytes) {
    if (!find(paneId)) {
        logEvent("received pane history for untracked pane id=", paneId);
        return {};
    }
    Terminal* t = terminalFor(paneId);
    if (!t) return std::unexpected(Error::OutOfMemory);
    if (auto s = paneScreen(*t, alternate); !s) return s;
    feed(*t, work_, Unescaper(bytes, true));
    if (work_.spent()) return std::unexpected(Error::OutOfMemory);
    // Push the captured lines out of the active area into the scrollback.
    t->work = &work_;
    t->carriageReturn();
    std::expected<void, Error> r;
    for (std::uint16_t i = 0; i < t->rows && r && !work_.spent(); ++i) r = t->index();
    t->work = nullptr;
    if (!r) return r;
    if (work_.spent()) return std::unexpected(Error::OutOfMemory);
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
    t->work = &work_;
    t->eraseDisplay(EraseDisplay::complete, false);
    t->work = nullptr;
    if (work_.spent()) return std::unexpected(Error::OutOfMemory);
    t->setCursorPos(1, 1);
    feed(*t, work_, Unescaper(bytes, true));
    if (work_.spent()) return std::unexpected(Error::OutOfMemory);
    return {};
}

}  // namespace quorrel::tmux
