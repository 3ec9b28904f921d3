#pragma once

// The display blocks of one event's Markdown text: paragraphs, headings, list items and fenced code.

#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

struct ChatBlock {
    int id = 0;        // position in its list
    std::string kind;  // "text", "list", "h1".."h3", or "code:" and the fence's language
    std::string text;

    bool operator==(const ChatBlock&) const = default;

    // Splits `text` line by line; only inline formatting is left to the Markdown renderer.
    static std::vector<ChatBlock> parse(std::string_view text);
};

}  // namespace tolvane
