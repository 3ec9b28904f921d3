// Printing runs: the run fast paths against printing one code point at a time.

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/terminal/screen/TerminalFixture.h"
#include "core/terminal/screen/VtFixture.h"
#include "terminal/screen/PrintRuns.h"

namespace quorrel::testing {
namespace {

// Two terminals that take the same operations, except that text goes to one
// as runs and to the other one code point at a time.
struct Pair {
    Term run;
    Term each;

    Pair(std::uint16_t cols, std::uint16_t rows, std::optional<std::uint64_t> scrollback = std::nullopt)
        : run(cols, rows, scrollback), each(cols, rows, scrollback) {}

    template <class F>
    void both(F&& f) {
        f(run);
        f(each);
    }

    // Every other slice of printable ASCII goes through printAscii, which
    // must do what printSlice does.
    bool asciiTurn = false;

    void print(const std::vector<std::uint32_t>& cps) {
        const bool ascii = std::ranges::all_of(cps, [](std::uint32_t c) { return c >= 0x20 && c < 0x7F; });
        if (ascii && (asciiTurn = !asciiTurn)) ASSERT_TRUE(run.t.printAscii(cps));
        else ASSERT_TRUE(run.t.printSlice(cps));
        for (std::uint32_t c : cps) ASSERT_TRUE(each.t.print(c));
    }
    void print(std::u32string_view text) { print(std::vector<std::uint32_t>(text.begin(), text.end())); }

    // Same cursor, previous character and pages: every row word (but its
    // cells offset), cell word, grapheme, link, style value and count.
    void expectSame(const std::string& context) {
        SCOPED_TRACE(context);
        const Cursor& a = run.cur();
        const Cursor& b = each.cur();
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.y, b.y);
        EXPECT_EQ(a.pending_wrap, b.pending_wrap);
        EXPECT_EQ(a.style_id, b.style_id);
        EXPECT_EQ(run.t.previous_char, each.t.previous_char);
        EXPECT_EQ(run.s().charset, each.s().charset);

