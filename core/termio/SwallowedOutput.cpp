// Output inside a control-mode session that is not followed, sorted from its
// protocol as it comes.

#include "termio/SwallowedOutput.h"

#include <algorithm>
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

// `line` (without its LF) is `name` and three decimal numbers, spaces
// between, a CR at its end allowed.
bool blockFrame(std::string_view line, bool (*nameFits)(std::string_view)) noexcept {
    if (line.ends_with('\r')) line.remove_suffix(1);
    int words = 0;
    while (!line.empty()) {
        const std::size_t start = line.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        line.remove_prefix(start);
        const std::size_t end = std::min(line.find(' '), line.size());
        const std::string_view w = line.substr(0, end);
        line.remove_prefix(end);
        if (words == 0 ? !nameFits(w)
                       : w.size() > 20 || !std::ranges::all_of(w, [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        ++words;
    }
    return words == 4;
}

bool endsBlock(std::string_view w) noexcept { return w == "%end" || w == "%error"; }

}  // namespace

void SwallowedOutput::begin(std::uint64_t ns) noexcept {
    sort_ = Sort::text;
    givenUp_ = GivenUp::no;
    controlMode_ = false;
    beganNs_ = ns;
    protocolNs_ = ns;
    textBytes_ = 0;
    dropped_ = 0;
    wordLength_ = 0;
    wordWhole_ = false;
    exiting_ = false;
    blockEndOpen_ = false;
}

void SwallowedOutput::take(std::span<const std::uint8_t> bytes, const OutputStamp& stamp, std::uint64_t ns,
                           std::size_t limit) noexcept {
    readNs_ = ns;
    if (givenUp_ == GivenUp::no && !controlMode_ && ns > beganNs_ && ns - beganNs_ >= probeNs)
        giveUp(GivenUp::notControlMode, stamp);
    std::size_t i = 0;
    while (i < bytes.size() && givenUp_ == GivenUp::no) {
        const auto rest = bytes.subspan(i);
        if (sort_ == Sort::text) {
            // Up to the next `%` all is text; past the probe it is text all the same.
            const std::size_t run = std::size_t(std::ranges::find(rest, std::uint8_t('%')) - rest.begin());
            if (run > 0) {
                text(rest.first(run), stamp);
                i += run;
                continue;
            }
        } else if (sort_ == Sort::line) {
            const std::size_t run = std::size_t(std::ranges::find(rest, std::uint8_t('\n')) - rest.begin());
            if (dropped_ + run > limit) {
                // Given up at the byte that passes the limit, wherever the reads cut the line.
                i += limit - dropped_ + 1;
                giveUp(GivenUp::tooLong, stamp);
                break;
            }
            dropped_ += run;
            i += run;
            if (run > 0) continue;
        }
        sort(bytes[i++], stamp, limit);
    }
    if (i < bytes.size()) due(bytes.subspan(i), stamp);
}

void SwallowedOutput::sort(std::uint8_t b, const OutputStamp& stamp, std::size_t limit) noexcept {
    switch (sort_) {
    case Sort::text: textByte(b, stamp); return;
    case Sort::word: wordByte(b, stamp); return;
    case Sort::line:
        if (b == '\n') {
            sort_ = Sort::text;
            dropped_ = 0;
            if (exiting_) giveUp(GivenUp::exited, stamp);
        } else if (++dropped_ > limit) {
            giveUp(GivenUp::tooLong, stamp);
        }
        return;
    case Sort::block:
        blockByte(b);
        if (sort_ == Sort::block && ++dropped_ > limit) giveUp(GivenUp::tooLong, stamp);
        return;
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
        if (b != '\n') {
            if (wordLength_ == maxWord) {
                flushWord(stamp);
                return textByte(b, stamp);
            }
            word_[wordLength_++] = b;
            return;
        }
        const std::string_view name = w.substr(0, w.find(' '));
        if (!blockFrame(w, framesBlock)) {
            flushWord(stamp);
            return textByte(b, stamp);
        }
        protocol();
        wordLength_ = 0;
        dropped_ = 0;
        sort_ = name == "%begin" ? Sort::block : Sort::text;
        blockEndOpen_ = false;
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
        dropped_ = 0;
        sort_ = Sort::line;
        if (b == '\n') sort(b, stamp, 0);
        return;
    }
    flushWord(stamp);
    textByte(b, stamp);
}

// A block ends at a line of `%end` or `%error` and three numbers; one that
// begins after other bytes on its line ends it too (the shell's echo may come
// just before it), so that a block never outlasts its end.
void SwallowedOutput::blockByte(std::uint8_t b) noexcept {
    if (b == '%') {
        blockEnd_[0] = b;
        blockEndLength_ = 1;
        blockEndOpen_ = true;
        return;
    }
    if (b == '\n') {
        if (blockEndOpen_ && blockFrame(asText({blockEnd_.data(), blockEndLength_}), endsBlock)) {
            sort_ = Sort::text;
            dropped_ = 0;
        }
        blockEndOpen_ = false;
        return;
    }
    if (!blockEndOpen_) return;
    if (blockEndLength_ == maxWord) blockEndOpen_ = false;
    else blockEnd_[blockEndLength_++] = b;
}

void SwallowedOutput::giveUp(GivenUp why, const OutputStamp& stamp) noexcept {
    givenUp_ = why;
    if (sort_ == Sort::word) due(word(), stamp);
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
    if (sort_ == Sort::word) {
        const std::string_view w = asText(word());
        // Nothing tells what stamp these bytes had; they are printable.
        if (!isName(w.substr(0, w.find(' ')))) due(word(), marks_.empty() ? OutputStamp{} : marks_.back().stamp);
    }
    sort_ = Sort::text;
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
