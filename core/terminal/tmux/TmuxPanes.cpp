// Writing into the pane terminals: live %output, and the captures that fill
// a new pane's scrollback and screen.

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "terminal/kitty/ApcExecute.h"
#include "terminal/parser/Stream.h"
#include "terminal/tmux/TmuxViewer.h"

namespace quorrel::tmux {
// Named, not anonymous: the viewer's carried reply holds a feeder.
namespace feeding {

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

// A stream of its own for one reply or line: no replies, no host callbacks,
// and any partial sequence left at the end is dropped with it. The bytes go
// in a piece at a time, each charged for its bytes, and stop once the read's
// budget is spent, or pause between two actions once `pauseAt` is reached or
// the hold of the terminal's lock that feeds them is due to end (the rest
// then follows in a later call).
class Feeder {
public:
    Feeder(Terminal& t, WorkMeter& work, Unescaper bytes) : stream_(t.allocator), bytes_(bytes), work_(work) {
        stream_.handler.terminal = &t;
        stream_.handler.work = &work;
    }
    // True once every byte is in. With `job`, an image command that leaves
    // its work there pauses the feed right after it. With `hold`, the meter of
    // the lock's hold: the pane's work is charged to it as well, and the feed
    // pauses where it is due.
    bool run(std::uint64_t pauseAt = std::numeric_limits<std::uint64_t>::max(),
             const std::optional<kitty::ImageJob>* job = nullptr, WorkMeter* hold = nullptr) {
        Terminal& t = *stream_.handler.terminal;
        t.work = &work_;
        std::uint64_t charged = work_.used;
        const auto holdDue = [&] {
            if (!hold) return false;
            hold->charge(work_.used - charged);
            charged = work_.used;
            return hold->pauseDue();
        };
        const auto paused = [&] { return work_.used >= pauseAt || (job && job->has_value()) || holdDue(); };
        while (!work_.spent() && !paused()) {
            if (at_ == piece_.size()) {
                if (bytes_.done()) break;
                const std::size_t from = bytes_.taken();
                bytes_.next(piece_, Stream<PaneStreamHandler>::sliceSize);
                at_ = 0;
                // Paid before it is done: a piece the bytes alone cannot pay for is skipped.
                work_.charge((bytes_.taken() - from) * WorkMeter::byte);
                continue;
            }
            const auto rest =
                std::span(reinterpret_cast<const std::uint8_t*>(piece_.data()), piece_.size()).subspan(at_);
            at_ += stream_.nextSliceUntil(rest, paused);
        }
        if (hold) hold->charge(work_.used - charged);
        t.work = nullptr;
        return at_ == piece_.size() && bytes_.done();
    }

private:
    Stream<PaneStreamHandler> stream_;
    Unescaper bytes_;
    WorkMeter& work_;
    std::string piece_;  // unescaped, fed up to `at_`
    std::size_t at_ = 0;
};

}  // namespace feeding

// A capture reply being fed: the pane it goes to and what is left of it.
struct TmuxViewer::Carry {
    Carry(Terminal& t, WorkMeter& work, feeding::Unescaper bytes, std::uint64_t paneId, bool history, ScreenKey shown,
          std::uint64_t allowance)
        : feeder(t, work, bytes), paneId(paneId), history(history), shown(shown), allowance(allowance) {}
    feeding::Feeder feeder;  // over the block's bytes, borrowed
    std::uint64_t paneId;
    bool history;
    ScreenKey shown;  // the screen active before the capture
    bool fed = false;
    std::uint64_t allowance;  // work it may still do
    // A line of the pane's output rather than a capture: nothing follows it
    // in the pane, and no command waits for it.
    bool output = false;
    // Where the cursor goes back to once a visible capture is in.
    std::optional<std::pair<std::uint16_t, std::uint16_t>> cursor;
    // The reply lost the line end after the capture's last text (with the
    // blank rows below it): the cursor goes to the start of the next row,
    // where a program printing lines has tmux's cursor until the pane's
    // state says where it is.
    bool lineEnd = false;
};

void TmuxViewer::CarryDeleter::operator()(Carry* c) const noexcept { delete c; }
bool TmuxViewer::carriedOutput() const noexcept { return carry_ && carry_->output; }

void TmuxViewer::handleOutput(std::uint64_t paneId, std::string_view bytes) {
    Pane* p = find(paneId);
    if (!p) {
        logEvent("received output for untracked pane id=", paneId);
        return;
    }
    if (p->sync == Pane::Sync::uncaptured) return;  // the capture to come holds it
    if (p->sync == Pane::Sync::shown) p->fedWhileShown = true;
    Terminal* t = terminalFor(paneId);
    if (!t) return;
    // A line may do a read's work, over as many holds of the lock as that takes: where the hold
    // is due to end, the rest is carried to the next, as a long capture is.
    carry_.reset(
        new Carry(*t, work_, feeding::Unescaper(bytes, false), paneId, false, t->screens.active_key, readWorkCells));
    carry_->output = true;
    const std::uint64_t before = work_.used;
    if (feedOutput(*carry_, hold_)) {
        carry_.reset();
        return;
    }
    // Over what a line may do it stops the viewer, as a read over its budget does.
    if (work_.spent()) {
        carry_.reset();
        return;
    }
    carry_->allowance -= std::min(carry_->allowance, work_.used - before);
}

bool TmuxViewer::feedOutput(Carry& c, WorkMeter* hold) {
    Terminal* t = pane(c.paneId);
    if (!t) return true;
    if (!runner_) return c.feeder.run(std::numeric_limits<std::uint64_t>::max(), nullptr, hold);
    // A heavy image job pauses the line; it runs with the lock let go, then the line goes on.
    std::optional<kitty::ImageJob> job;
    // Only the road changes the panes, and it waits for the job: the terminal outlives the line.
    struct Leaving {
        Terminal& t;
        ~Leaving() { t.image_jobs = nullptr; }
    } leaving{*t};
    t->image_jobs = &job;
    t->image_jobs_ahead = false;
    while (!c.feeder.run(std::numeric_limits<std::uint64_t>::max(), &job, hold)) {
        if (!job) return false;
        kitty::ImageJob left = std::move(*job);
        job.reset();
        // The line ends where the pane went or is no longer followed meanwhile.
        if (!runPaneJob(c.paneId, *t, std::move(left))) return true;
    }
    return true;
}

bool TmuxViewer::runPaneJob(std::uint64_t paneId, Terminal& t, kitty::ImageJob&& job) noexcept {
    // The read's work bounds how long the lock is held, and the job runs without it: the
    // image limit bounds it instead (what the store keeps; a query keeps nothing, and its
    // answer goes nowhere, so it is held to the same).
    job.limits.work = nullptr;
    job.limits.keep_bytes = std::min(job.limits.keep_bytes, images_.limit);
    std::vector<kitty::KittyImage>* garbage = image_garbage_;
    JobRunner* runner = runner_;
    const bool live = runner->runUnlocked(job, garbage);
    // Whoever took the lock meanwhile may have pointed the panes elsewhere.
    releasingTo(garbage);
    const bool here = live && state_ == State::running && pane(paneId) == &t;
    if (here) {
        kitty::ApcReplyBuffer reply;  // a pane's replies go nowhere
        t.work = &work_;
        (void)t.finishImageJob(job, reply);
        t.work = nullptr;
    }
    runner->freeUnlocked(std::move(job));
    return here;
}

std::expected<void, Error> TmuxViewer::loadPaneHistory(bool alternate, std::uint64_t paneId, std::string_view bytes) {
    if (!find(paneId)) {
        logEvent("received pane history for untracked pane id=", paneId);
        return {};
    }
    return loadPane(true, alternate, paneId, bytes);
}

std::expected<void, Error> TmuxViewer::loadPaneVisible(bool alternate, std::uint64_t paneId, std::string_view bytes) {
    if (!find(paneId)) {
        logEvent("received pane visible for untracked pane id=", paneId);
        return {};
    }
    return loadPane(false, alternate, paneId, bytes);
}

std::expected<void, Error> TmuxViewer::loadPane(bool history, bool alternate, std::uint64_t paneId,
                                                std::string_view bytes, bool keepCursor) {
    Terminal* t = terminalFor(paneId);
    if (!t) return std::unexpected(Error::OutOfMemory);
    Pane& p = *find(paneId);
    if (!alternate && history && p.sync == Pane::Sync::uncaptured) p.sync = Pane::Sync::captured;
    if (!alternate && !history && p.sync == Pane::Sync::captured) p.sync = Pane::Sync::shown;
    const ScreenKey shown = t->screens.active_key;
    if (auto s = paneScreen(*t, alternate); !s) return s;
    std::optional<std::pair<std::uint16_t, std::uint16_t>> cursor;
    if (keepCursor) cursor.emplace(t->screen().cursor.x, t->screen().cursor.y);
    if (!history) {
        t->work = &work_;
        t->eraseDisplay(EraseDisplay::complete, false);
        t->work = nullptr;
        if (work_.spent()) return std::unexpected(Error::OutOfMemory);
        t->setCursorPos(1, 1);
    }
    // What any read may do, and more in proportion to the reply's bytes.
    const std::uint64_t allowance = readWorkCells + bytes.size() * carriedWorkPerByte;
    carry_.reset(new Carry(*t, work_, feeding::Unescaper(bytes, true), paneId, history, shown, allowance));
    carry_->cursor = cursor;
    carry_->lineEnd = !history && !keepCursor && !bytes.empty();
    auto done = feedCarry(true);
    if (!done) {
        carry_.reset();
        return std::unexpected(done.error());
    }
    if (*done) {
        carry_.reset();
        return {};
    }
    // The rest stays where it is: the control-mode parser keeps a block's
    // bytes until its next byte, and the output road parses none while a
    // reply is carried.
    return {};
}

std::expected<bool, Error> TmuxViewer::feedCarry(bool pause) {
    Carry& c = *carry_;
    Terminal* t = pane(c.paneId);
    if (!t) return std::unexpected(Error::OutOfMemory);
    const std::uint64_t before = work_.used;
    WorkMeter* const hold = pause ? hold_ : nullptr;
    if (c.output) {
        c.fed = feedOutput(c, hold);
        const std::uint64_t spent = work_.used - before;
        if (spent > c.allowance) work_.used = std::max(work_.used, work_.budget + 1);
        if (work_.spent()) return std::unexpected(Error::OutOfMemory);
        c.allowance -= spent;
        return c.fed;
    }
    const std::uint64_t pauseAt = pause ? readWorkCells / 2 : std::numeric_limits<std::uint64_t>::max();
    if (!c.fed) c.fed = c.feeder.run(pauseAt, nullptr, hold);
    bool done = c.fed && !work_.spent();
    if (done && c.history) {
        // Push the captured lines out of the active area into the
        // scrollback, in a read of its own when this one has done its share.
        if (pause && work_.used >= pauseAt) done = false;
        else {
            t->work = &work_;
            t->carriageReturn();
            Error failed = Error::Unexpected;
            bool ok = true;
            for (std::uint16_t i = 0; i < t->rows && ok && !work_.spent(); ++i) {
                auto r = t->index();
                ok = r.has_value();
                if (!ok) failed = r.error();
            }
            t->work = nullptr;
            if (!ok) return std::unexpected(failed);
            t->setCursorPos(1, 1);
        }
    }
    if (done && c.cursor) t->screen().cursorAbsolute(c.cursor->first, c.cursor->second);
    if (done && c.lineEnd && t->screen().cursor.y + 1 < t->rows) {
        t->carriageReturn();
        if (auto r = t->index(); !r) return std::unexpected(r.error());
    }
    // A capture of the screen the pane is not on leaves it there: a new
    // pane's alternate screen is captured after its primary one, and live
    // output meanwhile still belongs on the screen it was shown on until
    // the pane's state says otherwise.
    if (done && t->screens.active_key != c.shown) (void)t->switchScreen(c.shown);
    const std::uint64_t spent = work_.used - before;
    // Past what its bytes allow, it stops the viewer as a read over its budget does.
    if (spent > c.allowance) work_.used = std::max(work_.used, work_.budget + 1);
    if (work_.spent()) return std::unexpected(Error::OutOfMemory);
    c.allowance -= spent;
    return done;
}

}  // namespace quorrel::tmux