        PageNode* na = run.s().pages.first;
        PageNode* nb = each.s().pages.first;
        for (int page = 0; na && nb; na = na->next, nb = nb->next, ++page) {
            Page& pa = na->page();
            Page& pb = nb->page();
            ASSERT_EQ(pa.size.rows, pb.size.rows) << "page " << page;
            ASSERT_EQ(pa.size.cols, pb.size.cols) << "page " << page;
            for (std::size_t y = 0; y < pa.size.rows; ++y) {
                const Row* ra = pa.getRow(y);
                const Row* rb = pb.getRow(y);
                EXPECT_EQ(ra->word >> 32, rb->word >> 32) << "flags of page " << page << " row " << y;
                const Cell* ca = pa.getCells(ra);
                const Cell* cb = pb.getCells(rb);
                for (std::size_t x = 0; x < pa.size.cols; ++x) {
                    ASSERT_EQ(ca[x].word, cb[x].word) << "page " << page << " cell " << x << "," << y;
                    if (ca[x].hasGrapheme()) {
                        auto ga = pa.lookupGrapheme(&ca[x]);
                        auto gb = pb.lookupGrapheme(&cb[x]);
                        ASSERT_EQ(ga.has_value(), gb.has_value());
                        if (ga) {
                            EXPECT_TRUE(std::ranges::equal(*ga, *gb)) << "grapheme at " << x << "," << y;
                        }
                    }
                    if (ca[x].hyperlink()) {
                        EXPECT_EQ(pa.lookupHyperlink(&ca[x]), pb.lookupHyperlink(&cb[x]));
                    }
                }
            }
            ASSERT_EQ(pa.styles.next_id, pb.styles.next_id) << "page " << page;
            EXPECT_EQ(pa.styles.count(), pb.styles.count()) << "live styles of page " << page;
            for (std::uint16_t id = 1; id < pa.styles.next_id; ++id) {
                EXPECT_EQ(pa.styles.refCount(pa.memory, id), pb.styles.refCount(pb.memory, id)) << "style " << id;
                if (pa.styles.refCount(pa.memory, id) != 0) {
                    EXPECT_EQ(pa.styles.get(pa.memory, id), pb.styles.get(pb.memory, id)) << "style " << id;
                }
            }
        }
        EXPECT_EQ(na == nullptr, nb == nullptr) << "page count";
        run.expectRefCountsConsistent();
    }
};

// Code points by kind; each piece of a random slice draws from one kind.
const std::vector<std::vector<std::uint32_t>> kinds = {
    // ASCII and Latin-1
    {'a', 'b', 'z', 'A', '0', ' ', '~', '#', 0xE9, 0xA0, 0xFF, 0xB5},
    // CJK, Hangul syllables, full-width forms
    {0x4E2D, 0x6587, 0x5B57, 0xAC00, 0xD55C, 0xFF21, 0x3000},
    // combining marks and zero-width code points
    {0x0301, 0x0308, 0x20DD, 0x200B, 0x200D, 0x0327},
    // emoji, modifiers, variation selectors, ZWJ, regional indicators
    {0x1F600, 0x1F44D, 0x1F3FD, 0x2764, 0x231A, 0x261D, 0xFE0F, 0xFE0E, 0x200D, 0x1F469, 0x1F1E6, 0x1F1F7, 0x1F468},
    // other scripts of single width, with their marks (Devanagari, Hangul jamo)
    {0x03B1, 0x0430, 0x0915, 0x094D, 0x0937, 0x093F, 0x0A95, 0x1100, 0x1161, 0x11A8, 0x0E01, 0x0E31},
    // controls below 16, the kitty placeholder, values past Unicode
    {0x01, 0x07, 0x0F, 0x10EEEE, 0x110000, 0x1FFFFF},
};

std::vector<std::uint32_t> randomSlice(std::mt19937& rng) {
    std::vector<std::uint32_t> out;
    const int pieces = std::uniform_int_distribution<int>(1, 4)(rng);
    for (int p = 0; p < pieces; ++p) {
        // Mostly ASCII and CJK, so runs get long.
        std::discrete_distribution<int> pick{10, 6, 2, 3, 2, 1};
        const auto& kind = kinds[std::size_t(pick(rng))];
        const int n = std::uniform_int_distribution<int>(1, 24)(rng);
        for (int i = 0; i < n; ++i)
            out.push_back(kind[std::uniform_int_distribution<std::size_t>(0, kind.size() - 1)(rng)]);
    }
    return out;
}

// Fills the screen one code point at a time with clusters, wide characters
// and letters, some under a link, some styled.
void fillWithClustersLinksAndWideText(Pair& p, std::mt19937& rng) {
    static const std::u32string_view pieces[] = {U"e\u0301", U"\u4E2D", U"a", U"\U0001F44D\U0001F3FD", U"\u2764\uFE0F"};
    auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    const std::size_t cells = std::size_t(p.run.t.cols) * p.run.t.rows;
    for (std::size_t i = 0; i < cells; i += 2) {
        const std::u32string_view piece = pieces[below(5)];
        const bool link = below(3) == 0;
        const Style st = below(2) ? fgRgb(std::uint8_t(below(3))) : Style{};
        p.both([&](Term& t) {
            t.cur().style = st;
            ASSERT_TRUE(t.s().syncCursorStyle());
            if (link) {
                ASSERT_TRUE(t.s().startHyperlink("http://example.com/f", std::nullopt));
            }
            for (char32_t c : piece) ASSERT_TRUE(t.t.print(c));
            t.s().endHyperlink();
        });
    }
    p.both([&](Term& t) {
        t.cur().style = Style{};
        ASSERT_TRUE(t.s().syncCursorStyle());
        t.s().cursorAbsolute(0, 0);
        t.cur().pending_wrap = false;
        t.t.modes.set(Mode::insert, true);
    });
}

// Cursor saves and restores and moves in origin mode, as a program that
// edits a line in insert mode makes them.
void moveAsAnEditorDoes(Pair& p, std::mt19937& rng) {
    auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    const int what = below(3);
    const auto row = std::uint16_t(1 + below(p.run.t.rows));
    const auto col = std::uint16_t(1 + below(p.run.t.cols));
    p.both([&](Term& t) {
        if (what == 0) t.t.saveCursor();
        else if (what == 1) t.t.restoreCursor();
        else {
            t.t.modes.set(Mode::origin, !t.t.modes.is<Mode::origin>());
            t.t.setCursorPos(row, col);
        }
    });
}

void runScenario(std::uint32_t seed, bool overFilledScreen = false) {
    std::mt19937 rng(seed);
    auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(rng) < percent; };
    auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };

    const std::uint16_t cols = std::uint16_t(2 + below(24));
    const std::uint16_t rows = std::uint16_t(2 + below(6));
    Pair p(cols, rows, chance(50) ? std::optional<std::uint64_t>(0) : std::nullopt);
    const bool clustering = chance(50);
    p.both([&](Term& t) { t.t.modes.set(Mode::grapheme_cluster, clustering); });
    if (chance(30)) {
        const std::uint16_t left = std::uint16_t(below(cols));
        const std::uint16_t right = std::uint16_t(left + below(cols - left));
        p.both([&](Term& t) {
            t.t.scrolling_region.left = left;
            t.t.scrolling_region.right = right;
        });
    }

    if (overFilledScreen) fillWithClustersLinksAndWideText(p, rng);
    if (::testing::Test::HasFatalFailure()) return;

    for (int step = 0; step < 40; ++step) {
        const int op = below(100);
        if (overFilledScreen && chance(10)) {
            moveAsAnEditorDoes(p, rng);
        } else if (op < 45) {
            p.print(randomSlice(rng));
        } else if (op < 55) {
            // Printable ASCII alone, as the stream hands over after a move;
            // often one letter, as after each change of style.
            std::vector<std::uint32_t> text(std::size_t(chance(30) ? 1 : 1 + below(20)));
            for (std::uint32_t& c : text) c = std::uint32_t(0x20 + below(0x5F));
            p.print(text);
        } else if (op < 70) {
            const Style st = chance(50) ? bgStyle(std::uint8_t(below(4))) : fgRgb(std::uint8_t(below(4)));
            const bool plain = chance(25);
            p.both([&](Term& t) {
                t.cur().style = plain ? Style{} : st;
                ASSERT_TRUE(t.s().syncCursorStyle());
            });
        } else if (op < 80) {
            const std::uint16_t x = std::uint16_t(below(cols));
            const std::uint16_t y = std::uint16_t(below(rows));
            p.both([&](Term& t) {
                t.s().cursorAbsolute(x, y);
                t.cur().pending_wrap = false;
            });
        } else if (op < 85) {
            const bool on = !p.run.cur().hyperlink_id;
            p.both([&](Term& t) {
                if (on) ASSERT_TRUE(t.s().startHyperlink("http://example.com/a", std::nullopt));
                else t.s().endHyperlink();
            });
        } else if (op < 89) {
            const Mode m = chance(overFilledScreen ? 15 : 50) ? Mode::insert : Mode::wraparound;
            p.both([&](Term& t) { t.t.modes.set(m, !t.t.modes.get(m)); });
        } else if (op < 92) {
            const bool single = chance(50);
            const Charset set = chance(50) ? Charset::dec_special : Charset::british;
            p.both([&](Term& t) {
                if (single) {
                    t.s().charset.charsets[2] = set;
                    t.s().charset.single_shift = CharsetSlot::G2;
                } else {
                    t.s().charset.charsets[0] = t.s().charset.charsets[0] == Charset::utf8 ? set : Charset::utf8;
                }
            });
        } else if (op < 96) {
            const bool protect = chance(50);
            const SemanticContent content = SemanticContent(below(3));
            p.both([&](Term& t) {
                t.cur().protected_ = protect;
                t.cur().semantic_content = content;
            });
        } else {
            p.both([&](Term& t) { ASSERT_TRUE(t.t.index()); });
        }
        if (::testing::Test::HasFatalFailure()) return;
        p.expectSame("seed " + std::to_string(seed) + " step " + std::to_string(step));
        if (::testing::Test::HasFailure()) return;
    }
}

