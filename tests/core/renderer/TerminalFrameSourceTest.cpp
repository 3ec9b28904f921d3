// The snapshot taken from a live terminal, and whole frames from terminal
// text to read-back pixels.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <random>
#include <thread>
#include <tuple>

#include "core/renderer/FakeGrid.h"
#include "core/renderer/GpuTestSupport.h"
#include "core/terminal/screen/TerminalFixture.h"
#include "core/terminal/screen/VtFixture.h"
#include "renderer/ImageStorageScene.h"
#include "renderer/TerminalFrameSource.h"

using namespace renderer_test;
using quorrel::testing::Term;

namespace {

std::string rowText(const SnapshotRow& r) {
    std::string s;
    for (const Cell& c : r.cells) s.push_back(c.hasText() ? char(c.codepoint()) : '.');
    return s;
}

}  // namespace

TEST(TerminalFrameSource, CopiesChangedRowsOnlyAndFollowsTheCursor) {
    Term term(6, 3);
    term.typeAt(0, 0, "ab");
    term.typeAt(0, 2, "xyz");
    CountedMutex mutex;
    SurfaceInputs inputs;
    TerminalFrameSource source(mutex, term.t, inputs);
    FrameSnapshot snap;
    RendererImages images;
    ASSERT_TRUE(source.capture(snap, images));
    EXPECT_EQ(snap.redraw, RedrawState::full);
    EXPECT_EQ(rowText(snap.rowList[0]), "ab....");
    EXPECT_EQ(rowText(snap.rowList[2]), "xyz...");
    EXPECT_TRUE(snap.cursor.inViewport);
    EXPECT_EQ(snap.cursor.viewportX, 3);
    EXPECT_EQ(snap.cursor.viewportY, 2);

    for (auto& r : snap.rowList) r.dirty = false;
    snap.redraw = RedrawState::none;
    term.typeAt(2, 0, "c");
    ASSERT_TRUE(source.capture(snap, images));
    EXPECT_EQ(snap.redraw, RedrawState::partial);
    EXPECT_TRUE(snap.rowList[0].dirty);
    EXPECT_FALSE(snap.rowList[1].dirty) << "an unchanged row is not copied";
    EXPECT_EQ(rowText(snap.rowList[0]), "abc...");
}

TEST(TerminalFrameSource, ReverseVideoAndSynchronizedOutput) {
    Term term(4, 2);
    term.t.colors.background.default_ = RGB{10, 20, 30};
    term.t.colors.foreground.default_ = RGB{200, 210, 220};
    CountedMutex mutex;
    SurfaceInputs inputs;
    TerminalFrameSource source(mutex, term.t, inputs);
    FrameSnapshot snap;
    RendererImages images;
    ASSERT_TRUE(source.capture(snap, images));
    const RGB bg = snap.background, fg = snap.foreground;
    EXPECT_EQ(bg, (RGB{10, 20, 30}));
    for (auto& r : snap.rowList) r.dirty = false;
    snap.redraw = RedrawState::none;
    term.t.modes.set(Mode::reverse_colors, true);
    term.t.flags.setDirtyReverseColors(true);
    ASSERT_TRUE(source.capture(snap, images));
    EXPECT_EQ(snap.background, fg);
    EXPECT_EQ(snap.foreground, bg);
    EXPECT_EQ(snap.redraw, RedrawState::full);
    EXPECT_TRUE(snap.rowList[1].dirty) << "unchanged rows take the swapped colours too";
    EXPECT_FALSE(term.t.flags.dirty_reverse_colors());
    term.t.modes.set(Mode::synchronized_output, true);
    term.typeAt(0, 0, "q");
    auto held = source.capture(snap, images);
    ASSERT_TRUE(held);
    EXPECT_TRUE(held->held);
    EXPECT_FALSE(snap.rowList[0].cells[0].hasText()) << "nothing is copied while output is synchronized";
}

