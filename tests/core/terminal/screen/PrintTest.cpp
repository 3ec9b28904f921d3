// Printing: widths, wrapping, cluster joining, charsets, insert mode.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/terminal/screen/TerminalFixture.h"
#include "support/core/LogCapture.h"

namespace quorrel::testing {
namespace {

// Prints code points one by one through the terminal and checks the cells, row flags and cursor
// they leave. Each test builds its own small Term (columns, then rows), sets modes, charset or
// margins before printing, then reads back the terminal (t.t), its screen (t.s()) and its cursor
// (t.cur()). Some tests build a second Term to show the same input under another setting. The
// prompt tests apply marks between pieces of text, and the last two fill large screens to see how
// pages grow. A failed ASSERT in this helper ends the helper only, not the test that called it.
void print(Term& t, std::u32string_view text) {
    for (char32_t c : text) ASSERT_TRUE(t.t.print(c));
}

TEST(Print, WideCharacterAtTheLastColumnWraps) {
    // Four columns: "abc" fills 0-2, so the two-cell character does not fit in column 3. That
    // column becomes a spacer head and the character takes columns 0-1 of row 1, leaving the
    // cursor at 2.
    Term t(4, 3);
    print(t, U"abc\u4E2D");
    EXPECT_EQ(t.cell(3, 0).wide(), Wide::spacer_head);
    EXPECT_TRUE(t.row(0).wrap());
    EXPECT_TRUE(t.row(1).wrap_continuation());
    EXPECT_EQ(t.cell(0, 1).codepoint(), 0x4E2Du);
    EXPECT_EQ(t.cell(0, 1).wide(), Wide::wide);
    EXPECT_EQ(t.cell(1, 1).wide(), Wide::spacer_tail);
    EXPECT_EQ(t.cur().x, 2);
    EXPECT_EQ(t.cur().y, 1);
}

TEST(Print, WideCharacterAtARightMarginLeavesABlankCell) {
    Term t(6, 3);
    // The margin is inclusive, so text may use columns 0-3 of six. Column 3 is the last one inside
    // the margin but not the last of the screen, so the character moves down without a spacer head
    // or a wrap flag.
    t.t.scrolling_region.right = 3;
    print(t, U"abc\u4E2D");
    EXPECT_EQ(t.cell(3, 0).wide(), Wide::narrow);
    EXPECT_FALSE(t.row(0).wrap());
    EXPECT_EQ(t.text(1), "\u4E2D");
}

TEST(Print, WideCharacterAtTheLastColumnWithoutWraparoundIsDropped) {
    Term t(4, 2);
    t.t.modes.set(Mode::wraparound, false);
    print(t, U"abc\u4E2D");
    EXPECT_EQ(t.text(0), "abc");
    EXPECT_EQ(t.cur().x, 3);
    // A dropped character is still remembered as the previous one, although neither cell nor
    // cursor changed.
    EXPECT_EQ(t.t.previous_char, 0x4E2Du);
}

TEST(Print, LastColumnSetsPendingWrap) {
    Term t(3, 2);
    print(t, U"abc");
    // Filling the last column does not move the cursor at once: it stays on column 2 and the wrap
    // happens with the next character, here "d".
    EXPECT_TRUE(t.cur().pending_wrap);
    EXPECT_EQ(t.cur().x, 2);
    print(t, U"d");
    EXPECT_EQ(t.screenText(), "abc|d");

    Term u(3, 2);
    // Without wraparound no wrap follows, so "d" replaces "c" in the last column.
    u.t.modes.set(Mode::wraparound, false);
    print(u, U"abcd");
    EXPECT_EQ(u.screenText(), "abd|");
}

TEST(Print, CombiningMarkJoinsWithOrWithoutClustering) {
    for (bool clustering : {false, true}) {
        Term t(4, 1);
        t.t.modes.set(Mode::grapheme_cluster, clustering);
        print(t, U"e\u0301");
        EXPECT_EQ(t.text(0), "e\u0301");
        EXPECT_EQ(t.cur().x, 1);
    }
}

// A mark joins the character just written, which at the last column is the
// cell under the cursor whether or not the line wraps.
TEST(Print, CombiningMarkAfterTheLastColumnJoinsThatColumn) {
    for (bool wrap : {true, false})
        for (bool clustering : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "wraparound " << wrap << " clustering " << clustering);
            Term t(4, 2);
            t.t.modes.set(Mode::wraparound, wrap);
            t.t.modes.set(Mode::grapheme_cluster, clustering);
            print(t, U"0123\u0308");
            EXPECT_EQ(t.text(0), "0123\u0308");
            // Moved onto a written cell, the mark belongs to the cell on the left.
            t.t.setCursorPos(1, 4);
            // setCursorPos counts from one, row first, so the cursor is now on the cell holding
            // "3". No wrap is pending any more, and the mark joins the "2" in column 2.
            print(t, U"\u0301");
            EXPECT_EQ(t.text(0), "012\u03013\u0308");
        }
}

TEST(Print, ZeroWidthMarkWithClusteringOffMarksItsRowDirty) {
    Term t(4, 1);
    print(t, U"e");
    // Printing "e" dirtied the row already. Clearing the flag first means that only the mark can
    // set it again.
    t.row(0).setDirty(false);
    print(t, U"\u0301");
    EXPECT_TRUE(t.row(0).dirty());
}

TEST(Print, ZeroWidthInColumnZeroIsDropped) {
    Term t(4, 1);
    testsupport::LogCapture logs;
    print(t, U"\u0301");
    EXPECT_EQ(t.text(0), "");
    EXPECT_THAT(logs.stderrLines(),
                ::testing::Contains("warning(terminal): zero-width character with no prior character, ignoring"));

    Term u(4, 1);
    // With clustering on the mark is dropped as well, but silently. The log is cleared below so
    // that the first terminal's warning does not count here.
    u.t.modes.set(Mode::grapheme_cluster, true);
    logs.clear();
    print(u, U"\u0301");
    EXPECT_TRUE(logs.stderrLines().empty());
}

TEST(Print, VariationSelectorsWithClustering) {
    struct Case {
        const char* name;
        std::u32string text;
        const char* row;
        Wide first;
        std::uint16_t x;
    };
    // The heart is one cell wide by default and VS16 makes it two; the watch is two by default and
    // VS15 makes it one, which also pulls the cursor back from 2 to 1. A selector that does not
    // apply is dropped and leaves the width alone.
    const Case cases[] = {
        {"letter_ignores_vs16", U"a\uFE0F", "a", Wide::narrow, 1},
        {"heart_widens", U"\u2764\uFE0F", "\u2764\uFE0F", Wide::wide, 2},
        {"vs15_after_vs16_dropped", U"\u2764\uFE0F\uFE0E", "\u2764\uFE0F", Wide::wide, 2},
        {"watch_narrows", U"\u231A\uFE0E", "\u231A\uFE0E", Wide::narrow, 1},
    };
    for (const auto& c : cases) {
        Term t(6, 1);
        t.t.modes.set(Mode::grapheme_cluster, true);
        print(t, c.text);
        EXPECT_EQ(t.text(0), c.row) << c.name;
        EXPECT_EQ(t.cell(0, 0).wide(), c.first) << c.name;
        EXPECT_EQ(t.cur().x, c.x) << c.name;
        t.expectRefCountsConsistent();
    }
}

TEST(Print, VariationSelectorWithClusteringOffNeedsAPictographic) {
    Term t(6, 1);
    // The selector after U+261D is dropped and the one after the heart is kept. With clustering
    // off it does not widen the heart, which stays a single cell in column 1.
    print(t, U"\u261D\uFE0F\u2764\uFE0F");
    EXPECT_EQ(t.text(0), "\u261D\u2764\uFE0F");
    EXPECT_EQ(t.cell(1, 0).wide(), Wide::narrow);
}

TEST(Print, WideningClusterAtTheLastColumnMovesToTheNextLine) {
    Term t(3, 2);
    t.t.modes.set(Mode::grapheme_cluster, true);
    print(t, U"ab\u2764\u200D\u2764");  // the second heart widens the cluster
    EXPECT_EQ(t.cell(2, 0).wide(), Wide::spacer_head);
    EXPECT_EQ(t.text(1), "\u2764\u200D\u2764");
    EXPECT_EQ(t.cell(0, 1).wide(), Wide::wide);
    // The code points beyond the first move along with the cluster, so the grapheme flag has to
    // leave row 0 and appear on row 1.
    EXPECT_FALSE(t.row(0).grapheme());
    EXPECT_TRUE(t.row(1).grapheme());
    EXPECT_TRUE(t.cur().pending_wrap == false && t.cur().x == 2);

    Term u(3, 2);
    u.t.modes.set(Mode::grapheme_cluster, true);
    print(u, U"ab\u2764\uFE0F");
    EXPECT_EQ(u.cell(2, 0).wide(), Wide::spacer_head);
    EXPECT_EQ(u.text(1), "\u2764\uFE0F");
}

TEST(Print, OverwritingHalfOfAWideCharacterClearsIt) {
    Term t(4, 2);
    print(t, U"\u4E2D");
    // Column 1 is the spacer tail. Writing there must blank the first half in column 0 too, or a
    // wide cell would remain without its tail.
    t.s().cursorAbsolute(1, 0);
    print(t, U"x");
    EXPECT_EQ(t.text(0), " x");
    EXPECT_EQ(t.cell(0, 0).wide(), Wide::narrow);

    Term u(4, 2);
    print(u, U"abc\u4E2D");  // spacer head on row 0
    // Here the first half on row 1 is overwritten. The spacer head at the end of row 0 stood for
    // that character, so it must turn back into a narrow cell on the row above.
    u.s().cursorAbsolute(0, 1);
    print(u, U"x");
    EXPECT_EQ(u.cell(3, 0).wide(), Wide::narrow);
}

TEST(Print, SingleShiftTranslatesOneCell) {
    Term t(6, 1);
    t.s().charset.charsets[2] = Charset::dec_special;
    // A single shift lasts for one character: the first "q" goes through G2 and becomes a
    // line-drawing dash, the second is plain again.
    t.s().charset.single_shift = CharsetSlot::G2;
    print(t, U"qq");
    EXPECT_EQ(t.text(0), "\u2500q");

    Term u(6, 1);
    u.s().charset.charsets[0] = Charset::british;
    // The British set turns "#" into a pound sign. The ideograph has no place in that set and is
    // stored as a space, yet keeps the two-cell width of the character printed.
    print(u, U"#\u4E2D");
    EXPECT_EQ(u.cell(0, 0).codepoint(), 0xA3u);
    EXPECT_EQ(u.cell(1, 0).codepoint(), 0x20u);
    EXPECT_EQ(u.cell(1, 0).wide(), Wide::wide);
}

TEST(Print, InsertModeShiftsTheLine) {
    Term t(5, 1);
    print(t, U"abc");
    t.s().cursorAbsolute(1, 0);
    t.t.modes.set(Mode::insert, true);
    print(t, U"X");
    EXPECT_EQ(t.text(0), "aXbc");
    // In the last column there is nothing to the right to shift, so "Y" just fills the blank cell.
    t.s().cursorAbsolute(4, 0);
    print(t, U"Y");
    EXPECT_EQ(t.text(0), "aXbcY");
}

TEST(Print, StyledTextKeepsReferenceCounts) {
    Term t(5, 3);
    // Each round writes the same cells in another colour, so the old style's references must be
    // released as the new ones are taken. Eight characters in five columns also carry the text
    // over a wrap.
    for (int i = 0; i < 3; ++i) {
        t.s().cursor.style = fgRgb(std::uint8_t(i + 1));
        ASSERT_TRUE(t.s().syncCursorStyle());
        t.typeAt(0, 0, "hello wo");
        t.expectRefCountsConsistent();
    }
}

TEST(PromptMarks, PromptStartAndOptions) {
    Term t(8, 4);
    t.type("ls");
    // The cursor is in column 2 after "ls", so the mark first moves to a new line. Of the two
    // redraw options the first counts, and click_events=1 takes precedence over cl=m.
    ASSERT_TRUE(t.t.applyPromptMark({PromptMarkKind::prompt_start, "k=s;redraw=0;redraw=last;click_events=1;cl=m"}));
    EXPECT_EQ(t.cur().y, 1);
    EXPECT_EQ(t.cur().x, 0);
    EXPECT_EQ(t.row(1).semantic_prompt(), SemanticPrompt::prompt_continuation);
    EXPECT_EQ(t.t.flags.prompt_redraw(), PromptRedraw::none);
    EXPECT_EQ(t.s().prompt_click, (PromptClick{PromptClick::Tag::click_events, 0}));

    // The value 3 is not accepted for click_events, so cl=m decides this time; redraw=2 leaves the
    // setting at none.
    ASSERT_TRUE(t.t.applyPromptMark({PromptMarkKind::prompt_start, "redraw=2;click_events=3;cl=m"}));
    EXPECT_EQ(t.cur().y, 1);  // already at the line start
    EXPECT_EQ(t.row(1).semantic_prompt(), SemanticPrompt::prompt);
    EXPECT_EQ(t.t.flags.prompt_redraw(), PromptRedraw::none);
    EXPECT_EQ(t.s().prompt_click, (PromptClick{PromptClick::Tag::cl, 1}));

    t.type("$ ");
    EXPECT_EQ(t.cell(0, 1).semantic_content(), SemanticContent::prompt);
    ASSERT_TRUE(t.t.applyPromptMark({PromptMarkKind::input_start, ""}));
    t.type("x");
    EXPECT_EQ(t.cell(2, 1).semantic_content(), SemanticContent::input);
    ASSERT_TRUE(t.t.applyPromptMark({PromptMarkKind::output_start, ""}));
    EXPECT_EQ(t.row(1).semantic_prompt(), SemanticPrompt::prompt);  // not in column 0
    t.s().cursorHorizontalAbsolute(0);
    ASSERT_TRUE(t.t.applyPromptMark({PromptMarkKind::output_start, ""}));
    EXPECT_EQ(t.row(1).semantic_prompt(), SemanticPrompt::none);
}

TEST(PromptMarks, TextWrappedInAPromptContinuesIt) {
    Term t(3, 3);
    ASSERT_TRUE(t.t.applyPromptMark({PromptMarkKind::prompt_start, ""}));
    t.type("abcd");
    EXPECT_EQ(t.row(1).semantic_prompt(), SemanticPrompt::prompt_continuation);
    EXPECT_EQ(t.cur().semantic_content, SemanticContent::prompt);
}

// A page's map holds links for so many cells, at its largest fewer than the page has: past
// that the page is split at the cursor and every cell keeps its link. Only a row with more
// linked cells than the largest map holds leaves cells without one; the refusal is logged
// once per run of them, not once per cell.
TEST(Print, CellsAPageHasNoLinkRoomForAreLoggedOnce) {
    const auto refusals = [](testsupport::LogCapture& logs) {
        std::size_t n = 0;
        for (const std::string& line : logs.stderrLines())
            n += line.find("error reallocating for more hyperlink space") != std::string::npos ? 1 : 0;
        return n;
    };
    {
        Term t(1000, 40);
        ASSERT_TRUE(t.s().startHyperlink("https://example.com/a", std::nullopt));
        testsupport::LogCapture logs;
        // Fills 39 of the 40 rows, 39000 linked cells, so the screen does not scroll and row
        // numbers still match below.
        for (int i = 0; i < 1000 * 39; ++i) ASSERT_TRUE(t.t.print(U'x'));
        std::size_t linked = 0;
        for (std::uint16_t y = 0; y < 39; ++y)
            for (std::uint16_t x = 0; x < 1000; ++x) linked += t.cell(x, y).hyperlink() ? 1 : 0;
        EXPECT_EQ(linked, 1000u * 39);
        EXPECT_EQ(refusals(logs), 0u);
        EXPECT_NE(t.s().pages.first, t.s().pages.last) << "the page was split";
        t.expectRefCountsConsistent();
    }
    // All the linked cells are on one row, and a split between rows cannot spread them over two
    // pages.
    Term t(30000, 2);
    ASSERT_TRUE(t.s().startHyperlink("https://example.com/a", std::nullopt));
    testsupport::LogCapture logs;
    for (int i = 0; i < 30000; ++i) ASSERT_TRUE(t.t.print(U'x'));
    std::size_t linked = 0;
    for (std::uint16_t x = 0; x < 30000; ++x) linked += t.cell(x, 0).hyperlink() ? 1 : 0;
    // Guards the premise: if all cells got their link, the count of refusals below would prove
    // nothing.
    ASSERT_LT(linked, 30000u) << "the page took every link: no refusal to log";
    EXPECT_EQ(refusals(logs), 1u);
    t.expectRefCountsConsistent();
}

// Clusters under a link fill the page's grapheme and link maps side by side: each time one of them
// is full the page is copied into a larger one once, for both, not again a few cells later for the
// other (a page of linked clusters costs milliseconds to copy).
TEST(Print, LinkedClustersGrowTheirPageOnceForBothMaps) {
    Term t(500, 95);
    ASSERT_TRUE(t.s().startHyperlink("https://example.com/a", std::nullopt));
    std::size_t copies = 0;
    // A page copied into a larger one has a new address, so a change of the cursor's page address
    // counts as one copy.
    const Page* page = &t.s().cursorPage();
    for (int i = 0; i < 500 * 94; ++i) {
        ASSERT_TRUE(t.t.print(U'e'));
        ASSERT_TRUE(t.t.print(0x301));
        if (&t.s().cursorPage() != page) ++copies;
        page = &t.s().cursorPage();
    }
    // 9 copies; one for each map took 16.
    EXPECT_LE(copies, 10u);
    EXPECT_TRUE(t.cell(499, 93).hasGrapheme() && t.cell(199, 38).hyperlink());
}

}  // namespace
}  // namespace quorrel::testing
