#pragma once

// The inline Markdown of one chat block as styled runs: emphasis, strong, inline code, links
// and strikethrough. Block structure is not read here and nothing is read as HTML: angle
// brackets, entities, backslashes, tabs and line breaks stay as written, and only the
// delimiters of a style and the target of a link leave the shown text. Emphasis opens and
// closes only at word edges, so 2*3*4 and snake_case stay text; a backslash keeps the
// character after it from being syntax and stays itself.

#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

struct RichRun {
    enum Style : unsigned { emphasis = 1, strong = 2, code = 4, strikethrough = 8 };

    std::string text;
    unsigned styles = 0;
    std::string link;  // the target while the run is a link's text

    bool operator==(const RichRun&) const = default;
};

namespace InlineMarkdown {

// Neighbouring runs of the same style are merged; an empty text gives no runs.
std::vector<RichRun> parse(std::string_view text);
// The shown characters of the runs, in order.
std::string plain(const std::vector<RichRun>& runs);

}  // namespace InlineMarkdown

}  // namespace tolvane
