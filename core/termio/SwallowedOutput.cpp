// Output held for a control-mode session that is not followed, by read.

#include "termio/SwallowedOutput.h"

#include <algorithm>
#include <new>

namespace quorrel {

namespace {

// Room for `need` items, doubling as usual but never past `most` unless
// `need` itself is: what is held stays near its limit in memory too.
template <class T>
void growWithin(std::vector<T>& v, std::size_t need, std::size_t most) {
    if (need <= v.capacity()) return;
    v.reserve(std::max(need, std::min(v.capacity() * 2, most)));
}

}  // namespace

bool SwallowedOutput::hold(std::span<const std::uint8_t> bytes, const OutputStamp& stamp, std::size_t limit) noexcept {
    if (bytes.empty()) return true;
    if (weight() > limit) return false;
    const bool newRead = marks_.empty() || marks_.back().stamp.readAt != stamp.readAt;
    const bool within = weight() + bytes.size() + (newRead ? stampCost : 0) <= limit;
    try {
        if (newRead) {
            growWithin(marks_, marks_.size() + 1, limit / stampCost + 1);
            marks_.push_back(Mark{bytes_.size(), stamp});
        }
        growWithin(bytes_, bytes_.size() + bytes.size(), limit);
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    } catch (const std::bad_alloc&) {
        // What cannot be held is lost; what is held is shown.
        if (newRead && !marks_.empty() && marks_.back().at == bytes_.size()) marks_.pop_back();
        due_ = !bytes_.empty();
        return false;
    }
    if (!within) due_ = true;
    return within;
}

SwallowedOutput::Run SwallowedOutput::next() const noexcept {
    if (!due()) return {};
    const std::size_t end = mark_ + 1 < marks_.size() ? marks_[mark_ + 1].at : bytes_.size();
    return {std::span(bytes_).subspan(shown_, end - shown_), marks_[mark_].stamp};
}

void SwallowedOutput::shown(std::size_t count) noexcept {
    shown_ = std::min(shown_ + count, bytes_.size());
    while (mark_ + 1 < marks_.size() && marks_[mark_ + 1].at <= shown_) ++mark_;
    if (shown_ < bytes_.size()) return;
    *this = SwallowedOutput{};
}

}  // namespace quorrel