// Runs the random scenarios on every vector target this CPU and build have.
TEST(PrintSlice, RandomMixesMatchPrintingOneCodePointAtATime) {
    // Many seeds on the best target, fewer on the others.
    std::uint32_t seeds = 400;
    for (std::int64_t target : hwy::SupportedAndGeneratedTargets()) {
        hwy::SetSupportedTargetsForTest(target);
        SCOPED_TRACE(print_runs::targetName());
        for (std::uint32_t seed = 1; seed <= seeds && !HasFailure(); ++seed) runScenario(seed);
        seeds = 60;
    }
    hwy::SetSupportedTargetsForTest(0);
}

// Insert mode shifts a row once for the characters printed onto it side by
// side: over clusters, links, wide characters and styles, at margins and
// across wraps it must leave what one shift per character leaves.
TEST(PrintSlice, InsertModeOverClustersLinksAndWideTextMatchesPrintingOneCodePointAtATime) {
    for (std::uint32_t seed = 1; seed <= 600 && !HasFailure(); ++seed) runScenario(seed, true);
}

void printEach(Term& t, std::u32string_view text) {
    for (char32_t c : text) ASSERT_TRUE(t.t.print(c));
}

void setStyle(Term& t, const Style& st) {
    t.cur().style = st;
    ASSERT_TRUE(t.s().syncCursorStyle());
}

