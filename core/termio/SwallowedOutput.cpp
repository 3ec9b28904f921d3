// Output inside a control-mode session that is not followed, sorted from its
// protocol as it comes.

#include "termio/SwallowedOutput.h"

#include <algorithm>
#include <charconv>
#include <new>
#include <string_view>
#include <utility>

namespace quorrel {

namespace {

// The lines a tmux client in control mode writes, by their first word.
constexpr std::string_view notificationNames[] = {
    "%begin",
    "%end",
    "%error",
    "%exit",
    "%output",
    "%extended-output",
    "%session-changed",
    "%sessions-changed",
    "%session-renamed",
    "%session-window-changed",
    "%client-session-changed",
    "%client-detached",
    "%layout-change",
    "%window-add",
    "%window-close",
    "%window-renamed",
    "%window-pane-changed",
    "%unlinked-window-add",
    "%unlinked-window-close",
    "%unlinked-window-renamed",
    "%pane-mode-changed",
    "%paste-buffer-changed",
    "%paste-buffer-deleted",
    "%subscription-changed",
    "%config-error",
    "%continue",
    "%pause",
    "%message",
};

std::string_view asText(std::span<const std::uint8_t> bytes) noexcept {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool nameByte(std::uint8_t b) noexcept { return (b >= 'a' && b <= 'z') || b == '-'; }

bool someNameStartsWith(std::string_view word) noexcept {
    return std::ranges::any_of(notificationNames, [&](std::string_view n) { return n.starts_with(word); });
}

bool isName(std::string_view word) noexcept {
    return std::ranges::any_of(notificationNames, [&](std::string_view n) { return n == word; });
}

// The words that open and close a block, which carry three numbers (a time,
// a command number, flags) and nothing else.
bool framesBlock(std::string_view word) noexcept { return word == "%begin" || word == "%end" || word == "%error"; }

bool endsBlock(std::string_view w) noexcept { return w == "%end" || w == "%error"; }

}  // namespace

// `line` (without its LF) is a name `nameFits` takes and three decimal
// numbers, spaces between, a CR at its end allowed.
std::optional<SwallowedOutput::Frame> SwallowedOutput::frameOf(std::string_view line,
                                                               bool (*nameFits)(std::string_view)) noexcept {
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::uint64_t numbers[3]{};
    int words = 0;
    while (!line.empty()) {
        const std::size_t start = line.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        line.remove_prefix(start);
        const std::size_t end = std::min(line.find(' '), line.size());
        const std::string_view w = line.substr(0, end);
        line.remove_prefix(end);
        if (words == 0) {
            if (!nameFits(w)) return std::nullopt;
        } else {
            if (words > 3 || w.empty() || !std::ranges::all_of(w, [](char c) { return c >= '0' && c <= '9'; }))
                return std::nullopt;
            const auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), numbers[words - 1]);
            if (ec != std::errc{} || p != w.data() + w.size()) return std::nullopt;
        }
        ++words;
    }
    if (words != 4) return std::nullopt;
    return Frame{numbers[0], numbers[1], numbers[2]};
}

void SwallowedOutput::begin(std::uint64_t ns) noexcept {
    sort_ = Sort::text;
    givenUp_ = GivenUp::no;
    controlMode_ = false;
    beganNs_ = ns;
    protocolNs_ = ns;
    lineNs_ = ns;
    lineCut_ = false;
    textBytes_ = 0;
    wordLength_ = 0;
    wordWhole_ = false;
    exiting_ = false;
    blockEndOpen_ = false;
    held_.clear();
    heldMarks_.clear();
    lastBlock_.reset();
}

void SwallowedOutput::take(std::span<const std::uint8_t> bytes, const OutputStamp& stamp, std::uint64_t ns) noexcept {
    readNs_ = ns;
    auto since = [&](std::uint64_t at) { return ns > at ? ns - at : 0; };
    if (givenUp_ == GivenUp::no && !controlMode_ && since(beganNs_) >= probeNs) giveUp(GivenUp::notControlMode, stamp);
    // tmux writes a block or a line whole: a block still open after a while,
    // or a line that stalls as long (or was cut by a sequence as long ago),
    // is not its.
    if (givenUp_ == GivenUp::no && sort_ == Sort::block && since(lineNs_) >= probeNs) giveWay();
    if (givenUp_ == GivenUp::no && sort_ == Sort::line) {
        if (since(lineNs_) >= probeNs) sort_ = Sort::text;
        else if (!lineCut_) lineNs_ = ns;
    }
    sortRun(bytes, stamp);
}

