// Window layouts as tmux writes them: a checksum, then nested cells.

#include "terminal/tmux/TmuxLayout.h"

#include <new>

#include "terminal/parser/TmuxControl.h"

namespace quorrel::tmux {
namespace {

// Deeper nesting than any real window has: stops a hostile string from
// exhausting the stack.
constexpr int maxDepth = 64;

std::expected<std::uint64_t, TmuxError> layoutNumber(std::string_view text) noexcept {
    const auto v = parseNumber(text);
    if (!v) return std::unexpected(TmuxError::SyntaxError);
    return *v;
}

// The number from `pos` up to the first of `stops` (the stop stays unread).
std::expected<std::uint64_t, TmuxError> numberUntil(std::string_view text, std::size_t& pos,
                                                    std::string_view stops) noexcept {
    const std::size_t end = text.find_first_of(stops, pos);
    if (end == std::string_view::npos) return std::unexpected(TmuxError::SyntaxError);
    auto v = layoutNumber(text.substr(pos, end - pos));
    pos = end;
    return v;
}

}  // namespace

std::uint16_t layoutChecksum(std::string_view body) noexcept {
    std::uint16_t c = 0;
    for (const char b : body) {
        // Rotates right by one bit, then adds the byte, modulo 65536. For "ab", 0 becomes 97; 97
        // rotates to 32816, and adding 98 gives 32914, which is 8092 in hex.
        c = std::uint16_t((c >> 1) + ((c & 1) << 15));
        c = std::uint16_t(c + std::uint8_t(b));
    }
    return c;
}

std::expected<TmuxLayout, TmuxError> TmuxLayout::parse(std::string_view text) {
    if (text.size() < 5 || text[4] != ',') return std::unexpected(TmuxError::SyntaxError);
    constexpr char hex[] = "0123456789abcdef";
    const std::uint16_t c = layoutChecksum(text.substr(5));
    // The shifts run 12, 8, 4, 0, so the highest digit comes first. Digits must be lowercase and
    // padded with zeros to four.
    for (int i = 0; i < 4; ++i)
        if (text[std::size_t(i)] != hex[(c >> (12 - 4 * i)) & 0xF]) return std::unexpected(TmuxError::ChecksumMismatch);
    std::size_t pos = 5;
    auto root = parseCell(text, pos);
    if (!root) return root;
    // A valid cell followed by more text, such as a stray bracket, is refused.
    if (pos != text.size()) return std::unexpected(TmuxError::SyntaxError);
    return root;
}

std::expected<TmuxLayout, TmuxError> TmuxLayout::parseCell(std::string_view text, std::size_t& pos, int depth) {
    // The root is depth 0, so 65 levels pass and the next one down fails.
    if (depth > maxDepth) return std::unexpected(TmuxError::SyntaxError);
    TmuxLayout cell;
    auto width = numberUntil(text, pos, "x");
    if (!width) return std::unexpected(width.error());
    ++pos;
    auto height = numberUntil(text, pos, ",");
    if (!height) return std::unexpected(height.error());
    ++pos;
    auto x = numberUntil(text, pos, ",");
    if (!x) return std::unexpected(x.error());
    ++pos;
    if (pos >= text.size()) return std::unexpected(TmuxError::SyntaxError);
    // The byte that ends `y` tells the kind of cell: a comma leads to a pane id, an opening
    // bracket to a split.
    auto y = numberUntil(text, pos, ",[{");
    if (!y) return std::unexpected(y.error());
    cell.width = *width;
    cell.height = *height;
    cell.x = *x;
    cell.y = *y;
    const char open = text[pos];
    if (open == ',') {
        ++pos;
        std::size_t end = text.find_first_of(",]}", pos);
        // A pane that fills the whole window has nothing after its id. Inside a split, the comma
        // or bracket found stays unread for the parent's loop.
        if (end == std::string_view::npos) end = text.size();
        auto id = layoutNumber(text.substr(pos, end - pos));
        if (!id) return std::unexpected(id.error());
        pos = end;
        cell.content = Pane{*id};
        return cell;
    }
    Children children{open == '{' ? Split::horizontal : Split::vertical, {}};
    const char close = open == '{' ? '}' : ']';
    try {
        do {
            // The loop runs at least once, so an empty pair of brackets fails on the missing
            // child.
            ++pos;  // the opening bracket or a separating comma
            auto child = parseCell(text, pos, depth + 1);
            if (!child) return std::unexpected(child.error());
            children.cells.push_back(std::move(*child));
            // Keeps `text[pos]` in range for the loop condition and for the bracket test after it.
            if (pos >= text.size()) return std::unexpected(TmuxError::SyntaxError);
        } while (text[pos] == ',');
        children.cells.shrink_to_fit();
    } catch (const std::bad_alloc&) {
        return std::unexpected(TmuxError::OutOfMemory);
    }
    // The closing bracket must be of the same kind as the opening one: "{" ended by "]" is
    // refused.
    if (text[pos] != close) return std::unexpected(TmuxError::SyntaxError);
    ++pos;
    cell.content = std::move(children);
    return cell;
}

}  // namespace quorrel::tmux
