#pragma once
// The output inside a tmux control-mode session that the terminal does not
// follow (a job in the background, not a session the user started). The
// session's own protocol (its notification lines and its `%begin` blocks) is
// dropped as it comes; everything else (the shell's echo and what it printed
// meanwhile) is due at once as ordinary output, each read's bytes with the
// stamp their replies would have carried.
//
// What comes after an entry is taken for control mode only once a protocol
// line shows up within a few hundred bytes and a short time; else, and once
// the session says `%exit`, it is given up: from that byte on everything is
// ordinary output. A block is the session's only when it follows the
// session's flow (its command number past the last block's, its time not
// before it) and closes with its own numbers soon: it is held meanwhile, and
// one that goes on past a few hundred bytes, a short time or a sequence that
// cuts it gives way, its `%begin` line and all after it sorted again as
// ordinary output. What is decided depends on the bytes alone, never on how
// the reads cut them; only the time a read comes at can end a wait.

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quorrel {

// What a reply to output is stamped with: where the read it came in begins,
// the foreground group it was read under (0: not known) and whether the pty
// gathered lines meanwhile.
struct OutputStamp {
    std::uint64_t readAt = 0;
    pid_t group = 0;
    bool canonical = false;
};

class SwallowedOutput {
public:
    struct Run {
        std::span<const std::uint8_t> bytes;
        OutputStamp stamp;
    };

    // Bytes before the first protocol line, and the time since the entry, past
    // which what follows an entry does not read as control mode; the same
    // bound an open block's bytes and a line's time.
    static constexpr std::size_t probeBytes = 256;
    static constexpr std::uint64_t probeNs = 500'000'000;

    enum class GivenUp : std::uint8_t {
        no,
        notControlMode,  // no protocol line came in time
        exited,          // the session said `%exit`
    };

    // A session begins, entered in a read that came at `ns`. What is due
    // from an earlier session stays due.
    void begin(std::uint64_t ns) noexcept;
    // Sorts `bytes`, read under `stamp` at `ns`: its protocol is dropped, the
    // rest is due.
    void take(std::span<const std::uint8_t> bytes, const OutputStamp& stamp, std::uint64_t ns) noexcept;
    // A sequence cut the text, or the session ended: a word left undecided is
    // due unless it is a whole notification's name, an open block gives way;
    // due too, with nothing left, is the end itself. A notification line cut
    // goes on being dropped after the sequence, to its LF.
    void release() noexcept;
    GivenUp givenUp() const noexcept { return givenUp_; }
    // A protocol line came, and the time of the read that brought the latest.
    bool controlMode() const noexcept { return controlMode_; }
    std::uint64_t protocolAt() const noexcept { return protocolNs_; }
    // The end of the session is due and not taken in yet.
    bool endDue() const noexcept { return endDue_; }
    // Something to show, or the session's end or its giving up to take in.
    bool due() const noexcept { return shown_ < bytes_.size() || endDue_ || givenUp_ != GivenUp::no; }
    // What is due, up to the next read's: one stamp's bytes (none for the end).
    Run next() const noexcept;
    // `count` bytes of the next run were parsed. Once all is, the memory goes.
    void shown(std::size_t count) noexcept;
    // Bytes due and not shown yet.
    std::size_t waiting() const noexcept { return bytes_.size() - shown_; }

private:
    struct Mark {
        std::size_t at = 0;  // where this read's bytes begin
        OutputStamp stamp;
    };
    enum class Sort : std::uint8_t {
        text,   // ordinary output
        word,   // a `%` and what follows it, not decided yet
        line,   // a notification line, dropped up to its LF
        block,  // a `%begin` block, held up to its end
    };
    // The numbers of a line that opens or closes a block.
    struct Frame {
        std::uint64_t time = 0, number = 0, flags = 0;
        bool operator==(const Frame&) const = default;
    };
    static constexpr std::size_t maxWord = 96;
    static std::optional<Frame> frameOf(std::string_view line, bool (*nameFits)(std::string_view)) noexcept;

    void due(std::span<const std::uint8_t> bytes, const OutputStamp& stamp) noexcept;
    // Sorts bytes of one stamp while the session is held; once it is given
    // up the rest is due.
    void sortRun(std::span<const std::uint8_t> bytes, const OutputStamp& stamp) noexcept;
    // Takes one byte while the session is held.
    void sort(std::uint8_t byte, const OutputStamp& stamp) noexcept;
    void textByte(std::uint8_t byte, const OutputStamp& stamp) noexcept;
    // Ordinary output: before the first protocol line it counts against the probe.
    void text(std::span<const std::uint8_t> bytes, const OutputStamp& stamp) noexcept;
    void wordByte(std::uint8_t byte, const OutputStamp& stamp) noexcept;
    // The word is a whole `%begin`, `%end` or `%error` line, `byte` its LF.
    void frameEnds(std::uint8_t byte, const OutputStamp& stamp) noexcept;
    bool followsFlow(const Frame& frame) const noexcept {
        return !lastBlock_ || (frame.number > lastBlock_->number && frame.time >= lastBlock_->time);
    }
    void openBlock(const Frame& frame, const OutputStamp& stamp) noexcept;
    void blockByte(std::uint8_t byte, const OutputStamp& stamp) noexcept;
    // The open block is not the session's: what it held is sorted again, its
    // `%begin` line as ordinary output.
    void giveWay() noexcept;
    // What the open block held is due as it is.
    void heldDue() noexcept;
    void protocol() noexcept {
        controlMode_ = true;
        protocolNs_ = readNs_;
    }
    void giveUp(GivenUp why, const OutputStamp& stamp) noexcept;
    void flushWord(const OutputStamp& stamp) noexcept;
    std::span<const std::uint8_t> word() const noexcept { return {word_.data(), wordLength_}; }

    // What is due, by read.
    std::vector<std::uint8_t> bytes_;
    std::vector<Mark> marks_;
    std::size_t shown_ = 0;
    std::size_t mark_ = 0;  // the mark of the next byte to show
    bool endDue_ = false;

    // How the session's bytes are being sorted.
    Sort sort_ = Sort::text;
    GivenUp givenUp_ = GivenUp::no;
    bool controlMode_ = false;  // a protocol line came
    std::uint64_t beganNs_ = 0;
    std::uint64_t readNs_ = 0;  // of the read being sorted
    std::uint64_t protocolNs_ = 0;
    // Of the read that began the block held, or the latest that carried the
    // line dropped before a sequence cut it.
    std::uint64_t lineNs_ = 0;
    bool lineCut_ = false;
    std::size_t textBytes_ = 0;  // before the first protocol line
    std::array<std::uint8_t, maxWord> word_{};
    std::size_t wordLength_ = 0;
    bool wordWhole_ = false;  // the word is `%begin`, `%end` or `%error`, and its line goes on
    bool exiting_ = false;    // the line dropped is `%exit`'s
    // In a block, the line from its latest `%` on, while short enough to end it.
    std::array<std::uint8_t, maxWord> blockEnd_{};
    std::size_t blockEndLength_ = 0;
    bool blockEndOpen_ = false;
    // The block held: its numbers, its bytes from its `%begin` line on, by
    // read, and how long that line is; the latest block that closed.
    Frame open_;
    std::vector<std::uint8_t> held_;
    std::vector<Mark> heldMarks_;
    std::size_t beginLength_ = 0;
    std::optional<Frame> lastBlock_;
};

}  // namespace quorrel