void SwallowedOutput::sortRun(std::span<const std::uint8_t> bytes, const OutputStamp& stamp) noexcept {
    std::size_t i = 0;
    while (i < bytes.size() && givenUp_ == GivenUp::no) {
        const auto rest = bytes.subspan(i);
        if (sort_ == Sort::text || sort_ == Sort::line) {
            // Up to the next `%` all is text, up to the LF all of a line is
            // dropped; past the probe text is text all the same.
            const std::uint8_t stop = sort_ == Sort::text ? '%' : '\n';
            const std::size_t run = std::size_t(std::ranges::find(rest, stop) - rest.begin());
            if (run > 0 && sort_ == Sort::text) text(rest.first(run), stamp);
            i += run;
            if (run > 0) continue;
        }
        sort(bytes[i++], stamp);
    }
    if (i < bytes.size()) due(bytes.subspan(i), stamp);
}

void SwallowedOutput::sort(std::uint8_t b, const OutputStamp& stamp) noexcept {
    switch (sort_) {
    case Sort::text: textByte(b, stamp); return;
    case Sort::word: wordByte(b, stamp); return;
    case Sort::line:
        if (b == '\n') {
            sort_ = Sort::text;
            if (exiting_) giveUp(GivenUp::exited, stamp);
        }
        return;
    case Sort::block: blockByte(b, stamp); return;
    }
}

void SwallowedOutput::textByte(std::uint8_t b, const OutputStamp& stamp) noexcept {
    if (b != '%') return text(std::span(&b, 1), stamp);
    word_[0] = b;
    wordLength_ = 1;
    wordWhole_ = false;
    sort_ = Sort::word;
}

void SwallowedOutput::text(std::span<const std::uint8_t> bytes, const OutputStamp& stamp) noexcept {
    due(bytes, stamp);
    if (controlMode_) return;
    textBytes_ += bytes.size();
    if (textBytes_ > probeBytes) giveUp(GivenUp::notControlMode, stamp);
}

void SwallowedOutput::wordByte(std::uint8_t b, const OutputStamp& stamp) noexcept {
    const std::string_view w = asText(word());
    if (wordWhole_) {
        // The rest of a line that opens or closes a block: it counts only
        // with its numbers.
        if (b == '\n') return frameEnds(b, stamp);
        if (wordLength_ == maxWord) {
            flushWord(stamp);
            return textByte(b, stamp);
        }
        word_[wordLength_++] = b;
        return;
    }
    if (nameByte(b) && wordLength_ < maxWord) {
        word_[wordLength_++] = b;
        if (!someNameStartsWith(asText(word()))) flushWord(stamp);
        return;
    }
    if ((b == ' ' || b == '\r' || b == '\n') && isName(w)) {
        if (framesBlock(w)) {
            if (b == '\n') {
                flushWord(stamp);
                return textByte(b, stamp);
            }
            word_[wordLength_++] = b;
            wordWhole_ = true;
            return;
        }
        protocol();
        exiting_ = w == "%exit";
        wordLength_ = 0;
        lineNs_ = readNs_;
        lineCut_ = false;
        sort_ = Sort::line;
        if (b == '\n') sort(b, stamp);
        return;
    }
    flushWord(stamp);
    textByte(b, stamp);
}

// Only a `%begin` in the session's flow opens a block; an `%end` or `%error`
// outside one closes nothing of the session's and is ordinary output.
void SwallowedOutput::frameEnds(std::uint8_t b, const OutputStamp& stamp) noexcept {
    const std::string_view w = asText(word());
    const auto frame = frameOf(w, [](std::string_view n) { return n == "%begin"; });
    if (!frame || !followsFlow(*frame)) {
        flushWord(stamp);
        return textByte(b, stamp);
    }
    openBlock(*frame, stamp);
}

void SwallowedOutput::openBlock(const Frame& frame, const OutputStamp& stamp) noexcept {
    try {
        // Room for all it may hold, so that holding never fails.
        held_.reserve(maxWord + 1 + probeBytes + 1);
        heldMarks_.reserve(maxWord + 1 + probeBytes + 1);
    } catch (const std::bad_alloc&) {
        flushWord(stamp);
        return textByte('\n', stamp);
    }
    held_.assign(word_.begin(), word_.begin() + std::ptrdiff_t(wordLength_));
    held_.push_back('\n');
    heldMarks_.assign(1, Mark{0, stamp});
    beginLength_ = held_.size();
    open_ = frame;
    lineNs_ = readNs_;
    wordLength_ = 0;
    wordWhole_ = false;
    blockEndOpen_ = false;
    sort_ = Sort::block;
}

// A block ends at a line of `%end` or `%error` and its own three numbers;
// one that begins after other bytes on its line ends it too (the shell's
// echo may come just before it).
void SwallowedOutput::blockByte(std::uint8_t b, const OutputStamp& stamp) noexcept {
    if (heldMarks_.back().stamp.readAt != stamp.readAt) heldMarks_.push_back(Mark{held_.size(), stamp});
    held_.push_back(b);
    if (b == '%') {
        blockEnd_[0] = b;
        blockEndLength_ = 1;
        blockEndOpen_ = true;
    } else if (b == '\n') {
        if (blockEndOpen_)
            if (const auto end = frameOf(asText({blockEnd_.data(), blockEndLength_}), endsBlock);
                end && *end == open_) {
                protocol();
                lastBlock_ = open_;
                held_.clear();
                heldMarks_.clear();
                sort_ = Sort::text;
                return;
            }
        blockEndOpen_ = false;
    } else if (blockEndOpen_) {
        if (blockEndLength_ == maxWord) blockEndOpen_ = false;
        else blockEnd_[blockEndLength_++] = b;
    }
    if (held_.size() - beginLength_ > probeBytes) giveWay();
}

