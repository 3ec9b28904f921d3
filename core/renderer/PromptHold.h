#pragma once
// Keeps the previous frame after a resize cleared the shell's prompt, until
// the shell has drawn it again: at most 50 ms after it began the new prompt
// and at most 500 ms in all.

#include <cstdint>
#include <optional>

#include "terminal/screen/Terminal.h"

namespace quorrel {

class PromptHold {
public:
    static constexpr std::uint64_t longMs = 500;
    static constexpr std::uint64_t shortMs = 50;

    // One frame update, under the terminal mutex; true: keep the previous
    // frame. The end of a hold resets the record of every screen.
    bool step(Terminal& terminal, std::uint64_t nowNs) noexcept;
    // Milliseconds until the current hold runs out (at least 8), or none.
    std::optional<std::uint64_t> remainingMs(std::uint64_t nowNs) const noexcept;

private:
    bool end(Terminal& terminal, bool active) noexcept;

    std::optional<std::uint64_t> start_;
    std::optional<std::uint64_t> shortStart_;
    std::optional<std::uint64_t> sequence_;
};

}  // namespace quorrel