// A row of wide characters, clusters and letters, some linked, some styled.
void mixedRow(Term& t, std::uint16_t y) {
    t.s().cursorAbsolute(0, y);
    printEach(t, U"ab\u4E2Dc");
    ASSERT_TRUE(t.s().startHyperlink("http://example.com/r", std::nullopt));
    printEach(t, U"e\u0301\u6587");
    t.s().endHyperlink();
    setStyle(t, fgRgb(7));
    printEach(t, U"de\u0301\u5B57f");
    setStyle(t, Style{});
}

struct InsertRunCase {
    const char* name;
    std::uint16_t cols;
    std::uint16_t mixedRows;  // rows filled with `mixedRow` from the top
    void (*more)(Term&);      // what else the case sets, or null
    int x;                    // where insert mode starts on the top row; -1: `more` says
    std::u32string_view text;
    const char* firstRow;  // as one code point at a time leaves it
};

void setMargins(Term& t, std::uint16_t left, std::uint16_t right) {
    t.t.scrolling_region.left = left;
    t.t.scrolling_region.right = right;
}

const InsertRunCase insertRunCases[] = {
    {"wide character split at the shift's end", 14, 1, nullptr, 1, U"XYZ", "aXYZb\u4E2Dce\u0301\u6587de\u0301"},
    {"a styled wide character pushed out by the character before the last", 8, 0,
     [](Term& t) {
         printEach(t, U"abcdef");
         setStyle(t, fgRgb(7));
         printEach(t, U"\u5B57");
         setStyle(t, Style{});
     },
     0, U"XY", "XYabcdef"},
    {"run over a wide character's tail", 14, 1, nullptr, 3, U"XY", "ab XY ce\u0301\u6587de\u0301\u5B57"},
    {"run across the row's end wraps", 10, 2, nullptr, 6, U"\u4E00\u4E8C\u4E09XY", "ab\u4E2Dce\u0301\u4E00\u4E8C"},
    {"run after a pending wrap", 10, 0,
     [](Term& t) {
         mixedRow(t, 1);
         t.s().cursorAbsolute(9, 0);
         printEach(t, U"z");
         t.t.modes.set(Mode::insert, true);
     },
     -1, U"XYZ", "         z"},
    {"run with autowrap off stops at the last column", 10, 1, [](Term& t) { t.t.modes.set(Mode::wraparound, false); },
     4, U"UVWXYZ\u4E00", "ab\u4E2DUVWXYZ"},
    {"run across the right margin", 14, 2, [](Term& t) { setMargins(t, 2, 9); }, 4, U"UV\u4E00WXYZ",
     "ab\u4E2DUV\u4E00WX\u5B57f"},
    {"run from left of the left margin", 14, 1, [](Term& t) { setMargins(t, 3, 11); }, 0, U"UVWXY",
     "UVWXY ce\u0301\u6587de\u0301f"},
    {"clusters join the run's cells", 14, 1, [](Term& t) { t.t.modes.set(Mode::grapheme_cluster, true); }, 2,
     U"xe\u0301\u2764\uFE0Fy\U0001F44D\U0001F3FDz", "abxe\u0301\u2764\uFE0Fy\U0001F44D\U0001F3FDz ce\u0301"},
    {"a link and a style carried over linked clusters", 14, 1,
     [](Term& t) {
         setStyle(t, bgStyle(3));
         ASSERT_TRUE(t.s().startHyperlink("http://example.com/i", std::nullopt));
     },
     5, U"XY\u4E00", "ab\u4E2DcXY\u4E00e\u0301\u6587de\u0301"},
    {"origin mode and a restored cursor inside margins", 14, 2,
     [](Term& t) {
         t.t.modes.set(Mode::enable_left_right_margin, true);
         t.t.setLeftAndRightMargin(3, 12);
         t.t.modes.set(Mode::origin, true);
         t.t.setCursorPos(1, 2);
         t.t.saveCursor();
         t.t.setCursorPos(2, 5);
         t.t.restoreCursor();
         t.t.modes.set(Mode::insert, true);
     },
     -1, U"XY\u4E00Z", "ab XY\u4E00Z ce\u0301 f"},
};

