// The io thread's write backlog: two lanes, whole replies, replies dropped
// only for a child that does not read.

#include "termio/WriteBacklog.h"

#include <algorithm>
#include <bit>
#include <new>
#include <utility>

namespace quorrel {

std::expected<WriteBacklog::Queued, TermioError> WriteBacklog::queue(std::span<const std::uint8_t> bytes, bool linefeed,
                                                                     WriteLane which, std::uint64_t nowNs,
                                                                     std::uint64_t mark, pid_t group,
                                                                     bool askedCanonical) {
    if (bytes.empty()) {
        giveUp(mark);
        return Queued::kept;
    }
    Lane& lane = which == WriteLane::input ? input_ : replies_;
    if (which == WriteLane::reply &&
        (replies_.pending >= replyCeiling || (replies_.pending >= replyLimit && (holding_ || stalled(nowNs))))) {
        giveUp(mark);
        const bool first = !dropping_;
        dropping_ = true;
        return first ? Queued::firstDropped : Queued::dropped;
    }
    // Waiting starts now: a child is only stalled once it had time to read.
    if (empty()) progressNs_ = nowNs;
    if (which == WriteLane::reply) {
        const std::uint64_t at = replies_.taken + replies_.pending;
        if (mark != 0) marks_.push_back(Mark{at, mark});
        const GroupRun run{at, group, askedCanonical && mark == 0};
        if (groups_.empty() || !groups_.back().sameAs(run)) groups_.push_back(run);
    }
    std::size_t at = 0;
    // Short writes share the last request's room: a request per reply made
    // a program that floods queries cost far more memory than its bytes.
    Request* last = lane.requests.empty() ? nullptr : lane.requests.back().get();
    if (last) {
        const std::size_t n = fillWrite(bytes, at, std::span<std::uint8_t>(last->data).subspan(last->len), linefeed);
        last->len = std::uint8_t(last->len + n);
        lane.pending += n;
    }
    while (at < bytes.size()) {
        std::unique_ptr<Request> req;
        if (!free_.empty()) {
            req = std::move(free_.back());
            free_.pop_back();
            *req = Request{};
        } else {
            try {
                req = std::make_unique<Request>();
            } catch (const std::bad_alloc&) {
                // What was queued ends here, so that a later write is not taken as its rest.
                if (last && last->len) last->ends |= std::uint64_t(1) << (last->len - 1);
                return std::unexpected(TermioError::OutOfMemory);
            }
        }
        const std::size_t n = fillWrite(bytes, at, req->data, linefeed);
        req->len = std::uint8_t(n);
        last = req.get();
        lane.requests.push_back(std::move(req));
        lane.pending += n;
    }
    last->ends |= std::uint64_t(1) << (last->len - 1);
    return Queued::kept;
}

bool WriteBacklog::stalled(std::uint64_t nowNs) const noexcept {
    return !empty() && nowNs >= progressNs_ && nowNs - progressNs_ >= stallNs;
}

bool WriteBacklog::replyUnderWay() const noexcept {
    if (replies_.requests.empty()) return false;
    const Request& head = *replies_.requests.front();
    if (head.offset == 0) return replyStartsMidWay_;
    return !((head.ends >> (head.offset - 1)) & 1);
}

const WriteBacklog::Lane& WriteBacklog::currentLane() const noexcept {
    // A reply the child has begun to take is written to its end before input.
    if (input_.requests.empty() || replyUnderWay()) return replies_;
    return input_;
}

std::size_t WriteBacklog::headBytes() const noexcept {
    const Lane& lane = currentLane();
    if (lane.requests.empty()) return 0;
    const Request& head = *lane.requests.front();
    // Input waits, or the replies are held: only the rest of the reply under
    // way goes, not the replies packed behind it.
    const bool restOnly = &lane == &replies_ && (!input_.requests.empty() || holding_);
    if (restOnly && !replyUnderWay()) return 0;
    return (restOnly ? replyEnd(head, head.offset) : head.len) - head.offset;
}

std::size_t WriteBacklog::replyEnd(const Request& r, std::size_t from) noexcept {
    const std::uint64_t ends = r.ends >> from;
    return ends == 0 ? r.len : from + std::size_t(std::countr_zero(ends)) + 1;
}

// The same order as taking `headBytes()` again and again: the rest of a
// reply under way (when input waits or replies are held), then every input
// byte, then, unless held, the replies from where that rest ended.
template <class Visit>
void WriteBacklog::visitNextWrite(Visit&& visit) const noexcept {
    std::size_t slices = 0;
    const auto add = [&](const Request& r, std::size_t from, std::size_t to, bool reply) {
        if (from < to) {
            visit(std::span<const std::uint8_t>(r.data).subspan(from, to - from), reply);
            ++slices;
        }
        return slices < writeSlices;
    };
    auto reply = replies_.requests.begin();
    std::size_t from = reply == replies_.requests.end() ? 0 : (*reply)->offset;
    if ((!input_.requests.empty() || holding_) && replyUnderWay()) {
        for (; reply != replies_.requests.end(); ++reply, from = 0) {
            const Request& r = **reply;
            const std::size_t to = replyEnd(r, from);
            if (!add(r, from, to, true)) return;
            if ((r.ends >> from) == 0) continue;
            from = to;
            if (to == r.len) {
                ++reply;
                from = 0;
            }
            break;
        }
    }
    for (const auto& r : input_.requests)
        if (!add(*r, &r == &input_.requests.front() ? r->offset : 0, r->len, false)) return;
    if (holding_) return;
    for (; reply != replies_.requests.end(); ++reply, from = 0)
        if (!add(**reply, from, (*reply)->len, true)) return;
}

std::size_t WriteBacklog::nextWrite(std::span<iovec, writeSlices> out) const noexcept {
    std::size_t n = 0;
    visitNextWrite([&](std::span<const std::uint8_t> bytes, bool) {
        out[n++] = iovec{const_cast<std::uint8_t*>(bytes.data()), bytes.size()};
    });
    return n;
}

void WriteBacklog::written(std::size_t count, std::uint64_t nowNs) noexcept {
    if (count == 0 || empty()) return;
    progressNs_ = nowNs;
    consume(count);
}

void WriteBacklog::consume(std::size_t count) noexcept {
    while (count > 0) {
        const std::size_t n = std::min(count, headBytes());
        if (n == 0) return;
        Lane& lane = current();
        Request& head = *lane.requests.front();
        head.offset = std::uint8_t(head.offset + n);
        take(lane, n);
        count -= n;
        if (head.offset == head.len) release(lane);
    }
}

void WriteBacklog::failed() noexcept {
    std::size_t count = 0;
    visitNextWrite([&](std::span<const std::uint8_t> bytes, bool) { count += bytes.size(); });
    consume(count);
    // A write cut inside a reply (at the slice bound) leaves that reply's rest under way.
    while (replyUnderWay()) {
        Request& head = *replies_.requests.front();
        const std::size_t to = replyEnd(head, head.offset);
        take(replies_, to - head.offset);
        head.offset = std::uint8_t(to);
        if (head.offset == head.len) release(replies_);
    }
}

void WriteBacklog::take(Lane& lane, std::size_t count) noexcept {
    lane.pending -= count;
    lane.taken += count;
    if (&lane != &replies_) return;
    while (!marks_.empty() && marks_.front().at < replies_.taken) {
        reached_ = std::max(reached_, marks_.front().mark);
        marks_.pop_front();
    }
    while (groups_.size() > 1 && groups_[1].at <= replies_.taken) groups_.pop_front();
    if (replies_.pending == 0) groups_.clear();
}

std::uint64_t WriteBacklog::marksReached() const noexcept {
    std::uint64_t reached = reached_;
    if (marks_.empty()) return reached;
    // The reply bytes of the next write run on from the reply lane's head.
    std::uint64_t end = replies_.taken;
    visitNextWrite([&](std::span<const std::uint8_t> bytes, bool reply) {
        if (reply) end += bytes.size();
    });
    for (const Mark& m : marks_) {
        if (m.at >= end) break;
        reached = std::max(reached, m.mark);
    }
    return reached;
}

void WriteBacklog::keep(std::unique_ptr<Request> request) noexcept {
    if (free_.size() >= keptRequests) return;
    try {
        free_.push_back(std::move(request));
    } catch (const std::bad_alloc&) {
        // Not kept: it goes back now.
    }
}

void WriteBacklog::release(Lane& lane) noexcept {
    if (&lane == &replies_) {
        const Request& head = *lane.requests.front();
        replyStartsMidWay_ = !((head.ends >> (head.len - 1)) & 1);
    }
    keep(std::move(lane.requests.front()));
    lane.requests.pop_front();
    if (lane.requests.empty()) lane.requests.shrink_to_fit();
    // The child has taken every reply held: the next episode logs again.
    if (replies_.requests.empty()) {
        dropping_ = false;
        replyStartsMidWay_ = false;
    }
}

void WriteBacklog::drop(Lane& lane) noexcept {
    for (auto& r : lane.requests) keep(std::move(r));
    lane.requests.clear();
    lane.requests.shrink_to_fit();
    take(lane, lane.pending);
}

void WriteBacklog::clearReplies() noexcept {
    dropping_ = false;
    cutRepliesAfterUnderWay();
    // The viewer's commands dropped behind the kept rest count as given up.
    const std::uint64_t end = replies_.taken + replies_.pending;
    while (!marks_.empty() && marks_.back().at >= end) {
        reached_ = std::max(reached_, marks_.back().mark);
        marks_.pop_back();
    }
}

void WriteBacklog::dropMarked(std::uint64_t through) noexcept {
    if (marks_.empty() || marks_.front().mark > through) return;
    dropHeld([&](std::uint64_t mark, const GroupRun&) { return mark != 0 && mark <= through; });
}

bool WriteBacklog::holdsGroups() const noexcept {
    return std::any_of(groups_.begin(), groups_.end(), [](const GroupRun& r) { return r.group != 0; });
}

namespace {
// A reply asked for in a known group that is not the one holding the terminal.
bool otherGroup(pid_t group, pid_t foreground) noexcept { return group != 0 && group != foreground; }
}  // namespace

bool WriteBacklog::holdsOtherGroups(pid_t foreground) const noexcept {
    return std::any_of(groups_.begin(), groups_.end(),
                       [&](const GroupRun& r) { return otherGroup(r.group, foreground); });
}

bool WriteBacklog::dropOtherGroups(pid_t foreground) noexcept {
    if (!holdsOtherGroups(foreground)) return false;
    const std::size_t before = replies_.pending;
    // The rest of a reply under way goes too when its program gave the
    // terminal back: whoever reads now would take it for typed input.
    const bool rest = replyUnderWay() && !groups_.empty() && otherGroup(groups_.front().group, foreground);
    dropHeld([&](std::uint64_t, const GroupRun& run) { return otherGroup(run.group, foreground); }, rest);
    return replies_.pending != before;
}

bool WriteBacklog::holdsAskedCanonical() const noexcept {
    return std::any_of(groups_.begin(), groups_.end(), [](const GroupRun& r) { return r.canonical; });
}

bool WriteBacklog::dropAskedBeforeRaw(pid_t group, pid_t foreground) noexcept {
    if (otherGroup(group, foreground)) return false;
    const bool asked = holdsAskedCanonical();
    if (!holding_ && !asked) return false;
    if (holding_ && foreground != 0) (void)dropOtherGroups(foreground);
    // What the holder asked raw stays: a shell that asks two things at once
    // gets both answers whatever the reads that carried them.
    if (asked) dropHeld([](std::uint64_t, const GroupRun& run) { return run.canonical; });
    return true;
}

// One pass over the bytes held: a kept byte never moves past where it was
// read, so the requests, marks and runs are rewritten in place, as a
// remove_if would.
template <class Drops>
void WriteBacklog::dropHeld(Drops&& drops, bool dropRest) noexcept {
    auto& requests = replies_.requests;
    if (requests.empty()) return;
    const std::size_t room = requests.front()->data.size();
    std::size_t wi = 0, wp = requests.front()->offset;  // where the next kept byte goes
    std::size_t mi = 0, gi = 0, mw = 0, gw = 0;         // marks and runs read and written
    std::uint64_t at = replies_.taken, to = replies_.taken;
    bool rest = replyUnderWay();
    bool starts = !rest, kept = true;
    if (rest && dropRest) {
        rest = kept = false;
        // What went of it ends there: the next byte begins a reply.
        Request& head = *requests.front();
        if (head.offset > 0) head.ends |= std::uint64_t(1) << (head.offset - 1);
        replyStartsMidWay_ = false;
    }
    // The rest of a reply under way stays, and with it the group it answers.
    if (rest && !groups_.empty())
        groups_[gw++] = GroupRun{replies_.taken, groups_.front().group, groups_.front().canonical};
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const Request& r = *requests[i];
        for (std::size_t k = i == 0 ? r.offset : 0; k < r.len; ++k, ++at) {
            const std::uint8_t byte = r.data[k];
            const bool ends = (r.ends >> k) & 1;
            if (starts) {
                while (mi < marks_.size() && marks_[mi].at < at) ++mi;
                const std::uint64_t mark = mi < marks_.size() && marks_[mi].at == at ? marks_[mi++].mark : 0;
                while (gi + 1 < groups_.size() && groups_[gi + 1].at <= at) ++gi;
                const GroupRun run = gi < groups_.size() && groups_[gi].at <= at ? groups_[gi] : GroupRun{};
                kept = !drops(mark, run);
                if (!kept) {
                    giveUp(mark);
                } else {
                    if (mark != 0) marks_[mw++] = Mark{to, mark};
                    if (gw == 0 || !groups_[gw - 1].sameAs(run)) groups_[gw++] = GroupRun{to, run.group, run.canonical};
                }
            }
            starts = ends;
            if (!rest && !kept) continue;
            if (ends) rest = false;
            if (wp == room) {
                requests[wi]->len = std::uint8_t(room);
                ++wi;
                wp = 0;
            }
            Request& w = *requests[wi];
            w.data[wp] = byte;
            w.ends = (w.ends & ~(std::uint64_t(1) << wp)) | (std::uint64_t(ends) << wp);
            ++wp;
            ++to;
        }
    }
    Request& last = *requests[wi];
    last.len = std::uint8_t(wp);
    last.ends &= wp >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << wp) - 1;
    std::size_t count = wi + 1;
    if (wp == last.offset) --count;  // nothing kept in it
    while (requests.size() > count) {
        keep(std::move(requests.back()));
        requests.pop_back();
    }
    if (requests.empty()) {
        requests.shrink_to_fit();
        replyStartsMidWay_ = false;
        dropping_ = false;  // none held: the next episode logs again
    }
    replies_.pending = std::size_t(to - replies_.taken);
    marks_.resize(mw);
    groups_.resize(to == replies_.taken ? 0 : gw);
}

