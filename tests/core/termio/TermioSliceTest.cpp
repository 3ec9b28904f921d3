// A read that asks for much work per byte is parsed in slices, with the
// terminal mutex free between them and the replies of each slice on their
// way at once; the terminal ends as one pass over the bytes leaves it.

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "TermioTestSupport.h"

namespace quorrel::testing {
namespace {

struct SliceSession : RoadSession {
    SliceSession() : RoadSession(100, 50) {}
};

// A clock a millisecond on at every read.
struct TickingClock final : UptimeClock {
    mutable std::atomic<std::uint64_t> ns{1'000'000'000};
    std::expected<std::uint64_t, Error> nowNanoseconds() const noexcept override { return ns += 1'000'000; }
};

// A road on a given clock, its replies left in its queue.
struct ClockedRoad {
    SessionParts parts{100, 50};
    CountingIoWakeup wakeup;
    IoWriter writer{wakeup, parts.queue};
    std::unique_ptr<IoTermio> termio;
    explicit ClockedRoad(const UptimeClock& clock) : termio(parts.makeTermio(writer, clock)) {}
};

// Line feeds at the bottom of a region with margins (each moves the region's
// rows), DECALN, REP and ED 2, with cursor reports among them.
std::string heavyRead() {
    std::string s = "\x1b[?69h\x1b[2;99s\x1b[50;2H\x1b[6n";
    for (int i = 0; i < 2000; ++i) s += "line " + std::to_string(i) + "\n";
    s += "\x1b[6n";
    for (int i = 0; i < 200; ++i) s += "\x1b#8";
    s += "\x1b[2J\x1b[10;10Hx\x1b[30000b\x1b[6n";
    return s;
}

TEST(TermioSlices, AHeavyReadLetsTheMutexGoBetweenSlicesAndEndsAsOnePass) {
    const std::string read = heavyRead();
    SliceSession sliced;
    std::atomic<bool> running{true};
    std::thread reader([&] {
        sliced.termio->processOutput(bytes(read));
        running = false;
    });
    // Taken while the read was under way: it had begun (the renderer was
    // woken) and not queued its last reply.
    int midRead = 0;
    while (running) {
        {
            std::lock_guard lock(sliced.parts.state.mutex);
            if (sliced.parts.rendererWakeup.count > 0 && sliced.parts.queue.size() < 3) ++midRead;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    reader.join();
    EXPECT_GT(midRead, 0);
    // The renderer is woken when the read begins and whenever the mutex is
    // taken back; the io thread after each slice that queued a reply.
    EXPECT_GE(sliced.parts.rendererWakeup.count, 4);
    EXPECT_GE(sliced.wakeup.count, 2);

    SliceSession onePass;
    {
        std::lock_guard lock(onePass.parts.state.mutex);
        onePass.termio->stream.nextSlice(bytes(read));
    }
    EXPECT_EQ(sliced.parts.screenText(), onePass.parts.screenText());
    const auto replies = sliced.replies();
    EXPECT_EQ(replies, onePass.replies());
    EXPECT_EQ(replies.size(), 3U);
}

// One REP inside left and right margins over linked graphemes: every wrap
// moves the region's rows with their map entries, cell by cell. The repeat pauses between
// holds (the renderer is woken as each hold after the first begins) and
// nothing after it is parsed before it is done: the cursor report and the
// screen are those of one pass.
TEST(TermioSlices, ALongRepeatInMarginsIsPrintedOverSeveralHolds) {
    std::string setup = "\x1b]8;;https://example.com/a\x1b\\";
    for (int i = 0; i < 100 * 50; ++i) setup += "e\xcc\x81";
    // Margins that leave a wide outside: its rows move cell by cell.
    setup += "\x1b]8;;\x1b\\\x1b[?69h\x1b[2;60s\x1b[50;2Hx";
    const std::string read = "\x1b[3000b\x1b[6nend";
    SliceSession sliced;
    sliced.termio->processOutput(bytes(setup));
    const int before = sliced.parts.rendererWakeup.count;
    sliced.termio->processOutput(bytes(read));
    EXPECT_GE(sliced.parts.rendererWakeup.count - before, 10) << "the repeat was printed in one or two holds";

    SliceSession onePass;
    {
        std::lock_guard lock(onePass.parts.state.mutex);
        onePass.termio->stream.nextSlice(bytes(setup + read));
    }
    EXPECT_EQ(sliced.parts.screenText(), onePass.parts.screenText());
    EXPECT_EQ(sliced.replies(), onePass.replies());
}

// A repeat carried row by row is charged what its rows are; where they cost
// more (here a clock a millisecond on at every read, read every few rows) the
// clock still ends the hold between rows, and the repeat goes on in the next
// one as one pass would.
TEST(TermioSlices, ACarriedRepeatEndsItsHoldByTheClockWhateverItsCharge) {
    const std::string setup = "\x1b[?69h\x1b[2;99s\x1b[50;2Hx";
    const std::string read = "\x1b[60000b\x1b[6nend";
    TickingClock clock;
    ClockedRoad sliced(clock), onePass(clock);
    sliced.termio->processOutput(bytes(setup));
    const int before = sliced.parts.rendererWakeup.count;
    sliced.termio->processOutput(bytes(read));
    EXPECT_GE(sliced.parts.rendererWakeup.count - before, 4) << "the repeat went in one or two holds";
    {
        std::lock_guard lock(onePass.parts.state.mutex);
        onePass.termio->processOutputLocked(bytes(setup + read));
    }
    EXPECT_EQ(sliced.parts.screenText(), onePass.parts.screenText());
    EXPECT_NE(sliced.parts.screenText().find("end"), std::string::npos);
    EXPECT_EQ(sliced.parts.queue.size(), 1U);
    EXPECT_EQ(onePass.parts.queue.size(), 1U);
}

// Every row of the screen and its scrollback, '|' between them.
std::string allRows(SessionParts& parts) {
    std::lock_guard lock(parts.state.mutex);
    std::string out;
    const std::uint64_t total = parts.terminal.screen().pages.total_rows;
    for (std::uint32_t y = 0; y < total; ++y) out += (y ? "|" : "") + rowText(parts.terminal, y, PointTag::screen);
    return out;
}

// Where each pin placement is (active row and column) and what of its image it shows
// (source y and height, rows), in order.
std::vector<std::array<std::uint32_t, 5>> placedAt(const Terminal& t) {
    std::vector<std::array<std::uint32_t, 5>> out;
    for (const auto& [key, p] : t.screen().kitty_images.store.placements()) {
        const auto at = p.pin ? t.screen().pages.pointFromPin(PointTag::active, *p.pin) : std::nullopt;
        out.push_back({at ? at->y : ~0u, at ? at->x : ~0u, p.source_y, p.source_height, p.rows});
    }
    std::sort(out.begin(), out.end());
    return out;
}

// `read` after `setup` on the road takes at least `minHolds` holds, leaves
// nothing carried, and ends as one pass of both under the mutex leaves it:
// every row, the replies and the image placements. Returns how many placements are left.
std::size_t expectSlicedAsOnePass(std::uint16_t cols, std::uint16_t rows, const std::string& setup,
                                  const std::string& read, int minHolds) {
    RoadSession sliced(cols, rows);
    sliced.parts.terminal.width_px = cols * 8u, sliced.parts.terminal.height_px = rows * 16u;
    sliced.termio->processOutput(bytes(setup));
    const int before = sliced.parts.rendererWakeup.count;
    sliced.termio->processOutput(bytes(read));
    EXPECT_GE(sliced.parts.rendererWakeup.count - before, minHolds) << "the read went in fewer holds";
    EXPECT_FALSE(sliced.parts.terminal.scrollsLeft());
    EXPECT_FALSE(sliced.parts.terminal.switchingColumns());

    RoadSession onePass(cols, rows);
    onePass.parts.terminal.width_px = cols * 8u, onePass.parts.terminal.height_px = rows * 16u;
    {
        std::lock_guard lock(onePass.parts.state.mutex);
        onePass.termio->stream.nextSlice(bytes(setup + read));
    }
    EXPECT_EQ(allRows(sliced.parts), allRows(onePass.parts));
    EXPECT_EQ(sliced.replies(), onePass.replies());
    EXPECT_EQ(placedAt(sliced.parts.terminal), placedAt(onePass.parts.terminal));
    return placedAt(sliced.parts.terminal).size();
}

// One scroll up of a wide screen: without scrollback each scroll moves every
// row, and the run goes on over several holds with nothing after it parsed
// before it is done. The screen, its scrollback, the cursor (with its
// pending wrap) and what follows end as one pass leaves them.
TEST(TermioSlices, ALongScrollUpIsScrolledOverSeveralHolds) {
    struct Case {
        const char* name;
        std::string region;  // set before the lines are written
        int minHolds;
        std::string images;  // placed after the lines
    };
    // Placements in the region (one across its last row, cut as it scrolls) and below it.
    std::string placed = "\x1b_Ga=t,f=24,s=1,v=1,i=1,q=2;/wAA\x1b\\";
    for (const int row : {10, 200, 398, 450})
        placed += "\x1b[" + std::to_string(row) + ";7H\x1b_Ga=p,i=1,r=3,C=1,q=2\x1b\\";
    const Case cases[] = {
        {"alternate screen", "\x1b[?1049h", 3, ""},
        {"scrollback", "", 1, ""},
        {"region from the top", "\x1b[1;400r", 1, ""},
        {"region from the top, images placed", "\x1b[1;400r", 1, placed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string setup = c.region;
        for (int i = 0; i < 500; ++i) setup += "\x1b[" + std::to_string(i + 1) + ";1Hrow " + std::to_string(i);
        setup += c.images + "\x1b[3;1995Habcdef";  // the last column: a wrap pending
        const std::size_t kept = expectSlicedAsOnePass(2000, 500, setup, "\x1b[65535S\x1b[6nend", c.minHolds);
        if (!c.images.empty()) {
            EXPECT_EQ(kept, 1U) << "the one below the region stays";
        }
    }
}

// Column switches over a long scrollback are reflowed over several holds,
// with nothing after them parsed before each is done: the screen, the
// scrollback and the replies end as one pass leaves them.
TEST(TermioSlices, AColumnSwitchOverALongScrollbackGoesOverSeveralHolds) {
    std::string setup = "\x1b[?40h\x1b[?3l";
    for (int i = 0; i < 20000; ++i)
        setup += "line " + std::to_string(i) + " " + std::string(std::size_t(i % 150), 'x') + "\r\n";
    expectSlicedAsOnePass(80, 24, setup, "\x1b[?3h\x1b[6nwide\x1b[?3l\x1b[6nend", 4);
}

// A column switch and back to the window's width over a table of placements that scrolls took
// into the scrollback: the pins are many to a row and far more than a hold carries at once, so
// they are sorted, copied and taken with the new pages in holds of their own; the screen, the
// scrollback and where each placement is end as one pass leaves them.
TEST(TermioSlices, AColumnSwitchOverAScrolledTableOfPlacementsGoesOverSeveralHolds) {
    std::string setup = "\x1b_Ga=t,f=24,s=1,v=1,i=1,q=2;/wAA\x1b\\";
    for (int i = 0; i < 35000; ++i)
        setup += "\x1b[" + std::to_string(1 + i % 24) + ";" + std::to_string(1 + i / 24 % 80) +
                 "H\x1b_Ga=p,i=1,C=1,q=2\x1b\\";
    for (int i = 0; i < 400; ++i) setup += "\x1b[65535S";
    const std::size_t kept = expectSlicedAsOnePass(80, 24, setup, "\x1b[?40h\x1b[?3h\x1b[6nwide\x1b[?40l\x1b[6nend", 3);
    EXPECT_EQ(kept, 35000U) << "the placements in the scrollback stay";
}

// A scroll up of a region from the top that moves image placements pauses between runs of a
// few scrolls, each run with its placements moved, and ends as one run of all of them does.
TEST(TermioSlices, AScrollThatMovesImagePlacementsPausesBetweenRunsOfScrolls) {
    std::string setup = "\x1b[1;40r\x1b_Ga=t,f=24,s=1,v=1,i=1,q=2;/wAA\x1b\\";
    // Cut at the region's top as they go, one across its last row, one below it.
    for (const int row : {3, 20, 30, 39, 45})
        setup += "\x1b[" + std::to_string(row) + ";7H\x1b_Ga=p,i=1,r=4,C=1,q=2\x1b\\";
    const auto scrolled = [&](bool paused) {
        SessionParts parts(100, 50);
        Terminal& t = parts.terminal;
        t.width_px = 800, t.height_px = 800;
        Stream<TerminalStreamHandler> stream(parts.alloc);
        stream.handler.terminal = &t;
        stream.nextSlice(bytes(setup));
        WorkMeter work;
        if (paused) work.pauseAt = 1;
        t.work = &work;
        EXPECT_TRUE(t.scrollUp(30).has_value());
        int runs = 1;
        for (; t.scrollsLeft(); ++runs) {
            work.used = 0;
            EXPECT_TRUE(t.resumeScroll().has_value());
        }
        t.work = nullptr;
        return std::pair{runs, placedAt(t)};
    };
    const auto [runs, sliced] = scrolled(true);
    const auto [oneRun, whole] = scrolled(false);
    EXPECT_EQ(oneRun, 1);
    EXPECT_GE(runs, 4) << "the scrolls went in one run";
    EXPECT_EQ(sliced, whole);
    EXPECT_EQ(whole.size(), 3U);
}

// A full-screen scroll up whose hold is past its time by the clock (its work far below the
// pause) stops within a few scrolls, however many are asked: the run that broke off at the
// due pause does not go on to the next.
TEST(TermioSlices, AFullScreenScrollUpPausesWhenTheClockSaysSo) {
    SessionParts parts(200, 100);
    Terminal& t = parts.terminal;
    WorkMeter work;
    work.pauseAt = std::uint64_t{1} << 60;
    work.pauseAtNs = 0;
    work.clock = [](const void*) noexcept { return std::uint64_t{1}; };
    t.work = &work;
    ASSERT_TRUE(t.scrollUp(100).has_value());
    t.work = nullptr;
    EXPECT_GT(t.scrolls_left, 100U - WorkMeter::chargesPerClockLook) << "the scrolls ran past the hold's time";
    EXPECT_TRUE(t.scrollsLeft());
}

// A scroll left for the next hold: a reset drops it, a resize leaves one
// that goes on within the new size.
TEST(TermioSlices, AScrollLeftForTheNextHoldSurvivesAResizeAndEndsWithAReset) {
    for (const bool reset : {true, false}) {
        SCOPED_TRACE(reset ? "reset" : "resize");
        SessionParts parts(100, 50);
        Terminal& t = parts.terminal;
        WorkMeter work;
        work.pauseAt = 1;
        t.work = &work;
        ASSERT_TRUE(t.scrollUp(40).has_value());
        EXPECT_EQ(t.scrolls_left, 39U);
        if (reset) {
            t.resetAll();
            EXPECT_FALSE(t.scrollsLeft());
            continue;
        }
        ASSERT_TRUE(t.resize(parts.alloc, {.cols = 80, .rows = 10}).has_value());
        work.pauseAt = std::numeric_limits<std::uint64_t>::max();
        ASSERT_TRUE(t.resumeScroll().has_value());
        EXPECT_FALSE(t.scrollsLeft());
        EXPECT_LT(t.screen().cursor.y, t.rows);
        t.work = nullptr;
    }
}

// Scroll ups in the capture of a tall pane's alternate screen, where each
// scroll moves every row: the reply is fed over more than one hold, and the
// pane's screen ends as one pass of the same bytes over a terminal leaves it.
TEST(TermioSlices, ScrollUpsInATallPanesCaptureAreFedOverSeveralHolds) {
    // From the bottom row: the digits stay on screen a scroll apart.
    std::string lines = "\\033[400;1H", plain = "\x1b[?47h\x1b[400;1H";
    for (int i = 0; i < 40; ++i) {
        lines += std::to_string(i % 10) + "\\033[100S\n";
        plain += std::to_string(i % 10) + "\x1b[100S\r\n";
    }
    const auto block = [](const std::string& body) { return "%begin 1 1 1\n" + body + "%end 1 1 1\n"; };
    SliceSession sliced;
    sliced.termio->stream.handler.tmuxCommandsHandedOver = ~std::uint64_t(0);
    // The session, then the pane's history and visible captures of its primary screen and its alternate history.
    std::string enter = "\x1bP1000p%begin 1 1 0\n%end 1 1 0\n%session-changed $1 s\n";
    enter += block("3.3a\n") + block("$1 @0 1 400 7c9d,1x400,0,0,0\n") + block("") + block("") + block("");
    sliced.termio->processOutput(bytes(enter));
    const int before = sliced.parts.rendererWakeup.count;
    sliced.termio->processOutput(bytes(block(lines)));
    EXPECT_GE(sliced.parts.rendererWakeup.count - before, 2) << "the capture was fed in one hold";

    const auto& viewer = sliced.termio->stream.handler.tmuxViewer;
    ASSERT_TRUE(viewer);
    ASSERT_EQ(viewer->state(), tmux::TmuxViewer::State::running);
    ASSERT_FALSE(viewer->carrying());
    Terminal* pane = viewer->pane(0);
    ASSERT_TRUE(pane);
    ASSERT_TRUE(pane->switchScreen(ScreenKey::alternate).has_value());
    std::string paneText;
    for (std::uint32_t y = 0; y < pane->rows; ++y) paneText += (y ? "|" : "") + rowText(*pane, y);

    RoadSession onePass(1, 400);
    // A reply's last line end only ends the block.
    plain.resize(plain.size() - 2);
    onePass.termio->processOutput(bytes(plain));
    EXPECT_EQ(paneText, onePass.parts.screenText());
    EXPECT_NE(paneText.find_first_of("0123456789"), std::string::npos);
}

// A close stops the output where a slice ends, whichever thread asks: the
// rest of the read and every later read are dropped without the mutex.
TEST(TermioSlices, StoppedOutputEndsAtTheNextSliceAndDropsTheRest) {
    std::string read = "\x1b[?69h\x1b[2;99s\x1b[50;2H";
    for (int i = 0; i < 20000; ++i) read += "\n";
    read += "end";
    SliceSession s;
    std::atomic<bool> running{true};
    std::thread reader([&] {
        s.termio->processOutput(bytes(read));
        running = false;
    });
    while (running && s.parts.rendererWakeup.count < 2) std::this_thread::yield();
    s.termio->stopOutput();
    reader.join();
    EXPECT_EQ(s.parts.screenText().find("end"), std::string::npos) << "the read went on after the stop";
    const int woken = s.parts.rendererWakeup.count;
    s.termio->processOutput(bytes("later"));
    EXPECT_EQ(s.parts.rendererWakeup.count, woken);
    EXPECT_EQ(s.parts.screenText().find("later"), std::string::npos);
}

// Work that costs more than it is charged (column switches while other threads fault in
// memory) still lets the mutex go: a slice ends once it has held it a while by the clock,
// here a clock a millisecond on at every read. A caller that holds the mutex throughout
// gets the whole buffer in one go; both end as one pass.
TEST(TermioSlices, ASliceEndsOnceItHeldTheMutexAWhileWhateverItsCharge) {
    // Charged far below one slice's work.
    std::string read = "\x1b[?40h";
    for (int i = 0; i < 40; ++i) read += "\x1b[?3h\x1b[?3l";
    read += "\x1b[5;5Hend\x1b[6n";

    TickingClock clock;
    ClockedRoad sliced(clock), onePass(clock);
    sliced.termio->processOutput(bytes(read));
    EXPECT_GE(sliced.parts.rendererWakeup.count, 3) << "the switches went in one hold";
    {
        std::lock_guard lock(onePass.parts.state.mutex);
        onePass.termio->processOutputLocked(bytes(read));
    }
    EXPECT_EQ(sliced.parts.screenText(), onePass.parts.screenText());
    EXPECT_NE(sliced.parts.screenText().find("end"), std::string::npos);
    EXPECT_EQ(sliced.parts.queue.size(), 1U);
    EXPECT_EQ(onePass.parts.queue.size(), 1U);
}

// A clock that never moves: only the work charged ends a hold.
struct StillClock final : UptimeClock {
    std::expected<std::uint64_t, Error> nowNanoseconds() const noexcept override { return 1'000'000'000; }
};

// The holds `read` takes after `setup` on a road whose clock stands still
// (only the work charged ends a hold).
int holdsOnAStillClock(SessionParts& parts, const std::string& setup, const std::string& read) {
    const StillClock still;
    CountingIoWakeup wakeup;
    IoWriter writer{wakeup, parts.queue};
    const std::unique_ptr<IoTermio> termio = parts.makeTermio(writer, still);
    termio->processOutput(bytes(setup));
    const int before = parts.rendererWakeup.count;
    termio->processOutput(bytes(read));
    return parts.rendererWakeup.count - before;
}

// The screen (with `scrollback`, every row) one pass over `output` leaves on a terminal of that size.
std::string onePassScreen(std::uint16_t cols, std::uint16_t rows, const std::string& output, bool scrollback = false) {
    const StillClock still;
    SessionParts onePass{cols, rows};
    CountingIoWakeup wakeup;
    IoWriter writer{wakeup, onePass.queue};
    const std::unique_ptr<IoTermio> termio = onePass.makeTermio(writer, still);
    {
        std::lock_guard lock(onePass.state.mutex);
        termio->stream.nextSlice(bytes(output));
    }
    return scrollback ? allRows(onePass) : onePass.screenText();
}

// Text typed in insert mode at the start of a long row of clusters: each run of characters
// shifts the row once, so the road sizes its pieces for one shift and their characters, not for
// a shift per byte, and the lines go in a few holds; the screen ends as one pass leaves it.
TEST(TermioSlices, InsertModeTextShiftsItsRowOncePerPiece) {
    std::string setup = "\x1b[2;1H";
    for (int i = 0; i < 1998; ++i) setup += "e\xcc\x81";
    setup += "\x1b[4h";
    std::string read;
    for (int line = 0; line < 4; ++line) read += "\x1b[2;1H" + std::string(400, 'x');
    SessionParts parts{2000, 4};
    // 8 holds; sized for a shift per byte the pieces took 21.
    EXPECT_LE(holdsOnAStillClock(parts, setup, read), 12) << "pieces sized for a shift per byte";
    EXPECT_EQ(parts.screenText(), onePassScreen(2000, 4, setup + read));
}

// Samples, at the start of every hold, how many cells of a row hold `mark`.
struct RowSampler final : RendererWakeup {
    Terminal* terminal = nullptr;
    std::uint16_t row = 0;
    char mark = 'x';
    std::vector<std::size_t> samples;
    void take() {
        const std::string text = rowText(*terminal, row);
        samples.push_back(std::size_t(std::count(text.begin(), text.end(), mark)));
    }
    void notify() noexcept override { take(); }
    // The most marks any one hold wrote.
    std::size_t mostInOneHold() const {
        std::size_t most = 0;
        for (std::size_t i = 1; i < samples.size(); ++i) most = std::max(most, samples[i] - samples[i - 1]);
        return most;
    }
};

// Insert mode set in the middle of a piece, with a charset that translates (every character goes
// through `print` alone and shifts its row of clusters): the rest of the piece is sized again for
// that, so a hold inserts what its work pays for, not the whole run at the rate of the plain text
// before it.
TEST(TermioSlices, InsertModeSetMidPieceSizesTheRestOfThePieceForIt) {
    std::string setup = "\x1b[2;1H";
    for (int i = 0; i < 199; ++i) setup += "e\xcc\x81";
    setup += "\x1b(0\x1b[1;1Hab";
    // Letters are not translated by the line-drawing set, but still go one at a time.
    const std::string read = "\x1b[1;1Hcd\x1b[4h\x1b[2;1H" + std::string(150, 'A');
    // Page and map work an earlier test left on this thread would be charged to the first hold.
    probeWork = 0;
    pageWork = 0;
    const StillClock still;
    SessionParts parts{200, 4};
    RowSampler sampler;
    sampler.terminal = &parts.terminal;
    sampler.row = 1;
    sampler.mark = 'A';
    CountingIoWakeup wakeup;
    IoWriter writer{wakeup, parts.queue};
    const auto termio = parts.makeTermio(writer, still, &sampler);
    termio->processOutput(bytes(setup));
    termio->processOutput(bytes(read));
    sampler.take();
    // 70 in a hold; the old sizing inserted all 150 in one.
    EXPECT_LE(sampler.mostInOneHold(), 100u) << "the piece kept the rate of the text before the mode";

    EXPECT_EQ(parts.screenText(), onePassScreen(200, 4, setup + read));
}

// A program switching 80 <-> 132 columns as fast as it can over a shell's
// scrollback: after the first switch the screen is blank, and each switch is
// charged what it does to it (a pass over its rows), so the switches go many
// to a hold; the screen and scrollback end as one pass leaves them.
TEST(TermioSlices, ColumnSwitchesOverABlankScreenGoManyToAHold) {
    std::string setup = "\x1b[?40h";
    for (int i = 0; i < 300; ++i) setup += "$ ls " + std::to_string(i) + "\r\n";
    std::string read;
    for (int i = 0; i < 1500; ++i) read += "\x1b[?3h\x1b[?3l";
    read += "end";
    SessionParts parts{200, 60};
    // 32 holds; charged every row in both widths and fresh pages, 140.
    EXPECT_LE(holdsOnAStillClock(parts, setup, read), 48) << "switches charged beyond what they do";
    const std::string rows = allRows(parts);
    EXPECT_EQ(rows, onePassScreen(200, 60, setup + read, true));
    EXPECT_NE(rows.find("end"), std::string::npos);
}

// The same over a scrollback of lines that wrap at both widths, which every switch has to
// reflow: the switches that come right after one under way, nothing between them, fold into
// it once the screen is as a switch leaves it, so the run costs a few reflows of the
// scrollback, not one a switch, and ends as one pass of every switch leaves it.
TEST(TermioSlices, ARunOfColumnSwitchesOverAWrappingScrollbackReflowsItAFewTimes) {
    std::string setup = "\x1b[?40h";
    for (int i = 0; i < 3000; ++i)
        setup += "line " + std::to_string(i) + " " + std::string(150 + i % 200, 'w') + "\r\n";
    const auto switchTo = [](int i) { return std::string(i % 2 == 0 ? "\x1b[?3h" : "\x1b[?3l"); };
    for (const int switches : {1, 2, 59, 60}) {
        SCOPED_TRACE(switches);
        std::string read;
        for (int i = 0; i < switches; ++i) read += switchTo(i);
        SessionParts parts{200, 60};
        const int holds = holdsOnAStillClock(parts, setup, read + "end");
        // One switch takes two holds here (4 and 5 for the runs); a switch at a time, each
        // ends its hold, so a run of 60 took 30 at the least.
        EXPECT_LE(holds, 8) << "the switches were not folded";
        const std::string rows = allRows(parts);
        EXPECT_TRUE(rows == onePassScreen(200, 60, setup + read + "end", true)) << "not as one pass";
        EXPECT_NE(rows.find("end"), std::string::npos);
    }
}

// Whether a hold ended with the terminal still on its way to a new size.
struct ResizeSampler final : RendererWakeup {
    Terminal* terminal = nullptr;
    bool sawResizeUnderWay = false;
    void notify() noexcept override { sawResizeUnderWay = sawResizeUnderWay || terminal->resizingForHost(); }
};

// Mode 40 reset after a switch goes back to the window's width: over a long scrollback that
// reflow goes over holds, as a resize from the host does, and ends as one pass leaves it.
TEST(TermioSlices, BackToTheWindowsWidthOverALongScrollbackGoesOverHolds) {
    std::string setup;
    for (int i = 0; i < 6000; ++i)
        setup += "line " + std::to_string(i) + " " + std::string(150 + i % 200, 'w') + "\r\n";
    setup += "\x1b[?40h\x1b[?3h";
    const std::string read = "\x1b[?40lend";
    const StillClock still;
    SessionParts parts{80, 24};
    ResizeSampler sampler;
    sampler.terminal = &parts.terminal;
    CountingIoWakeup wakeup;
    IoWriter writer{wakeup, parts.queue};
    const auto termio = parts.makeTermio(writer, still, &sampler);
    termio->processOutput(bytes(setup));
    EXPECT_EQ(parts.terminal.cols, 132);
    termio->processOutput(bytes(read));
    EXPECT_TRUE(sampler.sawResizeUnderWay) << "the reflow went in one hold";
    EXPECT_EQ(parts.terminal.cols, 80);
    EXPECT_TRUE(allRows(parts) == onePassScreen(80, 24, setup + read, true)) << "not as one pass";
}

TEST(TermioSlices, ALightReadTakesTheMutexOnce) {
    // Page and map work an earlier test left on this thread would be charged to the first hold.
    probeWork = 0;
    pageWork = 0;
    // A clock that stands still: the hold is bounded by its work alone.
    SteppedClock clock;
    SliceSession s;
    s.termio = s.parts.makeTermio(s.writer, clock);
    s.termio->processOutput(bytes(std::string(60000, 'x') + "\r\n\x1b[1;31mred\x1b[m\x1b[6n"));
    EXPECT_EQ(s.parts.rendererWakeup.count, 1);
    EXPECT_EQ(s.wakeup.count, 1);
}

// A cell under a link of its own, the `i`th.
std::string newLinkCell(int i) { return "\x1b]8;;https://example.com/" + std::to_string(i) + "\x1b\\x"; }

// Samples, at the start of every hold, the cursor's row and the links made so far.
struct LinkSampler final : RendererWakeup {
    Terminal* terminal = nullptr;
    struct Sample {
        std::uint16_t row;
        std::uint64_t links;
    };
    std::vector<Sample> samples;
    void notify() noexcept override {
        const Cursor& c = terminal->screen().cursor;
        samples.push_back({c.y, c.hyperlink_implicit_id});
    }
};

// A page that must grow (every cell copied with its link) once the hold has done most of its work
// grows first thing in the next hold, not at the end of this one: the hold ends where its work
// says. Here three quarters of a hold goes to erasing the screen's last rows, then new links fill
// the page's set.
TEST(TermioSlices, APageGrowthDueLateInAHoldOpensTheNextOne) {
    // Rows under one link (the page's map of links well filled), then the set of links all but full.
    std::string setup = "\x1b]8;;https://example.com/a\x1b\\" + std::string(200 * 89, 'y') + "\x1b[H";
    for (int i = 0; i < 1600; ++i) setup += newLinkCell(i);
    std::string links;
    for (int i = 1600; i < 1700; ++i) links += newLinkCell(i);
    // Erasing a row of 200 blank cells is charged its cells and its bytes.
    std::string read;
    const std::size_t erases = IoTermio::sliceWork * 3 / 4 / 236;
    for (std::size_t i = 0; i < erases; ++i) read += "\x1b[" + std::to_string(91 + i * 9 / erases) + ";1H\x1b[200X";
    read += "\x1b[9;1H" + links;

    // Where one pass grows the page: the link it makes then.
    SessionParts ref{200, 100};
    std::uint64_t grownAt = 0;
    {
        const StillClock still;
        CountingIoWakeup wakeup;
        IoWriter writer{wakeup, ref.queue};
        const auto termio = ref.makeTermio(writer, still);
        std::lock_guard lock(ref.state.mutex);
        termio->processOutputLocked(bytes(setup));
        const PageNode* before = ref.terminal.screen().cursor.page_pin->node;
        for (int i = 1600; i < 1700 && grownAt == 0; ++i) {
            termio->processOutputLocked(bytes(newLinkCell(i)));
            if (ref.terminal.screen().cursor.page_pin->node != before) grownAt = std::uint64_t(i) + 1;
        }
    }
    ASSERT_NE(grownAt, 0u) << "the page did not grow";

    // The read starts a hold of its own.
    const StillClock still;
    SessionParts parts{200, 100};
    CountingIoWakeup wakeup;
    IoWriter writer{wakeup, parts.queue};
    {
        std::lock_guard lock(parts.state.mutex);
        parts.makeTermio(writer, still)->processOutputLocked(bytes(setup));
    }
    LinkSampler sampler;
    sampler.terminal = &parts.terminal;
    parts.makeTermio(writer, still, &sampler)->processOutput(bytes(read));
    sampler.notify();
    // The hold that grew the page (the last to begin before the link that grew it) began once the
    // erasing was under way; in one with it, it took the hold past its work.
    std::size_t hold = 0;
    while (hold + 1 < sampler.samples.size() && sampler.samples[hold + 1].links < grownAt) ++hold;
    ASSERT_LT(hold + 1, sampler.samples.size());
    EXPECT_GE(sampler.samples[hold].row, 90) << "the page grew in the hold that began before the erasing";
    EXPECT_EQ(parts.screenText(), onePassScreen(200, 100, setup + read));
}

// The first time the road takes the mutex back with a delete over many placements under way,
// the host shrinks the window.
struct ResizeMidDelete final : RendererWakeup {
    IoTermio* termio = nullptr;
    Terminal* terminal = nullptr;
    bool resized = false;
    void notify() noexcept override {
        if (!termio || resized || !terminal->deletesLeft()) return;
        resized = true;
        EXPECT_TRUE(
            termio->beginHostResize({600, 200, 10, 20, 0, 0, 0, 0}, {Terminal::CellSize{10, 20}, 60, 10}).has_value());
    }
};

// A delete of every placement on the screen, carried over holds, is judged in the screen it
// was asked on: a window resize that comes meanwhile follows it, so none is left in rows the
// smaller window puts above the screen, as in one pass.
TEST(TermioSlices, AWindowResizeDuringADeleteOfManyPlacementsComesAfterIt) {
    std::string setup = "\x1b_Ga=t,f=24,s=1,v=1,i=1,q=2;/wAA\x1b\\";
    for (int i = 0; i < 6000; ++i)
        setup += "\x1b[" + std::to_string(1 + i % 30) + ";" + std::to_string(1 + i / 30 % 100) +
                 "H\x1b_Ga=p,i=1,C=1,q=2\x1b\\";
    TickingClock clock;
    SessionParts parts{100, 30};
    ResizeMidDelete resize;
    resize.terminal = &parts.terminal;
    CountingIoWakeup wakeup;
    IoWriter writer{wakeup, parts.queue};
    const auto termio = parts.makeTermio(writer, clock, &resize);
    termio->processOutput(bytes(setup));
    ASSERT_EQ(placedAt(parts.terminal).size(), 6000U);
    resize.termio = termio.get();
    termio->processOutput(bytes("\x1b_Ga=d,d=a,q=2\x1b\\after"));
    ASSERT_TRUE(resize.resized) << "the delete went in one hold";
    EXPECT_EQ(parts.terminal.cols, 60);
    EXPECT_TRUE(placedAt(parts.terminal).empty()) << "part of the table was judged in the new size";
}

// Output a program might give, drawn from `rng`: lines that wrap, column switches (and back to
// the window's width), repeats, scrolls of the screen and of a region, inserted lines, the
// alternate screen, cursor moves, image placements (now and then more than a delete looks over
// in one go) and their deletes.
std::string mixedOutput(std::mt19937& rng) {
    const auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    std::string out = "\x1b[?40h\x1b_Ga=t,f=24,s=1,v=1,i=1,q=2;/wAA\x1b\\";
    for (int piece = 0; piece < 40; ++piece) {
        switch (pick(12)) {
        case 0:
        case 1:
            for (int n = 1 + pick(30); n > 0; --n)
                out += "line " + std::to_string(piece) + " " +
                       std::string(std::size_t(pick(260)), char('a' + pick(26))) + (pick(4) ? "\r\n" : "");
            break;
        case 2:
            for (int n = 1 + pick(8); n > 0; --n) out += pick(2) ? "\x1b[?3h" : "\x1b[?3l";
            break;
        case 3: out += pick(2) ? "\x1b[?40l\x1b[?40h" : "\x1b[?3h\x1b[?40l\x1b[?40h"; break;
        case 4: out += "r\x1b[" + std::to_string(1 + pick(30000)) + "b"; break;
        case 5: out += "\x1b[" + std::to_string(1 + pick(200)) + "S"; break;
        case 6: out += "\x1b[3;12r\x1b[" + std::to_string(1 + pick(40)) + "S\x1b[r"; break;
        case 7: out += "\x1b[" + std::to_string(1 + pick(20)) + ";1H\x1b[" + std::to_string(1 + pick(10)) + "L"; break;
        case 8: out += pick(2) ? "\x1b[?1049h" : "\x1b[?1049l"; break;
        case 9: out += "\x1b[" + std::to_string(1 + pick(30)) + ";" + std::to_string(1 + pick(120)) + "Htext"; break;
        case 10:
            for (int n = pick(8) == 0 ? 4200 : 1 + pick(20); n > 0; --n)
                out += "\x1b[" + std::to_string(1 + n % 20) + ";" + std::to_string(1 + n / 20 % 70) +
                       "H\x1b_Ga=p,i=1,C=1,q=2\x1b\\";
            break;
        case 11: out += pick(2) ? "\x1b_Ga=d,d=A,q=2\x1b\\" : "\x1b_Ga=d,d=Z,z=0,q=2\x1b\\"; break;
        }
    }
    return out + "end";
}

// A host resize, the io thread's way, whenever the road takes the mutex back (between reads
// and between holds) as `rng` says: where the road's parsing stood and the size.
struct HostResizes final : RendererWakeup {
    struct At {
        std::uint64_t parsed;
        std::uint16_t cols, rows;
    };
    std::mt19937* rng = nullptr;
    IoTermio* termio = nullptr;
    std::vector<At> done;
    void notify() noexcept override {
        if (!termio || (*rng)() % 3 != 0) return;
        // One a point: sizes that come with nothing parsed between them count as the last.
        const std::uint64_t parsed = termio->bytesParsed();
        if (!done.empty() && done.back().parsed == parsed) return;
        const auto cols = std::uint16_t(40 + (*rng)() % 100), rows = std::uint16_t(8 + (*rng)() % 30);
        done.push_back({parsed, cols, rows});
        const SizeRecord size{cols * 10u, rows * 20u, 10, 20, 0, 0, 0, 0};
        EXPECT_TRUE(termio->beginHostResize(size, {Terminal::CellSize{10, 20}, cols, rows}).has_value());
    }
};

// Every row of the screen and scrollback, the cursor and the size.
std::string endState(SessionParts& parts) {
    std::string out = allRows(parts);
    std::lock_guard lock(parts.state.mutex);
    const Terminal& t = parts.terminal;
    return out + " @" + std::to_string(t.screen().cursor.x) + "," + std::to_string(t.screen().cursor.y) + " " +
           std::to_string(t.cols) + "x" + std::to_string(t.rows);
}

// Host resizes between reads and between holds of the road, while column switches, repeats,
// scrolls and deletes are carried over holds: the screen ends as one pass of the same bytes
// leaves it with each resize made where the road's parsing stood when it came.
TEST(TermioSlices, HostResizesAmongReadsAndHoldsEndAsOnePassWithTheSameResizes) {
    std::size_t resized = 0;
    for (std::uint32_t seed = 1; seed <= 24 && !HasFailure(); ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const std::string output = mixedOutput(rng);
        TickingClock clock;
        SessionParts parts{100, 30};
        HostResizes resizes;
        resizes.rng = &rng;
        CountingIoWakeup wakeup;
        IoWriter writer{wakeup, parts.queue};
        const auto termio = parts.makeTermio(writer, clock, &resizes);
        termio->size = {1000, 600, 10, 20, 0, 0, 0, 0};
        resizes.termio = termio.get();
        for (std::size_t at = 0; at < output.size();) {
            const std::size_t n = std::min<std::size_t>(output.size() - at, 1 + rng() % 4000);
            termio->processOutput(bytes(std::string_view(output).substr(at, n)));
            at += n;
        }
        EXPECT_FALSE(parts.terminal.resizingForHost());

        SessionParts ref{100, 30};
        CountingIoWakeup refWakeup;
        IoWriter refWriter{refWakeup, ref.queue};
        const auto onePass = ref.makeTermio(refWriter, clock);
        onePass->size = {1000, 600, 10, 20, 0, 0, 0, 0};
        {
            std::lock_guard lock(ref.state.mutex);
            std::uint64_t from = 0;
            for (const HostResizes::At& r : resizes.done) {
                onePass->stream.nextSlice(bytes(std::string_view(output).substr(from, r.parsed - from)));
                from = r.parsed;
                onePass->size = {r.cols * 10u, r.rows * 20u, 10, 20, 0, 0, 0, 0};
                EXPECT_TRUE(ref.terminal.resize(ref.alloc, {Terminal::CellSize{10, 20}, r.cols, r.rows}).has_value());
            }
            onePass->stream.nextSlice(bytes(std::string_view(output).substr(from)));
        }
        resized += resizes.done.size();
        const std::string road = endState(parts), expected = endState(ref);
        EXPECT_TRUE(road == expected) << resizes.done.size() << " resizes; road:\n"
                                      << road.substr(road.size() > 3000 ? road.size() - 3000 : 0) << "\none pass:\n"
                                      << expected.substr(expected.size() > 3000 ? expected.size() - 3000 : 0);
    }
    EXPECT_GT(resized, 24U * 4) << "too few resize points to say much";
}

// A host resize as soon as the road takes the mutex back with a resize of its own under way (the
// bytes' way back to the window's grid, carried over holds): where the road's parsing stood.
struct ResizeMidWindowGrid final : RendererWakeup {
    IoTermio* termio = nullptr;
    Terminal* terminal = nullptr;
    std::uint16_t cols = 0, rows = 0;
    std::optional<std::uint64_t> at;
    void notify() noexcept override {
        if (!termio || at || !terminal->resizingForHost() || terminal->hostResizeWaits()) return;
        at = termio->bytesParsed();
        const SizeRecord size{cols * 10u, rows * 20u, 10, 20, 0, 0, 0, 0};
        EXPECT_TRUE(termio->beginHostResize(size, {Terminal::CellSize{10, 20}, cols, rows}).has_value());
    }
};

// Mode 40 reset after a column switch over a long wrapping scrollback and a table of placements
// goes back to the window's width over several holds; a host resize that comes between two of them
// follows it, as in one pass with the resize at the byte where it came, rather than taking its place.
TEST(TermioSlices, AHostResizeDuringTheWayBackToTheWindowsGridComesAfterIt) {
    std::mt19937 rng(3);
    std::string setup;
    for (int n = 0; n < 6000; ++n)
        setup += "line " + std::string(std::size_t(rng() % 300), char('a' + rng() % 26)) + "\r\n";
    setup += "\x1b_Ga=t,f=24,s=1,v=1,i=1,q=2;/wAA\x1b\\";
    for (int i = 0; i < 3000; ++i)
        setup += "\x1b[" + std::to_string(1 + i % 24) + ";" + std::to_string(1 + i / 24 % 80) +
                 "H\x1b_Ga=p,i=1,C=1,q=2\x1b\\";
    const std::string read = "\x1b[?40h\x1b[?3h\x1b[?40lafter the switch " + std::string(200, 'w') + "\r\nend";
    static constexpr std::array<std::array<std::uint16_t, 2>, 4> sizes = {{{40, 1}, {132, 30}, {60, 40}, {500, 25}}};
    for (const auto& [cols, rows] : sizes) {
        SCOPED_TRACE(std::to_string(cols) + "x" + std::to_string(rows));
        TickingClock clock;
        SessionParts parts{80, 24};
        ResizeMidWindowGrid resize;
        resize.terminal = &parts.terminal;
        resize.cols = cols;
        resize.rows = rows;
        CountingIoWakeup wakeup;
        IoWriter writer{wakeup, parts.queue};
        const auto termio = parts.makeTermio(writer, clock, &resize);
        termio->size = {800, 480, 10, 20, 0, 0, 0, 0};
        termio->processOutput(bytes(setup));
        resize.termio = termio.get();
        const std::uint64_t before = termio->bytesParsed();
        termio->processOutput(bytes(read));
        ASSERT_TRUE(resize.at) << "the way back went in one hold";
        ASSERT_GE(*resize.at, before + 15);
        EXPECT_FALSE(parts.terminal.resizingForHost());
        EXPECT_EQ(termio->hostResizeAt(), *resize.at);

        SessionParts ref{80, 24};
        CountingIoWakeup refWakeup;
        IoWriter refWriter{refWakeup, ref.queue};
        const auto onePass = ref.makeTermio(refWriter, clock);
        onePass->size = {800, 480, 10, 20, 0, 0, 0, 0};
        {
            const std::string all = setup + read;
            std::lock_guard lock(ref.state.mutex);
            onePass->stream.nextSlice(bytes(std::string_view(all).substr(0, *resize.at)));
            onePass->size = {cols * 10u, rows * 20u, 10, 20, 0, 0, 0, 0};
            ASSERT_TRUE(ref.terminal.resize(ref.alloc, {Terminal::CellSize{10, 20}, cols, rows}).has_value());
            onePass->stream.nextSlice(bytes(std::string_view(all).substr(*resize.at)));
        }
        while (auto m = parts.queue.pop()) m->free();
        while (auto m = ref.queue.pop()) m->free();
        const std::string road = endState(parts), expected = endState(ref);
        EXPECT_TRUE(road == expected) << "road:\n"
                                      << road.substr(road.size() > 1500 ? road.size() - 1500 : 0) << "\none pass:\n"
                                      << expected.substr(expected.size() > 1500 ? expected.size() - 1500 : 0);
    }
}

// At 80 columns with column switching allowed: lines that wrap, runs of column switches (and
// back to the window's width), a table of placements made with cursor moves (now and then more
// than a delete looks over in one go), its deletes and text at places.
std::string columnSwitchesOverATable(std::mt19937& rng) {
    const auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    std::string out = "\x1b[?40h\x1b_Ga=t,f=24,s=1,v=1,i=1,q=2;/wAA\x1b\\";
    for (int piece = 0; piece < 30; ++piece) {
        switch (pick(7)) {
        case 0:
        case 1:
            for (int n = 1 + pick(12); n > 0; --n)
                out += "wrap " + std::to_string(piece) + " " +
                       std::string(std::size_t(pick(300)), char('a' + pick(26))) + "\r\n";
            break;
        case 2:
            for (int n = 1 + pick(8); n > 0; --n) out += pick(2) ? "\x1b[?3h" : "\x1b[?3l";
            break;
        case 3: {
            // Answered or not: the answers fill the io queue now and then, and the road waits for
            // room with the mutex let go, inside the placement's action.
            const std::string quiet = pick(2) ? ",q=2" : "";
            for (int n = pick(6) == 0 ? 4200 : 1 + pick(100); n > 0; --n)
                out += "\x1b[" + std::to_string(1 + n % 24) + ";" + std::to_string(1 + n / 24 % 80) +
                       "H\x1b_Ga=p,i=1,C=1" + quiet + "\x1b\\";
            break;
        }
        case 4: out += pick(2) ? "\x1b[?40l\x1b[?40h" : "\x1b[?3h\x1b[?40l\x1b[?40h"; break;
        case 5: out += pick(2) ? "\x1b_Ga=d,d=A,q=2\x1b\\" : "\x1b[" + std::to_string(1 + pick(200)) + "S"; break;
        case 6: out += "\x1b[" + std::to_string(1 + pick(24)) + ";" + std::to_string(1 + pick(80)) + "Htext"; break;
        }
    }
    return out + "end";
}

// Keeps the calling thread on one core while it lives, and puts it back then.
struct OnOneCore {
    cpu_set_t before{};
    bool kept = false;
    explicit OnOneCore(int cpu) {
        kept = pthread_getaffinity_np(pthread_self(), sizeof before, &before) == 0;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        (void)pthread_setaffinity_np(pthread_self(), sizeof one, &one);
    }
    ~OnOneCore() {
        if (kept) (void)pthread_setaffinity_np(pthread_self(), sizeof before, &before);
    }
};
int firstCoreOfThisThread() {
    cpu_set_t set;
    if (pthread_getaffinity_np(pthread_self(), sizeof set, &set) != 0) return 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) return cpu;
    return 0;
}

// Host resizes from a thread of their own, as the io thread makes them: the size set and the
// resize begun in one hold, then finished a hold at a time and looked at again until it is done
// (one that waits for the road's carried work, or for the action the road is inside, is the
// road's to begin). Each is kept with the bytes the road had parsed when it began.
struct ResizesFromAThread {
    struct At {
        std::uint64_t parsed;
        std::uint16_t cols, rows;
    };
    std::vector<At> done;
    void resize(SessionParts& parts, IoTermio& termio, std::uint16_t cols, std::uint16_t rows) {
        {
            std::lock_guard lock(parts.state.mutex);
            const SizeRecord size{cols * 10u, rows * 20u, 10, 20, 0, 0, 0, 0};
            EXPECT_TRUE(termio.beginHostResize(size, {Terminal::CellSize{10, 20}, cols, rows}).has_value());
        }
        while (true) {
            EXPECT_TRUE(termio.finishHostResize().has_value());
            std::lock_guard lock(parts.state.mutex);
            if (!parts.terminal.resizingForHost()) {
                done.push_back({termio.hostResizeAt(), cols, rows});
                return;
            }
            // The road's turn: it begins one that waits.
            parts.state.mutex.unlock();
            std::this_thread::yield();
            parts.state.mutex.lock();
        }
    }
};

// Host resizes from another thread at random moments, with a busy thread on the same core, over
// the output `generate` gives for each seed: the screen ends as one pass of the same bytes leaves it
// with each resize made at the bytes the road had parsed when it began. What is checked does not
// depend on the timing; the timing only says where the resizes fall. More seeds:
// TOLVANE_RESIZE_SEEDS.
void resizesFromAnotherThreadEndAsOnePass(std::string (*generate)(std::mt19937&), std::uint32_t seeds) {
    static constexpr std::array<std::array<std::uint16_t, 2>, 8> sizes = {
        {{40, 1}, {500, 25}, {79, 50}, {2, 25}, {80, 24}, {132, 30}, {100, 10}, {60, 40}}};
    if (const char* more = std::getenv("TOLVANE_RESIZE_SEEDS")) seeds = std::uint32_t(std::max(1, std::atoi(more)));
    const int core = firstCoreOfThisThread();
    const OnOneCore pinned(core);
    std::atomic<bool> stop{false};
    std::thread busy([&] {
        const OnOneCore here(core);
        while (!stop.load(std::memory_order_relaxed)) {}
    });
    std::size_t resized = 0;
    for (std::uint32_t seed = 1; seed <= seeds && !::testing::Test::HasFailure(); ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const std::string output = generate(rng);
        TickingClock clock;
        SessionParts parts{80, 24};
        CountingIoWakeup wakeup;
        IoWriter writer{wakeup, parts.queue};
        const auto termio = parts.makeTermio(writer, clock);
        termio->size = {800, 480, 10, 20, 0, 0, 0, 0};
        ResizesFromAThread resizes;
        // Eight resizes among the reads: each once a random share of the output was handed to the
        // road, a random moment later.
        std::atomic<std::size_t> handed{0};
        std::atomic<bool> fed{false};
        // The io thread takes the answers, a moment after each wake-up.
        std::thread io([&] {
            const OnOneCore here(core);
            while (!fed) {
                while (auto m = parts.queue.pop()) m->free();
                std::this_thread::yield();
            }
        });
        std::thread host([&, seed] {
            const OnOneCore here(core);
            std::mt19937 when(seed * 7919u);
            // Among the output from its first mode 40 on: what comes before only sets the scene.
            const std::size_t from = output.find("\x1b[?40h");
            std::array<std::size_t, 8> after{};
            for (std::size_t& a : after) a = from + when() % (output.size() - from);
            std::sort(after.begin(), after.end());
            for (const std::size_t a : after) {
                for (std::size_t h = handed.load(); h < a && !fed; h = handed.load()) handed.wait(h);
                for (unsigned spin = when() % 64; spin > 0; --spin) std::this_thread::yield();
                const auto& size = sizes[when() % sizes.size()];
                resizes.resize(parts, *termio, size[0], size[1]);
            }
        });
        for (std::size_t at = 0; at < output.size();) {
            const std::size_t n = std::min<std::size_t>(output.size() - at, 1 + rng() % 4000);
            handed = at + n;
            handed.notify_all();
            termio->processOutput(bytes(std::string_view(output).substr(at, n)));
            at += n;
        }
        fed = true;
        handed.notify_all();
        host.join();
        io.join();
        while (auto m = parts.queue.pop()) m->free();
        EXPECT_FALSE(parts.terminal.resizingForHost());

        SessionParts ref{80, 24};
        CountingIoWakeup refWakeup;
        IoWriter refWriter{refWakeup, ref.queue};
        const auto onePass = ref.makeTermio(refWriter, clock);
        onePass->size = {800, 480, 10, 20, 0, 0, 0, 0};
        std::atomic<bool> passed{false};
        std::thread refIo([&] {
            while (!passed) {
                while (auto m = ref.queue.pop()) m->free();
                std::this_thread::yield();
            }
        });
        {
            std::lock_guard lock(ref.state.mutex);
            std::uint64_t from = 0;
            for (const ResizesFromAThread::At& r : resizes.done) {
                onePass->stream.nextSlice(bytes(std::string_view(output).substr(from, r.parsed - from)));
                from = r.parsed;
                onePass->size = {r.cols * 10u, r.rows * 20u, 10, 20, 0, 0, 0, 0};
                EXPECT_TRUE(ref.terminal.resize(ref.alloc, {Terminal::CellSize{10, 20}, r.cols, r.rows}).has_value());
            }
            onePass->stream.nextSlice(bytes(std::string_view(output).substr(from)));
        }
        passed = true;
        refIo.join();
        while (auto m = ref.queue.pop()) m->free();
        resized += resizes.done.size();
        const std::string road = endState(parts), expected = endState(ref);
        EXPECT_TRUE(road == expected) << resizes.done.size() << " resizes; road:\n"
                                      << road.substr(road.size() > 3000 ? road.size() - 3000 : 0) << "\none pass:\n"
                                      << expected.substr(expected.size() > 3000 ? expected.size() - 3000 : 0);
    }
    stop = true;
    busy.join();
    EXPECT_GE(resized, seeds * 4) << "too few resizes to say much";
}

// While column switches, deletes and scrolls over a table of placements are carried over holds.
TEST(TermioSlices, HostResizesFromAnotherThreadAmongCarriedColumnSwitchesEndAsOnePass) {
    resizesFromAnotherThreadEndAsOnePass(columnSwitchesOverATable, 4);
}

// A long wrapping scrollback and a table of 1,500 to 65,536 placements, then runs of a column
// switch and back to the window's width (mode 40 reset, a reflow of its own carried over holds)
// among lines that wrap.
std::string switchesBackToTheWindowOverATable(std::mt19937& rng) {
    const auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    std::string out;
    // A scrollback whose reflow is more than a hold's share.
    for (int n = 0; n < 3000; ++n) out += "line " + std::string(std::size_t(pick(300)), char('a' + pick(26))) + "\r\n";
    out += "\x1b_Ga=t,f=24,s=1,v=1,i=1,q=2;/wAA\x1b\\";
    const int placements = pick(4) == 0 ? 65536 : 1500 + pick(6000);
    for (int i = 0; i < placements; ++i)
        out += "\x1b[" + std::to_string(1 + i % 24) + ";" + std::to_string(1 + i / 24 % 80) +
               "H\x1b_Ga=p,i=1,C=1,q=2\x1b\\";
    for (int piece = 0; piece < 12; ++piece) {
        for (int n = 1 + pick(10); n > 0; --n)
            out += "wrap " + std::to_string(piece) + " " + std::string(std::size_t(pick(300)), char('a' + pick(26))) +
                   "\r\n";
        out += "\x1b[?40h\x1b[?3h\x1b[?40l";
    }
    return out + "end";
}

TEST(TermioSlices, HostResizesFromAnotherThreadAmongSwitchesBackToTheWindowEndAsOnePass) {
    resizesFromAnotherThreadEndAsOnePass(switchesBackToTheWindowOverATable, 2);
}

}  // namespace
}  // namespace quorrel::testing
