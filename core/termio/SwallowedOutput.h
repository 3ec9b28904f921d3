#pragma once
// The output a tmux control-mode session that the terminal does not follow
// takes in (a job in the background, not a session the user started): held
// in the order it was read, each read's bytes with the stamp their replies
// would have carried, so that once the session ends it is parsed as ordinary
// output, answered by the same rules as when it was read.
//
// What is held (its bytes and a stamp's cost per read) stays within a limit;
// past it everything held is due at once and the session is given up.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>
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

    // Holds `bytes`, read under `stamp`. False once what is held passes
    // `limit`: the bytes are held all the same (the limit is passed by one
    // run at most) and everything is due. Bytes that come while more than
    // the limit waits (nobody shows it) are dropped.
    bool hold(std::span<const std::uint8_t> bytes, const OutputStamp& stamp, std::size_t limit) noexcept;
    // The session ended: what is held is due.
    void release() noexcept { due_ = !bytes_.empty(); }
    bool due() const noexcept { return due_ && shown_ < bytes_.size(); }
    bool empty() const noexcept { return bytes_.empty(); }
    // What is held and not shown, up to the next read's: one stamp's bytes.
    Run next() const noexcept;
    // `count` bytes of the next run were parsed. Once all is, the memory goes.
    void shown(std::size_t count) noexcept;
    // Bytes and stamps held, as counted against the limit.
    std::size_t weight() const noexcept { return bytes_.size() + marks_.size() * stampCost; }

private:
    struct Mark {
        std::size_t at = 0;  // where this read's bytes begin
        OutputStamp stamp;
    };
    static constexpr std::size_t stampCost = sizeof(Mark);

    std::vector<std::uint8_t> bytes_;
    std::vector<Mark> marks_;
    std::size_t shown_ = 0;
    std::size_t mark_ = 0;  // the mark of the next byte to show
    bool due_ = false;
};

}  // namespace quorrel
