#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "SurfaceFixture.h"
#include "renderer/GpuDevice.h"

namespace quorrel::apprt::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string screenText(quorrel_surface_t s) {
    quorrel_selection_s all{{QUORREL_POINT_SCREEN, QUORREL_POINT_COORD_TOP_LEFT, 0, 0},
                            {QUORREL_POINT_SCREEN, QUORREL_POINT_COORD_BOTTOM_RIGHT, 0, 0},
                            false};
    quorrel_text_s t{};
    if (!quorrel_surface_read_text(s, all, &t)) return "<unreadable>";
    std::string out(t.text, t.text_len);
    quorrel_surface_free_text(s, &t);
    return out;
}

void exitFromHost(SurfaceFixture& f, std::uint32_t code, std::uint64_t runtimeMs) {
    std::thread t([&] { quorrel_surface_process_exit(f.surface, code, runtimeMs); });
    t.join();
    quorrel_app_tick(f.app);
}

TEST(SurfaceLifecycle, CreationNeedsAPlatformAViewAndAReceiverAndDrivesTheQuitTimer) {
    SurfaceHost host;
    quorrel_config_t c = configFromText("");
    const auto cb = host.callbacks();
    quorrel_app_t app = quorrel_app_new(&cb, c);
    quorrel_config_free(c);
    quorrel_surface_config_s o = quorrel_surface_config_new();
    EXPECT_EQ(o.scale_factor, 1.0);
    EXPECT_EQ(quorrel_surface_new(app, &o), nullptr);  // platform tag 0
    o.platform_tag = QUORREL_PLATFORM_MACOS;
    EXPECT_EQ(quorrel_surface_new(app, &o), nullptr);  // no view
    o.platform.view = &host;
    o.backend = QUORREL_SURFACE_IO_HOST_MANAGED;
    host.actions.clear();
    EXPECT_EQ(quorrel_surface_new(app, &o), nullptr);  // no receive_buffer
    // Registered, then taken out again: the timer stops and starts.
    ASSERT_EQ(host.tags().size(), 2u);
    EXPECT_EQ(host.actions[0].tag, QUORREL_ACTION_QUIT_TIMER);
    EXPECT_EQ(host.actions[0].payload.u32, 1u);
    EXPECT_EQ(host.actions[1].payload.u32, 0u);
    o.receive_buffer = [](void*, const std::uint8_t*, size_t) {};
    host.actions.clear();
    quorrel_surface_t s = quorrel_surface_new(app, &o);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(quorrel_surface_app(s), app);
    EXPECT_EQ(host.actions[0].payload.u32, 1u);
    ASSERT_NE(host.last(QUORREL_ACTION_CELL_SIZE), nullptr);
    ASSERT_NE(host.last(QUORREL_ACTION_SIZE_LIMIT), nullptr);
    EXPECT_EQ(host.last(QUORREL_ACTION_SIZE_LIMIT)->payload.size_limit.min_width,
              10 * host.last(QUORREL_ACTION_CELL_SIZE)->payload.size.width);
    // A host-managed surface has no terminal device.
    quorrel_string_s tty = quorrel_surface_tty_name(s);
    EXPECT_EQ(tty.ptr, nullptr);
    EXPECT_FALSE(tty.sentinel);
    quorrel_string_free(tty);
    EXPECT_EQ(quorrel_surface_foreground_pid(s), 0u);
    host.actions.clear();
    quorrel_surface_free(s);
    ASSERT_NE(host.last(QUORREL_ACTION_QUIT_TIMER), nullptr);
    EXPECT_EQ(host.last(QUORREL_ACTION_QUIT_TIMER)->payload.u32, 0u);
    quorrel_app_free(app);
}

TEST(SurfaceLifecycle, ANormalExitPrintsItsTextAndAsksToClose) {
    SurfaceFixture f;
    f.feed("hello\r\n");
    exitFromHost(f, 3, 5000);
    const auto* exited = f.host.last(QUORREL_ACTION_CHILD_EXITED);
    ASSERT_NE(exited, nullptr);
    EXPECT_EQ(exited->payload.child_exited.exit_code, 3u);
    EXPECT_EQ(exited->payload.child_exited.runtime_ms, 5000u);
    EXPECT_THAT(screenText(f.surface), HasSubstr("Process exited. Press any key to close the terminal."));
    ASSERT_EQ(f.host.closeRequests.size(), 1u);
    EXPECT_FALSE(f.host.closeRequests[0]);  // an ended program needs no confirmation
}