// Insert mode's one shift per row against one shift per character, at the
// places where the two could part.
TEST(PrintSlice, InsertRunsEndAsOneCharacterAtATimeAtTheirEdges) {
    for (const InsertRunCase& c : insertRunCases) {
        SCOPED_TRACE(c.name);
        Pair p(c.cols, 3);
        p.both([&](Term& t) {
            for (std::uint16_t y = 0; y < c.mixedRows; ++y) mixedRow(t, y);
            if (c.more) c.more(t);
            if (c.x >= 0) {
                t.s().cursorAbsolute(std::uint16_t(c.x), 0);
                t.cur().pending_wrap = false;
                t.t.modes.set(Mode::insert, true);
            }
        });
        if (HasFatalFailure()) return;
        p.print(c.text);
        p.expectSame(c.name);
        EXPECT_EQ(p.run.text(0), c.firstRow);
    }
}

// Marks that join the clusters of an insert-mode run (or, without
// clustering, are added to the cell before them) shift nothing, so the run
// shifts its row of clusters once, not once per cluster. Past a cell's 64
// joined code points the cell keeps the newest 64, and the next code point is
// measured against them.
TEST(PrintSlice, InsertRunsTakeTheMarksOfTheirClustersAlong) {
    for (const bool clustering : {true, false}) {
        SCOPED_TRACE(clustering ? "clustering" : "marks added to the cell before");
        Pair p(40, 2);
        p.both([&](Term& t) {
            t.t.modes.set(Mode::grapheme_cluster, clustering);
            for (int i = 0; i < 39; ++i) printEach(t, U"e\u0301");
            t.s().cursorAbsolute(0, 0);
            t.t.modes.set(Mode::insert, true);
        });
        if (HasFatalFailure()) return;
        WorkMeter meter;
        probeWork = 0;
        pageWork = 0;
        p.run.t.work = &meter;
        std::u32string clusters;
        for (int i = 0; i < 10; ++i) clusters += U"a\u0301";
        p.print(clusters);
        p.run.t.work = nullptr;
        p.expectSame("ten clusters");
        EXPECT_LT(meter.used, 2 * 40 * WorkMeter::grapheme) << "one shift of the row's clusters";

        // The joiner past the 64th is kept, so the emoji after it joins the cluster.
        const std::u32string marks = U"\U0001F600" + std::u32string(64, U'\u0308') + U"\u200D\U0001F600z";
        p.print(marks);
        p.expectSame("a mark past a cell's 64");
        const auto kept = p.run.s().cursorPage().lookupGrapheme(&p.run.cell(10, 0));
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->size(), 64u);
    }
}

