#pragma once
// The bytes the io thread holds for a child that has not taken them yet, in
// two lanes: the user's input (keys, pastes, mouse reports), written first
// and never dropped, and the replies the terminal writes by itself (answers
// to queries, the tmux viewer's commands, reports). Only the rest of a reply
// the child has already begun to take goes before input. Replies are dropped
// whole only while the child is not taking its input: past `replyLimit` bytes
// held when nothing was written for `stallNs`, and past `replyCeiling` bytes
// in any case. A child that does not read costs a bounded amount of memory
// and never holds up the reading of its output; a child that reads gets every
// reply, however large one of them is.
//
// Bytes are held in 64-byte requests taken from a small free list; short
// writes share the room left in their lane's last request. One write takes
// every byte that may go, across requests and lanes, so that a reply held in
// two requests reaches the child in one piece and a paste costs few writes.
//
// A reply may carry a mark, a number that grows with every marked reply (the
// tmux viewer's commands): the backlog tells the highest mark whose reply has
// begun to go to the child or was given up. A reply also carries the process
// group that held the terminal when it was asked for (0: not known), so that
// replies for a program that has given the terminal back can be dropped
// instead of reaching whatever holds it now, and whether the pty gathered
// lines then, so that what the holder asks raw is told from what was asked
// before.
//
// Replies may be held back (while the child reads lines, the line discipline
// would take them into the line being edited): input still goes, and so does
// the rest of a reply under way; the replies held go in order once let go.
// Held replies are not being taken, so past `replyLimit` more are dropped.

#include <sys/types.h>
#include <sys/uio.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "termio/TermioError.h"

namespace quorrel {

enum class WriteLane : std::uint8_t { input, reply };

class WriteBacklog {
public:
    static constexpr std::size_t replyLimit = 65'536;
    static constexpr std::size_t replyCeiling = 16u << 20;
    // No write progress for this long while bytes wait: the child is not reading.
    static constexpr std::uint64_t stallNs = 1'000'000'000;
    // Requests kept for reuse; the rest of a large hold goes back once written.
    static constexpr std::size_t keptRequests = 256;
    // The most slices one write takes (IOV_MAX on Linux and macOS).
    static constexpr std::size_t writeSlices = 1024;

    enum class Queued : std::uint8_t {
        kept,
        dropped,
        // The first reply dropped since the replies were last all written.
        firstDropped,
    };

    // Queues `bytes` (CR as CR LF with `linefeed`, the pair never split) at
    // monotonic time `nowNs`, a reply with its `mark` (0 for none), the
    // process `group` it answers (0 when not known) and whether its query
    // was read as the pty gathered lines (`askedCanonical`; never for a mark).
    // OutOfMemory when a request cannot be made; what was queued stays.
    std::expected<Queued, TermioError> queue(std::span<const std::uint8_t> bytes, bool linefeed, WriteLane lane,
                                             std::uint64_t nowNs, std::uint64_t mark = 0, pid_t group = 0,
                                             bool askedCanonical = false);

    // The bytes of the next write, as slices in the order they go: the rest
    // of a reply under way, then input, then replies unless they are held
    // back; at most `writeSlices`
    // slices (up to 64 KiB). Returns the slices filled, 0 when nothing
    // waits.
    std::size_t nextWrite(std::span<iovec, writeSlices> out) const noexcept;
    // The first `count` bytes of the next write were written at `nowNs`; the
    // next write begins where they end.
    void written(std::size_t count, std::uint64_t nowNs) noexcept;
    // The next write failed: its bytes are given up, and with them the rest
    // of a reply it ended inside, whose tail alone would reach the child as
    // typed text.
    void failed() noexcept;
    // Drops every byte held, the rest of a reply under way too: this goes
    // with the line discipline's flush of the child's unread input, which has
    // already cut that reply, and the interrupt key must not wait behind its
    // rest.
    void clear() noexcept;
    // Drops every reply held but the rest of one under way; input stays.
    void clearReplies() noexcept;
    // Drops the marked replies held whose marks are at most `through` and
    // that have not begun to go (the tmux session they were typed for has
    // ended); the rest keep their order. Counted as given up.
    void dropMarked(std::uint64_t through) noexcept;
    // Drops the replies held that were asked for in a known process group
    // other than `foreground` (that program gave the terminal back), the
    // rest of one under way too; the others keep their order. True when any
    // went.
    bool dropOtherGroups(pid_t foreground) noexcept;
    // A reply asked for in `group` (0: not known) as the pty reads raw is
    // about to be queued, and `foreground` holds the terminal. Unless `group`
    // is another, the replies not written yet that are not the holder's go:
    // those asked as the pty gathered lines, held or not (a job's query the
    // reader took in only after the shell had the terminal back carries the
    // shell's group, and a program asks anew once it reads raw), and while
    // replies are held those of other groups, the rest of one under way too
    // (as `dropOtherGroups`). What was asked raw in the holder's group (or an
    // unknown one) stays in order, with the tmux viewer's commands and the
    // rest of a reply under way that is not another group's. True when it
    // applied: every reply held is the holder's now.
    bool dropAskedBeforeRaw(pid_t group, pid_t foreground) noexcept;
    // True when a reply asked for in a known process group is held.
    bool holdsGroups() const noexcept;
    // True when a reply asked for in a known process group other than
    // `foreground` is held.
    bool holdsOtherGroups(pid_t foreground) const noexcept;
    // True when a reply asked for as the pty gathered lines is held.
    bool holdsAskedCanonical() const noexcept;
    // True when a marked reply is held.
    bool holdsMarks() const noexcept { return !marks_.empty(); }
    // The highest mark held; 0 when none.
    std::uint64_t lastMark() const noexcept { return marks_.empty() ? 0 : marks_.back().mark; }
    // A marked reply given up before it was queued.
    void giveUp(std::uint64_t mark) noexcept { reached_ = std::max(reached_, mark); }
    // The highest mark of a reply whose first byte is in the next write, was
    // written, or was given up; 0 when none.
    std::uint64_t marksReached() const noexcept;
    // The same without the next write, which input queued later may still
    // go before.
    std::uint64_t marksTaken() const noexcept { return reached_; }
    // Requests held for reuse.
    std::size_t pooled() const noexcept { return free_.size(); }

