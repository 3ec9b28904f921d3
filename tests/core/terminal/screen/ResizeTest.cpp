// Resizing a terminal: reflow of the primary screen, rows taken from and
// given to the scrollback, saved cursors, tab stops and the alternate screen.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "core/terminal/screen/TerminalFixture.h"
#include "core/terminal/screen/VtFixture.h"

namespace quorrel::testing {
namespace {

std::expected<void, Error> resize(Term& t, std::uint16_t cols, std::uint16_t rows,
                                  std::optional<Terminal::CellSize> cell = std::nullopt) {
    return t.t.resize(&t.alloc, {cell, cols, rows});
}

std::string flags(Term& t, std::uint32_t y, PointTag tag = PointTag::active) {
    const Row& r = t.row(y, tag);
    return std::string(r.wrap() ? "W" : "") + (r.wrap_continuation() ? "C" : "");
}

std::uint64_t scrollback(Term& t) { return t.s().pages.total_rows - t.s().pages.rows; }

TEST(Reflow, NarrowingSplitsAndWideningJoinsAgain) {
    Term t(10, 5);
    t.type("abcdefghij\nxy");
    ASSERT_TRUE(resize(t, 4, 5));
    EXPECT_EQ(t.screenText(), "abcd|efgh|ij|xy|");
    EXPECT_EQ(flags(t, 0) + "," + flags(t, 1) + "," + flags(t, 2) + "," + flags(t, 3), "W,WC,C,");
    EXPECT_EQ(t.cur().x, 2);
    EXPECT_EQ(t.cur().y, 3);

    ASSERT_TRUE(resize(t, 8, 5));
    EXPECT_EQ(t.screenText(), "abcdefgh|ij|xy||");
    ASSERT_TRUE(resize(t, 12, 5));
    EXPECT_EQ(t.screenText(), "abcdefghij|xy|||");
    EXPECT_EQ(flags(t, 0), "");
    EXPECT_EQ(t.cur().y, 1);
    t.expectRefCountsConsistent();
}

TEST(Reflow, WideCharactersAtTheEdgeAndAtWidthOne) {
    Term t(5, 3);
    t.type("ab");
    ASSERT_TRUE(t.t.print(0x4E00));
    t.type("c");
    ASSERT_TRUE(resize(t, 3, 3));
    EXPECT_EQ(t.text(0), "ab>");
    EXPECT_EQ(t.text(1),
              "\xE4\xB8\x80"
              "c");

    Term one(4, 3);
    ASSERT_TRUE(one.t.print(0x4E00));
    one.type("x");
    ASSERT_TRUE(resize(one, 1, 3));
    EXPECT_EQ(one.text(0), "");
    EXPECT_EQ(one.cell(0, 0).wide(), Wide::narrow);
    EXPECT_EQ(one.text(1), "x");
}

TEST(Reflow, BlankTailsAreDroppedButBackgroundCellsAndPromptMarksStay) {
    Term t(6, 4);
    t.type("ab");
    t.s().cursor.style = bgStyle(4);
    ASSERT_TRUE(t.s().syncCursorStyle());
    t.t.eraseLine(EraseLine::right, false);  // background cells to the end of the row
    t.s().cursor.style = Style{};
    ASSERT_TRUE(t.s().syncCursorStyle());
    t.type("\n");
    t.row(1).setSemanticPrompt(SemanticPrompt::prompt);
    t.typeAt(0, 2, "z");
    ASSERT_TRUE(resize(t, 4, 4));
    // The background cells are content: the first line wraps.
    EXPECT_EQ(t.text(0), "ab");
    EXPECT_EQ(flags(t, 0), "W");
    EXPECT_EQ(t.cell(0, 1).content_tag(), ContentTag::bg_color_palette);
    EXPECT_EQ(t.row(2).semantic_prompt(), SemanticPrompt::prompt);
    EXPECT_EQ(t.text(3), "z");
}

TEST(Reflow, KeepsStylesGraphemesAndLinks) {
    Term t(8, 3);
    t.s().cursor.style = fgRgb(7);
    ASSERT_TRUE(t.s().syncCursorStyle());
    ASSERT_TRUE(t.s().startHyperlink("http://example.com/x", std::nullopt));
    t.type("abcde");
    ASSERT_TRUE(t.t.print(0x0301));
    t.s().endHyperlink();
    t.type("fg");
    for (std::uint16_t w : {3, 5, 9}) {
        ASSERT_TRUE(resize(t, w, 3)) << w;
        t.expectRefCountsConsistent();
    }
    EXPECT_EQ(t.text(0),
              "abcde\xCC\x81"
              "fg");
    const Pin e = t.pinAt(4, 0);
    Page& page = e.node->page();
    ASSERT_TRUE(page.lookupHyperlink(e.cellPtr()).has_value());
    EXPECT_EQ(page.hyperlinkUri(*page.lookupHyperlink(e.cellPtr())), "http://example.com/x");
    EXPECT_FALSE(page.lookupHyperlink(t.pinAt(6, 0).cellPtr()).has_value());
    EXPECT_EQ(page.styles.get(page.memory, t.cell(6, 0).style_id()).fg_color, Color::rgb(7, 0, 0));
}

TEST(Reflow, ManyDistinctStylesGrowTheNewPage) {
    Term t(400, 2);
    for (int i = 0; i < 300; ++i) {
        Style s;
        s.fg_color = Color::rgb(std::uint8_t(i % 256), std::uint8_t(i / 256 + 1), 0);
        t.s().cursor.style = s;
        ASSERT_TRUE(t.s().syncCursorStyle());
        t.type("x");
    }
    ASSERT_TRUE(resize(t, 150, 2));
    for (int i = 0; i < 300; i += 37) {
        const Pin p = t.pinAt(std::uint16_t(i % 150), std::uint32_t(i / 150), PointTag::screen);
        Page& page = p.node->page();
        const Style& s = page.styles.get(page.memory, p.cellPtr()->style_id());
        EXPECT_EQ(s.fg_color, Color::rgb(std::uint8_t(i % 256), std::uint8_t(i / 256 + 1), 0)) << i;
    }
    t.expectRefCountsConsistent();
}

// Line `i` of a mixed fill, `len` letters long: every 7th coloured, a
// combining mark on every 97th, a wide character on every 19th.
void writeMixedLine(Term& t, int i, int len, bool linked) {
    t.s().cursor.style = i % 7 == 0 ? fgRgb(std::uint8_t(1 + i % 3)) : Style{};
    ASSERT_TRUE(t.s().syncCursorStyle());
    if (linked) {
        ASSERT_TRUE(t.s().startHyperlink("http://example.com/" + std::to_string(i % 3), std::nullopt));
    }
    for (int c = 0; c < len; ++c) ASSERT_TRUE(t.t.print(std::uint32_t('a' + (i + c) % 26)));
    if (i % 97 == 0) {
        ASSERT_TRUE(t.t.print(0x0301));
    }
    if (i % 19 == 0) {
        ASSERT_TRUE(t.t.print(0x4E00));
    }
    t.s().endHyperlink();
}

// Many pages of mixed lines: long ones that wrap at 80, styles, graphemes,
// wide characters, blank lines and links at the end; with `plain` text alone.
void fillMixed(Term& t, int lines, bool plain = false) {
    for (int i = 0; plain && i < lines; ++i) t.type(std::string(std::size_t(20 + i % 90), 'p') + "\n");
    for (int i = 0; !plain && i < lines; ++i) {
        writeMixedLine(t, i, i % 17 == 0 ? 0 : i % 5 == 0 ? 100 : 20 + i % 40, i + 3 >= lines);
        t.type("\n");
    }
}

// Every row of the screen and scrollback: text, wrap flags, each cell's
// colour and link.
std::vector<std::string> dumpAll(Term& t) {
    std::vector<std::string> rows;
    const std::uint64_t total = t.s().pages.total_rows;
    for (std::uint32_t y = 0; y < total; ++y) {
        std::string out;
        const Pin p = t.pinAt(0, y, PointTag::screen);
        Page& page = p.node->page();
        out += t.text(y, PointTag::screen) + "[" + flags(t, y, PointTag::screen) + "]";
        const Cell* cells = page.getCells(p.rowPtr());
        for (std::size_t x = 0; x < page.size.cols; ++x) {
            if (const std::uint16_t id = cells[x].style_id())
                out += " s" + std::to_string(x) + "=" +
                       std::to_string(page.styles.get(page.memory, id).fg_color.rgbValue().r);
            if (auto link = page.lookupHyperlink(&cells[x]))
                out += " l" + std::to_string(x) + "=" + std::string(page.hyperlinkUri(*link));
        }
        rows.push_back(std::move(out));
    }
    return rows;
}

// The first row where two dumps differ, or nothing.
std::string firstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (std::size_t y = 0; y < std::max(a.size(), b.size()); ++y) {
        const std::string left = y < a.size() ? a[y] : "(none)", right = y < b.size() ? b[y] : "(none)";
        if (left != right) return "row " + std::to_string(y) + ": " + left + " / " + right;
    }
    return {};
}

// Pages in standard blocks: the ones a reflow takes again.
std::size_t standardPages(Term& t) {
    std::size_t n = 0;
    for (PageNode* p = t.s().pages.first; p; p = p->next) n += !p->nonstandard;
    return n;
}

// Switching widths back and forth reuses the copied pages and the blocks a
// narrower list left over: what they held before must never show through.
TEST(Reflow, PagesUsedAgainComeOutAsAFreshReflowMakesThem) {
    const std::vector<std::vector<std::uint16_t>> cases = {
        {132, 80, 132}, {40, 132, 40}, {132, 80, 132, 80, 132}, {200, 30, 200, 80}, {80, 132, 80}};
    for (const auto& widths : cases) {
        SCOPED_TRACE(::testing::PrintToString(widths));
        Term cycled(80, 24, 64u << 20), once(80, 24, 64u << 20);
        fillMixed(cycled, 3000);
        fillMixed(once, 3000);
        ASSERT_GT(standardPages(cycled), 4u);
        for (std::uint16_t w : widths) ASSERT_TRUE(resize(cycled, w, 24));
        if (widths.back() != 80) {
            ASSERT_TRUE(resize(once, widths.back(), 24));
        }
        EXPECT_EQ(firstDifference(dumpAll(cycled), dumpAll(once)), "");
        EXPECT_EQ(cycled.cur().x, once.cur().x);
        EXPECT_EQ(cycled.cur().y, once.cur().y);
        cycled.expectRefCountsConsistent();
    }
}

// The blocks a narrowing left over stay mapped for the next widening until
// the idle memory release gives them back.
TEST(Reflow, BlocksLeftOverWaitForTheIdleRelease) {
    Term t(80, 24, 64u << 20);
    fillMixed(t, 3000, true);
    ASSERT_TRUE(resize(t, 132, 24));
    const std::uint64_t wideBytes = t.s().pages.bytes_in_use;
    ASSERT_TRUE(resize(t, 80, 24));
    PagePool& pool = t.s().pages.pools.pages;
    const std::size_t left = pool.dirty.size();
    EXPECT_GT(left, 0u);
    EXPECT_GE(t.s().pages.bytes_in_use + left * standardBlockSize, wideBytes);

    const std::size_t created = pool.created;
    ASSERT_TRUE(resize(t, 132, 24));
    EXPECT_EQ(pool.created, created);
    EXPECT_LT(pool.dirty.size(), left);
    ASSERT_TRUE(resize(t, 80, 24));
    EXPECT_EQ(pool.dirty.size(), left);
    const std::size_t freeBefore = pool.free.size();
    EXPECT_GE(t.t.releaseIdleMemory(), left * standardBlockSize);
    EXPECT_EQ(pool.dirty.size(), 0u);
    EXPECT_EQ(pool.free.size(), freeBefore + left);
}

// A screen that never outgrew the blocks made with it keeps them mapped too: a column switch
// there (thousands a second from some programs) must not fault every page in again.
TEST(Reflow, BlocksOfAFreshScreenAreKeptMappedByAWidthChange) {
    Term t(80, 24, 64u << 20);
    PagePool& pool = t.s().pages.pools.pages;
    const std::size_t created = pool.created;
    ASSERT_TRUE(resize(t, 132, 24));
    ASSERT_TRUE(resize(t, 80, 24));
    EXPECT_GT(pool.dirty.size(), 0u);
    EXPECT_EQ(pool.created, created);
}

// Column switches (DECCOLM) over a scrollback: made as the output road makes
// them, over several holds of a meter with a pause, or in one go.
struct SwitchTerm {
    Term t{80, 24, 64u << 20};
    Pin* early = nullptr;  // a pin deep in the scrollback, as an image placement keeps one
    Pin* late = nullptr;   // one on the screen