TEST(TerminalFrameSource, ThePtyReaderStepsAsideOnlyWhileACaptureWaitsForTheTerminal) {
    Term term(4, 2);
    CountedMutex mutex;
    SurfaceInputs inputs;
    RendererTurn turn;
    TerminalFrameSource source(mutex, term.t, inputs, &turn);
    EXPECT_FALSE(turn.stepAside(std::chrono::seconds(20))) << "no capture waits";

    mutex.lock();  // the reader parsing a buffer
    std::thread renderer([&] {
        FrameSnapshot snap;
        RendererImages images;
        EXPECT_TRUE(source.capture(snap, images));
    });
    for (int i = 0; turn.waiting() == 0 && i < 20000; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(turn.waiting(), 1u);
    EXPECT_FALSE(turn.stepAside(std::chrono::milliseconds(1))) << "still held: the wait ends at its bound";
    const std::uint32_t seen = turn.releases();
    mutex.unlock();
    EXPECT_TRUE(turn.waitForRelease(seen, std::chrono::seconds(20))) << "the capture had its turn and let go";
    renderer.join();
    EXPECT_EQ(turn.waiting(), 0u);
}

// Between bands of rows the update may give the mutex up; whatever changed
// meanwhile, rows above the pause included, is in the frame it finishes.
TEST(TerminalFrameSource, AnUpdatePausedBetweenBandsOfRowsShowsTheTerminalAfterThePause) {
    struct Case {
        const char* name;
        std::function<void(Term&)> meanwhile;
        std::uint16_t cols;
    };
    const Case cases[] = {
        {"text above and below the pause", [](Term& t) { t.typeAt(0, 0, "Z"), t.typeAt(0, 50, "Z"); }, 8},
        {"a resize",
         [](Term& t) {
             ASSERT_TRUE(t.t.resize(&t.alloc, {std::nullopt, 6, 100}));
         },
         6},
        {"a scroll", [](Term& t) { t.typeAt(0, 99, "\n\n"); }, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Term term(8, 100);
        for (std::uint16_t y = 0; y < 100; ++y) term.typeAt(0, y, std::to_string(y));
        FrameSnapshot snap;
        const void* lastScreen = nullptr;
        TerminalFrameSource::update(snap, term.t, lastScreen);
        term.typeAt(3, 70, "q");  // a row to copy after the pause
        int calls = 0;
        TerminalFrameSource::update(snap, term.t, lastScreen, [&] {
            if (calls++ > 0) return false;
            c.meanwhile(term);
            return true;
        });
        EXPECT_GE(calls, 1 + 100 / TerminalFrameSource::bandRows) << "every band of the last pass";
        FrameSnapshot whole;
        const void* none = nullptr;
        TerminalFrameSource::update(whole, term.t, none);
        ASSERT_EQ(snap.cols, c.cols);
        ASSERT_EQ(snap.rowList.size(), whole.rowList.size());
        for (std::size_t y = 0; y < whole.rowList.size(); ++y)
            EXPECT_EQ(rowText(snap.rowList[y]), rowText(whole.rowList[y])) << "row " << y;
        EXPECT_EQ(snap.redraw, RedrawState::full);
    }
}

TEST_F(GpuTest, TerminalTextReachesThePixels) {
    Term term(4, 2);
    term.typeAt(1, 1, "A");
    CountedMutex mutex;
    SurfaceInputs inputs;
    TerminalFrameSource source(mutex, term.t, inputs);
    auto grid = std::make_shared<FakeGrid>(8, 16);
    auto config = std::make_shared<RendererConfig>();
    Renderer renderer(grid, config, RendererSize{32, 32, 8, 16, 0, 0, 0, 0});
    renderer.attachGpu(std::move(backend));
    FrameRef frame;
    renderer.host.present = [&](FrameRef f) { frame = std::move(f); };
    renderer.setFocused(false);  // a hollow cursor, away from the checked pixels
    ASSERT_TRUE(renderer.updateFrame(source, true));
    ASSERT_TRUE(renderer.renderNow(true));
    ASSERT_TRUE(frame);
    const RGB bg = renderer.snapshot().background, fg = renderer.snapshot().foreground;
    expectPixel(*frame, 12, 24, {fg.r, fg.g, fg.b, 255}, "the glyph box of 'A' in cell (1,1)");
    expectPixel(*frame, 4, 4, {bg.r, bg.g, bg.b, 255}, "an empty cell");
    frame.reset();
    ASSERT_TRUE(renderer.renderNow(false));
    EXPECT_FALSE(frame) << "nothing changed: nothing is drawn";
    renderer.releaseIdleSurfaces();
    renderer.attachGpu(nullptr);
}

TEST(TerminalFrameSource, SuperOverAHyperlinkMarksEveryCellOfIt) {
    Term term(8, 2);
    term.t.screen().cursorAbsolute(0, 0);
    ASSERT_TRUE(term.s().startHyperlink("http://a", std::nullopt));
    term.type("ab");
    term.s().endHyperlink();
    term.type("--");
    term.t.screen().cursorAbsolute(1, 1);
    ASSERT_TRUE(term.s().startHyperlink("http://b", std::nullopt));
    term.type("c");
    term.s().endHyperlink();
    CountedMutex mutex;
    SurfaceInputs inputs;
    inputs.mouse = MouseState{GridPoint{1, 0}, 8};
    TerminalFrameSource source(mutex, term.t, inputs);
    FrameSnapshot snap;
    RendererImages images;
    auto capture = source.capture(snap, images);
    ASSERT_TRUE(capture);
    EXPECT_EQ(capture->hoveredLink.points(), (std::vector<GridPoint>{{0, 0}, {1, 0}}));
    inputs.mouse.mods = 8 | 1;
    EXPECT_EQ(source.capture(snap, images)->hoveredLink.size(), 0u) << "super with another modifier";
}

TEST(TerminalFrameSource, OutputBringsAScrolledBackViewportDownOnlyWhenAsked) {
    for (bool follow : {true, false}) {
        SCOPED_TRACE(follow);
        Term term(4, 2, 10000);
        for (int i = 0; i < 6; ++i) term.type(std::string(1, char('a' + i)) + "\n");
        CountedMutex mutex;
        SurfaceInputs inputs;
        if (follow) inputs.scrollToBottomOnOutput = true;  // the viewport stays unless asked
        TerminalFrameSource source(mutex, term.t, inputs);
        FrameSnapshot snap;
        RendererImages images;
        ASSERT_TRUE(source.capture(snap, images));
        term.s().pages.moveViewport(Scroll{Scroll::Tag::top});
        auto scrolled = source.capture(snap, images);
        ASSERT_TRUE(scrolled);
        EXPECT_EQ(rowText(snap.rowList[0]), "a...") << "no output: the viewport stays";
        EXPECT_EQ(scrolled->scrollbar[1], 0u);
        EXPECT_EQ(scrolled->scrollbar[2], 2u);
        term.type("g\n");
        auto after = source.capture(snap, images);
        ASSERT_TRUE(after);
        EXPECT_EQ(rowText(snap.rowList[0]) == "a...", !follow);
        if (follow) {
            EXPECT_EQ(after->scrollbar[1], after->scrollbar[0] - 2);
        }
    }
}

TEST(TerminalFrameSource, CompressionNeedsAnUnchangedGenerationAndAFreeMutex) {
    Term term(4, 2, 10000);
    CountedMutex mutex;
    SurfaceInputs inputs;
    TerminalFrameSource source(mutex, term.t, inputs);
    std::optional<std::uint64_t> remembered;
    EXPECT_EQ(source.compressionStep(remembered, true), CompressionStep::changed);
    EXPECT_NE(source.compressionStep(remembered, true), CompressionStep::changed);
    std::lock_guard held(mutex);
    EXPECT_EQ(source.compressionStep(remembered, true), CompressionStep::busy);
}

TEST(TerminalFrameSource, APromptClearedByAResizeKeepsTheOldFrameUntilTheShellRedrawsIt) {
    // "$ ls" at a prompt; a resize clears it, expecting two input cells back.
    const auto promptWithInput = [](Term& term, std::string_view input) {
        ASSERT_TRUE(term.t.applyPromptMark({PromptMarkKind::prompt_start, ""}));
        term.type("$ ");
        ASSERT_TRUE(term.t.applyPromptMark({PromptMarkKind::input_start, ""}));
        term.type(input);
    };
    struct Case {
        const char* name;
        bool shellStarts;        // the shell begins a new prompt after the clear
        std::string_view input;  // and types this into it
        std::uint64_t releasedAtMs;
    };
    const Case cases[] = {
        {"the shell never redraws", false, "", 500},
        {"the prompt comes back empty", true, "", 50},
        {"the prompt comes back whole", true, "ls", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Term term(20, 3);
        promptWithInput(term, "ls");
        term.s().resizeClearPrompt(PromptRedraw::full);
        ASSERT_EQ(term.s().prompt_clear_state, PromptClearState::cleared);
        if (c.shellStarts) {
            term.s().cursorHorizontalAbsolute(0);
            promptWithInput(term, c.input);
        }
        CountedMutex mutex;
        SurfaceInputs inputs;
        TerminalFrameSource source(mutex, term.t, inputs);
        std::uint64_t nowMs = 1000;
        source.nowNs = [&] { return nowMs * 1'000'000; };
        FrameSnapshot snap;
        RendererImages images;
        std::uint64_t waited = 0;
        for (; waited < 600; ++waited, ++nowMs) {
            auto capture = source.capture(snap, images);
            ASSERT_TRUE(capture);
            if (!capture->held) break;
            ASSERT_TRUE(capture->promptHoldMs);
            EXPECT_GE(*capture->promptHoldMs, 8u);
        }
        EXPECT_EQ(waited, c.releasedAtMs);
        EXPECT_EQ(term.s().prompt_clear_state, PromptClearState::none);
        EXPECT_EQ(term.s().prompt_clear_input_cells, 0u);
    }
}

// A styled row's cells keep their styles in the frame; once the row is written
// again without styles its copy keeps none (every reader takes the default),
// so no style of the earlier text stays behind.
TEST(TerminalFrameSource, ARowCopiedAgainWithoutStylesKeepsNoneOfTheOldOnes) {
    Term term(6, 2);
    Style red;
    red.fg_color = Color::palette(1);
    term.s().cursor.style = red;
    ASSERT_TRUE(term.s().syncCursorStyle());
    term.typeAt(1, 0, "ab");
    term.s().cursor.style = Style{};
    ASSERT_TRUE(term.s().syncCursorStyle());
    term.typeAt(0, 1, "plain");
    CountedMutex mutex;
    SurfaceInputs inputs;
    TerminalFrameSource source(mutex, term.t, inputs);
    FrameSnapshot snap;
    RendererImages images;
    ASSERT_TRUE(source.capture(snap, images));
    ASSERT_EQ(snap.rowList[0].styles.size(), 6U);
    EXPECT_EQ(snap.rowList[0].styles[0], Style{});
    EXPECT_EQ(snap.rowList[0].styles[1], red);
    EXPECT_EQ(snap.rowList[0].styles[2], red);
    EXPECT_TRUE(snap.rowList[1].styles.empty()) << "a row without styles keeps none";

    term.s().cursorAbsolute(0, 0);
    term.t.eraseLine(EraseLine::complete, false);
    term.typeAt(0, 0, "xyz");
    ASSERT_TRUE(source.capture(snap, images));
    EXPECT_EQ(rowText(snap.rowList[0]), "xyz...");
    EXPECT_TRUE(snap.rowList[0].styles.empty());
}

namespace {

// Every viewport row of `snap` against the terminal's pages, cell by cell: the cell, its style
// and its cluster's extra code points as the page gives them. Returns the first differences.
std::vector<std::string> differencesFromTheViewport(const FrameSnapshot& snap, Terminal& t) {
    std::vector<std::string> out;
    const auto differ = [&](std::uint32_t y, std::uint16_t x, const char* what) {
        if (out.size() < 8) out.push_back(std::string(what) + " at " + std::to_string(x) + "," + std::to_string(y));
    };
    PageList& pages = t.screen().pages;
    if (snap.rowList.size() != pages.rows || snap.cols != pages.cols) return {"size"};
    for (std::uint32_t y = 0; y < pages.rows; ++y) {
        const auto pin = pages.pin(Point::viewport(0, y));
        if (!pin) return {"no row " + std::to_string(y)};
        Page& page = pin->node->page();
        const Cell* cells = page.getCells(pin->rowPtr());
        const SnapshotRow& row = snap.rowList[y];
        if (row.cells.size() != pages.cols) return {"row size " + std::to_string(y)};
        for (std::uint16_t x = 0; x < pages.cols; ++x) {
            if (row.cells[x] != cells[x]) differ(y, x, "cell");
            const Style style = cells[x].style_id() ? page.styles.get(page.memory, cells[x].style_id()) : Style{};
            if ((row.styles.empty() ? Style{} : row.styles[x]) != style) differ(y, x, "style");
            std::vector<std::uint32_t> cluster;
            if (cells[x].hasGrapheme())
                if (const auto g = page.lookupGrapheme(&cells[x])) cluster.assign(g->begin(), g->end());
            const auto copied = row.graphemeAt(x);
            if (!std::ranges::equal(copied, cluster)) differ(y, x, "cluster");
        }
    }
    return out;
}

// Random text over a screen: clusters of one to three extra code points, wide clusters,
// links, styles, insert mode, erases and scrolls that move rows between cell blocks.
std::string randomScreenText(std::mt19937& rng, std::size_t pieces, std::uint16_t cols, std::uint16_t rows) {
    static const char* const texts[] = {
        "e\xcc\x81", "a\xcc\x81\xcc\x82", "o\xcc\x81\xcc\x82\xcc\x83",       "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd",
        "x",         "wide \xe4\xb8\xad", "\xf0\x9f\x87\xab\xf0\x9f\x87\xb7"};
    const auto pick = [&](std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(rng); };
    std::string out;
    for (std::size_t i = 0; i < pieces; ++i) {
        switch (pick(12)) {
        case 0: out += "\x1b[" + std::to_string(pick(rows) + 1) + ";" + std::to_string(pick(cols) + 1) + "H"; break;
        case 1: out += "\x1b[38;5;" + std::to_string(pick(256)) + "m"; break;
        case 2: out += "\x1b[0m"; break;
        case 3: out += "\x1b]8;;https://example.com/" + std::to_string(pick(4)) + "\x1b\\"; break;
        case 4: out += "\x1b]8;;\x1b\\"; break;
        case 5: out += pick(2) ? "\x1b[4h" : "\x1b[4l"; break;
        case 6: out += std::array{"\x1b[K", "\x1b[2L", "\x1b[M", "\x1b[3P", "\x1b[2@"}[pick(5)]; break;
        case 7:
            out += "\x1b[3;" + std::to_string(rows - 2) + "r\x1b[" + std::to_string(rows - 2) + "H\n\n\x1b[r";
            break;
        case 8: out += "\r\n"; break;
        default:
            for (std::uint32_t n = pick(cols / 4 + 1) + 1; n > 0; --n) out += texts[pick(std::size(texts))];
        }
    }
    return out;
}

}  // namespace

// The frame's copy of clusters (looked up cell by cell when few rows ask, read from the page's
// whole map when many do), of styles and of cells equals what the pages hold, on screens of
// random clusters, links and styles: copied whole, copied again after edits, and copied with
// pauses in which the terminal changes.
TEST(TerminalFrameSource, TheCopyOfARandomScreenOfClustersEqualsItsPages) {
    struct Case {
        std::uint32_t seed;
        std::uint16_t cols, rows;
        std::size_t pieces;
    };
    const Case cases[] = {{1, 40, 12, 300},  {2, 80, 24, 500}, {3, 215, 50, 800},
                          {4, 300, 70, 800}, {5, 23, 90, 600}, {6, 499, 40, 600}};
    for (const Case& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        std::mt19937 rng(c.seed);
        quorrel::testing::Vt vt(c.cols, c.rows);
        CountedMutex mutex;
        SurfaceInputs inputs;
        TerminalFrameSource source(mutex, vt.t(), inputs);
        FrameSnapshot snap;
        RendererImages images;
        for (int round = 0; round < 6; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            vt.feed(randomScreenText(rng, round == 0 ? c.pieces : c.pieces / (round * 8), c.cols, c.rows));
            ASSERT_TRUE(source.capture(snap, images));
            EXPECT_EQ(differencesFromTheViewport(snap, vt.t()), std::vector<std::string>{});
        }
        // Pauses between bands of rows in which more text arrives: after every band, and
        // after every third band told beforehand (the clusters of the bands between are
        // taken together).
        for (const bool told : {false, true}) {
            int pauses = 0, bands = 0;
            const void* lastScreen = &vt.t().screen();
            const std::function<bool()> due = [&] { return pauses < 3 && ++bands % 3 == 0; };
            TerminalFrameSource::update(
                snap, vt.t(), lastScreen,
                [&] {
                    if (pauses == 3) return false;
                    ++pauses;
                    vt.feed(randomScreenText(rng, c.pieces / 10, c.cols, c.rows));
                    return true;
                },
                nullptr, told ? due : std::function<bool()>());
            EXPECT_EQ(differencesFromTheViewport(snap, vt.t()), std::vector<std::string>{})
                << "after pauses, told beforehand: " << told;
        }
    }
}

namespace {

// A 20 x 5 terminal of 8 x 16 pixel cells with a one-pixel image placed at many cells,
// most of them since scrolled into the scrollback over several pages.
struct PlacedMany {
    quorrel::testing::Vt vt{20, 5};

    PlacedMany() {
        vt.t().width_px = 160;
        vt.t().height_px = 80;
        vt.feed("\x1b_Ga=t,f=24,s=1,v=1,i=1,q=2;/wAA\x1b\\");
        place(300);
        std::string lines;
        for (int i = 0; i < 6000; ++i) lines += "x\r\n";
        vt.feed(lines);
        place(300);
        vt.feed("\x1b_Ga=p,i=1,p=7,q=2\x1b\\\x1b_Ga=p,i=1,p=8,P=1,Q=7,H=2,V=1,q=2\x1b\\");
    }
    // `count` placements, a line of text after each.
    void place(int count) {
        for (int i = 0; i < count; ++i)
            vt.feed("\x1b[" + std::to_string(i % 17 + 1) + "G\x1b_Ga=p,i=1,C=1,q=2\x1b\\line\r\n");
    }
};

// The placements of a scene by key, each with where its pin is.
std::map<kitty::ImagePlacementKey, std::tuple<int, std::int64_t, std::int32_t, bool>> byKey(const PlacementScene& s) {
    std::map<kitty::ImagePlacementKey, std::tuple<int, std::int64_t, std::int32_t, bool>> out;
    for (const StoredPlacement& p : s.placements) out[p.key] = {int(p.kind), p.row, p.column, p.garbage};
    return out;
}

}  // namespace

TEST(TerminalFrameSource, PlacementsCopiedInBandsAreThoseOfTheStoreWherePinsAre) {
    PlacedMany m;
    const PageList& pages = m.vt.t().screen().pages;
    ASSERT_NE(pages.first, nullptr);
    ASSERT_NE(pages.first, pages.last) << "the placements span several pages";
    const PlacementScene whole = sceneFromImageStorage(m.vt.t());
    const auto& store = m.vt.t().screen().kitty_images.store.placements();
    ASSERT_EQ(whole.placements.size(), store.size());
    for (const StoredPlacement& p : whole.placements) {
        const kitty::ImagePlacement& source = store.at(p.key);
        if (source.kind != kitty::ImagePlacement::Kind::pin) continue;
        const auto point = pages.pointFromPin(PointTag::screen, *source.pin);
        ASSERT_TRUE(point);
        EXPECT_EQ(p.row, std::int64_t(point->y));
        EXPECT_EQ(p.column, std::int32_t(point->x));
    }

    int pauses = 0;
    PlacementScene banded;
    const SceneCopy copy = copyImageStorage(
        banded, m.vt.t(), [&] { return ++pauses, true; }, 16);
    EXPECT_TRUE(copy.complete);
    EXPECT_TRUE(copy.paused);
    EXPECT_GT(pauses, 30);
    EXPECT_EQ(byKey(banded), byKey(whole));
    EXPECT_EQ(banded.viewportTop, whole.viewportTop);

    // A renderer asked to stop ends the copy at the next band.
    const std::atomic<bool> stopping{true};
    PlacementScene stopped;
    EXPECT_FALSE(copyImageStorage(
                     stopped, m.vt.t(), [] { return true; }, 16, &stopping)
                     .complete);
    EXPECT_LE(stopped.placements.size(), 16U);
}

TEST(TerminalFrameSource, ACopyWhoseStoreGrewDuringAPauseStartsOverAndEndsWithTheStoreAsItIs) {
    PlacedMany m;
    // The store's table is rebuilt in the first pause, and every pin moves by 2000 lines.
    int pauses = 0;
    PlacementScene banded;
    const SceneCopy copy = copyImageStorage(
        banded, m.vt.t(),
        [&] {
            if (pauses++ == 0) m.place(2000);
            return true;
        },
        16);
    EXPECT_TRUE(copy.complete);
    EXPECT_EQ(byKey(banded), byKey(sceneFromImageStorage(m.vt.t())));

    // A store rebuilt in every pause: the copy gives up rather than hold the mutex to the end.
    PlacementScene never;
    const auto& store = m.vt.t().screen().kitty_images.store.placements();
    EXPECT_FALSE(copyImageStorage(
                     never, m.vt.t(), [&] { return m.place(int(store.size())), true; }, 16)
                     .complete);
}

TEST(TerminalFrameSource, PlacementsCopiedBeforeAPauseStayWhereTheyAreWhileTheStorePlacesMore) {
    PlacedMany m;
    const auto& store = m.vt.t().screen().kitty_images.store.placements();
    const std::size_t before = store.size();
    // The store's table made roomy first (placements of another image, deleted), so that what
    // the pauses place does not rebuild it.
    std::string roomy = "\x1b_Ga=t,f=24,s=1,v=1,i=2,q=2;/wAA\x1b\\";
    for (int i = 0; i < 3000; ++i) roomy += "\x1b_Ga=p,i=2,C=1,q=2\x1b\\";
    m.vt.feed(roomy + "\x1b_Ga=d,d=i,i=2,q=2\x1b\\");
    ASSERT_EQ(store.size(), before);
    // In each pause the stream places more at the cursor, far past the room the copy took
    // for the store as it was. What was copied never moves meanwhile: a copy that moved it
    // did so in one step of its hold.
    PlacementScene banded;
    const StoredPlacement* first = nullptr;
    std::size_t moved = 0, placed = 0;
    const SceneCopy copy = copyImageStorage(
        banded, m.vt.t(),
        [&] {
            if (first && first != &banded.placements[0]) ++moved;
            first = &banded.placements[0];
            for (int i = 0; i < 8 && placed < 2 * before; ++i, ++placed) m.vt.feed("\x1b_Ga=p,i=1,C=1,q=2\x1b\\");
            return true;
        },
        16);
    ASSERT_TRUE(copy.complete);
    ASSERT_EQ(store.size(), 3 * before);
    EXPECT_EQ(moved, 0U);
    // Nothing scrolled: every placement copied is the store's as it is now, and none twice.
    const auto now = byKey(sceneFromImageStorage(m.vt.t()));
    const auto got = byKey(banded);
    EXPECT_GT(got.size(), before);
    EXPECT_EQ(got.size(), banded.placements.size());
    for (const auto& [key, where] : got) {
        const auto it = now.find(key);
        ASSERT_NE(it, now.end());
        EXPECT_EQ(it->second, where);
    }
}

TEST(TerminalFrameSource, ACaptureThatLetsTheMutexGoBetweenBandsOfPlacementsDrawsThemAsAWholeOne) {
    PlacedMany m;
    CountedMutex mutex;
    SurfaceInputs inputs;
    const auto collect = [&](std::uint64_t nsPerReading) {
        TerminalFrameSource source(mutex, m.vt.t(), inputs);
        std::uint64_t now = 0;
        source.nowNs = [&] { return now += nsPerReading; };
        m.vt.t().screen().kitty_images.dirty = true;
        FrameSnapshot snap;
        RendererImages images;
        EXPECT_TRUE(source.capture(snap, images));
        return std::pair{images.placements, m.vt.t().screen().kitty_images.dirty};
    };
    const auto [whole, wholeDirty] = collect(0);
    ASSERT_FALSE(whole.empty());
    EXPECT_FALSE(wholeDirty);
    // Every reading of the clock finds the mutex held past its bound.
    const auto [sliced, slicedDirty] = collect(TerminalFrameSource::placementHoldNs);
    EXPECT_EQ(sliced, whole);
    EXPECT_FALSE(slicedDirty) << "nothing changed during the pauses";
}
