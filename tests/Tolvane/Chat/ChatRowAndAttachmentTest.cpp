// Tool rows, diff lines, where the current find match falls, attachment chips and line ranges.

#include <gtest/gtest.h>

#include "Tolvane/Chat/AttachmentModel.h"
#include "Tolvane/Chat/ChatRowModel.h"

namespace tolvane {
namespace {

using namespace ChatRowModel;

// Checks the plain functions that turn transcript and attachment data into what chat rows and
// chips show: glyph names, status words, colour tokens, labels and text offsets. Each test builds
// small values in place and compares the returned value, so the tests share no state and can run
// in any order. This helper sets just the category and status of a tool; tests that need a name,
// title or result assign it afterwards. The find tests depend on offsets and hit counts agreeing
// with the searchable text, so a change to how that text is joined shifts their numbers.
TranscriptTool tool(std::optional<std::string> category, std::optional<std::string> status) {
    TranscriptTool t;
    t.category = std::move(category);
    t.status = std::move(status);
    return t;
}

TEST(ChatRowModel, ToolGlyphsAndStatuses) {
    // Matching is case-sensitive: "Shell" gets the same fallback glyph as a missing category or a
    // missing tool.
    const std::pair<std::optional<std::string>, std::string> glyphs[] = {
        {"shell", "terminal"},         {"edit", "pencil.line"}, {"read", "doc.text"},
        {"search", "magnifyingglass"}, {"web", "globe"},        {"task", "arrow.triangle.branch"},
        {"plan", "list.bullet"},       {"Shell", "wrench"},     {std::nullopt, "wrench"},
    };
    for (const auto& [category, glyph] : glyphs) EXPECT_EQ(toolGlyph(tool(category, {})), glyph);
    EXPECT_EQ(toolGlyph(std::nullopt), "wrench");
    EXPECT_EQ(toolStatus(tool({}, "running")), "Running");
    EXPECT_EQ(toolStatus(tool({}, "error")), "Failed");
    EXPECT_EQ(toolStatus(tool({}, "ok")), "Done");
    EXPECT_EQ(toolStatus(tool({}, "queued")), "Tool");
    EXPECT_EQ(toolStatus(std::nullopt), "Tool");
    EXPECT_EQ(toolTitle(std::nullopt), "Tool call");
    auto named = tool({}, {});
    named.name = "Bash";
    EXPECT_EQ(toolTitle(named), "Bash");
    // The result holds both output and a diff here, and the diff wins. Once it is reset, the copy
    // text falls back to "out".
    named.result = TranscriptToolResult{"out", "+a", std::nullopt};
    EXPECT_EQ(toolCopyText(named), "+a");
    named.result->diff.reset();
    EXPECT_EQ(toolCopyText(named), "out");
    EXPECT_EQ(toolCopyText(std::nullopt), "");
}

TEST(ChatRowModel, DiffLineColours) {
    using T = P::TokenName;
    // File headers also begin with + or -, so the three-character prefixes have to be tested
    // before the single signs, or headers would be coloured as added or removed lines.
    EXPECT_EQ(diffStyle("+++ a/file"), (DiffStyle{T::text2, T::inset}));
    EXPECT_EQ(diffStyle("--- a/file"), (DiffStyle{T::text2, T::inset}));
    EXPECT_EQ(diffStyle("+x"), (DiffStyle{T::okFg, T::okSoft}));
    EXPECT_EQ(diffStyle("-x"), (DiffStyle{T::badFg, T::badSoft}));
    EXPECT_EQ(diffStyle(" ctx"), (DiffStyle{T::text2, T::inset}));
    // An empty line becomes one space, so the text to draw is never empty here.
    EXPECT_EQ(diffText(""), " ");
}

TEST(ChatRowModel, ActiveOccurrenceResumesAfterEachHit) {
    TranscriptEvent e;
    e.id = "1";
    e.text = "aaaa";
    // Ranges are start and length. Scanning resumes at the end of each hit, so "aa" in "aaaa" is
    // found at 0 and 2, and the range at 2 is occurrence 1. An overlapping scan would also report
    // a hit at 1.
    EXPECT_EQ(activeOccurrence(e, "aa", TextRange{2, 2}), 1);
    EXPECT_EQ(activeOccurrence(e, "aa", TextRange{1, 2}), std::nullopt);  // not a hit boundary
    EXPECT_EQ(activeOccurrence(e, "aa", std::nullopt), std::nullopt);
    // After the hit at 0 one character is left, too short for another.
    e.text = "aaa";
    EXPECT_EQ(FindText::occurrences(*e.text, "aa").size(), 1u);
    // The hit list stops at 1000 even though 3000 characters match.
    e.text = std::string(3000, 'x');
    EXPECT_EQ(FindText::occurrences(*e.text, "x").size(), 1000u);
}

TEST(ChatRowModel, ToolFieldsFollowTheSearchableText) {
    TranscriptEvent e;
    e.id = "1";
    e.text = "ab";
    e.tool = tool("shell", "ok");
    e.tool->name = "Bash";
    e.tool->result = TranscriptToolResult{"out put", std::nullopt, std::nullopt};
    // No title: the name is not searchable, and the output follows the event text.
    auto offsets = toolFieldOffsets(e);
    EXPECT_EQ(offsets.title, std::nullopt);
    // "ab" fills 0 and 1 and a separator takes 2, so the output starts at 3.
    EXPECT_EQ(offsets.output, 3);
    const std::string content = FindText::content(e);
    EXPECT_EQ(content.substr(3), "out put");
    // The match is shifted into the field: 7 - 3 = 4, and 4 + 3 = 7 just fits the seven characters
    // of "out put". A match starting before the field, or ending past it as 8 does (5 + 3 = 8),
    // gives nothing.
    EXPECT_EQ(fieldMatch(TextRange{7, 3}, offsets.output, 7), (TextRange{4, 3}));
    EXPECT_EQ(fieldMatch(TextRange{1, 1}, offsets.output, 7), std::nullopt);
    EXPECT_EQ(fieldMatch(TextRange{8, 3}, offsets.output, 7), std::nullopt);
    // A title goes between text and output: "run" covers 3 to 5, a separator takes 6, and the
    // output moves to 7.
    e.tool->title = "run";
    offsets = toolFieldOffsets(e);
    EXPECT_EQ(offsets.title, 3);
    EXPECT_EQ(offsets.output, 7);
}

TEST(ChatRowModel, ActiveOccurrenceLandsInItsBlock) {
    // Counted over the shown characters: the markup around the first block's "x"s is not text.
    const auto blocks = ChatBlock::parse("**x** and `x`\n```\nx x x\n```\nnone");
    // The blocks hold 2, 3 and 0 hits for "x". Occurrence 3 over the whole message is therefore
    // index 3 - 2 = 1 in the second block, and occurrence 4 is the last hit, still in that block.
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(activeInBlock(blocks, 0, "x", 3), std::nullopt);
    EXPECT_EQ(activeInBlock(blocks, 1, "x", 3), 1);
    EXPECT_EQ(activeInBlock(blocks, 0, "x", 1), 1);
    EXPECT_EQ(activeInBlock(blocks, 2, "x", 4), std::nullopt);
    EXPECT_EQ(activeInBlock(blocks, 1, "", 3), std::nullopt);
    EXPECT_EQ(activeInBlock(blocks, 1, "x", std::nullopt), std::nullopt);
    EXPECT_EQ(blockFont("h1").size, 21);
    EXPECT_EQ(blockFont("h2").size, 17);
    EXPECT_EQ(blockFont("h3").size, 15);
    EXPECT_TRUE(blockFont("h4").semibold);
    EXPECT_FALSE(blockFont("list").semibold);
    EXPECT_EQ(codeLanguage("code:"), "");
    EXPECT_EQ(codeLanguage("code:swift"), "swift");
}

TEST(AttachmentModel, SupportAndStatus) {
    using T = P::TokenName;
    AttachmentSupport noFiles;
    noFiles.files = false;
    AttachmentSupport noImages;
    noImages.images = false;
    // Turning files off rules out images too, while turning images off leaves files usable. With
    // no support information, nothing is flagged.
    EXPECT_TRUE(AttachmentModel::unsupported(noFiles, "image"));
    EXPECT_TRUE(AttachmentModel::unsupported(noFiles, "file"));
    EXPECT_TRUE(AttachmentModel::unsupported(noImages, "image"));
    EXPECT_FALSE(AttachmentModel::unsupported(noImages, "file"));
    EXPECT_FALSE(AttachmentModel::unsupported(std::nullopt, "image"));

    using S = AttachmentModel::ChipStatus;
    // The label is picked in the order unsupported, uploading, retry. The first field follows the
    // second argument whatever the label, and a failure keeps the bad colour even while uploading.
    EXPECT_EQ(AttachmentModel::status(true, true, false), (S{true, "Unsupported", T::badFg}));
    EXPECT_EQ(AttachmentModel::status(true, false, true), (S{false, "Unsupported", T::badFg}));
    EXPECT_EQ(AttachmentModel::status(false, true, true), (S{true, "Uploading…", T::badFg}));
    EXPECT_EQ(AttachmentModel::status(false, true, false), (S{true, "Uploading…", T::text3}));
    EXPECT_EQ(AttachmentModel::status(false, false, true), (S{false, "Retry", T::badFg}));
    EXPECT_EQ(AttachmentModel::status(false, false, false), S{});
}

TEST(AttachmentModel, LabelsAndSummaries) {
    DraftAttachment a;
    a.name = "notes.md";
    a.path = "/w/notes.md";
    a.kind = "file";
    a.size = 245000;
    EXPECT_TRUE(AttachmentModel::offersRange(a));
    EXPECT_EQ(AttachmentModel::chipLabel(a), "notes.md");
    a.lineStart = 10;
    a.lineEnd = 30;
    EXPECT_EQ(AttachmentModel::chipLabel(a), "notes.md · 10:30");
    // Size uses decimal units, 245000 bytes being 245 kB, and the chosen line range isn't spoken.
    EXPECT_EQ(AttachmentModel::chipAccessibility(a, true), "file attachment, notes.md, 245 kB, unsupported runtime");
    // The name is still "notes.md", so the refusal comes from the path.
    a.path = "/w/REPORT.PDF";
    EXPECT_FALSE(AttachmentModel::offersRange(a));
    a.path = "/w/shot.png";
    a.kind = "image";
    EXPECT_FALSE(AttachmentModel::offersRange(a));

    ChatAttachment named;
    named.name = "a.txt";
    named.host_path = "/h/a.txt";
    ChatAttachment unnamed;
    // The unnamed item counts towards the total but is skipped in the lists, and duplicates are
    // kept.
    const std::vector<ChatAttachment> items = {named, unnamed, named};
    EXPECT_EQ(AttachmentModel::sentSummary(items), "3 attachments · a.txt, a.txt");
    EXPECT_EQ(AttachmentModel::sentTooltip(items), "/h/a.txt\n/h/a.txt");
    EXPECT_EQ(AttachmentModel::sentAccessibility({unnamed}), "file, 0 bytes");
    EXPECT_EQ(AttachmentModel::sentName(unnamed), "Attachment");
    EXPECT_EQ(AttachmentModel::queuedLabel(items), "3 attached");
    EXPECT_EQ(AttachmentModel::queuedHelp(items), "a.txt, a.txt");
}

TEST(AttachmentModel, LineRanges) {
    using R = std::optional<std::pair<std::int64_t, std::int64_t>>;
    // Both numbers must be present, at least 1 and in order; equal ends are allowed, a reversed
    // pair isn't swapped, and spaces are rejected while a leading plus is accepted. The largest
    // 64-bit value passes and one more fails instead of wrapping.
    const std::pair<std::string, R> cases[] = {
        {"10:30", R({10, 30})},
        {"+3:+5", R({3, 5})},
        {"7:7", R({7, 7})},
        {"0:5", {}},
        {"-1:5", {}},
        {"30:10", {}},
        {"10-30", {}},
        {"10", {}},
        {"", {}},
        {"10:", {}},
        {":30", {}},
        {"10:20:30", {}},
        {" 10:30", {}},
        {"10 :30", {}},
        {"9223372036854775808:1", {}},
        {"1:9223372036854775808", {}},
        {"+:5", {}},
        {"1:9223372036854775807", R({1, 9223372036854775807})},
    };
    // Streaming the input names the failing case, since all cases share this one assertion.
    for (const auto& [text, range] : cases) EXPECT_EQ(AttachmentModel::parseRange(text), range) << text;
}

}  // namespace
}  // namespace tolvane