TEST(SurfaceLifecycle, AnEarlyExitShowsTheLaunchFailureAndStaysOpen) {
    SurfaceFixture f;
    f.feed("some output");
    exitFromHost(f, 1, 250);  // at the limit counts as abnormal
    const std::string text = screenText(f.surface);
    EXPECT_THAT(text, HasSubstr("\u2501\u2501\u2501"));
    EXPECT_THAT(text, HasSubstr("Quorrel failed to launch the requested command:"));
    EXPECT_THAT(text, HasSubstr("host-managed session"));
    EXPECT_THAT(text, HasSubstr("Runtime: 250 ms"));
    EXPECT_TRUE(f.host.closeRequests.empty());
    // Any key now closes it.
    quorrel_input_key_s key{QUORREL_INPUT_PRESS, QUORREL_MODS_NONE, QUORREL_MODS_NONE, 38, "a", 'a', false};
    EXPECT_TRUE(quorrel_surface_key(f.surface, key));
    EXPECT_EQ(f.host.closeRequests.size(), 1u);
}

TEST(SurfaceLifecycle, AHostThatHandlesTheExitGetsNoExitText) {
    SurfaceFixture f;
    f.host.answer = true;
    exitFromHost(f, 0, 5000);
    EXPECT_THAT(screenText(f.surface), Not(HasSubstr("Process exited")));
    EXPECT_TRUE(f.host.closeRequests.empty());
}

TEST(SurfaceLifecycle, ProgramMessagesReachTheHost) {
    SurfaceFixture f("clipboard-write = ask\n");
    f.feed("\x1b]2;a title\x07\x1b]7;file://localhost/tmp/dir\x07\x1b]52;c;aGVsbG8=\x07\x1b]52;c;aGVsbG8x\x07");
    f.feed("\x1b]52;c;aGVsbG8xM\x07\x1b]52;c;aGVsbG8xMj\x07");  // 4k+1 refused, 4k+2 accepted
    ASSERT_NE(f.host.last(QUORREL_ACTION_SET_TITLE), nullptr);
    EXPECT_EQ(f.host.last(QUORREL_ACTION_SET_TITLE)->text, "a title");
    ASSERT_NE(f.host.last(QUORREL_ACTION_PWD), nullptr);
    EXPECT_EQ(f.host.last(QUORREL_ACTION_PWD)->text, "/tmp/dir");
    EXPECT_THAT(f.host.clipboard, ::testing::ElementsAre("hello", "hello1", "hello12"));
    f.feed("\x1b]2;a title\x07\x1b[21t");  // title reports are off by default
    EXPECT_EQ(f.takeSent(), "");
}

