#pragma once
// What the user's latest key did to the line a program at a prompt edits:
// the tmux viewer types nothing onto a line the user has begun.

#include <cstdint>
#include <span>
#include <string_view>

namespace quorrel {

enum class LineEffect : std::uint8_t {
    none,     // no key of the line: a key-release report, a modifier alone
    begins,   // anything that may put text on the line or change it
    enters,   // Return or Enter: the line is entered
    discards  // Ctrl+C: the line is thrown away
};

// What a write of the user's does to the line, by the key it ends in: only
// Return, Enter (CR, LF, keypad Enter, or their kitty keyboard forms) and
// Ctrl+C end the line in every line editor. Ctrl+D deletes a character and
// Ctrl+U kills only what stands before the cursor in readline, and a raw
// reader (tmux) takes both as text.
LineEffect lineEffect(std::span<const std::uint8_t> bytes) noexcept;

// True when a write that enters the line holds more than the key that
// enters it (a line pasted or typed in one write): that line was begun.
bool textBeforeLineEnd(std::span<const std::uint8_t> bytes) noexcept;

// What the user's keys do to the line, a bracketed paste taken into
// account: its line ends are text of the line (the line editor inserts
// them), so it enters nothing, over however many writes it comes.
class LineKeys {
public:
    LineEffect key(std::span<const std::uint8_t> bytes, LineEffect effect) noexcept;

private:
    void track(std::string_view s) noexcept;
    bool pasting_ = false;  // between the bracketed paste's start and end
};

}  // namespace quorrel