    explicit SwitchTerm(bool plain) : SwitchTerm([plain](Term& t) { fillMixed(t, 1500, plain); }) {}
    explicit SwitchTerm(const std::function<void(Term&)>& fill) {
        t.t.modes.set(Mode::enable_mode_3, true);
        fill(t);
        t.typeAt(0, 10, "saved");
        t.t.saveCursor();
        t.typeAt(2, 20, "cursor");
        early = *t.s().pages.trackPin(t.pinAt(7, 300, PointTag::screen));
        late = *t.s().pages.trackPin(t.pinAt(3, 12));
    }

    // The holds taken; `between` runs before each hold after the first.
    int switchInHolds(bool wide, const std::function<void(int hold)>& between = {}) {
        WorkMeter work;
        work.pauseAt = 20'000;
        t.t.work = &work;
        EXPECT_TRUE(t.t.setColumnMode(&t.alloc, wide));
        int holds = 1;
        while (t.t.switchingColumns()) {
            if (between) between(holds);
            work.used = 0;
            ++holds;
            if (t.t.switchingColumns()) {
                EXPECT_TRUE(t.t.resumeColumnSwitch());
            }
        }
        t.t.work = nullptr;
        return holds;
    }
    void switchInOneGo(bool wide) { EXPECT_TRUE(t.t.setColumnMode(&t.alloc, wide)); }
    // The switches of `run` right after one another, as the output road makes them: each over
    // holds of a meter with a pause, folded into the one under way where that takes it. The
    // holds taken; `folded` counts the folds. Between holds every reader sees what was there
    // before the switch under way.
    int runInHolds(const std::vector<bool>& run, int& folded) {
        WorkMeter work;
        work.pauseAt = 20'000;
        t.t.work = &work;
        int holds = 1;
        std::vector<std::string> before;
        int looked = 0;  // at the first holds of each switch
        auto hold = [&] {
            if (looked++ < 2) {
                EXPECT_EQ(state(), before);
            }
            work.used = 0;
            ++holds;
            EXPECT_TRUE(t.t.resumeColumnSwitch());
        };
        for (const bool wide : run) {
            if (t.t.foldsColumnSwitch()) {
                ++folded;
                t.t.fold_column_switch = true;
            }
            while (t.t.switchingColumns() && !t.t.fold_column_switch) hold();
            if (!t.t.fold_column_switch) {
                before = state();
                looked = 0;
            }
            EXPECT_TRUE(t.t.setColumnMode(&t.alloc, wide));
            EXPECT_FALSE(t.t.fold_column_switch);
        }
        while (t.t.switchingColumns()) hold();
        t.t.work = nullptr;
        return holds;
    }

