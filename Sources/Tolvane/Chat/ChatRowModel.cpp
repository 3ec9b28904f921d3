/*
 * Turns transcript records into what a row shows, with functions that hold no state. The find
 * match takes two paths: toolFieldOffsets finds where each tool field starts and fieldMatch shifts
 * the match into that field, while activeOccurrence turns the match into an index that
 * activeInBlock narrows to one block. The first path counts in UTF-16 units, so field lengths have
 * to be measured with utf16Length, not in bytes.
 */
#include "Tolvane/Chat/ChatRowModel.h"

#include <QString>

namespace tolvane::ChatRowModel {

std::string toolGlyph(const std::optional<TranscriptTool>& tool) {
    const std::string category = tool && tool->category ? *tool->category : "";
    if (category == "shell") return "terminal";
    if (category == "edit") return "pencil.line";
    if (category == "read") return "doc.text";
    if (category == "search") return "magnifyingglass";
    if (category == "web") return "globe";
    if (category == "task") return "arrow.triangle.branch";
    if (category == "plan") return "list.bullet";
    return "wrench";
}

std::string toolStatus(const std::optional<TranscriptTool>& tool) {
    const std::string status = tool && tool->status ? *tool->status : "";
    if (status == "running") return "Running";
    if (status == "error") return "Failed";
    if (status == "ok") return "Done";
    return "Tool";
}

std::string toolTitle(const std::optional<TranscriptTool>& tool) {
    if (tool && tool->title) return *tool->title;
    if (tool && tool->name) return *tool->name;
    return "Tool call";
}

std::string toolCopyText(const std::optional<TranscriptTool>& tool) {
    if (!tool || !tool->result) return {};
    // A diff that is present but empty still wins over the output text.
    if (tool->result->diff) return *tool->result->diff;
    return tool->result->text.value_or("");
}

DiffStyle diffStyle(std::string_view line) {
    using T = P::TokenName;
    // The file headers of a unified diff, "+++" and "---", begin with the same signs as changed
    // lines, so they are left to the neutral style.
    if (line.starts_with("+") && !line.starts_with("+++")) return {T::okFg, T::okSoft};
    if (line.starts_with("-") && !line.starts_with("---")) return {T::badFg, T::badSoft};
    return {T::text2, T::inset};
}

std::string diffText(std::string_view line) { return line.empty() ? std::string(" ") : std::string(line); }

std::optional<int> activeOccurrence(const TranscriptEvent& event, std::string_view query,
                                    const std::optional<TextRange>& current) {
    if (!current) return std::nullopt;
    const auto hits = FindText::occurrences(FindText::content(event), query);
    for (size_t i = 0; i < hits.size(); ++i) {
        if (hits[i] == *current) return static_cast<int>(i);
    }
    return std::nullopt;
}

long utf16Length(std::string_view text) {
    return static_cast<long>(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).size());
}

ToolFieldOffsets toolFieldOffsets(const TranscriptEvent& event) {
    // The same fields, in the same order, as the searchable text joins.
    long at = 0;
    auto take = [&](const std::optional<std::string>& field) -> std::optional<long> {
        if (!field || field->empty()) return std::nullopt;
        const long start = at;
        // The extra 1 is the separator between joined fields. With text "abc", title "Run" and an
        // output, the title starts at 4 and the output at 8. An absent or empty field returned
        // earlier and takes no room, not even a separator.
        at += utf16Length(*field) + 1;
        return start;
    };
    take(event.text);
    ToolFieldOffsets out;
    if (event.tool) {
        out.title = take(event.tool->title);
        if (event.tool->result) out.output = take(event.tool->result->text);
    }
    return out;
}

std::optional<TextRange> fieldMatch(const std::optional<TextRange>& current, std::optional<long> offset,
                                    long fieldLength) {
    if (!current || !offset) return std::nullopt;
    TextRange moved{current->location - *offset, current->length};
    // For an offset of 8 and a field of 5 units, a match at 9 of length 2 moves to 1 and fits; one
    // at 10 of length 4 would end at 6 and is dropped.
    if (moved.location < 0 || moved.location + moved.length > fieldLength) return std::nullopt;
    return moved;
}

std::optional<int> activeInBlock(const std::vector<ChatBlock>& blocks, int blockID, std::string_view query,
                                 std::optional<int> activeOccurrence) {
    if (!activeOccurrence) return std::nullopt;
    long before = 0;
    for (const auto& block : blocks) {
        const auto count = static_cast<long>(FindText::occurrences(InlineMarkdown::plain(block.rich), query).size());
        if (block.id == blockID) {
            const long index = *activeOccurrence - before;
            // With 2, 0 and 3 hits in three blocks, active index 3 becomes 3 - 2 = 1 in the third;
            // asked about the first block, 3 is past its 2 hits and gives nothing.
            if (index < 0 || index >= count) return std::nullopt;
            return static_cast<int>(index);
        }
        before += count;
    }
    return std::nullopt;
}

BlockFont blockFont(std::string_view kind) {
    if (kind == "h1") return {21, true};
    if (kind == "h2") return {17, true};
    if (kind == "h3") return {15, true};
    // Has to follow the three exact tests, since "h1" also starts with "h".
    if (kind.starts_with("h")) return {14, true};
    return {14, false};
}

bool isCode(std::string_view kind) { return kind.starts_with("code:"); }

std::string codeLanguage(std::string_view kind) { return isCode(kind) ? std::string(kind.substr(5)) : std::string(); }

}  // namespace tolvane::ChatRowModel