// OSC 12 answers the colour the cursor is drawn in: the configured one, through a configuration
// update too; the foreground only where the cursor takes its colour from no setting of its own.
TEST(SurfaceLifecycle, TheCursorColourQueryAnswersTheColourTheCursorIsDrawnIn) {
    const std::string query = "\x1b]12;?\x1b\\";
    struct Case {
        const char* config;
        const char* answer;
    };
    const Case cases[] = {
        {"foreground = #ebebeb\ncursor-color = #9cb5ce\n", "\x1b]12;rgb:9c9c/b5b5/cece\x1b\\"},
        {"foreground = #ebebeb\n", "\x1b]12;rgb:ebeb/ebeb/ebeb\x1b\\"},
        {"foreground = #ebebeb\ncursor-color = cell-foreground\n", "\x1b]12;rgb:ebeb/ebeb/ebeb\x1b\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        SurfaceFixture f(c.config);
        f.feed(query);
        EXPECT_EQ(f.takeSent(), c.answer);
    }
    SurfaceFixture f("foreground = #ebebeb\n");
    quorrel_config_t themed = configFromText("foreground = #ebebeb\ncursor-color = #102030\n");
    quorrel_surface_update_config(f.surface, themed);
    quorrel_config_free(themed);
    EXPECT_EQ(f.takeSent(), "");  // its marker follows the update through the io mailbox
    f.feed(query);
    EXPECT_EQ(f.takeSent(), "\x1b]12;rgb:1010/2020/3030\x1b\\");
    f.feed("\x1b]12;#aabbcc\x1b\\" + query + "\x1b]112\x1b\\" + query);  // a program's own, then reset
    EXPECT_EQ(f.takeSent(), "\x1b]12;rgb:aaaa/bbbb/cccc\x1b\\\x1b]12;rgb:1010/2020/3030\x1b\\");
}

TEST(SurfaceLifecycle, ConfigurationUpdatesReachALiveSurface) {
    SurfaceFixture f("font-size = 12\n");
    quorrel_config_t c = configFromText("font-size = 16\ntitle = fixed\n");
    f.host.actions.clear();
    quorrel_surface_update_config(f.surface, c);
    EXPECT_FLOAT_EQ(f.core().fontSize(), 16);
    ASSERT_NE(f.host.last(QUORREL_ACTION_SET_TITLE), nullptr);
    EXPECT_EQ(f.host.last(QUORREL_ACTION_SET_TITLE)->text, "fixed");
    const auto* seq = f.host.last(QUORREL_ACTION_KEY_SEQUENCE);
    ASSERT_NE(seq, nullptr);
    EXPECT_FALSE(seq->payload.key_sequence.active);
    ASSERT_NE(f.host.last(QUORREL_ACTION_CONFIG_CHANGE), nullptr);
    EXPECT_EQ(f.host.last(QUORREL_ACTION_CONFIG_CHANGE)->target.tag, QUORREL_TARGET_SURFACE);
    // A program's title no longer replaces the configured one.
    f.host.actions.clear();
    f.feed("\x1b]2;other\x07");
    EXPECT_EQ(f.host.last(QUORREL_ACTION_SET_TITLE), nullptr);

    // A size set by hand survives updates; reset gives the configuration back its say.
    ASSERT_TRUE(f.action("increase_font_size:2"));
    quorrel_surface_update_config(f.surface, c);
    EXPECT_FLOAT_EQ(f.core().fontSize(), 18);
    ASSERT_TRUE(f.action("reset_font_size"));
    quorrel_config_t big = configFromText("font-size = 300\n");
    quorrel_surface_update_config(f.surface, big);
    EXPECT_FLOAT_EQ(f.core().fontSize(), 255);

    // The app-wide update: each surface, then the app.
    f.host.actions.clear();
    quorrel_app_update_config(f.app, c);
    std::vector<int> targets;
    for (const auto& a : f.host.actions)
        if (a.tag == QUORREL_ACTION_CONFIG_CHANGE) targets.push_back(a.target.tag);
    EXPECT_EQ(targets, (std::vector<int>{QUORREL_TARGET_SURFACE, QUORREL_TARGET_APP}));
    quorrel_config_free(big);
    quorrel_config_free(c);
}

TEST(SurfaceLifecycle, TheHostGetsTheNewestFrameAsPixels) {
    if (!GpuDevice::create()) GTEST_SKIP() << "no GPU device";
    SurfaceFixture f("background = #102030\n");
    quorrel_surface_set_size(f.surface, 320, 200);
    f.feed("pixels");
    quorrel_frame_s frame{};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        quorrel_surface_refresh(f.surface);
        {
            std::unique_lock lock(f.host.mutex);
            f.host.changed.wait_for(lock, std::chrono::milliseconds(100));
        }
        quorrel_app_tick(f.app);
        if (f.host.last(QUORREL_ACTION_RENDER) && quorrel_surface_frame(f.surface, &frame) && frame.width == 320) break;
        quorrel_frame_free(&frame);
    }
    ASSERT_EQ(frame.width, 320u);
    EXPECT_EQ(frame.height, 200u);
    EXPECT_EQ(frame.stride, 320u * 4);
    // Bottom right, away from the text: the background, premultiplied BGRA.
    const std::uint8_t* px = frame.pixels + std::size_t(199) * frame.stride + 319 * 4;
    EXPECT_NEAR(px[0], 0x30, 2);
    EXPECT_NEAR(px[1], 0x20, 2);
    EXPECT_NEAR(px[2], 0x10, 2);
    quorrel_frame_free(&frame);
    quorrel_frame_free(&frame);  // a second free does nothing
}

TEST(SurfaceLifecycle, RepeatedHostValuesChangeNothing) {
    SurfaceFixture f;
    f.host.actions.clear();
    quorrel_surface_set_color_scheme(f.surface, QUORREL_COLOR_SCHEME_DARK);
    quorrel_surface_set_color_scheme(f.surface, QUORREL_COLOR_SCHEME_DARK);
    quorrel_surface_set_color_scheme(f.surface, quorrel_color_scheme_e(2));
    ASSERT_EQ(f.host.tags(), std::vector<quorrel_action_tag_e>{QUORREL_ACTION_RELOAD_CONFIG});
    EXPECT_TRUE(f.host.actions[0].payload.reload_config.soft);

    const auto before = quorrel_surface_size(f.surface);
    f.host.actions.clear();
    quorrel_surface_set_content_scale(f.surface, std::nan(""), 0.5);  // both count as 1
    EXPECT_TRUE(f.host.actions.empty());
    quorrel_surface_set_content_scale(f.surface, 2.0, 2.0);
    ASSERT_NE(f.host.last(QUORREL_ACTION_CELL_SIZE), nullptr);
    EXPECT_GT(quorrel_surface_size(f.surface).cell_width_px, before.cell_width_px);
    f.host.actions.clear();
    quorrel_surface_set_content_scale(f.surface, 2.0, 2.0);
    EXPECT_TRUE(f.host.actions.empty());
}

