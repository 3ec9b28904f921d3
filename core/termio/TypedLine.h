#pragma once
// What the user's latest key did to the line a program at a prompt edits.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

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

// The text of the line the user types, while it is typed straight:
// printable characters and Backspace (the cursor stays at its end), and what
// the terminal pasted. Any other key (an arrow, Tab, a recall from history, a
// kitty keyboard report) leaves the line not known; it is then read from the
// screen as that key enters it.
class TypedText {
public:
    // What the key does to the line, a bracketed paste taken into account:
    // its line ends are text of the line (the line editor inserts them), so
    // it enters nothing.
    LineEffect key(std::span<const std::uint8_t> bytes, LineEffect effect);
    // The line entered last, when it was typed straight or pasted; a line
    // past `maxLine` is taken for an empty one (it is not read).
    const std::optional<std::string>& entered() const noexcept { return entered_; }
    static constexpr std::size_t maxLine = 64 * 1024;

private:
    void add(std::span<const std::uint8_t> bytes);
    std::string line_;
    bool known_ = true;
    bool pasting_ = false;  // between the bracketed paste's start and end
    bool overlong_ = false;
    std::optional<std::string> entered_;
};

}  // namespace quorrel