    // Everything a switch may change.
    std::vector<std::string> state() {
        std::vector<std::string> out = dumpAll(t);
        auto at = [&](const Pin* p) {
            const auto pt = t.s().pages.pointFromPin(PointTag::screen, *p);
            return pt ? std::to_string(pt->x) + "," + std::to_string(pt->y) : std::string("gone");
        };
        const auto& saved = t.s().saved_cursor;
        out.push_back("cols " + std::to_string(t.t.cols) + " cursor " + std::to_string(t.cur().x) + "," +
                      std::to_string(t.cur().y) + " saved " +
                      (saved ? std::to_string(saved->x) + "," + std::to_string(saved->y) : "none") + " pins " +
                      at(early) + " " + at(late) + " viewport " + std::to_string(int(t.s().pages.viewport)) + " " +
                      at(t.s().pages.viewport_top) + " total " + std::to_string(t.s().pages.total_rows));
        return out;
    }
};

// Switched over many holds, the pages, pins, cursors and viewport come out
// as one switch leaves them; meanwhile the list stays as it was, one width.
TEST(ColumnSwitch, OverSeveralHoldsComesOutAsInOneGo) {
    const std::vector<std::vector<bool>> sequences = {{true}, {true, false}, {true, false, true}};
    for (const bool plain : {false, true})
        for (const auto& widths : sequences) {
            SCOPED_TRACE(::testing::PrintToString(widths) + (plain ? " plain" : " mixed"));
            SwitchTerm sliced(plain), once(plain);
            ASSERT_EQ(sliced.state(), once.state());
            for (const bool wide : widths) {
                const std::vector<std::string> before = sliced.state();
                const std::uint16_t oldCols = sliced.t.t.cols;
                const int holds = sliced.switchInHolds(wide, [&](int hold) {
                    if (hold > 2) return;
                    PageList& list = sliced.t.s().pages;
                    EXPECT_EQ(list.cols, oldCols);
                    for (PageNode* n = list.first; n; n = n->next) EXPECT_EQ(n->header.size.cols, oldCols);
                    EXPECT_EQ(sliced.state(), before);
                });
                EXPECT_GT(holds, 5);
                once.switchInOneGo(wide);
                EXPECT_EQ(firstDifference(sliced.state(), once.state()), "");
            }
            sliced.t.expectRefCountsConsistent();
        }
}

// Lines that each fit both widths as they are (up to 80 cells): styles, links,
// clusters, wide characters, background cells, prompt marks and blank lines,
// and every few lines one that stops short after a longer one.
void fillFitting(Term& t, int lines) {
    for (int i = 0; i < lines; ++i) {
        writeMixedLine(t, i, i % 13 == 0 ? 0 : i % 5 == 0 ? 3 : 20 + i % 57, i % 11 == 0);
        if (i % 23 == 0) {
            t.s().cursor.style = bgStyle(4);
            ASSERT_TRUE(t.s().syncCursorStyle());
            t.t.eraseLine(EraseLine::right, false);
        }
        if (i % 29 == 0) t.row(t.cur().y).setSemanticPrompt(SemanticPrompt::prompt);
        t.s().cursor.style = Style{};
        ASSERT_TRUE(t.s().syncCursorStyle());
        t.type("\n");
    }
}

// Where every line fits the new width as it is, a switch keeps the pages and
// changes only their width: the screen, the scrollback, the pins (one past
// the text of a short line after a longer one), the cursors and the viewport
// end as a reflow of every row leaves them (the switch in holds reflows).
TEST(ColumnSwitch, LinesThatFitBothWidthsKeepTheirPagesAndEndAsAReflowLeavesThem) {
    struct Case {
        const char* name;
        std::function<void(Term&)> fill;
        // For each of the switches after the first (which makes pages wide enough for both
        // widths): k where the pages are kept, r where they are reflowed.
        const char* kept;
        std::function<void(Term&)> beforeNarrowing = {};
    };
    const Case cases[] = {
        {"short plain lines", [](Term& t) { fillMixed(t, 1500, true); }, "rrr"},
        {"fitting lines", [](Term& t) { fillFitting(t, 1500); }, "kkk"},
        {"fitting lines and one of 100 cells",
         [](Term& t) {
             fillFitting(t, 700);
             t.type(std::string(100, 'w') + "\n");
             fillFitting(t, 700);
         },
         "rrr"},
        // The screen is erased after the switch, but its rows still say what goes to the scrollback.
        {"a line of 100 cells on the screen", [](Term& t) { fillFitting(t, 1500); }, "rrr",
         [](Term& t) {
             t.typeAt(0, 5, std::string(100, 'w'));
             t.typeAt(0, 0, "");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SwitchTerm sliced(c.fill), once(c.fill);
        for (SwitchTerm* s : {&sliced, &once}) {
            s->t.typeAt(0, 15, std::string(60, 'l'));
            s->t.typeAt(0, 16, "");
            s->t.t.eraseLine(EraseLine::complete, false);
            s->t.type("ab");
            s->late = *s->t.s().pages.trackPin(s->t.pinAt(70, 16));
        }
        ASSERT_EQ(sliced.state(), once.state());
        for (int i = 0; i < 4; ++i) {
            const bool wide = i % 2 == 0;
            SCOPED_TRACE(wide ? "132" : "80");
            if (!wide && c.beforeNarrowing) {
                c.beforeNarrowing(sliced.t);
                c.beforeNarrowing(once.t);
            }
            const int holds = sliced.switchInHolds(wide);
            // A switch that keeps the pages costs the active area once their rows were looked at.
            if (i > 1 && c.kept[i - 1] == 'k') {
                EXPECT_EQ(holds, 1);
            } else {
                EXPECT_GT(holds, 2);
            }
            const std::uint64_t serial = once.t.s().pages.first->serial;
            once.switchInOneGo(wide);
            if (i > 0) {
                EXPECT_EQ(once.t.s().pages.first->serial == serial, c.kept[i - 1] == 'k');
            }
            EXPECT_EQ(firstDifference(sliced.state(), once.state()), "");
        }
        once.t.expectRefCountsConsistent();
    }
}

// Over a long scrollback of lines that fit both widths, a switch costs what the screen holds
// once the pages' rows were looked at (a share a hold the first time): the same charge, in one
// hold, however long the scrollback, with pages held compressed only changing width, and the
// rows end as a switch in one go leaves them.
TEST(ColumnSwitch, OverALongScrollbackOfFittingLinesCostsTheScreen) {
    std::vector<std::uint64_t> charged;
    for (const int lines : {2000, 8000}) {
        SCOPED_TRACE(lines);
        const std::function<void(Term&)> fill = [lines](Term& t) { fillFitting(t, lines); };
        SwitchTerm sliced(fill), once(fill);
        // The first switch makes pages wide enough for both widths; the second looks at their rows.
        EXPECT_GT(sliced.switchInHolds(true), 2);
        EXPECT_GT(sliced.switchInHolds(false), 2);
        once.switchInOneGo(true);
        once.switchInOneGo(false);
        int compressed = 0;
        while (sliced.t.s().pages.compressIdlePages() == 1) ++compressed;
        EXPECT_GT(compressed, 0);
        for (const bool wide : {true, false}) {
            WorkMeter work;
            work.pauseAt = 20'000;
            sliced.t.t.work = &work;
            pageWork = probeWork = 0;  // the compression's, which no meter took in
            ASSERT_TRUE(sliced.t.t.setColumnMode(&sliced.t.alloc, wide));
            sliced.t.t.work = nullptr;
            EXPECT_FALSE(sliced.t.t.switchingColumns());
            charged.push_back(work.used);
            once.switchInOneGo(wide);
            EXPECT_EQ(firstDifference(sliced.state(), once.state()), "");
        }
        sliced.t.expectRefCountsConsistent();
    }
    // The longer scrollback adds a row's charge a page.
    EXPECT_LE(charged[2], charged[0] + 200);
    EXPECT_LE(charged[3], charged[1] + 200);
}

// Lines of up to 400 cells, most wrapping at both widths of a switch, mixed as
// `writeMixedLine` makes them.
void fillWrapping(Term& t, std::mt19937& rnd, int lines) {
    for (int i = 0; i < lines; ++i) {
        writeMixedLine(t, i, int(rnd() % 400), rnd() % 9 == 0);
        t.type("\n");
    }
}

// After a switch, a run of switches right after one another over a scrollback of lines that
// wrap at both widths folds into one: it ends as its last switch alone does, and as each
// switch of it in one go, in about the holds of one switch (fixed seed, random lines and
// runs). Meanwhile every reader sees the screen and scrollback as they were before the run.
TEST(ColumnSwitch, ARunOfSwitchesFoldsIntoOneAndEndsAsEachInOneGo) {
    std::mt19937 rnd(106);
    for (int round = 0; round < 8; ++round) {
        const int lines = 200 + int(rnd() % 600);
        const std::uint32_t seed = rnd();
        std::vector<bool> run(1 + rnd() % 8);
        for (std::size_t i = 0; i < run.size(); ++i) run[i] = rnd() % 2 == 0;
        SCOPED_TRACE("round " + std::to_string(round) + " run " + ::testing::PrintToString(run));
        const std::function<void(Term&)> fill = [&](Term& t) {
            std::mt19937 same(seed);
            fillWrapping(t, same, lines);
        };
        SwitchTerm folded(fill), last(fill), each(fill), one(fill);
        // From the screen switches leave: the first one's erase may cut a line short.
        for (SwitchTerm* s : {&folded, &last, &each, &one})
            for (const bool wide : {true, false, true}) s->switchInOneGo(wide);
        ASSERT_TRUE(folded.t.t.switchedScreen());
        const int oneSwitch = one.switchInHolds(false);
        int folds = 0;
        const int holds = folded.runInHolds(run, folds);
        // Switches to the width there is (132) end at once: the first to 80 starts the run.
        const auto first = std::find(run.begin(), run.end(), false);
        EXPECT_EQ(folds, first == run.end() ? 0 : int(run.end() - first) - 1);
        EXPECT_LE(holds, oneSwitch + 2);
        last.switchInOneGo(run.back());
        for (const bool wide : run) each.switchInOneGo(wide);
        EXPECT_EQ(firstDifference(folded.state(), last.state()), "");
        EXPECT_EQ(firstDifference(folded.state(), each.state()), "");
        folded.t.expectRefCountsConsistent();
    }
}

// What the pages found of their rows holds only while nothing changes them: rows brought
// back from the scrollback by a taller screen and written over are looked at again, and a
// line too long for the narrower width is reflowed.
TEST(ColumnSwitch, RowsBackFromTheScrollbackAreLookedAtAgain) {
    SwitchTerm s(std::function<void(Term&)>([](Term& t) { fillFitting(t, 1500); }));
    s.switchInHolds(true);
    s.switchInHolds(false);
    s.switchInHolds(true);
    ASSERT_TRUE(resize(s.t, 132, 60));
    s.t.typeAt(0, 0, std::string(100, 'w'));
    s.t.typeAt(0, 40, "");
    ASSERT_TRUE(resize(s.t, 132, 24));
    s.switchInHolds(false);
    const std::vector<std::string> rows = dumpAll(s.t);
    const auto at = std::find(rows.begin(), rows.end(), std::string(80, 'w') + "[W]");
    ASSERT_NE(at, rows.end()) << "the line of 100 cells was cut, not reflowed";
    ASSERT_NE(at + 1, rows.end());
    EXPECT_EQ(*(at + 1), std::string(20, 'w') + "[C]");
    s.t.expectRefCountsConsistent();
}

// What else changes the terminal between two holds of a switch is kept: a
// resize or a reset ends the switch first, anything else has it start again
// from the list as that change left it. A window resize sets the width
// itself: the switch ends with its erase and cursor home alone, so that the
// scrollback is reflowed once, to the window's width.
TEST(ColumnSwitch, ChangesBetweenHoldsAreKept) {
    struct Case {
        const char* name;
        std::function<void(SwitchTerm&)> change;
        bool changeFirst;  // in one go: the change, then the switch (else the other way round)
        std::function<void(SwitchTerm&)> inOneGo = {};  // in one go, where it is neither
    };
    const auto windowResize = [](SwitchTerm& s) { ASSERT_TRUE(resize(s.t, 100, 30)); };
    const Case cases[] = {
        {"window resize", windowResize, false,
         [&](SwitchTerm& s) {
             s.t.t.modes.set(Mode::column_132, true);
             s.t.t.eraseDisplay(EraseDisplay::complete, false);
             s.t.t.cursorHome();
             windowResize(s);
         }},
        {"reset", [](SwitchTerm& s) { s.t.t.resetAll(); }, false},
        {"viewport scrolled", [](SwitchTerm& s) { s.t.s().pages.moveViewport(Scroll::byDelta(-40)); }, true},
        {"scrollback cleared", [](SwitchTerm& s) { s.t.t.eraseDisplay(EraseDisplay::scrollback, false); }, true},
        {"selection pinned",
         [](SwitchTerm& s) {
             auto p = s.t.s().pages.trackPin(s.t.pinAt(1, 2));
             ASSERT_TRUE(p.has_value());
             s.late = *p;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SwitchTerm sliced(false), once(false);
        sliced.switchInHolds(true, [&](int hold) {
            if (hold == 3) c.change(sliced);
        });
        EXPECT_FALSE(sliced.t.t.switchingColumns());
        if (c.inOneGo) {
            c.inOneGo(once);
        } else {
            if (c.changeFirst) c.change(once);
            once.switchInOneGo(true);
            if (!c.changeFirst) c.change(once);
        }
        EXPECT_EQ(firstDifference(sliced.state(), once.state()), "");
        sliced.t.expectRefCountsConsistent();
    }
}

// The rows of a switch over several holds are charged as they are copied:
// the hold that swaps them in is not charged the whole reflow again.
TEST(ColumnSwitch, ItsLastHoldIsChargedOnlyWhatIsLeft) {
    SwitchTerm s(true);
    const std::uint64_t whole = s.t.s().pages.total_rows * (80 + 132) * WorkMeter::resizedCell;
    WorkMeter work;
    work.pauseAt = 20'000;
    s.t.t.work = &work;
    ASSERT_TRUE(s.t.t.setColumnMode(&s.t.alloc, true));
    std::uint64_t last = 0;
    while (s.t.t.switchingColumns()) {
        work.used = 0;
        ASSERT_TRUE(s.t.t.resumeColumnSwitch());
        last = work.used;
    }
    s.t.t.work = nullptr;
    EXPECT_EQ(s.t.t.cols, 132);
    EXPECT_LT(last, whole / 2) << "whole reflow: " << whole;
}

// The meter looks at its clock once every few charges: reading it costs more
// than the row scrolled or repeated between two looks.
TEST(WorkMeterClock, IsReadOnceEveryFewCharges) {
    struct Clock {
        int reads = 0;
        std::uint64_t now = 0;
    } clock;
    WorkMeter work;
    work.clockOwner = &clock;
    work.clock = [](const void* owner) noexcept {
        auto* c = static_cast<Clock*>(const_cast<void*>(owner));
        ++c->reads;
        return c->now;
    };
    work.pauseAtNs = 100;
    for (int i = 0; i < 80; ++i) {
        work.charge(1);
        EXPECT_FALSE(work.pauseDue());
    }
    EXPECT_EQ(clock.reads, 80 / int(WorkMeter::chargesPerClockLook));
    clock.now = 100;
    bool due = false;
    for (std::uint32_t i = 0; i < WorkMeter::chargesPerClockLook && !due; ++i) {
        work.charge(1);
        due = work.pauseDue();
    }
    EXPECT_TRUE(due) << "a pause past its time is seen within a few charges";
    EXPECT_TRUE(work.pauseDue()) << "asked again before any charge, the pause is still due";
    // A page block costs what the system makes it (faulted in, a huge page zeroed), far more
    // than its units: the look after a charge that takes one in reads the clock.
    clock.now = 0;
    WorkMeter next = work;
    next.clockPassed = false;
    const int reads = clock.reads;
    pageWork = WorkMeter::pageBlock;
    next.charge(1);
    EXPECT_FALSE(next.pauseDue());
    EXPECT_EQ(clock.reads, reads + 1);
}

// A terminal closed during a switch gives back the pages built so far.
TEST(ColumnSwitch, AClosedTerminalLeavesNothingBehind) {
    SwitchTerm s(false);
    s.switchInHolds(true, [&](int hold) {
        if (hold == 2) s.t.t.deinit();
    });
    EXPECT_FALSE(s.t.t.switchingColumns());
}

// A resize from the host over a scrollback whose reflow costs more than a hold: made over
// several holds as the road makes them, it leaves what the resize in one go leaves, and the
// list stays as it was meanwhile. A narrower width with other rows, and a reflow that fits
// in a hold, are made at once; a reset between holds ends the resize first.
TEST(HostResize, OverSeveralHoldsComesOutAsInOneGo) {
    struct Case {
        std::uint16_t cols, rows;
        bool overHolds;
        bool resetBetween = false;
    };
    const Case cases[] = {
        {132, 24, true}, {100, 40, true}, {200, 10, true}, {60, 24, true}, {60, 30, false}, {132, 24, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows) + (c.resetBetween ? " reset" : ""));
        SwitchTerm sliced(false), once(false);
        const std::vector<std::string> before = sliced.state();
        WorkMeter work;
        work.pauseAt = 20'000;
        const Terminal::ResizeOptions to{std::nullopt, c.cols, c.rows};
        ASSERT_TRUE(sliced.t.t.resizeOverHolds(&sliced.t.alloc, to, work.pauseAt));
        EXPECT_EQ(sliced.t.t.resizingForHost(), c.overHolds);
        sliced.t.t.work = &work;
        const std::uint64_t whole =
            sliced.t.s().pages.total_rows * (80 + std::uint64_t(c.cols)) * WorkMeter::resizedCell;
        int holds = 0;
        while (sliced.t.t.resizingForHost()) {
            if (holds < 3) {
                EXPECT_EQ(sliced.state(), before);
            }
            if (c.resetBetween && holds == 2) sliced.t.t.resetAll();
            work.used = 0;
            ++holds;
            EXPECT_TRUE(sliced.t.t.resumeHostResize());
        }
        sliced.t.t.work = nullptr;
        if (c.overHolds && !c.resetBetween) {
            EXPECT_GT(holds, 2);
            EXPECT_LT(work.used, whole / 4) << "the last hold takes the rows prepared, not a reflow of its own";
        }
        ASSERT_TRUE(once.t.t.resize(&once.t.alloc, to));
        if (c.resetBetween) once.t.t.resetAll();
        EXPECT_EQ(firstDifference(sliced.state(), once.state()), "");
        sliced.t.expectRefCountsConsistent();
    }
    // A terminal closed between holds leaves nothing behind.
    SwitchTerm closed(false);
    ASSERT_TRUE(closed.t.t.resizeOverHolds(&closed.t.alloc, {std::nullopt, 132, 24}, 20'000));
    ASSERT_TRUE(closed.t.t.resizingForHost());
    closed.t.t.deinit();
    EXPECT_FALSE(closed.t.t.resizingForHost());
    // Cheap enough for one hold: at once.
    SwitchTerm small(false);
    ASSERT_TRUE(small.t.t.resizeOverHolds(&small.t.alloc, {std::nullopt, 132, 24}, ~std::uint64_t{0}));
    EXPECT_FALSE(small.t.t.resizingForHost());
    EXPECT_EQ(small.t.t.cols, 132);
}

// The pages that blank lines fill are looked at one by one: a hold past its time by the
// clock ends within a page, whatever the rows' charge says.
TEST(HostResize, ALongRunOfBlankLinesLooksAtTheClockAfterEveryPage) {
    const std::function<void(Term&)> fill = [](Term& t) { t.type("top" + std::string(6000, '\n') + "after\n"); };
    SwitchTerm sliced(fill);
    ASSERT_TRUE(sliced.t.t.resizeOverHolds(&sliced.t.alloc, {std::nullopt, 132, 24}, 20'000));
    ASSERT_TRUE(sliced.t.t.resizingForHost());
    WorkMeter work;  // the work bound never met: every look at the clock finds the hold past its time
    work.pauseAt = std::uint64_t{1} << 60;
    work.pauseAtNs = 0;
    work.clock = [](const void*) noexcept { return std::uint64_t{1}; };
    sliced.t.t.work = &work;
    pageWork = probeWork = 0;  // the fill's, which no meter took in
    std::vector<std::uint64_t> used;
    while (sliced.t.t.resizingForHost() && used.size() < 10'000) {
        work.used = 0;
        EXPECT_TRUE(sliced.t.t.resumeHostResize());
        used.push_back(work.used);
    }
    sliced.t.t.work = nullptr;
    EXPECT_EQ(sliced.t.t.cols, 132);
    // What a hold is charged is mostly the pages it made.
    EXPECT_LT(*std::max_element(used.begin(), used.end()), 2 * WorkMeter::pageBlock)
        << "a hold made several pages past its time";
}

// Thousands of blank lines before a line (a long scroll leaves them) are made over
// several holds too: no hold does much more than its meter allows.
TEST(HostResize, ALongRunOfBlankLinesKeepsToTheHoldsPause) {
    const std::function<void(Term&)> fill = [](Term& t) { t.type("top" + std::string(6000, '\n') + "after\n"); };
    SwitchTerm sliced(fill), once(fill);
    WorkMeter work;
    work.pauseAt = 20'000;
    ASSERT_TRUE(sliced.t.t.resizeOverHolds(&sliced.t.alloc, {std::nullopt, 132, 24}, work.pauseAt));
    ASSERT_TRUE(sliced.t.t.resizingForHost());
    sliced.t.t.work = &work;
    std::vector<std::uint64_t> used;
    pageWork = probeWork = 0;  // the fill's, which no meter took in
    while (sliced.t.t.resizingForHost()) {
        work.used = 0;
        EXPECT_TRUE(sliced.t.t.resumeHostResize());
        used.push_back(work.used);
    }
    sliced.t.t.work = nullptr;
    EXPECT_GT(used.size(), 2u);
    EXPECT_LT(*std::max_element(used.begin(), used.end()), work.pauseAt + 8 * WorkMeter::pageBlock)
        << ::testing::PrintToString(used);
    ASSERT_TRUE(once.t.t.resize(&once.t.alloc, {std::nullopt, 132, 24}));
    EXPECT_EQ(firstDifference(sliced.state(), once.state()), "");
}

TEST(ResizeRows, CursorOnTheLastRowTakesRowsBackFromTheScrollback) {
    Term t(10, 24);
    for (int i = 0; i < 124; ++i) t.type(std::to_string(i) + (i == 123 ? "" : "\n"));
    ASSERT_EQ(scrollback(t), 100u);
    ASSERT_TRUE(resize(t, 10, 30));
    EXPECT_EQ(scrollback(t), 94u);
    EXPECT_EQ(t.text(0), "94");
    EXPECT_EQ(t.cur().y, 29);

    Term few(10, 24);
    for (int i = 0; i < 26; ++i) few.type(std::to_string(i) + (i == 25 ? "" : "\n"));
    ASSERT_TRUE(resize(few, 10, 30));
    EXPECT_EQ(scrollback(few), 0u);
    EXPECT_EQ(few.text(0), "0");
    EXPECT_EQ(few.cur().y, 25);
}

TEST(ResizeRows, CursorAboveTheBottomAddsBlankRowsAndShrinkingDropsBlankRows) {
    Term t(10, 24);
    for (int i = 0; i < 30; ++i) t.type(std::to_string(i) + "\n");
    t.typeAt(0, 3, "");
    ASSERT_TRUE(resize(t, 10, 30));
    EXPECT_EQ(t.cur().y, 3);
    EXPECT_EQ(t.text(29), "");

    Term s(10, 30);
    for (int i = 0; i < 10; ++i) s.type(std::to_string(i) + "\n");
    ASSERT_TRUE(resize(s, 10, 24));
    EXPECT_EQ(scrollback(s), 0u);
    EXPECT_EQ(s.text(0), "0");
    EXPECT_EQ(s.cur().y, 10);

    Term full(10, 30);
    for (int i = 0; i < 30; ++i) full.type(std::to_string(i) + (i == 29 ? "" : "\n"));
    full.typeAt(0, 10, "");
    ASSERT_TRUE(resize(full, 10, 24));
    EXPECT_EQ(scrollback(full), 6u);
    EXPECT_EQ(full.text(0), "6");
    EXPECT_EQ(full.cur().y, 4);
}

TEST(TerminalResize, SizeTabStopsRegionAndPixels) {
    Term t(80, 24);
    EXPECT_EQ(resize(t, 0, 24).error(), Error::InvalidValue);

    ASSERT_TRUE(resize(t, 80, 24, Terminal::CellSize{7, 15}));
    EXPECT_EQ(t.t.width_px, 560u);
    EXPECT_EQ(t.t.height_px, 360u);
    EXPECT_FALSE(t.t.flags.dirty_clear());

    t.t.tabstops.set(3);
    ASSERT_TRUE(resize(t, 80, 30));
    EXPECT_TRUE(t.t.tabstops.get(3));
    EXPECT_TRUE(t.t.flags.dirty_clear());
    ASSERT_TRUE(resize(t, 100, 30));
    EXPECT_FALSE(t.t.tabstops.get(3));
    EXPECT_TRUE(t.t.tabstops.get(88));
    EXPECT_EQ(t.t.scrolling_region, (ScrollingRegion{0, 29, 0, 99}));

    Term big(10, 2);
    ASSERT_TRUE(resize(big, 65535, 2, Terminal::CellSize{70000, 1}));
    EXPECT_EQ(big.t.width_px, 4294967295u);
}

TEST(TerminalResize, SavedCursorFollowsItsCell) {
    Term t(4, 3);
    t.type("abcd");  // pending wrap in the last column
    t.t.saveCursor();
    ASSERT_TRUE(resize(t, 8, 3));
    ASSERT_TRUE(t.s().saved_cursor);
    EXPECT_EQ(t.s().saved_cursor->x, 4);
    EXPECT_FALSE(t.s().saved_cursor->pending_wrap);

    Term down(4, 4);
    down.t.saveCursor();  // at (0, 0)
    for (int i = 0; i < 3; ++i) down.type("x\n");
    down.type("x");
    ASSERT_TRUE(resize(down, 4, 2));
    EXPECT_EQ(down.s().saved_cursor->x, 0);
    EXPECT_EQ(down.s().saved_cursor->y, 0);
}

TEST(TerminalResize, AlternateScreenIsCutAndKeepsNoScrollback) {
    Term t(10, 4);
    ASSERT_TRUE(t.t.switchScreenMode(Mode::alt_screen, true));
    t.type("abcdefghij\n1\n2\n3");
    ASSERT_TRUE(resize(t, 5, 2));
    EXPECT_EQ(t.screenText(), "2|3");
    EXPECT_EQ(scrollback(t), 0u);

    Term noWrap(10, 3);
    noWrap.t.modes.set(Mode::wraparound, false);
    noWrap.type("abcdefghij");
    ASSERT_TRUE(resize(noWrap, 5, 3));
    EXPECT_EQ(noWrap.text(0), "abcde");
    EXPECT_EQ(noWrap.text(1), "");
}

TEST(TerminalResize, CursorStyleAndLinkSurvive) {
    Term t(10, 3);
    t.s().cursor.style = fgRgb(9);
    ASSERT_TRUE(t.s().syncCursorStyle());
    ASSERT_TRUE(t.s().startHyperlink("http://a", std::string_view("id1")));
    t.type("abc");
    ASSERT_TRUE(resize(t, 4, 3));
    ASSERT_TRUE(resize(t, 4, 5));
    EXPECT_EQ(t.cur().style, fgRgb(9));
    ASSERT_TRUE(t.cur().hyperlink);
    EXPECT_EQ(t.cur().hyperlink->explicit_id, "id1");
    t.expectRefCountsConsistent();
}

// Lines of runs, each its own colour (and some a link), of narrow and wide characters: wide
// ones that do not fit a row's end leave a spacer head there, printed with the run's style.
std::string spacerHeadLines(std::mt19937& rnd) {
    std::string out;
    for (int line = 0; line < 4; ++line) {
        for (int run = 0, runs = 1 + int(rnd() % 4); run < runs; ++run) {
            out += "\x1b[38;2;" + std::to_string(1 + rnd() % 250) + ";0;0m";
            out += rnd() % 3 == 0 ? "\x1b]8;;https://example.com/" + std::to_string(rnd() % 3) + "\x1b\\"
                                  : "\x1b]8;;\x1b\\";
            for (int i = 0, n = 1 + int(rnd() % 10); i < n; ++i) out += rnd() % 3 ? "\u4E00" : "x";
        }
        out += "\x1b[0m\x1b]8;;\x1b\\\r\n";
    }
    return out;
}

// Through any widths, a line's spacer heads end with the style and link they would have had
// from one reflow to the last width (or none, where the width ends where it began).
TEST(Reflow, SpacerHeadsEndAsOneReflowLeavesThemWhateverWidthsCameBetween) {
    std::mt19937 rnd(1076);
    for (int round = 0; round < 400; ++round) {
        const auto width = [&] { return std::uint16_t(25 + rnd() % 18); };
        const std::uint16_t start = width();
        const std::string text = spacerHeadLines(rnd);
        std::vector<std::uint16_t> widths(8 + rnd() % 2);
        for (std::uint16_t& w : widths) w = width();
        SCOPED_TRACE("round " + std::to_string(round) + " from " + std::to_string(start) + " to " +
                     std::to_string(widths.back()));
        Vt stepped(start, 30), once(start, 30);
        stepped.feed(text);
        once.feed(text);
        for (const std::uint16_t w : widths) ASSERT_TRUE(resize(stepped.term, w, 30));
        ASSERT_TRUE(resize(once.term, widths.back(), 30));
        ASSERT_EQ(firstDifference(dumpAll(stepped.term), dumpAll(once.term)), "");
        for (std::uint32_t y = 0; y < 30; ++y) {
            const Cell last = stepped.term.cell(std::uint16_t(widths.back() - 1), y);
            if (last.wide() != Wide::spacer_head) continue;
            const Cell next = stepped.term.cell(0, y + 1);
            EXPECT_EQ(last.style_id() != 0, next.style_id() != 0) << "row " << y;
            EXPECT_EQ(last.hyperlink(), next.hyperlink()) << "row " << y;
        }
        stepped.term.expectRefCountsConsistent();
    }
}

// A full-screen scroll up carried over holds when a resize from the host comes (in one go or
// itself over holds): the resize comes after the whole scroll, as after one done in one go,
// whatever the sizes, where the cursor was moved before it and at which hold the resize came.
TEST(HostResize, DuringAScrollUpCarriedOverHoldsComesAfterTheWholeScroll) {
    std::mt19937 rnd(1076);
    for (int round = 0; round < 120; ++round) {
        const auto size = [&](std::uint16_t from, std::uint16_t span) { return std::uint16_t(from + rnd() % span); };
        const std::uint16_t cols = size(20, 60), rows = size(8, 40), nc = size(20, 60), nr = size(8, 40);
        std::string setup;
        for (int y = 0, n = int(rows + rnd() % 30); y < n; ++y)
            setup += "line " + std::to_string(y) + std::string(rnd() % 90, 'x') + "\r\n";
        setup += "\x1b[" + std::to_string(1 + rnd() % rows) + ";" + std::to_string(1 + rnd() % cols) + "H";
        const std::uint64_t scrolls = rows + rnd() % 100;
        const int before = int(rnd() % 6);
        const bool overHolds = rnd() % 2;
        SCOPED_TRACE("round " + std::to_string(round));

        Vt once(cols, rows);
        once.feed(setup);
        ASSERT_TRUE(once.term.t.scrollUp(scrolls));
        ASSERT_TRUE(resize(once.term, nc, nr));
        once.feed("after");

        Vt sliced(cols, rows);
        sliced.feed(setup);
        Terminal& t = sliced.term.t;
        WorkMeter work;
        work.pauseAt = 1 + rnd() % 40;
        t.work = &work;
        ASSERT_TRUE(t.scrollUp(scrolls));
        for (int hold = 0; hold < before && t.scrollsLeft(); ++hold) {
            work.used = 0;
            ASSERT_TRUE(t.resumeScroll());
        }
        if (overHolds) {
            ASSERT_TRUE(t.resizeOverHolds(&sliced.term.alloc, {std::nullopt, nc, nr}, 0));
        } else {
            ASSERT_TRUE(resize(sliced.term, nc, nr));
        }
        // The road's order at each hold: the scroll, then the resize.
        while (t.scrollsLeft() || t.resizingForHost()) {
            work.used = 0;
            if (t.scrollsLeft()) {
                ASSERT_TRUE(t.resumeScroll());
            }
            if (t.resizingForHost()) {
                ASSERT_TRUE(t.resumeHostResize());
            }
        }
        t.work = nullptr;
        sliced.feed("after");
        ASSERT_EQ(firstDifference(dumpAll(sliced.term), dumpAll(once.term)), "");
        EXPECT_EQ(sliced.term.cur().x, once.term.cur().x);
        EXPECT_EQ(sliced.term.cur().y, once.term.cur().y);
    }
}

}  // namespace
}  // namespace quorrel::testing
