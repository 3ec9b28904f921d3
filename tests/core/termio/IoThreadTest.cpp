#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "KittyImageBytes.h"
#include "TermioTestSupport.h"
#include "WatchedFrees.h"

namespace quorrel::testing {
namespace {

using ::testing::ElementsAre;

TEST(Grid, ScreenLessPaddingOverCellsClampedToTheU16Range) {
    struct Case {
        SizeRecord size;
        std::uint16_t columns, rows;
    };
    const Case cases[] = {
        {{800, 480, 9, 20, 0, 0, 10, 10}, 86, 24},
        {{10, 10, 9, 20, 0, 0, 10, 10}, 1, 1},     // padding wider than the screen
        {{800, 480, 0, 0, 0, 0, 0, 0}, 800, 480},  // a zero cell counts as one pixel
        {{4'000'000'000u, 70'000, 1, 1, 0, 0, 0, 0}, 65535, 65535},
    };
    for (const Case& c : cases) {
        const Grid g = gridOf(c.size);
        EXPECT_EQ(g.columns, c.columns);
        EXPECT_EQ(g.rows, c.rows);
    }
}

TEST(IoThread, WritesAreCutInto64ByteRequestsAndCRNeverLosesItsLF) {
    struct Case {
        std::string in;
        bool linefeed;
        std::vector<std::size_t> sizes;
    };
    const Case cases[] = {
        {std::string(100, 'a'), false, {64, 36}},  {std::string(64, 'a'), true, {63, 1}},
        {std::string(62, 'a') + "\r", true, {64}}, {std::string(40, '\r'), true, {64, 16}},
        {std::string(40, '\r'), false, {40}},
    };
    for (const Case& c : cases) {
        std::vector<std::size_t> sizes;
        std::array<std::uint8_t, 64> out;
        std::string joined;
        for (std::size_t at = 0; at < c.in.size();) {
            sizes.push_back(WriteBacklog::fillWrite(bytes(c.in), at, out, c.linefeed));
            joined.append(reinterpret_cast<const char*>(out.data()), sizes.back());
        }
        EXPECT_EQ(sizes, c.sizes);
        if (c.linefeed) {
            EXPECT_EQ(std::count(joined.begin(), joined.end(), '\n'), std::count(c.in.begin(), c.in.end(), '\r'));
        }
    }
    // The room left in a queued request: a CR goes only where its LF fits too.
    std::array<std::uint8_t, 64> out{};
    std::size_t at = 0;
    EXPECT_EQ(WriteBacklog::fillWrite(bytes("a\r"), at, std::span(out).first(2), true), 1u);
    EXPECT_EQ(WriteBacklog::fillWrite(bytes("a\r"), at, std::span(out).first(1), true), 0u);
    EXPECT_EQ(WriteBacklog::fillWrite(bytes("a\r"), at, std::span(out).first(2), true), 2u);
    EXPECT_EQ(at, 2u);
}

// A host-fed session with a running io thread; the host records what it gets.
struct HostSession {
    SessionParts parts;
    IoThread io;
    IoWriter writer{io, parts.queue};
    std::unique_ptr<IoTermio> termio = parts.makeTermio(writer);
    std::mutex hostMutex;
    std::string received;
    std::vector<std::array<std::uint32_t, 4>> resizes;
    std::function<void(std::string_view)> onReceive;  // on the io thread, as the bytes are handed over

    HostSession() {
        InMemoryBackend host;
        host.userdata = this;
        host.receiveBuffer = [](void* u, const std::uint8_t* b, std::size_t n) {
            auto* s = static_cast<HostSession*>(u);
            if (s->onReceive) s->onReceive({reinterpret_cast<const char*>(b), n});
            std::lock_guard lock(s->hostMutex);
            s->received.append(reinterpret_cast<const char*>(b), n);
        };
        host.receiveResize = [](void* u, std::uint16_t c, std::uint16_t r, std::uint32_t w, std::uint32_t h) {
            auto* s = static_cast<HostSession*>(u);
            std::lock_guard lock(s->hostMutex);
            s->resizes.push_back({c, r, w, h});
        };
        termio->backend = host;
        termio->input = {InputEntry{InputEntry::Kind::bytes, "init"}};
        EXPECT_TRUE(io.start(*termio, parts.mailbox));
    }
    ~HostSession() { io.stop(); }

