/*
 * Builds small terminals, exports their page through PageFormatter as plain text, vt sequences or
 * html, and compares the result byte for byte. Content goes in through the Term helpers or
 * straight into cells and row flags. A PageFormatter then gets its options and cell range, and
 * formatPage runs it. Since formatPage takes the formatter by value, a test can change one field
 * and format again without state left from the call before. Two tests check the pin map, which
 * records the source cell of the output bytes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "ExportFixture.h"

namespace quorrel::testing {
namespace {

// One row of the table below: fill writes the content of a fresh cols by rows terminal, and unwrap
// and trim go into the options.
struct PlainCase {
    const char* name;
    std::uint16_t cols, rows;
    std::function<void(Term&)> fill;
    bool unwrap, trim;
    std::string want;
};

TEST(PageFormatter, PlainTextHoldsBackBlanksAndJoinsWrappedRows) {
    // Sets the wrap flags by hand, because "ab" does not fill its 4 columns and so would not wrap
    // by itself. This gives a wrapped row that ends in two blank cells.
    auto wrappedPair = [](Term& t) {
        t.typeAt(0, 0, "ab");
        t.row(0).setWrap(true);
        t.row(1).setWrapContinuation(true);
        t.typeAt(0, 1, "cd");
    };
    // Blank cells are written only once something follows them: in "gap", columns 1 and 2 become
    // two spaces because b stands in column 3. Typed spaces count as text unless trim is on, so "a
    // " stays three bytes although the row has six columns. With unwrap, the two blanks of a
    // wrapped row come out before the next row's text, giving "ab  cd"; without it the break
    // replaces them.
    const PlainCase cases[] = {
        {"gap", 6, 2,
         [](Term& t) {
             t.typeAt(0, 0, "a");
             t.typeAt(3, 0, "b");
         },
         false, false, "a  b"},
        {"trim on", 6, 2, [](Term& t) { t.typeAt(0, 0, "a  "); }, false, true, "a"},
        {"trim off", 6, 2, [](Term& t) { t.typeAt(0, 0, "a  "); }, false, false, "a  "},
        {"unwrap", 3, 2, [](Term& t) { t.type("abcdef"); }, true, false, "abcdef"},
        {"no unwrap", 3, 2, [](Term& t) { t.type("abcdef"); }, false, false, "abc\ndef"},
        {"wrapped blanks unwrap", 4, 2, wrappedPair, true, false, "ab  cd"},
        {"wrapped blanks no unwrap", 4, 2, wrappedPair, false, false, "ab\ncd"},
        {"leading blank rows", 3, 3, [](Term& t) { t.typeAt(0, 2, "x"); }, false, false, "\n\nx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Term t(c.cols, c.rows);
        c.fill(t);
        PageFormatter pf;
        pf.options = opts(FormatEmit::plain, c.unwrap, c.trim);
        EXPECT_EQ(formatPage(t, pf).text, c.want);
    }
}

TEST(PageFormatter, TrailingRowsAreReturnedAndContinueOnTheNextPage) {
    Term t(3, 3);
    t.typeAt(0, 0, "x");
    PageFormatter pf;
    pf.options = opts(FormatEmit::plain);
    auto out = formatPage(t, pf);
    EXPECT_EQ(out.text, "x");
    // The break after row 0 and those of the two blank rows are held back, which makes 3 pending
    // rows and 0 pending cells.
    EXPECT_EQ(out.trailing, (TrailingState{3, 0}));

    // A continuation only applies when the range starts on the page's first row.
    Term u(3, 2);
    u.typeAt(0, 0, "y");
    // The two pending rows become two breaks in front of y, and the 5 pending blanks vanish
    // because a break follows them. With start_y at 1 the continuation is ignored, so only row 1
    // itself is left pending.
    pf.continuation = TrailingState{2, 5};
    EXPECT_EQ(formatPage(u, pf).text, "\n\ny");
    pf.start_y = 1;
    EXPECT_EQ(formatPage(u, pf).text, "");
    EXPECT_EQ(formatPage(u, pf).trailing, (TrailingState{1, 0}));
}

TEST(PageFormatter, WideCharactersAreWrittenWhole) {
    Term t(3, 3);
    t.type("ab");
    ASSERT_TRUE(t.t.print(0x4E2D).has_value());  // does not fit: spacer head, then row 1
    ASSERT_EQ(t.cell(2, 0).wide(), Wide::spacer_head);
    ASSERT_EQ(t.cell(1, 1).wide(), Wide::spacer_tail);

    PageFormatter pf;
    pf.options = opts(FormatEmit::plain, true);
    // The end is inclusive, so this range covers just row 0: a, b and the spacer head. With unwrap
    // the wide character from row 1 is still written; without it the text stops at "ab".
    pf.end_x = 2;
    pf.end_y = 0;
    EXPECT_EQ(formatPage(t, pf).text, "ab\xe4\xb8\xad") << "a range ending on a spacer head takes the wrapped char";
    pf.options.unwrap = false;
    EXPECT_EQ(formatPage(t, pf).text, "ab");

    PageFormatter fromHead;
    fromHead.options = opts(FormatEmit::plain);
    fromHead.start_x = 2;
    EXPECT_EQ(formatPage(t, fromHead).text, "\xe4\xb8\xad") << "the spacer-head row is skipped without a break";

    // Starts on the right half of the wide character, whose text belongs to the cell at column 0,
    // yet the character is written.
    PageFormatter fromTail;
    fromTail.options = opts(FormatEmit::plain);
    fromTail.start_x = 1;
    fromTail.start_y = 1;
    EXPECT_EQ(formatPage(t, fromTail).text, "\xe4\xb8\xad");
}

TEST(PageFormatter, RectangleCutsEveryRow) {
    Term t(4, 3);
    t.type("abcdefghijkl");
    PageFormatter pf;
    pf.options = opts(FormatEmit::plain);
    // The rows are abcd, efgh and ijkl. As a rectangle, columns 1 to 2 are cut from each of them;
    // otherwise start_x applies only to the first row and end_x only to the last.
    pf.rectangle = true;
    pf.start_x = 1;
    pf.end_x = 2;
    EXPECT_EQ(formatPage(t, pf).text, "bc\nfg\njk");
    pf.rectangle = false;
    EXPECT_EQ(formatPage(t, pf).text, "bcd\nefgh\nijk");
}

TEST(PageFormatter, BackgroundCellsAreBlankInPlainAndSpacesInStyledOutput) {
    Term t(4, 1);
    t.typeAt(0, 0, "a");
    // A cell with a colour but no text. Plain output treats it as a trailing blank and drops it,
    // while the styled forms need a space to show the colour. The untouched columns 2 and 3 are
    // dropped in all three.
    t.cell(1, 0) = Cell::withPalette(4);
    PageFormatter pf;
    pf.options = opts(FormatEmit::plain);
    EXPECT_EQ(formatPage(t, pf).text, "a");
    pf.options.emit = FormatEmit::vt;
    EXPECT_EQ(formatPage(t, pf).text, "a\x1b[0m\x1b[48;5;4m \x1b[0m");
    pf.options.emit = FormatEmit::html;
    EXPECT_EQ(formatPage(t, pf).text,
              "<div style=\"font-family: monospace; white-space: pre;\">a"
              "<div style=\"display: inline;background-color: var(--vt-palette-4);\"> </div></div>");
}

TEST(PageFormatter, StyleAndLinkChanges) {
    Term t(4, 2);
    ASSERT_TRUE(t.s().startHyperlink("http://x/", std::nullopt).has_value());
    typeStyled(t, flagStyle(Style::bold), "a");
    t.type("\nb");
    t.s().endHyperlink();
    t.typeAt(2, 1, "c");
    typeStyled(t, flagStyle(Style::invisible), "d");

    PageFormatter pf;
    pf.options = opts(FormatEmit::plain);
    EXPECT_EQ(formatPage(t, pf).text, "a\nb cd") << "invisible text is still text in plain output";
    pf.options.emit = FormatEmit::vt;
    // The bold style is reset before the row break, vt rows end in CR LF rather than a lone LF,
    // and the link adds no bytes here.
    EXPECT_EQ(formatPage(t, pf).text, "\x1b[0m\x1b[1ma\x1b[0m\r\nb c\x1b[0m\x1b[8md\x1b[0m");
    pf.options.emit = FormatEmit::html;
    EXPECT_EQ(formatPage(t, pf).text,
              "<div style=\"font-family: monospace; white-space: pre;\">"
              "<div style=\"display: inline;font-weight: bold;\"><a href=\"http://x/\">a</div>\nb </a>c"
              "<div style=\"display: inline;visibility: hidden;\">d</div></div>");
}

TEST(PageFormatter, EmptyRangesWriteNothing) {
    Term t(4, 2);
    t.typeAt(0, 0, "ab");
    for (auto emit : {FormatEmit::plain, FormatEmit::vt, FormatEmit::html}) {
        PageFormatter pf;
        pf.options = opts(emit);
        // With a colour set, the empty results also show that no colour output is written for an
        // empty range. The three ranges start past the last column, end on an earlier row, and end
        // left of their start on the same row.
        pf.options.foreground = RGB{1, 2, 3};
        pf.start_x = 4;
        EXPECT_EQ(formatPage(t, pf).text, "");
        pf.start_x = 0;
        pf.start_y = 1;
        pf.end_y = 0;
        EXPECT_EQ(formatPage(t, pf).text, "");
        pf.start_y = 0;
        pf.start_x = 3;
        pf.end_x = 1;
        EXPECT_EQ(formatPage(t, pf).text, "");
    }
}

TEST(PageFormatter, CodepointMapLaterEntriesWin) {
    Term t(6, 1);
    t.typeAt(0, 0, "abc");
    CodepointReplacementMap map;
    // This entry covers b and c as well, but the later entries for them take precedence, so only a
    // becomes X. Replacement strings pass through html escaping like cell text.
    map.entries.push_back({'a', 'z', std::uint32_t('X')});
    map.entries.push_back({'b', 'b', std::string("\xce\xb2<")});
    map.entries.push_back({'c', 'c', std::string("\xff\xe2\x82")});  // bad UTF-8: one U+FFFD per bad start
    PageFormatter pf;
    pf.options = opts(FormatEmit::plain);
    pf.options.codepoint_map = &map;
    EXPECT_EQ(formatPage(t, pf).text, "X\xce\xb2<\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
    pf.options.emit = FormatEmit::html;
    EXPECT_EQ(formatPage(t, pf).text,
              "<div style=\"font-family: monospace; white-space: pre;\">X&#946;&lt;&#65533;&#65533;&#65533;</div>");
}

TEST(PageFormatter, WriterFailureEndsTheCall) {
    Term t(10, 1);
    t.typeAt(0, 0, "hello");
    PageFormatter pf;
    // Set by hand because formatPage, which would fill it in, expects the call to succeed. Five
    // characters cannot fit the 3 bytes of storage.
    pf.page = &t.pinAt(0, 0).node->page();
    pf.options = opts(FormatEmit::plain);
    char storage[3];
    FixedWriter w(storage);
    auto r = pf.format(w);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), WriteError::WriteFailed);
}

// Random pages: one coordinate per output byte, and in plain output every
// non-space byte of an ASCII cell maps back to that very cell.
TEST(PageFormatter, PinMapHasOneCoordinatePerByte) {
    // The fixed seed makes a failing round repeatable.
    std::mt19937 rng(12345);
    for (int round = 0; round < 40; ++round) {
        Term t(12, 6);
        std::uniform_int_distribution<int> pick(0, 99);
        for (int i = 0; i < 60; ++i) {
            const int k = pick(rng);
            if (k < 50) t.type(std::string(1, char('a' + k % 26)));
            else if (k < 58) t.type(" ");
            else if (k < 63) ASSERT_TRUE(t.t.print(0x4E2D).has_value());
            else if (k < 68) t.type("\n");
            else if (k < 73) typeStyled(t, flagStyle(Style::bold), "B");
            else if (k < 76) ASSERT_TRUE(t.t.print(0xE9).has_value());
            else if (k < 80) t.typeAt(std::uint16_t(k % 12), std::uint16_t(k % 6), "<&");
            else if (k < 83) t.cell(std::uint16_t(k % 12), std::uint16_t(k % 6)) = Cell::withPalette(1);
            else t.type(std::string(1, char('A' + k % 26)));
        }
        for (auto emit : {FormatEmit::plain, FormatEmit::vt, FormatEmit::html})
            for (bool unwrap : {false, true})
                for (bool trim : {false, true}) {
                    CoordinateList coords;
                    PageFormatter pf;
                    pf.options = opts(emit, unwrap, trim);
                    // Makes the styled forms write colour bytes that belong to no cell; these need
                    // a coordinate too.
                    pf.options.background = RGB{1, 2, 3};
                    pf.pin_map = PageFormatter::PinMapTarget{&coords, 0};
                    const auto out = formatPage(t, pf);
                    // Must hold before the loop below, which indexes coords by byte position.
                    ASSERT_EQ(coords.size(), out.text.size()) << int(emit) << unwrap << trim;
                    if (emit != FormatEmit::plain) continue;
                    const Page& page = t.pinAt(0, 0).node->page();
                    for (std::size_t i = 0; i < out.text.size(); ++i) {
                        const char ch = out.text[i];
                        if (ch == ' ' || ch == '\n' || (ch & 0x80)) continue;
                        EXPECT_EQ(page.getCell(coords[i].x, coords[i].y)->codepoint(), std::uint32_t(ch)) << i;
                    }
                }
    }
}

TEST(PageFormatter, PinMapCoordinatesOfBlanksAndBreaks) {
    Term t(4, 4);
    t.typeAt(1, 0, "a");
    t.typeAt(3, 0, "b");
    t.typeAt(0, 3, "c");
    CoordinateList coords;
    PageFormatter pf;
    pf.options = opts(FormatEmit::plain);
    pf.pin_map = PageFormatter::PinMapTarget{&coords, 0};
    ASSERT_EQ(formatPage(t, pf).text, " a b\n\n\nc");
    // A blank maps to its own cell, the break after a row with text to the last cell written there
    // (3, 0), and the break of a blank row to its column 0.
    const std::vector<PinMapCoordinate> want = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 0}, {0, 1}, {0, 2}, {0, 3}};
    EXPECT_EQ(std::vector<PinMapCoordinate>(coords.begin(), coords.end()), want);
}

}  // namespace
}  // namespace quorrel::testing
