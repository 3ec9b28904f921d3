/*
 * Runs binding actions by their text form against a real surface from the fixture, and checks
 * three outcomes: the returned result, the bytes sent to the program and the actions sent to the
 * host. The fixture's host answers false unless a test changes that, and the answer becomes the
 * result of actions the host carries out. Later tests follow state across several actions: titles,
 * read-only mode, font size, selection, key tables, exported files and searches. Searching is the
 * one that crosses threads, so it has to tick the app until the count arrives.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "SurfaceFixture.h"

namespace quorrel::apprt::testing {
namespace {

using ::testing::ElementsAre;

// One action string with its expected effects. For actions passed to the host, result is the
// host's answer, which is false throughout the table, so a row can be false and still name an
// action.
struct BindingCase {
    std::string action;
    bool result;
    std::string sent;                // bytes the program receives
    int tag = -1;                    // the action the host receives, -1 none
    // Negative payloads such as -1 are real values here, so the marker for unchecked is one that
    // no 32-bit payload can hold.
    std::int64_t value = INT64_MIN;  // its u32 or goto_tab payload, when checked
};

TEST(SurfaceBindings, EveryActionWritesReportsOrAsksTheHost) {
    // The two long csi rows sit on either side of a limit: two introducer bytes plus 126 make 128
    // and pass, one more is refused and writes nothing. The quit and new_window rows are true
    // although the host answers false.
    const std::vector<BindingCase> cases = {
        {"csi:A", true, "\x1b[A"},
        {"esc:d", true,
         "\x1b"
         "d"},
        {"text:\\x1b\\r", true, "\x1b\r"},
        {"text:a\\xZZ", true, ""},  // a malformed escape writes nothing
        {"csi:" + std::string(126, 'x'), true, "\x1b[" + std::string(126, 'x')},
        {"csi:" + std::string(127, 'x'), false, ""},
        {"text:" + std::string(39, 'y'), true, std::string(39, 'y')},
        {"ignore", true, ""},
        {"unbind", false, ""},
        {"no_such_action", false, ""},
        {"copy_to_clipboard", false, ""},  // no selection
        {"scroll_to_selection", false, ""},
        {"adjust_selection:left", false, ""},
        {"clear_screen", true, ""},
        {"new_split:auto", false, "", QUORREL_ACTION_NEW_SPLIT, 0},  // 800 x 600: right
        {"new_split:up", false, "", QUORREL_ACTION_NEW_SPLIT, 3},
        {"previous_tab", false, "", QUORREL_ACTION_GOTO_TAB, -1},
        {"next_tab", false, "", QUORREL_ACTION_GOTO_TAB, -2},
        {"last_tab", false, "", QUORREL_ACTION_GOTO_TAB, -3},
        {"goto_tab:4", false, "", QUORREL_ACTION_GOTO_TAB, 4},
        {"prompt_tab_title", false, "", QUORREL_ACTION_PROMPT_TITLE, 1},
        {"close_tab:other", false, "", QUORREL_ACTION_CLOSE_TAB, 1},
        {"toggle_secure_input", false, "", QUORREL_ACTION_SECURE_INPUT, 2},
        {"end_search", false, "", QUORREL_ACTION_END_SEARCH},
        {"start_search", false, "", QUORREL_ACTION_START_SEARCH},
        {"quit", true, "", QUORREL_ACTION_QUIT},
        {"new_window", true, "", QUORREL_ACTION_NEW_WINDOW},
        {"undo", false, "", QUORREL_ACTION_UNDO},
        {"activate_key_table:nope", false, ""},
        {"deactivate_key_table", false, ""},
    };
    // One surface serves all rows, so bytes sent during start-up are taken out first and must not
    // count for the first row.
    SurfaceFixture f;
    (void)f.takeSent();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        // Without this, the lookup below could find the same action left by an earlier row, such
        // as the previous goto_tab.
        f.host.actions.clear();
        EXPECT_EQ(f.action(c.action), c.result);
        EXPECT_EQ(f.takeSent(), c.sent);
        const HostAction* a = c.tag >= 0 ? f.host.last(static_cast<quorrel_action_tag_e>(c.tag)) : nullptr;
        // Rows without a tag check only the result and the bytes.
        if (c.tag < 0) continue;
        ASSERT_NE(a, nullptr);
        // Quit is the only row aimed at the app; new_window names the surface, which becomes the
        // parent of the window.
        if (c.tag == QUORREL_ACTION_QUIT) EXPECT_EQ(a->target.tag, QUORREL_TARGET_APP);
        else EXPECT_EQ(a->target.tag, QUORREL_TARGET_SURFACE);
        if (c.value == INT64_MIN) continue;
        // goto_tab is signed and uses negative numbers for previous, next and last; read as u32,
        // -1 would compare as 4294967295.
        EXPECT_EQ(c.tag == QUORREL_ACTION_GOTO_TAB ? std::int64_t(a->payload.goto_tab) : std::int64_t(a->payload.u32),
                  c.value);
    }
}

TEST(SurfaceBindings, HostAnswersAreTheResultOfHostActions) {
    SurfaceFixture f;
    // The same undo returned false in the table above; only the host's answer differs.
    f.host.answer = true;
    EXPECT_TRUE(f.action("new_tab"));
    EXPECT_TRUE(f.action("undo"));
    EXPECT_TRUE(f.action("set_surface_title:hello"));
    ASSERT_NE(f.host.last(QUORREL_ACTION_SET_TITLE), nullptr);
    EXPECT_EQ(f.host.last(QUORREL_ACTION_SET_TITLE)->text, "hello");
    EXPECT_EQ(f.core().title(), "hello");
    // A title the program sets afterwards does not replace the one set by hand.
    f.host.actions.clear();
    // The escape sequence a program uses to set the window title, ended by the bell character.
    f.feed("\x1b]2;from program\x07");
    EXPECT_EQ(f.host.last(QUORREL_ACTION_SET_TITLE), nullptr);
}

TEST(SurfaceBindings, AReadOnlySurfaceWritesNothingButStillSucceeds) {
    SurfaceFixture f;
    ASSERT_TRUE(f.action("toggle_readonly"));
    ASSERT_NE(f.host.last(QUORREL_ACTION_READONLY), nullptr);
    // 1 says that read-only mode is now on.
    EXPECT_EQ(f.host.last(QUORREL_ACTION_READONLY)->payload.u32, 1u);
    // True means the binding was consumed, not that bytes were written.
    EXPECT_TRUE(f.action("csi:A"));
    EXPECT_TRUE(f.action("text:abc"));
    ASSERT_TRUE(f.action("toggle_readonly"));
    // Checked after writing is allowed again, so it also shows that the bytes were dropped and not
    // held back.
    EXPECT_EQ(f.takeSent(), "");
    EXPECT_TRUE(f.action("text:abc"));
    EXPECT_EQ(f.takeSent(), "abc");
}

TEST(SurfaceBindings, FontSizeActionsClampAndResetToTheConfiguredSize) {
    SurfaceFixture f("font-size = 14\n");
    struct Step {
        const char* action;
        float points;
    };
    // Each step starts from the size the last one left: 14 plus 1000 stops at 255, less 20 is 235,
    // 0 is raised to 1, and 1 less 20 stays at 1. Reset goes back to the configured 14, not to a
    // built-in default.
    for (const Step& s :
         {Step{"increase_font_size:1000", 255}, Step{"decrease_font_size:20", 235}, Step{"set_font_size:0", 1},
          Step{"decrease_font_size:20", 1}, Step{"reset_font_size", 14}, Step{"set_font_size:20.5", 20.5f}}) {
        SCOPED_TRACE(s.action);
        // Cleared so that the report found below must come from this step, including the one that
        // leaves the size at 1.
        f.host.actions.clear();
        ASSERT_TRUE(f.action(s.action));
        EXPECT_FLOAT_EQ(f.core().fontSize(), s.points);
        // Every change reports the cell size, even an unchanged one.
        ASSERT_NE(f.host.last(QUORREL_ACTION_CELL_SIZE), nullptr);
        // The reported width must match what the C interface answers when asked directly, or a
        // host would lay out with the wrong cell size.
        EXPECT_EQ(f.host.last(QUORREL_ACTION_CELL_SIZE)->payload.size.width,
                  quorrel_surface_size(f.surface).cell_width_px);
    }
}

TEST(SurfaceBindings, SelectAllThenCopyHandsThePlainTextToTheHost) {
    SurfaceFixture f;
    // The line break goes in as carriage return and newline, and comes back from the selection as
    // a single newline.
    f.feed("first line\r\nsecond line");
    EXPECT_FALSE(quorrel_surface_has_selection(f.surface));
    ASSERT_TRUE(f.action("select_all"));
    EXPECT_TRUE(quorrel_surface_has_selection(f.surface));
    ASSERT_TRUE(f.action("copy_to_clipboard:plain"));
    ASSERT_THAT(f.host.clipboard, ElementsAre("first line\nsecond line"));
    // The search action returns the host's answer, so it needs a yes to count as performed.
    f.host.answer = true;
    ASSERT_TRUE(f.action("search_selection"));
    EXPECT_EQ(f.host.last(QUORREL_ACTION_START_SEARCH)->text, "first line\nsecond line");
}

TEST(SurfaceBindings, KeyTablesStackUpToEightAndPopInOrder) {
    std::string config;
    // Nine tables for a stack of eight, each defined by one binding of its own. The ninth must
    // exist, or refusing it would only show that its name is unknown.
    for (int i = 0; i < 9; ++i)
        config += "keybind = t" + std::to_string(i) + "/ctrl+a=text:" + std::to_string(i) + "\n";
    SurfaceFixture f(config);
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(f.action("activate_key_table:t" + std::to_string(i)));
    EXPECT_FALSE(f.action("activate_key_table:t7"));  // already on top
    EXPECT_FALSE(f.action("activate_key_table:t8"));  // too deep
    // Removes one table and leaves seven, so the next call still has something to clear; the call
    // after that finds the stack empty and returns false.
    EXPECT_TRUE(f.action("deactivate_key_table"));
    EXPECT_TRUE(f.action("deactivate_all_key_tables"));
    EXPECT_FALSE(f.action("deactivate_all_key_tables"));
    const auto* last = f.host.last(QUORREL_ACTION_KEY_TABLE);
    ASSERT_NE(last, nullptr);
    // The host is told that all tables went in one action, not in seven separate ones.
    EXPECT_EQ(last->payload.key_table.tag, QUORREL_KEY_TABLE_DEACTIVATE_ALL);
}

TEST(SurfaceBindings, TheScreenIsWrittenToAPrivateFileWhosePathIsCopiedOrPasted) {
    SurfaceFixture f;
    f.feed("exported text");
    ASSERT_TRUE(f.action("write_screen_file:copy,plain"));
    ASSERT_EQ(f.host.clipboard.size(), 1u);
    // What lands on the clipboard is the path of the file, not the text of the screen.
    const std::filesystem::path path = f.host.clipboard[0];
    EXPECT_EQ(path.filename(), "screen.txt");
    std::ifstream in(path);
    std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(contents.find("exported text"), std::string::npos);
    // Only the owner may enter the directory, since the screen can show private text.
    EXPECT_EQ(std::filesystem::status(path.parent_path()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    // The file has a directory to itself, so the whole directory can be removed.
    std::filesystem::remove_all(path.parent_path());

    ASSERT_TRUE(f.action("write_selection_file:paste,html"));  // nothing selected: nothing written
    // Without a selection the action still succeeds, but no path may be pasted.
    EXPECT_EQ(f.takeSent(), "");
    ASSERT_TRUE(f.action("select_all"));
    ASSERT_TRUE(f.action("write_selection_file:paste,html"));
    // Pasting sends the path to the program as input, so it is read from the sent bytes and not
    // from the clipboard.
    const std::string pasted = f.takeSent();
    EXPECT_TRUE(pasted.ends_with("/selection.html")) << pasted;
    std::filesystem::remove_all(std::filesystem::path(pasted).parent_path());
}

TEST(SurfaceBindings, SearchesRunOnTheirThreadAndReportTheirCounts) {
    SurfaceFixture f;
    f.feed("alpha beta alpha");
    EXPECT_FALSE(f.action("search:"));  // nothing runs, nothing to stop
    EXPECT_FALSE(f.action("navigate_search:next"));
    ASSERT_TRUE(f.action("search:alpha"));
    const auto total = [&]() -> std::int64_t {
        const HostAction* a = f.host.last(QUORREL_ACTION_SEARCH_TOTAL);
        // -2 means no report yet; -1 is already taken by a total that is not known.
        return a ? a->payload.search_total : -2;
    };
    // A deadline far beyond the time needed, so a lost result fails the test and does not hang it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (total() != 2 && std::chrono::steady_clock::now() < end) {
        {
            // The inner block gives up the mutex before the tick, which can call back into the
            // host. The wait is limited to 50 milliseconds, so a change signalled just before it
            // began costs a short delay at most.
            std::unique_lock lock(f.host.mutex);
            f.host.changed.wait_for(lock, std::chrono::milliseconds(50));
        }
        // The search runs on its own thread, so the app has to be ticked from here while the test
        // waits for its report.
        quorrel_app_tick(f.app);
    }
    // The word alpha occurs twice in the text fed above.
    EXPECT_EQ(total(), 2);
    EXPECT_TRUE(f.action("navigate_search:next"));
    // True because a search was running. The second call finds none and returns the host's answer,
    // which is false.
    EXPECT_TRUE(f.action("end_search"));
    EXPECT_FALSE(f.action("end_search"));  // still tells the host
    EXPECT_NE(f.host.last(QUORREL_ACTION_END_SEARCH), nullptr);
    ASSERT_TRUE(f.action("search:beta"));
    // An empty search text stops the running search and reports true, unlike the first call in
    // this test, when there was none.
    EXPECT_TRUE(f.action("search:"));  // stops it without telling the host
}

}  // namespace
}  // namespace quorrel::apprt::testing
