/*
 * Runs tables of message texts through ChatBlock::parse and compares what comes back. Splitting
 * into blocks is judged by id, kind and text alone, through the local Shape type; inline
 * formatting is judged separately, on the rich runs of texts that form a single block. The last
 * test takes delimiters that have no partner and requires InlineMarkdown::plain to rebuild the
 * input from the runs.
 */
#include <gtest/gtest.h>

#include "Tolvane/Conversation/ChatBlock.h"

namespace tolvane {
namespace {

// Leaves out a block's rich runs, so a change in inline parsing cannot fail the splitting table.
// The defaulted == compares member by member, which lets whole vectors be compared at once.
struct Shape {
    int id;
    std::string kind;
    std::string text;
    bool operator==(const Shape&) const = default;
};
using Shapes = std::vector<Shape>;

Shapes shapes(const std::vector<ChatBlock>& blocks) {
    Shapes out;
    for (const auto& b : blocks) out.push_back({b.id, b.kind, b.text});
    return out;
}

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the same
// namespace as Shape. The quotes make leading and trailing blanks in the text visible.
void PrintTo(const Shape& s, std::ostream* os) { *os << "{" << s.id << ", " << s.kind << ", \"" << s.text << "\"}"; }

TEST(ChatBlockTest, Splits) {
    struct Case {
        const char* text;
        Shapes blocks;
    };
    // Ids count up from 0 in block order. A line of spaces does not part paragraphs: "a\n  \nb"
    // stays one block, while the empty line in "a\nb\n\nc" gives two. More than three # still give
    // h3. A closed fence drops the newline before its end, so its text is "ls", but a fence still
    // open at the end of input keeps it, as in "ls\n".
    const Case cases[] = {
        {"", {}},
        {"\n\n\n", {}},
        {"a\nb\n\nc", {{0, "text", "a\nb"}, {1, "text", "c"}}},
        {"a\n  \nb", {{0, "text", "a\n  \nb"}}},
        {"p\n###### T", {{0, "text", "p"}, {1, "h3", "T"}}},
        {"#word", {{0, "h1", "word"}}},
        {"## \tTitle \t", {{0, "h2", "Title"}}},
        {"###", {{0, "h3", ""}}},
        {"- a\n* b\n-c", {{0, "list", "\u2022 a"}, {1, "list", "\u2022 b"}, {2, "text", "-c"}}},
        {"  - a\n  ```", {{0, "text", "  - a\n  ```"}}},
        {"```py \n# x\n\n- y\n```trailing\nz", {{0, "code:py ", "# x\n\n- y"}, {1, "text", "z"}}},
        {"```sh\nls\n", {{0, "code:sh", "ls\n"}}},
        {"```\n```", {{0, "code:", ""}}},
        // Numbered and indented lines are paragraph text; a CRLF line end is one line end.
        {"1. one\n2) two\n    four", {{0, "text", "1. one\n2) two\n    four"}}},
        {"a\r\nb\r\n\r\n# H\r\n```sh\r\nls\r\n```\r\n", {{0, "text", "a\nb"}, {1, "h1", "H"}, {2, "code:sh", "ls"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(shapes(ChatBlock::parse(c.text)), c.blocks) << c.text;
}

TEST(ChatBlockTest, RichTextIsInlineOnlyAndKeepsEveryCharacter) {
    using R = RichRun;
    struct Case {
        const char* text;
        std::vector<RichRun> rich;
    };
    // A run is its text, then its style bits, then its link target. Bits combine, so *** gives
    // emphasis and strong together. In "**one*" a single star closes, so one of the two openers
    // pairs up and the other joins the plain text before it, giving " and *".
    const Case cases[] = {
        // Nothing here is syntax: the text comes back whole, as one plain run.
        {"Returns Vec<String> from here. TAIL1 must show.", {{"Returns Vec<String> from here. TAIL1 must show."}}},
        {"a<b && c>d <br> <your-token> &amp; &lt;x&gt; &#169;",
         {{"a<b && c>d <br> <your-token> &amp; &lt;x&gt; &#169;"}}},
        {"line one\nline two\n\tindented", {{"line one\nline two\n\tindented"}}},
        {"C:\\dir\\*.txt \\*kept\\* \\`x\\`", {{"C:\\dir\\*.txt \\*kept\\* \\`x\\`"}}},
        {"snake_case_name, 2*3*4 and ~/home ~~~", {{"snake_case_name, 2*3*4 and ~/home ~~~"}}},
        {"**unclosed, `unclosed, [text](no closing", {{"**unclosed, `unclosed, [text](no closing"}}},
        {"[a link](with a space) and [no target]", {{"[a link](with a space) and [no target]"}}},
        // Inline syntax: delimiters and link targets are the only characters that leave.
        {"Plain `Vec<T>` and [the docs](https://x.test/a?b=1&c=2) with **bold**.",
         {{"Plain "},
          {"Vec<T>", R::code},
          {" and "},
          {"the docs", 0, "https://x.test/a?b=1&c=2"},
          {" with "},
          {"bold", R::strong},
          {"."}}},
        {"*a **b** c* _d_ ~~e~~",
         {{"a ", R::emphasis},
          {"b", R::emphasis | R::strong},
          {" c", R::emphasis},
          {" "},
          {"d", R::emphasis},
          {" "},
          {"e", R::strikethrough}}},
        {"***both*** and **one*", {{"both", R::emphasis | R::strong}, {" and *"}, {"one", R::emphasis}}},
        {"``a ` b`` and `**not bold**`", {{"a ` b", R::code}, {" and "}, {"**not bold**", R::code}}},
        {"[**x** `y`](u)", {{"x", R::strong, "u"}, {" ", 0, "u"}, {"y", R::code, "u"}}},
        // A target ends at the ")" that balances its "(": an unclosed target leaves the links
        // after it whole, a target may hold a whole link, and a blank ends every open target.
        {"[a](x[b](y)", {{"[a](x"}, {"b", 0, "y"}}},
        {"[a](b[c](d)) [e](f g)", {{"a", 0, "b[c](d)"}, {" [e](f g)"}}},
        {"[a](\\)) [b](`)`)", {{"a", 0, ")"}, {" "}, {"b", 0, "`"}, {"`)"}}},
    };
    for (const auto& c : cases) {
        const auto blocks = ChatBlock::parse(c.text);
        ASSERT_EQ(blocks.size(), 1u) << c.text;
        EXPECT_EQ(blocks[0].rich, c.rich) << c.text;
    }
    // Code is shown as written, so its rich text is its text.
    const auto code = ChatBlock::parse("```\n**x** <y>\n```");
    EXPECT_EQ(code[0].rich, (std::vector<RichRun>{{"**x** <y>"}}));
}

TEST(ChatBlockTest, UnpairedSyntaxStaysWhole) {
    // No input holds a newline, so one block is due from each. The backtick runs differ in length,
    // 2000 against 1999 and then 1 to 59, so none finds a partner. The byte string passes its
    // length, 4, because the zero byte inside it would otherwise end it early.
    const std::string inputs[] = {
        std::string(5000, '['),
        std::string(3000, '*') + "x",
        "x" + std::string(2000, '`') + "x" + std::string(1999, '`'),
        [] {
            std::string s;
            for (int i = 0; i < 2000; ++i) s += "*a ";
            return s;
        }(),
        std::string("\xff\xfe\x00\x01", 4) + "\x80<b>text",
        [] {
            std::string s;
            for (int i = 0; i < 1000; ++i) s += "[](";
            for (int i = 0; i < 1000; ++i) s += "[a](";
            return s;
        }(),
        [] {
            std::string s;
            for (int n = 1; n < 60; ++n) s += std::string(n, '`') + "x";
            return s;
        }(),
    };
    for (const auto& input : inputs) {
        const auto blocks = ChatBlock::parse(input);
        ASSERT_EQ(blocks.size(), 1u);
        // Unpaired delimiters are text: all of it comes back.
        EXPECT_EQ(InlineMarkdown::plain(blocks[0].rich), input);
    }
}

}  // namespace
}  // namespace tolvane