// A chain of 20,001 people joined by ZWJ is one cluster in one wide cell, its newest code
// points kept, whether printed as a slice or one code point at a time.
TEST(PrintSlice, AChainOfPeoplePastSixtyFourCodePointsIsOneCell) {
    Pair p(40, 3);
    p.both([](Term& t) { t.t.modes.set(Mode::grapheme_cluster, true); });
    std::u32string chain = U"\U0001F9D1";
    for (int i = 0; i < 20000; ++i) chain += U"\u200D\U0001F9D1";
    p.print(chain + U"z");
    p.expectSame("the chain");
    EXPECT_EQ(p.run.cur().y, 0);
    EXPECT_EQ(p.run.cur().x, 3);
    EXPECT_EQ(p.run.cell(0, 0).wide(), Wide::wide);
    EXPECT_EQ(p.run.cell(2, 0).codepoint(), U'z');
    const auto kept = p.run.s().cursorPage().lookupGrapheme(&p.run.cell(0, 0));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->size(), 64u);
    EXPECT_EQ(kept->back(), 0x1F9D1u);
}

TEST(PrintSlice, AsciiOverOtherStylesKeepsReferenceCounts) {
    Pair p(12, 2);
    p.both([](Term& t) {
        for (std::uint8_t i = 0; i < 3; ++i) {
            t.cur().style = i == 1 ? bgStyle(3) : fgRgb(i);
            ASSERT_TRUE(t.s().syncCursorStyle());
            t.type("abcd");
        }
        // Erased cells with a background colour, then the cursor's style.
        t.cur().style = bgStyle(5);
        ASSERT_TRUE(t.s().syncCursorStyle());
        t.s().cursorAbsolute(0, 1);
        t.t.eraseLine(EraseLine::right, false);
        t.cur().style = fgRgb(9);
        ASSERT_TRUE(t.s().syncCursorStyle());
        t.s().cursorAbsolute(0, 0);
    });
    p.print(U"ABCDEFGHIJKLMNOPQRS");
    p.expectSame("overwrite");
    p.run.expectRefCountsConsistent();
    EXPECT_EQ(p.run.screenText(), "ABCDEFGHIJKL|MNOPQRS");
}

TEST(PrintSlice, RunStopsAtWideGraphemeAndLinkedCellsAndResumes) {
    Pair p(16, 2);
    p.both([](Term& t) {
        for (char32_t c : std::u32string_view(U"ab\u4E2Dcde\u0301f")) ASSERT_TRUE(t.t.print(c));
        ASSERT_TRUE(t.s().startHyperlink("http://x", std::nullopt));
        ASSERT_TRUE(t.t.print('g'));
        t.s().endHyperlink();
        t.s().cursorAbsolute(0, 0);
    });
    p.print(U"0123456789");
    p.expectSame("overwrite");
    EXPECT_EQ(p.run.text(0), "0123456789");
    EXPECT_FALSE(p.run.cell(8, 0).hyperlink());
}

// A long run over cells the fast paths leave to `print` (wide cells one
// column off, cells with graphemes) goes on after each such cell from where
// it was cut, across lines and scrolling.
// Runs under the cursor's link write their cells and map entries together; a page whose map
// fills grows, and one whose map is at its largest before its rows are is split at the cursor.
// Across all that, runs leave what printing one code point at a time leaves: screens of one
// link (past a page's largest map), of wide text, and lines of a link each as `ls` prints them.
TEST(PrintSlice, LinkedRunsMatchPrintingOneCodePointAtATime) {
    Pair p(132, 50);
    p.both([](Term& t) { ASSERT_TRUE(t.s().startHyperlink("https://example.com/one", std::nullopt)); });
    for (int i = 0; i < 4; ++i) {
        p.print(std::u32string(20000, U'a'));
        p.expectSame("letters, " + std::to_string(i));
        if (HasFailure()) return;
    }
    p.print(std::u32string(3000, U'\u4E2D'));
    p.expectSame("wide");
    p.both([](Term& t) {
        t.s().endHyperlink();
        t.s().cursorAbsolute(0, 0);
    });
    p.print(U"plain over the linked cells");
    p.expectSame("plain over links");
    for (int i = 0; i < 1500 && !HasFailure(); ++i) {
        const std::string name = "file_" + std::to_string(i) + ".txt";
        p.both([&](Term& t) {
            ASSERT_TRUE(t.s().startHyperlink("file://host/home/user/" + name, std::nullopt));
            for (char c : name) ASSERT_TRUE(t.t.print(std::uint8_t(c)));
            t.s().endHyperlink();
            t.t.carriageReturn();
            ASSERT_TRUE(t.t.index());
        });
    }
    p.expectSame("a link per line");
}

