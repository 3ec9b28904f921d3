// The io thread's write backlog: two lanes, whole replies, bounded replies.

#include "termio/WriteBacklog.h"

#include <algorithm>
#include <new>
#include <utility>

namespace quorrel {

std::expected<WriteBacklog::Queued, TermioError> WriteBacklog::queue(std::span<const std::uint8_t> bytes, bool linefeed,
                                                                     WriteLane which) {
    if (bytes.empty()) return Queued::kept;
    Lane& lane = which == WriteLane::input ? input_ : replies_;
    if (which == WriteLane::reply && replies_.pending >= replyLimit) {
        const bool first = !dropping_;
        dropping_ = true;
        return first ? Queued::firstDropped : Queued::dropped;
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
                return std::unexpected(TermioError::OutOfMemory);
            }
        }
        if (last && at != 0) last->continued = true;
        const std::size_t n = fillWrite(bytes, at, req->data, linefeed);
        req->len = std::uint8_t(n);
        last = req.get();
        lane.requests.push_back(std::move(req));
        lane.pending += n;
    }
    return Queued::kept;
}

const WriteBacklog::Lane& WriteBacklog::currentLane() const noexcept {
    // A reply is never cut by input: once begun, it is written to its end.
    const bool replyBegun = !replies_.requests.empty() && (replyUnderWay_ || replies_.requests.front()->offset != 0);
    if (replyBegun || input_.requests.empty()) return replies_;
    return input_;
}

std::span<const std::uint8_t> WriteBacklog::next() const noexcept {
    const Lane& lane = currentLane();
    if (lane.requests.empty()) return {};
    const Request& head = *lane.requests.front();
    return std::span<const std::uint8_t>(head.data).subspan(head.offset, head.len - head.offset);
}

void WriteBacklog::written(std::size_t count) noexcept {
    Lane& lane = current();
    if (lane.requests.empty() || count == 0) return;
    Request& head = *lane.requests.front();
    count = std::min<std::size_t>(count, head.len - head.offset);
    head.offset = std::uint8_t(head.offset + count);
    lane.pending -= count;
    if (head.offset == head.len) release(lane);
}

void WriteBacklog::failed() noexcept {
    Lane& lane = current();
    if (lane.requests.empty()) return;
    Request& head = *lane.requests.front();
    lane.pending -= std::size_t(head.len - head.offset);
    release(lane);
}

void WriteBacklog::release(Lane& lane) noexcept {
    if (&lane == &replies_) replyUnderWay_ = lane.requests.front()->continued;
    free_.push_back(std::move(lane.requests.front()));
    lane.requests.pop_front();
    // The child has taken every reply held: the next episode logs again.
    if (replies_.requests.empty()) dropping_ = false;
}

void WriteBacklog::clear() noexcept {
    for (Lane* lane : {&input_, &replies_}) {
        for (auto& r : lane->requests) free_.push_back(std::move(r));
        lane->requests.clear();
        lane->pending = 0;
    }
    replyUnderWay_ = false;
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
