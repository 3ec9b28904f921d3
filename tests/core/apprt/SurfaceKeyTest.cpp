// The key callback: which binding a key hits, what a binding that did nothing
// leaves to the program, releases, sequences, key tables and what reaches the
// program when no binding takes the key.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "SurfaceFixture.h"

namespace quorrel::apprt::testing {
namespace {

// XKB key codes (evdev + 8).
constexpr std::uint32_t kEscape = 9, kE = 26, kT = 28, kControlLeft = 37, kA = 38, kF = 41, kG = 42, kJ = 44, kK = 45,
                        kShiftLeft = 50, kZ = 52, kX = 53, kC = 54, kV = 55, kHome = 110, kUp = 111, kPageUp = 112,
                        kLeft = 113, kRight = 114, kEnd = 115, kDown = 116, kPageDown = 117;
constexpr int shift = QUORREL_MODS_SHIFT, ctrl = QUORREL_MODS_CTRL, super = QUORREL_MODS_SUPER;

// A key named as a test reads.
struct NamedKey {
    const char* name;
    quorrel_input_key_s key;
};

// Every default binding flagged performable, pressed as the host would.
const NamedKey performableDefaults[] = {
    {"super+c copy", press(kC, "c", 'c', super)},
    {"super+v paste", press(kV, "v", 'v', super)},
    {"shift+left", press(kLeft, nullptr, 0, shift)},
    {"shift+right", press(kRight, nullptr, 0, shift)},
    {"shift+up", press(kUp, nullptr, 0, shift)},
    {"shift+down", press(kDown, nullptr, 0, shift)},
    {"shift+page_up", press(kPageUp, nullptr, 0, shift)},
    {"shift+page_down", press(kPageDown, nullptr, 0, shift)},
    {"shift+home", press(kHome, nullptr, 0, shift)},
    {"shift+end", press(kEnd, nullptr, 0, shift)},
    {"super+k clear_screen", press(kK, "k", 'k', super)},
    {"super+shift+t undo", press(kT, "T", 't', super | shift)},
    {"super+z undo", press(kZ, "z", 'z', super)},
    {"super+shift+z redo", press(kZ, "Z", 'z', super | shift)},
    {"super+j scroll_to_selection", press(kJ, "j", 'j', super)},
    {"super+f start_search", press(kF, "f", 'f', super)},
    {"super+e search_selection", press(kE, "e", 'e', super)},
    {"super+shift+f end_search", press(kF, "F", 'f', super | shift)},
    {"escape end_search", press(kEscape, "\x1b", 0)},
    {"super+g navigate_search", press(kG, "g", 'g', super)},
    {"super+shift+g navigate_search", press(kG, "G", 'g', super | shift)},
};

// What a key does when no binding exists at all: whether the surface took it, and its bytes.
std::pair<bool, std::string> unbound(const quorrel_input_key_s& key, std::string_view setup = {}) {
    SurfaceFixture plain("keybind = clear\n");
    if (!setup.empty()) plain.feed(setup);
    (void)plain.takeSent();
    const bool taken = quorrel_surface_key(plain.surface, key);
    return {taken, plain.takeSent()};
}

TEST(SurfaceKey, APerformableBindingWithNothingToDoLeavesTheKeyToTheProgram) {
    // Every default binding that is only taken when it acts: no selection, no
    // search, the alternate screen (no clear), a host that performs nothing.
    // The kitty keyboard rows show the encoder's own bytes come through.
    for (const std::string setup : {"\x1b[?1049h", "\x1b[?1049h\x1b[=1u"}) {
        SurfaceFixture f;
        f.feed(setup);
        (void)f.takeSent();
        for (const NamedKey& k : performableDefaults) {
            SCOPED_TRACE(std::string(k.name) + (setup.size() > 8 ? " kitty" : ""));
            quorrel_binding_flags_e flags{};
            ASSERT_TRUE(quorrel_surface_key_is_binding(f.surface, k.key, &flags));
            EXPECT_NE(flags & QUORREL_BINDING_FLAGS_PERFORMABLE, 0);
            const bool taken = quorrel_surface_key(f.surface, k.key);
            EXPECT_EQ(std::make_pair(taken, f.takeSent()), unbound(k.key, setup));
        }
        EXPECT_TRUE(f.host.clipboard.empty());
    }
    // The bytes a user sees in `cat -v`.
    SurfaceFixture f;
    const std::pair<quorrel_input_key_s, std::string> seen[] = {
        {press(kEscape, "\x1b", 0), "\x1b"},
        {press(kLeft, nullptr, 0, shift), "\x1b[1;2D"},
        {press(kRight, nullptr, 0, shift), "\x1b[1;2C"},
        {press(kUp, nullptr, 0, shift), "\x1b[1;2A"},
        {press(kHome, nullptr, 0, shift), "\x1b[1;2H"},
        {press(kEnd, nullptr, 0, shift), "\x1b[1;2F"},
        {press(kPageUp, nullptr, 0, shift), "\x1b[5;2~"},
    };
    for (const auto& [key, bytes] : seen) {
        EXPECT_TRUE(quorrel_surface_key(f.surface, key));
        EXPECT_EQ(f.takeSent(), bytes);
    }
}

TEST(SurfaceKey, APerformableBindingWithSomethingToDoTakesTheKey) {
    const auto selectAll = [](SurfaceFixture& f) {
        f.feed("hello world");
        ASSERT_TRUE(f.action("select_all"));
    };
    struct Case {
        const char* name;
        std::function<void(SurfaceFixture&)> setup;
        quorrel_input_key_s key;
        std::function<void(SurfaceFixture&)> check;
    };
    const Case cases[] = {
        {"shift+left moves the selection's end", selectAll, press(kLeft, nullptr, 0, shift),
         [](SurfaceFixture& f) {
             quorrel_text_s t{};
             ASSERT_TRUE(quorrel_surface_read_selection(f.surface, &t));
             EXPECT_EQ(std::string(t.text, t.text_len), "hello worl");
             quorrel_surface_free_text(f.surface, &t);
         }},
        {"super+c copies", selectAll, press(kC, "c", 'c', super),
         [](SurfaceFixture& f) { EXPECT_EQ(f.host.clipboard, std::vector<std::string>{"hello world"}); }},
        {"escape ends the search", [](SurfaceFixture& f) { ASSERT_TRUE(f.action("search:hello")); },
         press(kEscape, "\x1b", 0),
         [](SurfaceFixture& f) { EXPECT_NE(f.host.last(QUORREL_ACTION_END_SEARCH), nullptr); }},
        {"super+g moves in the search", [](SurfaceFixture& f) { ASSERT_TRUE(f.action("search:hello")); },
         press(kG, "g", 'g', super), [](SurfaceFixture&) {}},
        {"super+k clears the primary screen", [](SurfaceFixture& f) { f.feed("hello\r\n"); },
         press(kK, "k", 'k', super), [](SurfaceFixture&) {}},
        {"super+z undoes what the host undoes", [](SurfaceFixture& f) { f.host.answer = true; },
         press(kZ, "z", 'z', super), [](SurfaceFixture& f) { EXPECT_NE(f.host.last(QUORREL_ACTION_UNDO), nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfaceFixture f;
        c.setup(f);
        (void)f.takeSent();
        f.host.clipboard.clear();
        EXPECT_TRUE(quorrel_surface_key(f.surface, c.key));
        EXPECT_EQ(f.takeSent(), "");
        c.check(f);
    }
}

TEST(SurfaceKey, TheReleaseOfAConsumedPressIsTakenToo) {
    SurfaceFixture f("keybind = ctrl+a=text:hit\n");
    f.feed("\x1b[=10u");  // kitty keyboard: every key as a code, with releases
    (void)f.takeSent();
    EXPECT_TRUE(quorrel_surface_key(f.surface, press(kA, "a", 'a', ctrl)));
    EXPECT_TRUE(quorrel_surface_key(f.surface, press(kA, "a", 'a', ctrl)));  // a repeat runs it again
    EXPECT_TRUE(quorrel_surface_key(f.surface, release(kA, 'a', ctrl)));
    EXPECT_EQ(f.takeSent(), "hithit");
    // Ctrl let go first: the key's release is another chord, and reaches the program.
    EXPECT_TRUE(quorrel_surface_key(f.surface, press(kA, "a", 'a', ctrl)));
    (void)f.takeSent();
    EXPECT_TRUE(quorrel_surface_key(f.surface, release(kA, 'a')));
    EXPECT_EQ(f.takeSent(), "\x1b[97;1:3u");
    // A performable binding that did nothing leaves its release to the program as well.
    EXPECT_TRUE(quorrel_surface_key(f.surface, press(kLeft, nullptr, 0, shift)));
    EXPECT_TRUE(quorrel_surface_key(f.surface, release(kLeft, 0, shift)));
    EXPECT_EQ(f.takeSent(), "\x1b[1;2:1D\x1b[1;2:3D");
}

TEST(SurfaceKey, LookupTriesThePhysicalKeyTheTextTheUnshiftedKeyThenCatchAll) {
    struct Case {
        const char* config;
        quorrel_input_key_s key;
        std::string sent;
    };
    const Case cases[] = {
        {"keybind = catch_all=text:any\nkeybind = x=text:x-key\n", press(kX, "x", 'x'), "x-key"},
        {"keybind = catch_all=text:any\n", press(kX, "x", 'x'), "any"},
        {"keybind = catch_all=text:any\n", press(kX, "x", 'x', ctrl), "any"},  // none with ctrl: the bare one
        {"keybind = ctrl+catch_all=text:ctrl-any\nkeybind = catch_all=text:any\n", press(kX, "x", 'x', ctrl),
         "ctrl-any"},
        // The key's text: a layout that types another letter on this key.
        {"keybind = q=text:q-text\n", press(kX, "q", 'x'), "q-text"},
        // The unshifted character, on a key the native table does not name.
        {"keybind = shift+x=text:unshifted\n", press(0xFFFF, nullptr, 'x', shift), "unshifted"},
        {"keybind = arrow_left=text:physical\nkeybind = catch_all=text:any\n", press(kLeft, nullptr, 0), "physical"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        SurfaceFixture f(c.config);
        EXPECT_TRUE(quorrel_surface_key(f.surface, c.key));
        EXPECT_EQ(f.takeSent(), c.sent);
    }
}

TEST(SurfaceKey, IgnoreCloseAndUnconsumedBindings) {
    {
        SurfaceFixture f("keybind = ctrl+a=ignore\n");
        EXPECT_FALSE(quorrel_surface_key(f.surface, press(kA, "a", 'a', ctrl))) << "left to the host";
        EXPECT_EQ(f.takeSent(), "");
    }
    {
        SurfaceFixture f("keybind = ctrl+a=close_surface\nkeybind = ctrl+x=close_tab\n");
        EXPECT_TRUE(quorrel_surface_key(f.surface, press(kA, "a", 'a', ctrl)));
        EXPECT_EQ(f.host.closeRequests.size(), 1u);
        EXPECT_TRUE(quorrel_surface_key(f.surface, press(kX, "x", 'x', ctrl)));
        EXPECT_NE(f.host.last(QUORREL_ACTION_CLOSE_TAB), nullptr);
        EXPECT_EQ(f.takeSent(), "");
    }
    {
        // The action runs and the key goes on to the program.
        SurfaceFixture f("keybind = unconsumed:ctrl+a=text:hit\n");
        EXPECT_TRUE(quorrel_surface_key(f.surface, press(kA, "a", 'a', ctrl)));
        EXPECT_EQ(f.takeSent(), "hit\x01");
    }
    {
        // A chain runs every action; one that fails does not stop the others.
        SurfaceFixture f("keybind = ctrl+a=csi:" + std::string(127, '1') + "\nkeybind = chain=text:after\n");
        EXPECT_TRUE(quorrel_surface_key(f.surface, press(kA, "a", 'a', ctrl)));
        EXPECT_EQ(f.takeSent(), "after");
    }
    {
        SurfaceFixture f("keybind = all:ctrl+a=text:everywhere\n");
        EXPECT_TRUE(quorrel_surface_key(f.surface, press(kA, "a", 'a', ctrl)));
        EXPECT_EQ(f.takeSent(), "everywhere");
    }
}

TEST(SurfaceKey, ASequenceSurvivesModifiersAndACatchAllIgnoreDropsItsKeys) {
    SurfaceFixture f("keybind = ctrl+a>x=text:done\n");
    const auto leader = press(kA, "a", 'a', ctrl);
    EXPECT_TRUE(quorrel_surface_key(f.surface, leader));
    // Shift on the way to the next chord keeps the sequence.
    EXPECT_FALSE(quorrel_surface_key(f.surface, press(kShiftLeft, nullptr, 0, shift)));
    EXPECT_FALSE(quorrel_surface_key(f.surface, release(kShiftLeft, 0)));
    quorrel_binding_flags_e flags{};
    EXPECT_TRUE(quorrel_surface_key_is_binding(f.surface, press(kX, "x", 'x'), &flags));
    EXPECT_FALSE(quorrel_surface_key_is_binding(f.surface, release(kX, 'x'), &flags));
    EXPECT_TRUE(quorrel_surface_key(f.surface, press(kX, "x", 'x')));
    EXPECT_EQ(f.takeSent(), "done");

    SurfaceFixture g("keybind = ctrl+a>x=text:done\nkeybind = catch_all=ignore\n");
    EXPECT_TRUE(quorrel_surface_key(g.surface, leader));
    EXPECT_FALSE(quorrel_surface_key(g.surface, press(kA, "a", 'a')));
    EXPECT_EQ(g.takeSent(), "") << "the leader's bytes are dropped";
    EXPECT_FALSE(g.host.last(QUORREL_ACTION_KEY_SEQUENCE)->payload.key_sequence.active);
}

TEST(SurfaceKey, KeyTablesAreSearchedFromTheTopAndAOnceTableGoesWithItsKey) {
    SurfaceFixture f(
        "keybind = nav/j=text:nav-j\nkeybind = nav/k=text:nav-k\nkeybind = nav/escape=deactivate_key_table\n"
        "keybind = one/j=text:one-j\n");
    ASSERT_TRUE(f.action("activate_key_table:nav"));
    ASSERT_TRUE(f.action("activate_key_table_once:one"));
    EXPECT_TRUE(quorrel_surface_key(f.surface, press(kK, "k", 'k')));  // below the top
    EXPECT_EQ(f.takeSent(), "nav-k");
    EXPECT_TRUE(quorrel_surface_key(f.surface, press(kJ, "j", 'j')));  // the once table's, then it goes
    EXPECT_TRUE(quorrel_surface_key(f.surface, press(kJ, "j", 'j')));
    EXPECT_EQ(f.takeSent(), "one-jnav-j");
    EXPECT_TRUE(quorrel_surface_key(f.surface, press(kEscape, "\x1b", 0)));
    EXPECT_TRUE(quorrel_surface_key(f.surface, press(kJ, "j", 'j')));
    EXPECT_EQ(f.takeSent(), "j");
}

TEST(SurfaceKey, WhatReachesTheProgramWhenNoBindingTakesTheKey) {
    {
        // A program that locked the keyboard gets nothing, where that is allowed; bindings still work.
        SurfaceFixture f("vt-kam-allowed = true\nkeybind = ctrl+x=text:bound\n");
        f.feed("\x1b[2h");
        EXPECT_TRUE(quorrel_surface_key(f.surface, press(kA, "a", 'a')));
        EXPECT_TRUE(quorrel_surface_key(f.surface, press(kX, "x", 'x', ctrl)));
        EXPECT_EQ(f.takeSent(), "bound");
        SurfaceFixture g;
        g.feed("\x1b[2h");
        EXPECT_TRUE(quorrel_surface_key(g.surface, press(kA, "a", 'a')));
        EXPECT_EQ(g.takeSent(), "a");
    }
    {
        // Escape clears the selection even where typing does not.
        SurfaceFixture f("selection-clear-on-typing = false\n");
        f.feed("hello");
        ASSERT_TRUE(f.action("select_all"));
        EXPECT_TRUE(quorrel_surface_key(f.surface, press(kA, "a", 'a')));
        EXPECT_TRUE(quorrel_surface_has_selection(f.surface));
        EXPECT_TRUE(quorrel_surface_key(f.surface, press(kEscape, "\x1b", 0)));
        EXPECT_FALSE(quorrel_surface_has_selection(f.surface));
        EXPECT_EQ(f.takeSent(), "a\x1b");
    }
    {
        // A lone modifier sends nothing in the legacy encoding and is not the surface's.
        SurfaceFixture f;
        EXPECT_FALSE(quorrel_surface_key(f.surface, press(kControlLeft, nullptr, 0, ctrl)));
        EXPECT_EQ(f.takeSent(), "");
    }
}

// A child on a real pseudo-terminal that keeps what it reads in a file.
struct PtyChild {
    SurfaceHost host;
    quorrel_app_t app = nullptr;
    quorrel_surface_t surface = nullptr;
    std::string dir = [] {
        char tmpl[] = "/tmp/quorrel-keys-XXXXXX";
        return std::string(::mkdtemp(tmpl));
    }();
    std::string got = dir + "/got";

    PtyChild() {
        app = host.newApp("shell-integration = none\n");
        quorrel_surface_config_s o = host.surfaceOptions();
        // Raw mode, so that every byte arrives as sent; the text is there to select.
        const std::string command =
            "/bin/sh -c 'stty raw -echo; printf \"hello world\\033[?1049hready\"; exec cat > " + got + "'";
        o.command = command.c_str();
        surface = quorrel_surface_new(app, &o);
        EXPECT_NE(surface, nullptr);
        quorrel_surface_set_size(surface, 800, 600);
        EXPECT_TRUE(readUntil([&] { return screenHas("ready"); }));
    }
    ~PtyChild() {
        quorrel_surface_free(surface);
        quorrel_app_tick(app);
        quorrel_app_free(app);
        std::filesystem::remove_all(dir);
    }
    std::string read() const {
        std::ifstream in(got, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    bool screenHas(std::string_view text) {
        quorrel_selection_s all{{QUORREL_POINT_SCREEN, QUORREL_POINT_COORD_TOP_LEFT, 0, 0},
                                {QUORREL_POINT_SCREEN, QUORREL_POINT_COORD_BOTTOM_RIGHT, 0, 0},
                                false};
        quorrel_text_s t{};
        if (!quorrel_surface_read_text(surface, all, &t)) return false;
        const bool has = std::string_view(t.text, t.text_len).find(text) != std::string_view::npos;
        quorrel_surface_free_text(surface, &t);
        return has;
    }
    // Ticks until `done` (bounded).
    bool readUntil(const std::function<bool()>& done) {
        const std::time_t end = std::time(nullptr) + 30;
        while (std::time(nullptr) < end) {
            quorrel_app_tick(app);
            if (done()) return true;
            std::unique_lock lock(host.mutex);
            host.changed.wait_for(lock, std::chrono::milliseconds(20));
        }
        return false;
    }
    // What the child read since the last call: a marker typed last shows it has all.
    std::string takeRead() {
        const std::string marker = "<end " + std::to_string(++markers) + ">";
        EmbeddedSurface::from(surface)->queueWrite(
            {reinterpret_cast<const std::uint8_t*>(marker.data()), marker.size()});
        std::string all;
        readUntil([&] { return (all = read()).ends_with(marker); });
        const std::size_t from = consumed;
        consumed = all.size();
        if (!all.ends_with(marker)) return "<timeout>" + all.substr(from);
        return all.substr(from, all.size() - from - marker.size());
    }
    std::size_t consumed = 0;
    int markers = 0;
};

TEST(SurfaceKey, OnARealPtyEachDefaultPerformableKeyReachesTheChildUnlessItsBindingActs) {
    PtyChild child;
    // Nothing selected, no search, the alternate screen: every key is the child's.
    for (const NamedKey& k : performableDefaults) {
        SCOPED_TRACE(k.name);
        const bool taken = quorrel_surface_key(child.surface, k.key);
        EXPECT_EQ(std::make_pair(taken, child.takeRead()), unbound(k.key, "\x1b[?1049h"));
    }
    EXPECT_TRUE(child.host.clipboard.empty());

    // With something to act on, the binding takes the key and the child reads nothing.
    ASSERT_TRUE(quorrel_surface_binding_action(child.surface, "select_all", 10));
    const NamedKey selectionKeys[] = {
        {"shift+left", press(kLeft, nullptr, 0, shift)},
        {"shift+end", press(kEnd, nullptr, 0, shift)},
        {"shift+up", press(kUp, nullptr, 0, shift)},
        {"super+j", press(kJ, "j", 'j', super)},
    };
    for (const NamedKey& k : selectionKeys) {
        SCOPED_TRACE(k.name);
        EXPECT_TRUE(quorrel_surface_key(child.surface, k.key));
        EXPECT_EQ(child.takeRead(), "");
        EXPECT_TRUE(quorrel_surface_has_selection(child.surface));
    }
    ASSERT_TRUE(quorrel_surface_binding_action(child.surface, "search:ready", 12));
    EXPECT_TRUE(quorrel_surface_key(child.surface, press(kEscape, "\x1b", 0)));
    EXPECT_EQ(child.takeRead(), "") << "escape ended the search";
    EXPECT_NE(child.host.last(QUORREL_ACTION_END_SEARCH), nullptr);
    // The search is over: the next Escape is the child's, and it clears the selection.
    EXPECT_TRUE(quorrel_surface_key(child.surface, press(kEscape, "\x1b", 0)));
    EXPECT_EQ(child.takeRead(), "\x1b");
    EXPECT_FALSE(quorrel_surface_has_selection(child.surface));
    ASSERT_TRUE(quorrel_surface_binding_action(child.surface, "select_all", 10));
    EXPECT_TRUE(quorrel_surface_key(child.surface, press(kC, "c", 'c', super)));
    EXPECT_EQ(child.takeRead(), "");
    EXPECT_EQ(child.host.clipboard, std::vector<std::string>{"ready"});
}

}  // namespace
}  // namespace quorrel::apprt::testing
