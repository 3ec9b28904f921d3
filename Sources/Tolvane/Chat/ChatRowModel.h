#pragma once

// The rules behind one transcript row: tool glyphs and status texts, diff line colours, and
// where the current find match falls among the fields and blocks of an event.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Tolvane/Conversation/ChatBlock.h"
#include "Tolvane/Conversation/ConversationFind.h"
#include "Tolvane/Conversation/TranscriptRecords.h"
#include "Tolvane/DesignSystem/ColorTokens.h"

namespace tolvane::ChatRowModel {

// The symbol name of a tool category ("terminal", "pencil.line", ... "wrench").
std::string toolGlyph(const std::optional<TranscriptTool>& tool);
std::string toolStatus(const std::optional<TranscriptTool>& tool);
// The title shown in a tool header: title, else name, else "Tool call".
std::string toolTitle(const std::optional<TranscriptTool>& tool);
// What "Copy" puts on the clipboard: the diff, else the output, else nothing.
std::string toolCopyText(const std::optional<TranscriptTool>& tool);

struct DiffStyle {
    P::TokenName foreground;
    P::TokenName background;
    bool operator==(const DiffStyle&) const = default;
};
DiffStyle diffStyle(std::string_view line);
// An empty diff line shows as one blank so its background still shows.
std::string diffText(std::string_view line);

// The index of the current match among the event's occurrences of the query.
std::optional<int> activeOccurrence(const TranscriptEvent& event, std::string_view query,
                                    const std::optional<TextRange>& current);

// Where a tool field starts in the event's searchable text; nothing when the field is not
// part of it (an absent or empty title, for instance).
struct ToolFieldOffsets {
    std::optional<long> title;
    std::optional<long> output;
};
ToolFieldOffsets toolFieldOffsets(const TranscriptEvent& event);
// The current match moved into a field's own coordinates, when it lies inside the field.
std::optional<TextRange> fieldMatch(const std::optional<TextRange>& current, std::optional<long> offset,
                                    long fieldLength);

// The active occurrence inside one block: the message-wide index less the occurrences of the
// blocks before it, counted over the characters each block shows (its rich text).
std::optional<int> activeInBlock(const std::vector<ChatBlock>& blocks, int blockID, std::string_view query,
                                 std::optional<int> activeOccurrence);

// Text size (pt, before zoom) and whether it is semibold, by block kind.
struct BlockFont {
    double size;
    bool semibold;
};
BlockFont blockFont(std::string_view kind);
bool isCode(std::string_view kind);
// The language of a "code:" block.
std::string codeLanguage(std::string_view kind);

// UTF-16 length of UTF-8 text.
long utf16Length(std::string_view text);

}  // namespace tolvane::ChatRowModel
