/*
 * Decides on each frame update whether the previous frame stays on show. step reads the current
 * screen's prompt_clear_state and runs two clocks, start_ for the whole hold and shortStart_ for
 * its last phase, until a limit passes or enough prompt input is back. end then clears the clocks,
 * and remainingMs tells when to look again.
 */
#include "renderer/PromptHold.h"

#include <algorithm>

namespace quorrel {

namespace {

// A time earlier than the start counts as 0, since the unsigned subtraction would wrap to a huge
// value.
std::uint64_t elapsedMs(std::uint64_t since, std::uint64_t now) { return now > since ? (now - since) / 1'000'000 : 0; }

}  // namespace

// Returns false so that step can end and answer in one statement.
bool PromptHold::end(Terminal& terminal, bool active) noexcept {
    start_.reset();
    shortStart_.reset();
    sequence_.reset();
    if (active)
        for (ScreenKey key : {ScreenKey::primary, ScreenKey::alternate})
            if (Screen* s = terminal.screens.get(key)) {
                s->prompt_clear_state = PromptClearState::none;
                s->prompt_clear_input_cells = 0;
            }
    return false;
}

bool PromptHold::step(Terminal& terminal, std::uint64_t now) noexcept {
    Screen& screen = terminal.screen();
    const auto state = static_cast<std::uint8_t>(screen.prompt_clear_state);
    if (state == 0) return end(terminal, false);
    const std::uint64_t inputCells = (state & 2) ? screen.promptInputCellCount(*screen.cursor.page_pin) : 0;
    if (state == 1) shortStart_.reset();
    // Another clear during the hold restarts the short clock only; start_ runs on, so repeated
    // clears cannot stretch the hold past longMs.
    if (sequence_ != screen.prompt_clear_count) {
        sequence_ = screen.prompt_clear_count;
        shortStart_.reset();
    }
    if (!start_) start_ = now;
    if (elapsedMs(*start_, now) >= longMs) return end(terminal, true);
    if (state == 1) return true;
    // With 12 cells recorded, 11 keep the hold and 12 end it.
    if (inputCells >= screen.prompt_clear_input_cells) return end(terminal, true);
    if (state == 3) return true;
    if (!shortStart_) shortStart_ = now;
    if (elapsedMs(*shortStart_, now) > shortMs - 1) return end(terminal, true);
    return true;
}

std::optional<std::uint64_t> PromptHold::remainingMs(std::uint64_t now) const noexcept {
    if (!start_) return std::nullopt;
    const auto left = [&](std::uint64_t since, std::uint64_t limit) {
        const std::uint64_t e = elapsedMs(since, now);
        return e < limit ? limit - e : 0;
    };
    // At 460 ms of the long clock and 45 ms of the short one, 40 and 5 are left; the result is
    // raised from 5 to 8.
    std::uint64_t ms = left(*start_, longMs);
    if (shortStart_) ms = std::min(ms, left(*shortStart_, shortMs));
    return std::max<std::uint64_t>(ms, 8);
}

}  // namespace quorrel