// A letter repeated inside a link by REP, over more cells than one page's map can hold: every
// cell, on the screen and in the scrollback, carries the link.
TEST(PrintSlice, RepeatInsideALinkLinksEveryCellAcrossPages) {
    Vt vt(132, 50);
    vt.feed("\x1b]8;id=x;https://example.com/r\x1b\\a");
    for (int i = 0; i < 3; ++i) vt.feed("\x1b[65535b");
    vt.feed("\x1b]8;;\x1b\\");
    std::uint64_t cells = 0;
    int pages = 0;
    for (PageNode* n = vt.term.s().pages.first; n; n = n->next, ++pages) {
        Page& page = n->page();
        for (std::size_t y = 0; y < page.size.rows; ++y) {
            const Cell* row = page.getCells(page.getRow(y));
            for (std::size_t x = 0; x < page.size.cols; ++x) {
                if (row[x].codepoint() != 'a') continue;
                ++cells;
                const auto id = page.lookupHyperlink(&row[x]);
                ASSERT_TRUE(id.has_value()) << "page " << pages << " cell " << x << "," << y;
                ASSERT_EQ(page.hyperlinkUri(*id), "https://example.com/r");
            }
        }
    }
    EXPECT_EQ(cells, 1u + 3u * 65535u);
    EXPECT_GT(pages, 2);
    vt.term.expectRefCountsConsistent();
    // Reflowed narrower and back, and partly erased, the pages keep their links' books.
    for (const std::uint16_t cols : {97, 132}) {
        ASSERT_TRUE(vt.t().resize(&vt.term.alloc, {std::nullopt, cols, 50}));
        vt.term.expectRefCountsConsistent();
        if (HasFailure()) return;
    }
    vt.feed("\x1b[20;1H\x1b[J\x1b[10;5H\x1b[1K");
    vt.term.expectRefCountsConsistent();
}

TEST(PrintSlice, LongRunsResumeAfterCellsTheyCannotWrite) {
    Pair p(10, 3);
    p.both([](Term& t) {
        for (int i = 0; i < 15; ++i) ASSERT_TRUE(t.t.print(U'\u4E2D'));
        t.s().cursorAbsolute(1, 0);
    });
    p.print(std::u32string(40, U'\u6587'));
    p.expectSame("wide over wide, one column off");

    p.both([](Term& t) {
        for (int i = 0; i < 30; ++i)
            for (char32_t c : std::u32string_view(i % 3 ? U"e" : U"e\u0301")) ASSERT_TRUE(t.t.print(c));
        t.s().cursorAbsolute(0, 0);
    });
    p.print(std::u32string(45, U'\u00E9'));
    p.expectSame("narrow over graphemes");
    p.run.expectRefCountsConsistent();
}

TEST(PrintSlice, WideRunAcrossTheRightEdge) {
    // "a" and two wide characters fill columns 0-4; column 5 is the last
    // before the edge (or before a right margin inside the screen).
    struct Case {
        std::uint16_t cols;
        Wide lastCell;
        bool wrap;
    };
    for (const Case& c : {Case{6, Wide::spacer_head, true}, Case{8, Wide::narrow, false}}) {
        SCOPED_TRACE(c.cols);
        Pair p(c.cols, 3);
        p.both([&](Term& t) {
            t.t.scrolling_region.right = 5;
            t.type("a");
        });
        p.print(U"\u4E2D\u6587\u5B57\u4E00");
        p.expectSame("wide run");
        EXPECT_EQ(p.run.cell(5, 0).wide(), c.lastCell);
        EXPECT_EQ(p.run.row(0).wrap(), c.wrap);
        EXPECT_EQ(p.run.row(1).wrap_continuation(), c.wrap);
        EXPECT_EQ(p.run.text(1), "\u5B57\u4E00");
    }
}