    // True when bytes wait and none were taken for `stallNs` until `nowNs`.
    bool stalled(std::uint64_t nowNs) const noexcept;
    std::size_t pending() const noexcept { return input_.pending + replies_.pending; }
    std::size_t pendingReplies() const noexcept { return replies_.pending; }
    bool empty() const noexcept { return pending() == 0; }

    // Holds the replies back (but the rest of one under way), or lets them go.
    void holdReplies(bool hold) noexcept { holding_ = hold; }
    bool holdsReplies() const noexcept { return holding_; }
    // True when the next write has bytes: input, or replies not held back.
    bool writable() const noexcept { return headBytes() != 0; }

    // Fills `out` (a request's 64 bytes, or the room left in one) from `in`
    // starting at `at`; with `linefeed` a CR becomes CR LF and the pair is
    // never split. Returns the bytes written to `out`.
    static std::size_t fillWrite(std::span<const std::uint8_t> in, std::size_t& at, std::span<std::uint8_t> out,
                                 bool linefeed) noexcept;

private:
    struct Request {
        std::array<std::uint8_t, 64> data{};
        std::uint8_t len = 0;
        std::uint8_t offset = 0;
        std::uint64_t ends = 0;  // bit i: a write ends after data[i]
    };
    struct Lane {
        std::deque<std::unique_ptr<Request>> requests;
        std::size_t pending = 0;
        std::uint64_t taken = 0;  // bytes ever written or given up
    };
    // Where a marked reply begins, in bytes of the reply lane.
    struct Mark {
        std::uint64_t at = 0;
        std::uint64_t mark = 0;
    };
    // The replies from `at` (bytes of the reply lane) up to the next run's
    // were asked for in `group`: a flood of one program's queries is one run.
    struct GroupRun {
        std::uint64_t at = 0;
        pid_t group = 0;
        bool canonical = false;  // asked as the pty gathered lines
        bool sameAs(const GroupRun& o) const noexcept { return group == o.group && canonical == o.canonical; }
    };

    Lane& current() noexcept { return const_cast<Lane&>(std::as_const(*this).currentLane()); }
    const Lane& currentLane() const noexcept;
    bool replyUnderWay() const noexcept;
    // The current lane's head bytes that go before anything else.
    std::size_t headBytes() const noexcept;
    // Where the reply that runs at `from` ends in `r`: after its last byte,
    // or `r.len` when it goes on in the next request.
    static std::size_t replyEnd(const Request& r, std::size_t from) noexcept;
    // Calls `visit(bytes, reply)` for each slice of the next write, in order.
    template <class Visit>
    void visitNextWrite(Visit&& visit) const noexcept;
    // Takes `count` bytes in write order, written or given up.
    void consume(std::size_t count) noexcept;
    void release(Lane& lane) noexcept;
    void drop(Lane& lane) noexcept;
    void take(Lane& lane, std::size_t count) noexcept;
    void keep(std::unique_ptr<Request> request) noexcept;
    // Cuts the reply lane after the rest of a reply under way (all of it
    // when none is); the marks behind the cut stay for the caller.
    void cutRepliesAfterUnderWay() noexcept;
    // Drops every whole reply held for which `drops(mark, run)` says so,
    // moving the ones kept forward in place; the rest of a reply under way
    // stays. The marks dropped count as given up.
    template <class Drops>
    void dropHeld(Drops&& drops, bool dropRest = false) noexcept;

    Lane input_;
    Lane replies_;
    std::vector<std::unique_ptr<Request>> free_;
    std::deque<Mark> marks_;       // of the replies held, in order
    std::deque<GroupRun> groups_;  // of the replies held, in order; empty when none is held
    std::uint64_t reached_ = 0;
    bool replyStartsMidWay_ = false;  // the reply lane's head begins inside a reply the child has begun
    bool dropping_ = false;
    bool holding_ = false;
    std::uint64_t progressNs_ = 0;  // last write taken, or when bytes began to wait
};

}  // namespace quorrel
