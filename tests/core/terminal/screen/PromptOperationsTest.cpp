// What the prompt marks serve: input cell counts, clearing a prompt for the
// shell to redraw after a resize, and click-to-move.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/terminal/screen/TerminalFixture.h"
#include "support/core/LogCapture.h"

namespace quorrel::testing {
namespace {

void mark(Term& t, PromptMarkKind kind, std::string_view options = {}) {
    ASSERT_TRUE(t.t.applyPromptMark({kind, options}));
}

// A prompt "$ " on row `y` with `input` typed after it; the cursor stays
// after the input.
void promptWithInput(Term& t, std::uint16_t y, std::string_view input) {
    t.s().cursorAbsolute(0, y);
    mark(t, PromptMarkKind::prompt_start, "cl=line");
    t.type("$ ");
    mark(t, PromptMarkKind::input_start);
    t.type(input);
}

TEST(PromptInputCellCount, CountsInputCellsFromThePromptDown) {
    Term t(10, 5);
    EXPECT_EQ(t.s().promptInputCellCount(t.pinAt(0, 2)), 0u);  // no prompt above

    t.type("out");
    // "$ " then 12 input characters wrapping over two rows (a soft wrap).
    promptWithInput(t, 1, "abcdefghijkl");
    EXPECT_EQ(t.s().promptInputCellCount(t.pinAt(3, 2)), 12u);
    EXPECT_EQ(t.s().promptInputCellCount(t.pinAt(0, 0)), 0u);
}

TEST(ResizeClearPrompt, NoneOrOutputChangesNothing) {
    Term t(10, 3);
    promptWithInput(t, 0, "ls");
    const std::string before = t.screenText();
    t.s().resizeClearPrompt(PromptRedraw::none);
    EXPECT_EQ(t.screenText(), before);

    mark(t, PromptMarkKind::output_start);
    t.s().resizeClearPrompt(PromptRedraw::full);
    EXPECT_EQ(t.screenText(), before);
    EXPECT_EQ(t.s().prompt_clear_count, 0u);
}

TEST(ResizeClearPrompt, FullClearsThePromptRowsAndRecordsTheInput) {
    Term t(10, 4);
    t.type("output");
    promptWithInput(t, 1, "abcdefghijk");  // rows 1 and 2
    t.s().resizeClearPrompt(PromptRedraw::full);
    EXPECT_EQ(t.screenText(), "output|||");
    EXPECT_EQ(t.s().prompt_clear_state, PromptClearState::cleared);
    EXPECT_EQ(t.s().prompt_clear_input_cells, 11u);
    EXPECT_EQ(t.s().prompt_clear_count, 1u);
    // Row marks stay.
    EXPECT_EQ(t.row(1).semantic_prompt(), SemanticPrompt::prompt);

    // Nothing left to clear: not counted again. B then leaves `cleared`.
    t.s().resizeClearPrompt(PromptRedraw::full);
    EXPECT_EQ(t.s().prompt_clear_count, 1u);
    mark(t, PromptMarkKind::input_start);
    EXPECT_EQ(t.s().prompt_clear_state, PromptClearState::input_started);
}

TEST(ResizeClearPrompt, FullWithoutAPromptRowWarnsAndClearsNothing) {
    testsupport::LogCapture logs;
    Term t(10, 3);
    t.type("text");
    t.cur().semantic_content = SemanticContent::input;
    t.s().resizeClearPrompt(PromptRedraw::full);
    EXPECT_EQ(t.text(0), "text");
    EXPECT_EQ(t.s().prompt_clear_count, 0u);
    EXPECT_THAT(logs.stderrText(),
                ::testing::HasSubstr("warning(screen): cursor on prompt line but promptIterator found no prompt"));
}

TEST(ResizeClearPrompt, LastClearsTheCursorRowOnly) {
    struct Case {
        bool promptOnCursorRow;
        PromptClearState state;
    };
    for (const Case& c : {Case{true, PromptClearState::cleared}, Case{false, PromptClearState::input_only}}) {
        SCOPED_TRACE(c.promptOnCursorRow);
        Term t(10, 3);
        // With a prompt on the cursor row, or input wrapped onto a row of
        // its own.
        promptWithInput(t, 0, c.promptOnCursorRow ? "ab" : "abcdefghij");
        t.s().resizeClearPrompt(PromptRedraw::last);
        EXPECT_EQ(t.text(c.promptOnCursorRow ? 0 : 1), "");
        EXPECT_EQ(t.text(0).empty(), c.promptOnCursorRow);
        EXPECT_EQ(t.s().prompt_clear_state, c.state);
        EXPECT_EQ(t.s().prompt_clear_count, 1u);
        EXPECT_EQ(t.s().prompt_clear_input_cells, c.promptOnCursorRow ? 2u : 10u);
        t.expectRefCountsConsistent();
    }
}

TEST(PromptClickMove, ZeroWithoutClickMovesOrOnTheCursor) {
    Term t(20, 3);
    promptWithInput(t, 0, "hello");
    t.s().cursorAbsolute(4, 0);
    EXPECT_EQ(t.s().promptClickMove(t.pinAt(4, 0)), PromptClickMove{});

    t.s().prompt_click = {PromptClick::Tag::click_events, 0};
    EXPECT_EQ(t.s().promptClickMove(t.pinAt(6, 0)), PromptClickMove{});

    t.s().prompt_click = {PromptClick::Tag::cl, std::uint8_t(ClickMoveMode::smart_vertical)};
    mark(t, PromptMarkKind::output_start);
    t.s().cursorAbsolute(10, 0);  // in output, on a blank cell
    EXPECT_EQ(t.s().promptClickMove(t.pinAt(3, 0)), PromptClickMove{});
}

TEST(PromptClickMove, OneRowInput) {
    // "$ hello": input in columns 2-6.
    struct Case {
        std::uint16_t cursor;
        std::uint16_t click;
        PromptClickMove move;
    };
    const Case cases[] = {
        {4, 6, {0, 2}},   // onto a later input cell
        {4, 15, {0, 3}},  // past the end: two cells right, one more off the end
        {7, 15, {0, 0}},  // cursor already after the input
        {7, 3, {4, 0}},   // back onto "e"
        {4, 0, {2, 0}},   // onto the prompt: to the start of the input
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.cursor << " -> " << c.click);
        Term t(20, 3);
        promptWithInput(t, 0, "hello");
        t.s().cursorAbsolute(c.cursor, 0);
        EXPECT_EQ(t.s().promptClickMove(t.pinAt(c.click, 0)), c.move);
    }
}

TEST(PromptClickMove, WrappedInput) {
    // "$ abcdefgh" over rows 0-1 at 6 columns: "$ abcd" / "efgh".
    Term t(6, 4);
    promptWithInput(t, 0, "abcdefgh");
    ASSERT_TRUE(t.row(0).wrap());
    t.s().cursorAbsolute(3, 0);                                                // on "b"
    EXPECT_EQ(t.s().promptClickMove(t.pinAt(1, 1)), (PromptClickMove{0, 4}));  // to "f"
    EXPECT_EQ(t.s().promptClickMove(t.pinAt(5, 1)), (PromptClickMove{0, 7}));  // past "h"
    EXPECT_EQ(t.s().promptClickMove(t.pinAt(0, 2)), (PromptClickMove{0, 7}));  // a row below the input

    t.s().cursorAbsolute(2, 1);                                                // on "g"
    EXPECT_EQ(t.s().promptClickMove(t.pinAt(3, 0)), (PromptClickMove{5, 0}));  // back to "b"
}

}  // namespace
}  // namespace quorrel::testing