void SwallowedOutput::giveWay() noexcept {
    if (sort_ != Sort::block) return;
    const std::vector<std::uint8_t> held = std::exchange(held_, {});
    const std::vector<Mark> marks = std::exchange(heldMarks_, {});
    const std::size_t beginLength = beginLength_;
    sort_ = Sort::text;
    blockEndOpen_ = false;
    for (std::size_t m = 0; m < marks.size(); ++m) {
        const std::size_t at = marks[m].at, end = m + 1 < marks.size() ? marks[m + 1].at : held.size();
        auto run = std::span(held).subspan(at, end - at);
        if (at < beginLength) {
            const std::size_t line = std::min(beginLength - at, run.size());
            if (givenUp_ == GivenUp::no) text(run.first(line), marks[m].stamp);
            else due(run.first(line), marks[m].stamp);
            run = run.subspan(line);
        }
        if (givenUp_ == GivenUp::no) sortRun(run, marks[m].stamp);
        else due(run, marks[m].stamp);
    }
}

void SwallowedOutput::heldDue() noexcept {
    for (std::size_t m = 0; m < heldMarks_.size(); ++m) {
        const std::size_t at = heldMarks_[m].at, end = m + 1 < heldMarks_.size() ? heldMarks_[m + 1].at : held_.size();
        due(std::span(held_).subspan(at, end - at), heldMarks_[m].stamp);
    }
    held_.clear();
    heldMarks_.clear();
}

void SwallowedOutput::giveUp(GivenUp why, const OutputStamp& stamp) noexcept {
    givenUp_ = why;
    if (sort_ == Sort::word) due(word(), stamp);
    if (sort_ == Sort::block) heldDue();
    wordLength_ = 0;
    sort_ = Sort::text;
}

void SwallowedOutput::flushWord(const OutputStamp& stamp) noexcept {
    sort_ = Sort::text;
    const std::size_t n = std::exchange(wordLength_, 0);
    wordWhole_ = false;
    text(std::span(word_.data(), n), stamp);
}

void SwallowedOutput::release() noexcept {
    // What a block held is sorted again while the session spoke (it may
    // open another), else it was never control mode and is due as it is.
    while (sort_ == Sort::block) {
        if (controlMode_ && givenUp_ == GivenUp::no) giveWay();
        else {
            heldDue();
            sort_ = Sort::text;
        }
    }
    if (sort_ == Sort::word) {
        const std::string_view w = asText(word());
        // Nothing tells what stamp these bytes had; they are printable.
        if (!isName(w.substr(0, w.find(' ')))) due(word(), marks_.empty() ? OutputStamp{} : marks_.back().stamp);
        sort_ = Sort::text;
    }
    if (sort_ == Sort::line) lineCut_ = true;
    wordLength_ = 0;
    givenUp_ = GivenUp::no;
    endDue_ = true;
}

void SwallowedOutput::due(std::span<const std::uint8_t> bytes, const OutputStamp& stamp) noexcept {
    if (bytes.empty()) return;
    const bool newRead = marks_.empty() || marks_.back().stamp.readAt != stamp.readAt;
    try {
        if (newRead) marks_.push_back(Mark{bytes_.size(), stamp});
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    } catch (const std::bad_alloc&) {
        // What cannot be held is lost; what is held is shown.
        if (newRead && !marks_.empty() && marks_.back().at == bytes_.size()) marks_.pop_back();
    }
}

SwallowedOutput::Run SwallowedOutput::next() const noexcept {
    if (shown_ == bytes_.size()) return {};
    const std::size_t end = mark_ + 1 < marks_.size() ? marks_[mark_ + 1].at : bytes_.size();
    return {std::span(bytes_).subspan(shown_, end - shown_), marks_[mark_].stamp};
}

void SwallowedOutput::shown(std::size_t count) noexcept {
    shown_ = std::min(shown_ + count, bytes_.size());
    while (mark_ + 1 < marks_.size() && marks_[mark_ + 1].at <= shown_) ++mark_;
    if (shown_ < bytes_.size()) return;
    // What is due is a read's worth at most: its room is kept for the next,
    // unless a read was large.
    static constexpr std::size_t kept = 1u << 16;
    if (bytes_.capacity() > kept) bytes_ = {};
    bytes_.clear();
    marks_.clear();
    shown_ = 0;
    mark_ = 0;
    endDue_ = false;
}

}  // namespace quorrel
