/*
 * Turns Markdown text into a flat list of display blocks in one pass. The parser cuts the text
 * into lines and feeds them to a splitter, which gathers paragraph and code lines until something
 * ends them. The final finish() call is required, as it emits whatever is still open.
 */
#include "Tolvane/Conversation/ChatBlock.h"

#include <optional>

namespace tolvane {

namespace {

std::string joined(const std::vector<std::string_view>& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) out += '\n';
        out += lines[i];
    }
    return out;
}

std::string_view trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

// Holds views into the parsed text, not copies, so that text must outlive the splitter.
class Splitter {
public:
    void line(std::string_view line) {
        if (line.starts_with("```")) {
            flush();
            if (code_) {
                closeFence();
            } else {
                code_.emplace();
                language_ = std::string(line.substr(3));
            }
            return;
        }
        // Inside a fence, blank lines, "#" and "- " are plain code; only another line starting
        // with three backticks ends it.
        if (code_) {
            code_->push_back(line);
            return;
        }
        if (line.empty()) {
            flush();
            return;
        }
        if (line.starts_with("#")) {
            flush();
            const size_t hashes =
                line.find_first_not_of('#') == std::string_view::npos ? line.size() : line.find_first_not_of('#');
            // Levels stop at 3: "#### Title" has 4 hashes and becomes "h3" with the text "Title".
            // No space is needed after the hashes.
            add("h" + std::to_string(std::min<size_t>(hashes, 3)), std::string(trimmed(line.substr(hashes))));
            return;
        }
        if (line.starts_with("- ") || line.starts_with("* ")) {
            flush();
            add("list", "\u2022 " + std::string(line.substr(2)));
            return;
        }
        paragraph_.push_back(line);
    }

    std::vector<ChatBlock> finish() {
        flush();
        // A fence that was never closed still yields its code, as happens with text cut off
        // midway.
        if (code_) closeFence();
        return std::move(blocks_);
    }

private:
    void add(std::string kind, std::string text) {
        // Code becomes a single unstyled run, so asterisks and the like in it stay literal.
        auto rich = kind.starts_with("code:") ? std::vector<RichRun>{{text, 0, {}}} : InlineMarkdown::parse(text);
        if (text.empty()) rich.clear();
        blocks_.push_back({static_cast<int>(blocks_.size()), std::move(kind), std::move(text), std::move(rich)});
    }
    void flush() {
        if (paragraph_.empty()) return;
        add("text", joined(paragraph_));
        paragraph_.clear();
    }
    void closeFence() {
        add("code:" + language_, joined(*code_));
        code_.reset();
    }

    std::vector<ChatBlock> blocks_;
    std::vector<std::string_view> paragraph_;
    // Set while a fence is open, even before its first line; an empty list is therefore not the
    // same as no fence.
    std::optional<std::vector<std::string_view>> code_;
    std::string language_;
};

}  // namespace

std::vector<ChatBlock> ChatBlock::parse(std::string_view text) {
    Splitter splitter;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        auto line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        splitter.line(line);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return splitter.finish();
}

}  // namespace tolvane