void WriteBacklog::cutRepliesAfterUnderWay() noexcept {
    if (!replyUnderWay()) {
        for (auto& r : replies_.requests) keep(std::move(r));
        replies_.requests.clear();
        replies_.requests.shrink_to_fit();
        replies_.pending = 0;
        replyStartsMidWay_ = false;
        groups_.clear();
        return;
    }
    // The rest of a reply the child has begun stays: cut, the child would
    // read the next bytes as part of it.
    std::size_t kept = 0;
    for (auto& r : replies_.requests) {
        ++kept;
        const std::size_t from = kept == 1 ? r->offset : 0;
        if ((r->ends >> from) == 0) continue;
        const std::size_t end = replyEnd(*r, from);
        r->len = std::uint8_t(end);
        r->ends &= end >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << end) - 1;
        break;
    }
    while (replies_.requests.size() > kept) {
        keep(std::move(replies_.requests.back()));
        replies_.requests.pop_back();
    }
    replies_.pending = 0;
    for (const auto& r : replies_.requests) replies_.pending += std::size_t(r->len - r->offset);
    const std::uint64_t end = replies_.taken + replies_.pending;
    while (!groups_.empty() && groups_.back().at >= end) groups_.pop_back();
}

void WriteBacklog::clear() noexcept {
    drop(input_);
    drop(replies_);
    replyStartsMidWay_ = false;
    dropping_ = false;
}

std::size_t WriteBacklog::fillWrite(std::span<const std::uint8_t> in, std::size_t& at, std::span<std::uint8_t> out,
                                    bool linefeed) noexcept {
    std::size_t n = 0;
    if (!linefeed) {
        n = std::min<std::size_t>(out.size(), in.size() - at);
        std::copy_n(in.data() + at, n, out.data());
        at += n;
        return n;
    }
    while (at < in.size() && n + 1 < out.size()) {
        const std::uint8_t b = in[at++];
        out[n++] = b;
        if (b == '\r') out[n++] = '\n';
    }
    return n;
}

}  // namespace quorrel