TEST(SurfaceLifecycle, MessagesOfAFreedSurfaceAreDropped) {
    SurfaceFixture f;
    f.host.actions.clear();
    std::thread t([&] {
        const std::string title = "\x1b]2;late\x07";
        quorrel_surface_write_buffer(f.surface, reinterpret_cast<const std::uint8_t*>(title.data()), title.size());
    });
    t.join();
    quorrel_surface_free(f.surface);
    f.surface = nullptr;
    quorrel_app_tick(f.app);
    EXPECT_EQ(f.host.last(QUORREL_ACTION_SET_TITLE), nullptr);
}

// The host thread gets back to its events: a program that posts as fast as the host takes
// its messages (each title handled makes it print the next) cannot hold one tick, and what is
// left arrives on the following turns, in order, each asked for by the core.
TEST(SurfaceLifecycle, AProgramAsFastAsTheHostCannotHoldATick) {
    SurfaceFixture f;
    constexpr int total = 300;
    int printed = 0;
    auto print = [&] {
        const std::string title = "\x1b]2;t" + std::to_string(printed++) + "\x07";
        std::thread t([&] {
            quorrel_surface_write_buffer(f.surface, reinterpret_cast<const std::uint8_t*>(title.data()), title.size());
        });
        t.join();
    };
    quorrel_app_tick(f.app);
    for (int i = 0; i < 32; ++i) print();
    f.host.actions.clear();
    f.host.onAction = [&](const HostAction& a) {
        if (a.tag == QUORREL_ACTION_SET_TITLE && printed < total) print();
    };
    auto titles = [&] {
        std::vector<std::string> out;
        for (const auto& a : f.host.actions)
            if (a.tag == QUORREL_ACTION_SET_TITLE) out.push_back(a.text);
        return out;
    };
    std::vector<std::size_t> perTurn;
    for (int turn = 0; turn < 100; ++turn) {
        const int woken = f.host.wakeups;
        const std::size_t before = titles().size();
        quorrel_app_tick(f.app);
        perTurn.push_back(titles().size() - before);
        if (f.host.wakeups == woken) break;  // nothing left, and nothing posted since
    }
    f.host.onAction = nullptr;
    ASSERT_FALSE(perTurn.empty());
    for (std::size_t n : perTurn) EXPECT_LE(n, EmbeddedSurface::messagesPerTurn);
    std::vector<std::string> expected;
    for (int i = 0; i < total; ++i) expected.push_back("t" + std::to_string(i));
    EXPECT_EQ(titles(), expected);
}

// Freeing a surface whose program floods output returns: nothing the core's
// threads wait on may be left undrained while the host thread is in the free.
// The host never ticks here, so the surface's mailbox fills as in a host busy
// closing the pane; a hang fails through the test's time-out.
TEST(SurfaceLifecycle, FreeingASurfaceMidFloodReturns) {
    struct Case {
        const char* name;
        const char* command;
        const char* shown;  // on the screen once the flood runs
    };
    const Case cases[] = {
        {"bells", "echo flood-begins; while :; do printf '\\a\\a\\a\\a'; done", "flood-begins"},
        // Without echo the replies, which the program never reads, stay off the screen.
        {"status queries", "stty -echo; echo flood-begins; while :; do printf '\\033[5n'; done", "flood-begins"},
        {"plain text", "while :; do echo 'plain text, line after line'; done", "line after line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfaceHost host;
        quorrel_config_t config = configFromText("");
        const auto cb = host.callbacks();
        quorrel_app_t app = quorrel_app_new(&cb, config);
        quorrel_config_free(config);
        quorrel_surface_config_s o = quorrel_surface_config_new();
        o.platform_tag = QUORREL_PLATFORM_MACOS;
        o.platform.view = &host;
        o.userdata = &host;
        o.command = c.command;
        quorrel_surface_t s = quorrel_surface_new(app, &o);
        ASSERT_NE(s, nullptr);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (screenText(s).find(c.shown) == std::string::npos && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_THAT(screenText(s), HasSubstr(c.shown));
        quorrel_surface_free(s);
        quorrel_app_tick(app);
        quorrel_app_free(app);
    }
}

}  // namespace
}  // namespace quorrel::apprt::testing