// A wide character or a widened cluster that wraps into a one-column region
// has no room for two cells there; the cursor stays inside the grid.
TEST(PrintSlice, WrapIntoAOneColumnRegionStaysInTheGrid) {
    {
        // Cursor right of a one-column region at column 8 of 10.
        Pair p(10, 3);
        p.both([](Term& t) {
            t.t.scrolling_region.left = t.t.scrolling_region.right = 8;
            t.s().cursorAbsolute(9, 0);
        });
        p.print(U"\u4E2D\u6587");
        p.expectSame("wide");
        EXPECT_LT(p.run.cur().x, 10);
        EXPECT_EQ(p.run.cell(8, 1).wide(), Wide::narrow);
        EXPECT_EQ(p.run.cell(9, 1).word, 0u);
    }
    {
        // U+261D is narrow; VS16 would widen it on the last column.
        Pair p(6, 3);
        p.both([](Term& t) {
            t.t.modes.set(Mode::grapheme_cluster, true);
            t.t.scrolling_region.left = t.t.scrolling_region.right = 5;
            t.s().cursorAbsolute(5, 0);
        });
        p.print(U"\u261D\uFE0F");
        p.expectSame("cluster");
        EXPECT_EQ(p.run.cur().x, 5);
        EXPECT_EQ(p.run.text(0), "     \u261D\uFE0F");
        EXPECT_EQ(p.run.cell(5, 0).wide(), Wide::narrow);
    }
}

TEST(PrintSlice, ClustersInOneRunMatch) {
    for (bool clustering : {false, true}) {
        Pair p(20, 2);
        p.both([&](Term& t) { t.t.modes.set(Mode::grapheme_cluster, clustering); });
        // e + acute; Devanagari "ksi" (ka virama ssa vowel-sign-i); a family.
        p.print(U"e\u0301x\u0915\u094D\u0937\u093F \U0001F469\u200D\U0001F467!");
        p.expectSame(clustering ? "clustering" : "no clustering");
        EXPECT_TRUE(p.run.cell(0, 0).hasGrapheme());
        EXPECT_EQ(p.run.cur().x, p.each.cur().x);
    }
}

void expectKernelsAgree(std::size_t length) {
    std::vector<std::uint32_t> cps(length, 'x');
    std::vector<std::uint64_t> cells(length, print_runs::plainPattern(5));
    for (std::size_t stop = 0; stop <= cps.size(); ++stop) {
        auto c = cps;
        auto w = cells;
        if (stop < c.size()) {
            c[stop] = stop % 2 ? 0x100 : 0x0F;
            w[stop] |= std::uint64_t(1) << 45;  // a link
        }
        EXPECT_EQ(print_runs::byteRangeLength(c.data(), c.size()), stop);
        EXPECT_EQ(print_runs::plainPrefix(w.data(), w.size(), print_runs::plainPattern(5)), stop);
        EXPECT_EQ(print_runs::writeNarrowPlain(w.data(), c.data(), w.size(), print_runs::plainPattern(5), 7), stop);
        for (std::size_t i = 0; i < stop; ++i) ASSERT_EQ(w[i], 7u | (std::uint64_t('x') << 2));
        if (stop < w.size()) {
            EXPECT_EQ(w[stop], cells[stop] | (std::uint64_t(1) << 45));
        }
    }
}

TEST(PrintSlice, KernelsAgreeWithTheirDefinitionOnEveryTarget) {
    // Short runs take the scalar forms, longer ones the kernels.
    for (std::size_t length : {print_runs::shortRun - 1, std::size_t(37)})
        for (std::int64_t target : hwy::SupportedAndGeneratedTargets()) {
            hwy::SetSupportedTargetsForTest(target);
            SCOPED_TRACE(print_runs::targetName());
            expectKernelsAgree(length);
        }
    hwy::SetSupportedTargetsForTest(0);
}

}  // namespace
}  // namespace quorrel::testing
