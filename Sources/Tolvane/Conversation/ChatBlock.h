#pragma once

// The display blocks of one event's Markdown text: paragraphs, headings, list items and fenced code.

#include <string>
#include <string_view>
#include <vector>

#include "Tolvane/Conversation/InlineMarkdown.h"

namespace tolvane {

struct ChatBlock {
    int id = 0;        // position in its list
    std::string kind;  // "text", "list", "h1".."h3", or "code:" and the fence's language
    std::string text;
    // The text with its inline Markdown applied; code keeps its text unstyled, as it is shown.
    std::vector<RichRun> rich;

    bool operator==(const ChatBlock&) const = default;

    // Splits `text` line by line (a CRLF line end counts as one); inside a block only inline
    // formatting is read.
    static std::vector<ChatBlock> parse(std::string_view text);
};

}  // namespace tolvane