    void send(const IoMessage& m) {
        writer.push(m, nullptr);
        writer.notify();
    }
    std::string got() {
        std::lock_guard lock(hostMutex);
        return received;
    }
    std::size_t resizeCount() {
        std::lock_guard lock(hostMutex);
        return resizes.size();
    }
};

TEST(IoThread, HostFedStartReportsTheSizeBeforeTheInputAndWritesGoUnchanged) {
    HostSession s;
    ASSERT_TRUE(waitFor([&] { return s.got() == "init"; }));
    EXPECT_EQ(s.resizeCount(), 1u);
    s.send(IoMessage::withFlag(IoMessageTag::linefeed_mode, true));
    s.send(IoMessage::writeSmall(bytes("a\rb")));
    ASSERT_TRUE(waitFor([&] { return s.got() == "inita\rb"; })) << s.got();
}

TEST(IoThread, ResizesWithin25MsAreAppliedOnceWithTheLastSize) {
    HostSession s;
    ASSERT_TRUE(waitFor([&] { return s.resizeCount() == 1; }));
    for (std::uint32_t w : {500u, 600u, 700u}) {
        IoMessage m(IoMessageTag::resize);
        m.resize = {w, 200, 10, 20, 0, 0, 0, 0};
        s.writer.push(m, nullptr);
    }
    s.writer.notify();
    ASSERT_TRUE(waitFor([&] { return s.resizeCount() == 2; }));
    std::lock_guard lock(s.hostMutex);
    EXPECT_EQ(s.resizes[1], (std::array<std::uint32_t, 4>{70, 10, 700, 200}));
    std::lock_guard terminal(s.parts.state.mutex);
    EXPECT_EQ(s.parts.terminal.cols, 70);
    EXPECT_EQ(s.parts.terminal.rows, 10);
}

TEST(IoThread, InBandSizeReportFollowsAResizeOnce) {
    HostSession s;
    s.termio->processOutput(bytes("\x1b[?2048h"));  // one report at once
    ASSERT_TRUE(waitFor([&] { return s.got() == "init\x1b[48;24;80;480;800t"; })) << s.got();
    IoMessage m(IoMessageTag::resize);
    m.resize = {1000, 500, 10, 20, 0, 0, 0, 0};
    s.send(m);
    ASSERT_TRUE(waitFor([&] { return s.got().ends_with("\x1b[48;25;100;500;1000t"); })) << s.got();
}

// A resize whose reflow of a long scrollback costs more than a hold goes over several on the
// io thread: it ends at the new size with the scrollback rewrapped, and the in-band report
// follows it once.
TEST(IoThread, AResizeOverALongScrollbackEndsWithItsReport) {
    HostSession s;
    std::string lines;
    for (int i = 0; i < 12000; ++i) lines += "line " + std::to_string(i) + " " + std::string(75, 'x') + "\r\n";
    s.termio->processOutput(bytes(lines));
    s.termio->processOutput(bytes("\x1b[?2048h"));
    ASSERT_TRUE(waitFor([&] { return s.got() == "init\x1b[48;24;80;480;800t"; })) << s.got();
    IoMessage m(IoMessageTag::resize);
    m.resize = {1320, 480, 10, 20, 0, 0, 0, 0};
    s.send(m);
    ASSERT_TRUE(waitFor([&] { return s.got().ends_with("\x1b[48;24;132;480;1320t"); })) << s.got().substr(0, 200);
    EXPECT_EQ(s.got(), "init\x1b[48;24;80;480;800t\x1b[48;24;132;480;1320t");
    std::lock_guard lock(s.parts.state.mutex);
    EXPECT_EQ(s.parts.terminal.cols, 132);
    EXPECT_FALSE(s.parts.terminal.resizingForHost());
    // Lines of 82-86 cells, which wrapped at 80, fit 132 whole again.
    const auto first = s.parts.terminal.screen().pages.pin(Point::screen(0, 0));
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(first->rowPtr()->wrap());
}

// Such a resize while the road waits at a graphics command for an image job: the terminal
// takes the size meanwhile, a key typed after it still goes out, and the report comes once.
TEST(IoThread, AResizeWhileTheRoadWaitsForAnImageJobKeepsKeysAndItsReport) {
    HostSession s;
    std::string lines;
    for (int i = 0; i < 12000; ++i) lines += "line " + std::to_string(i) + " " + std::string(75, 'x') + "\r\n";
    s.termio->processOutput(bytes(lines + "\x1b[?2048h"));
    ASSERT_TRUE(waitFor([&] { return s.got() == "init\x1b[48;24;80;480;800t"; })) << s.got();
    std::promise<std::function<void()>> started;
    s.termio->startImageJob = [&](std::function<void()> work) { started.set_value(std::move(work)); };
    std::thread reader(
        [&] { s.termio->processOutput(bytes(zlibImage("a=t,i=1,q=2", 50, 40) + "x\x1b_Ga=p,i=1,q=2\x1b\\")); });
    auto job = started.get_future().get();
    // The text before the placement shows once the road waits there.
    const auto locked = [&](auto&& f) {
        std::lock_guard lock(s.parts.state.mutex);
        return f();
    };
    ASSERT_TRUE(
        waitFor([&] { return locked([&] { return rowText(s.parts.terminal, 23).find('x') != std::string::npos; }); }));
    IoMessage m(IoMessageTag::resize);
    m.resize = {1320, 480, 10, 20, 0, 0, 0, 0};
    s.send(m);
    ASSERT_TRUE(waitFor([&] { return locked([&] { return s.parts.terminal.cols == 132; }); }));
    s.send(IoMessage::writeSmall(bytes("k")));
    ASSERT_TRUE(waitFor([&] { return s.got().find('k') != std::string::npos; })) << s.got().substr(0, 200);
    job();
    reader.join();
    const std::string report = "\x1b[48;24;132;480;1320t";
    ASSERT_TRUE(waitFor([&] { return s.got().find(report) != std::string::npos; })) << s.got().substr(0, 200);
    const std::string got = s.got();
    EXPECT_EQ(got.find(report), got.rfind(report));
}

// A resize that comes while the road still carries a repeat waits for it: the io thread goes on
// meanwhile (a key typed goes out), the road makes the resize once the repeat is printed, and
// the report follows it once.
TEST(IoThread, AResizeDuringACarriedRepeatWaitsForItAndIsReportedOnce) {
    HostSession s;
    s.termio->processOutput(bytes("\x1b[?2048hx"));
    ASSERT_TRUE(waitFor([&] { return s.got() == "init\x1b[48;24;80;480;800t"; })) << s.got();
    {
        std::lock_guard lock(s.parts.state.mutex);
        s.termio->stream.handler.base.repeated_char = 'r';
        s.termio->stream.handler.base.repeats_left = 80 * 30;
    }
    IoMessage m(IoMessageTag::resize);
    m.resize = {1000, 500, 10, 20, 0, 0, 0, 0};
    s.send(m);
    const auto locked = [&](auto&& f) {
        std::lock_guard lock(s.parts.state.mutex);
        return f();
    };
    ASSERT_TRUE(waitFor([&] { return locked([&] { return s.parts.terminal.hostResizeWaits(); }); }));
    s.send(IoMessage::writeSmall(bytes("k")));
    ASSERT_TRUE(waitFor([&] { return s.got().find('k') != std::string::npos; })) << s.got();
    EXPECT_EQ(locked([&] { return s.parts.terminal.cols; }), 80);
    s.termio->processOutput(bytes("end"));
    const std::string report = "\x1b[48;25;100;500;1000t";
    ASSERT_TRUE(waitFor([&] { return s.got().find(report) != std::string::npos; })) << s.got();
    const std::string got = s.got();
    EXPECT_EQ(got.find(report), got.rfind(report));
    std::lock_guard lock(s.parts.state.mutex);
    EXPECT_EQ(s.parts.terminal.cols, 100);
    EXPECT_FALSE(s.parts.terminal.resizingForHost());
}

// The road may be inside an action with the mutex let go (a pane's image job) when the io
// thread drives a resize: the road's meter is its own again when it takes the mutex back.
TEST(IoThread, AResizeDrivenMeanwhileLeavesTheRoadsMeter) {
    HostSession s;
    std::string lines;
    for (int i = 0; i < 12000; ++i) lines += "line " + std::to_string(i) + " " + std::string(75, 'x') + "\r\n";
    s.termio->processOutput(bytes(lines));
    WorkMeter roads;
    {
        std::lock_guard lock(s.parts.state.mutex);
        Terminal& t = s.parts.terminal;
        ASSERT_TRUE(t.resizeOverHolds(t.allocator, {std::nullopt, 132, 24}, IoTermio::sliceWork));
        ASSERT_TRUE(t.resizingForHost());
        t.work = &roads;
    }
    ASSERT_TRUE(s.termio->finishHostResize());
    std::lock_guard lock(s.parts.state.mutex);
    EXPECT_FALSE(s.parts.terminal.resizingForHost());
    EXPECT_EQ(s.parts.terminal.cols, 132);
    EXPECT_EQ(s.parts.terminal.work, &roads);
    s.parts.terminal.work = nullptr;
}

TEST(IoThread, ReportsTheIoThreadBuildsItself) {
    HostSession s;
    ASSERT_TRUE(waitFor([&] { return s.got() == "init"; }));
    s.send(IoMessage::withFlag(IoMessageTag::color_scheme_report, false));  // mode 2031 off: nothing
    s.send(IoMessage::withFlag(IoMessageTag::color_scheme_report, true));
    IoMessage size(IoMessageTag::size_report);
    size.sizeReportStyle = 3;
    s.send(size);
    s.send(IoMessage::withFlag(IoMessageTag::focused, true));  // mode 1004 off: nothing
    s.send(IoMessage::writeSmall(bytes("|")));                 // handled in order: the focus message is done
    ASSERT_TRUE(waitFor([&] { return s.got() == "init\x1b[?997;1n\x1b[8;24;80t|"; })) << s.got();
    // Setting 1004 reports the current focus at once.
    s.termio->processOutput(bytes("\x1b[?1004h"));
    ASSERT_TRUE(waitFor([&] { return s.got() == "init\x1b[?997;1n\x1b[8;24;80t|\x1b[I"; })) << s.got();
}

TEST(IoThread, AConfigurationChangeAnswersTheSchemeWithoutQueueingToItself) {
    HostSession s;
    s.termio->processOutput(bytes("\x1b[?2031h"));
    // Fill the queue first: a push onto its own queue would wait forever.
    for (int i = 0; i < 60; ++i) s.writer.push(IoMessage::writeSmall(bytes("")), nullptr);
    IoMessage m(IoMessageTag::change_config);
    auto* cfg =
        new (std::pmr::new_delete_resource()->allocate(sizeof(TermioConfig), alignof(TermioConfig))) TermioConfig{};
    cfg->colorScheme = ColorScheme::light;
    cfg->enquiryResponse = "hello";
    m.changeConfig = {std::pmr::new_delete_resource(), cfg};
    s.send(m);
    ASSERT_TRUE(waitFor([&] { return s.got() == "init\x1b[?997;2n"; })) << s.got();
    s.termio->processOutput(bytes("\x05"));
    ASSERT_TRUE(waitFor([&] { return s.got().ends_with("hello"); }));
}

TEST(IoThread, SynchronizedOutputIsResetASecondAfterItsStart) {
    HostSession s;
    s.termio->processOutput(bytes("\x1b[?2026h"));
    {
        std::lock_guard lock(s.parts.state.mutex);
        EXPECT_TRUE(s.parts.terminal.modes.get(Mode::synchronized_output));
    }
    EXPECT_TRUE(waitFor([&] {
        std::lock_guard lock(s.parts.state.mutex);
        return !s.parts.terminal.modes.get(Mode::synchronized_output);
    }));
}

TEST(IoThread, ClearScreenAtAPromptSendsOneFormFeedAndLeavesTheAlternateScreenAlone) {
    HostSession s;
    ASSERT_TRUE(waitFor([&] { return s.got() == "init"; }));
    s.termio->processOutput(bytes("\x1b[?1049hkeep"));
    s.send(IoMessage::withFlag(IoMessageTag::clear_screen, false));
    s.send(IoMessage::writeSmall(bytes("|")));
    ASSERT_TRUE(waitFor([&] { return s.got() == "init|"; })) << s.got();
    EXPECT_EQ(s.parts.screenText().substr(0, 4), "keep");

    s.termio->processOutput(bytes("\x1b[?1049lline one\r\nprompt"));
    {
        std::lock_guard lock(s.parts.state.mutex);
        s.parts.terminal.screen().cursor.semantic_content = SemanticContent::prompt;
    }
    s.send(IoMessage::withFlag(IoMessageTag::clear_screen, false));
    ASSERT_TRUE(waitFor([&] { return s.got() == "init|\x0c"; })) << s.got();
    EXPECT_EQ(s.parts.screenText().find("line one"), std::string::npos);
}

TEST(IoThread, ImagesGoWithAClearedScreenAndFollowTheConfiguredLimit) {
    HostSession s;
    ASSERT_TRUE(waitFor([&] { return s.got() == "init"; }));
    const auto counts = [&] {
        std::lock_guard lock(s.parts.state.mutex);
        const auto& store = s.parts.terminal.screen().kitty_images.store;
        return std::pair{store.images().size(), store.placements().size()};
    };
    // One red pixel shown at the top left; the cursor ends below it.
    s.termio->processOutput(bytes("\x1b_Ga=T,q=2,f=24,s=1,v=1,i=1;/wAA\x1b\\\r\nshell output"));
    ASSERT_EQ(counts(), (std::pair<std::size_t, std::size_t>{1, 1}));
    s.send(IoMessage::withFlag(IoMessageTag::clear_screen, false));
    ASSERT_TRUE(waitFor([&] { return counts().second == 0; }));
    EXPECT_EQ(counts().first, 1u) << "the image itself stays for later placements";

    IoMessage m(IoMessageTag::change_config);
    auto* cfg =
        new (std::pmr::new_delete_resource()->allocate(sizeof(TermioConfig), alignof(TermioConfig))) TermioConfig{};
    cfg->imageStorageLimit = 0;  // switches the protocol off and empties the storage
    m.changeConfig = {std::pmr::new_delete_resource(), cfg};
    s.send(m);
    ASSERT_TRUE(waitFor([&] { return counts().first == 0; }));
    s.termio->processOutput(bytes("\x1b_Ga=t,f=24,s=1,v=1,i=2;/wAA\x1b\\"));
    EXPECT_EQ(counts().first, 0u);
}

// A clear at the prompt and a lower image limit drop images on the io
// thread: their memory goes back after it let go of the mutex.
TEST(IoThread, ImagesDroppedByAClearOrALimitAreFreedWithTheMutexFree) {
    const auto lowerLimit = [] {
        IoMessage m(IoMessageTag::change_config);
        auto* cfg =
            new (std::pmr::new_delete_resource()->allocate(sizeof(TermioConfig), alignof(TermioConfig))) TermioConfig{};
        cfg->imageStorageLimit = 0;
        m.changeConfig = {std::pmr::new_delete_resource(), cfg};
        return m;
    };
    for (const bool clear : {true, false}) {
        WatchedFrees frees;
        HostSession s;
        frees.mutex = &s.parts.state.mutex;
        ASSERT_TRUE(waitFor([&] { return s.got() == "init"; }));
        s.termio->processOutput(bytes(imageWithAFrame + "prompt"));
        frees.watch(s.parts.terminal.screen().kitty_images.store);
        if (clear) {
            {
                std::lock_guard lock(s.parts.state.mutex);
                s.parts.terminal.screen().cursor.semantic_content = SemanticContent::prompt;
            }
            s.send(IoMessage::withFlag(IoMessageTag::clear_screen, false));
        } else {
            s.send(lowerLimit());
        }
        // Waited for without the mutex, which is asked for at each free.
        EXPECT_TRUE(waitFor([&] { return frees.freed == 2; })) << clear;
        EXPECT_EQ(frees.underLock, 0) << clear;
        frees.watching = false;
    }
}

// A clear at a prompt writes a form feed once it let go of the mutex: by then
// the terminal no longer hands the images it drops to the clear's own list,
// or a thread that takes the mutex meanwhile would drop them into it.
TEST(IoThread, AClearAtAPromptLetsGoOfItsDropListWithTheMutex) {
    HostSession s;
    ASSERT_TRUE(waitFor([&] { return s.got() == "init"; }));
    std::atomic<int> seen{0};
    std::atomic<bool> listSet{false};
    s.onReceive = [&](std::string_view b) {
        if (b != "\x0c") return;
        std::lock_guard lock(s.parts.state.mutex);
        listSet = s.parts.terminal.image_garbage != nullptr;
        ++seen;
    };
    {
        std::lock_guard lock(s.parts.state.mutex);
        s.parts.terminal.screen().cursor.semantic_content = SemanticContent::prompt;
    }
    s.send(IoMessage::withFlag(IoMessageTag::clear_screen, false));
    ASSERT_TRUE(waitFor([&] { return seen == 1; }));
    EXPECT_FALSE(listSet);
}

TEST(IoThread, SelectionScrollTicksUntilTurnedOffAndEndsWithOff) {
    HostSession s;
    s.send(IoMessage::withFlag(IoMessageTag::selection_scroll, true));
    ASSERT_TRUE(waitFor([&] { return s.parts.messages(SurfaceMessageTag::selection_scroll).size() >= 2; }));
    s.send(IoMessage::withFlag(IoMessageTag::selection_scroll, false));
    ASSERT_TRUE(waitFor([&] {
        auto m = s.parts.messages(SurfaceMessageTag::selection_scroll);
        return !m.back().flag;
    }));
}

TEST(IoThread, ClipboardGrantsAreRecordedForTheHandler) {
    HostSession s;
    IoMessage g;
    ASSERT_TRUE(IoMessage::grant(false, "pw", std::pmr::new_delete_resource(), g));
    s.send(g);
    EXPECT_TRUE(waitFor([&] {
        std::lock_guard lock(s.parts.state.mutex);
        return s.termio->stream.handler.base.clipboard_grants.find("pw").has_value();
    }));
}

}  // namespace
}  // namespace quorrel::testing
