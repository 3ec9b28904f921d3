/*
 * Sends keys, text, mouse events, focus changes and clipboard answers into a surface through the C
 * API, then checks the bytes the terminal sends back to its program or what the host recorded. A
 * test usually uses feed to put the terminal into a mode, makes a quorrel_surface call as the
 * user's input, and compares the result with takeSent. Since takeSent empties what it returns,
 * tests call it and drop the result before a step whose output must stand alone. It waits for a
 * marker queued last, so an empty result means that nothing was sent before the marker, and a
 * timeout puts text in the result that fails the comparison.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "SurfaceFixture.h"
#include "support/core/LogCapture.h"
#include "termio/IoThread.h"

namespace quorrel::apprt::testing {
namespace {

// XKB key codes (evdev + 8).
constexpr std::uint32_t keyA = 38, keyEnter = 36, keyUp = 111;

TEST(SurfaceInput, KeysAreEncodedForTheProgram) {
    SurfaceFixture f;
    struct Case {
        quorrel_input_key_s key;
        std::string sent;
    };
    // The arrow carries no text, so its bytes must come from the key code. Ctrl+a carries the text
    // "a" but must arrive as a control byte: 0x61 with the upper three bits cleared is 0x01.
    const Case cases[] = {
        {press(keyA, "a", 'a'), "a"},
        {press(keyEnter, "\r", 0), "\r"},
        {press(keyUp, nullptr, 0), "\x1b[A"},
        {press(keyA, "a", 'a', QUORREL_MODS_CTRL), "\x01"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(quorrel_surface_key(f.surface, c.key));
        // Reading after each key empties the record, so the cases can share one fixture without
        // seeing each other's bytes.
        EXPECT_EQ(f.takeSent(), c.sent);
    }
    // Cursor keys in application mode.
    f.feed("\x1b[?1h");
    // Mode 1 changes the introducer from ESC [ to ESC O; the final letter A stays.
    EXPECT_TRUE(quorrel_surface_key(f.surface, press(keyUp, nullptr, 0)));
    EXPECT_EQ(f.takeSent(), "\x1bOA");
}

TEST(SurfaceInput, ABoundChordRunsItsActionInsteadOfReachingTheProgram) {
    SurfaceFixture f("keybind = ctrl+shift+a=text:hit\n");
    const auto chord = press(keyA, "A", 'a', QUORREL_MODS_CTRL | QUORREL_MODS_SHIFT);
    // Starts at zero, so the consumed bit checked below can only have been set by the call.
    quorrel_binding_flags_e flags{};
    EXPECT_TRUE(quorrel_surface_key_is_binding(f.surface, chord, &flags));
    EXPECT_EQ(flags & QUORREL_BINDING_FLAGS_CONSUMED, QUORREL_BINDING_FLAGS_CONSUMED);
    // Null is accepted for a caller that doesn't want the flags. Asking about a chord must not run
    // it: the text action shows up once at the end, from the real key press.
    EXPECT_FALSE(quorrel_surface_key_is_binding(f.surface, press(keyA, "a", 'a'), nullptr));
    EXPECT_TRUE(quorrel_surface_key(f.surface, chord));
    EXPECT_EQ(f.takeSent(), "hit");
}

TEST(SurfaceInput, RemappedModifiersActAsTheirTargets) {
    struct Case {
        std::string config;
        int mods;
        std::string sent;
    };
    // A right-hand modifier is the general bit plus a side bit. Remapping ctrl covers both sides,
    // while right_alt needs the side bit: alt with it becomes ctrl and gives 0x01, alt without it
    // stays alt and gives ESC a. The ESC literals are split because a hex escape takes in every
    // hex digit that follows, and "a" is one.
    const Case cases[] = {
        {"key-remap = ctrl=super\nkeybind = super+a=text:hit\n", QUORREL_MODS_CTRL, "hit"},
        {"key-remap = ctrl=super\nkeybind = super+a=text:hit\n", QUORREL_MODS_CTRL | QUORREL_MODS_CTRL_RIGHT, "hit"},
        {"key-remap = right_alt=ctrl\n", QUORREL_MODS_ALT | QUORREL_MODS_ALT_RIGHT, "\x01"},
        {"key-remap = right_alt=ctrl\n", QUORREL_MODS_ALT,
         "\x1b"
         "a"},  // the left side stays
        {"key-remap = shift=ctrl\n", QUORREL_MODS_ALT,
         "\x1b"
         "a"},  // nothing to remap
    };
    for (const Case& c : cases) {
        // Some cases share a configuration, so the modifier number is needed to tell them apart in
        // a failure message.
        SCOPED_TRACE(c.config + std::to_string(c.mods));
        // Alt is made to act as alt in every case, so that an alt press which isn't remapped shows
        // as an ESC prefix. The configuration is given when the app is made, hence a fixture per
        // case.
        SurfaceFixture f("macos-option-as-alt = true\n" + c.config);
        EXPECT_TRUE(quorrel_surface_key(f.surface, press(keyA, "a", 'a', c.mods)));
        EXPECT_EQ(f.takeSent(), c.sent);
    }
}

TEST(SurfaceInput, AltCountsAsAltUnlessTheConfigurationSaysOtherwise) {
    constexpr std::uint32_t keyB = 56;
    struct Case {
        std::string config;
        std::string sent;
        int translationMods;  // of alt+shift
    };
    // The two expectations go together. Where alt acts as alt, the key gets an ESC prefix and alt
    // is taken out of the modifiers used for translating the key, leaving shift. Where it doesn't,
    // the text goes out bare and alt stays in, so the layout can still use it.
    const Case cases[] = {
        // Unset: the layout decides, and alt produces no characters on XKB layouts.
        {"",
         "\x1b"
         "b",
         QUORREL_MODS_SHIFT},
        {"macos-option-as-alt = true\n",
         "\x1b"
         "b",
         QUORREL_MODS_SHIFT},
        {"macos-option-as-alt = false\n", "b", QUORREL_MODS_SHIFT | QUORREL_MODS_ALT},
        {"macos-option-as-alt = right\n", "b", QUORREL_MODS_SHIFT | QUORREL_MODS_ALT},  // the left one is held
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        SurfaceFixture f(c.config);
        // No side bit is set, so this counts as the left alt; that is why the value "right" leaves
        // it without the ESC prefix.
        EXPECT_TRUE(quorrel_surface_key(f.surface, press(keyB, "b", 'b', QUORREL_MODS_ALT)));
        EXPECT_EQ(f.takeSent(), c.sent);
        EXPECT_EQ(quorrel_surface_key_translation_mods(f.surface,
                                                       quorrel_input_mods_e(QUORREL_MODS_ALT | QUORREL_MODS_SHIFT)),
                  c.translationMods);
    }
}

TEST(SurfaceInput, KeySequencesRunTheirActionOrHandTheKeysOnToTheProgram) {
    SurfaceFixture f("keybind = ctrl+a>x=text:done\n");
    const auto leader = press(keyA, "a", 'a', QUORREL_MODS_CTRL);
    // The leader is reported as handled although no bytes go out yet. It is held until the next
    // key decides; the "done" below arrives without a 0x01 in front of it.
    EXPECT_TRUE(quorrel_surface_key(f.surface, leader));
    ASSERT_NE(f.host.last(QUORREL_ACTION_KEY_SEQUENCE), nullptr);
    EXPECT_TRUE(f.host.last(QUORREL_ACTION_KEY_SEQUENCE)->payload.key_sequence.active);
    EXPECT_TRUE(quorrel_surface_key(f.surface, press(53, "x", 'x')));  // x
    EXPECT_EQ(f.takeSent(), "done");
    EXPECT_FALSE(f.host.last(QUORREL_ACTION_KEY_SEQUENCE)->payload.key_sequence.active);
    // A key outside the sequence: the leader and that key reach the program.
    EXPECT_TRUE(quorrel_surface_key(f.surface, leader));
    EXPECT_TRUE(quorrel_surface_key(f.surface, press(keyA, "a", 'a')));
    // Both keys arrive in the order they were pressed, with the leader encoded as it would be
    // without a binding: 0x01, then "a".
    EXPECT_EQ(f.takeSent(),
              "\x01"
              "a");
}

TEST(SurfaceInput, PastesAreBracketedWhenAskedAndUnsafeOnesWaitForTheUser) {
    SurfaceFixture f;
    quorrel_surface_text(f.surface, "a\nb", 3);  // committed text is trusted
    // Outside bracketed mode a newline goes out as a carriage return, the byte the Enter key
    // sends.
    EXPECT_EQ(f.takeSent(), "a\rb");
    f.feed("\x1b[?2004h");
    // Inside the brackets the newline is kept, and the control byte 0x03 is replaced by a space,
    // so the four bytes stay four between the two markers.
    quorrel_surface_text(f.surface, "a\nb\x03", 4);
    EXPECT_EQ(f.takeSent(), "\x1b[200~a\nb \x1b[201~");

    // A paste from the clipboard with a newline is held for confirmation.
    f.feed("\x1b[?2004l");
    static std::string offered;
    // The callbacks below are stored as plain C function pointers and so can't capture locals;
    // what they share with the test has to be static. The count is set again below, so a repeated
    // run in the same process starts from zero.
    static int confirmations = 0;
    offered = "rm -rf /\n";
    confirmations = 0;
    // The host's callback table leaves both clipboard read callbacks null, so they are put into
    // the app's own table after it has been made.
    auto& callbacks = const_cast<quorrel_runtime_callbacks_s&>(f.core().app().callbacks());
    static void* pending = nullptr;
    // Only keeps the request's state pointer. The answer comes later, when the test completes the
    // request with that same pointer.
    callbacks.read_clipboard = [](void*, quorrel_clipboard_e, void* state, const char* const*, size_t, bool) {
        pending = state;
        return QUORREL_CLIPBOARD_READ_COMPLETED;
    };
    callbacks.confirm_read_clipboard = [](void*, const quorrel_clipboard_confirm_s*, void*,
                                          quorrel_clipboard_request_e kind) {
        EXPECT_EQ(kind, QUORREL_CLIPBOARD_REQUEST_PASTE);
        ++confirmations;
    };
    ASSERT_TRUE(f.action("paste_from_clipboard"));
    quorrel_clipboard_content_s content{"text/plain", reinterpret_cast<const std::uint8_t*>(offered.data()),
                                        offered.size()};
    quorrel_clipboard_complete_s answer{&content, 1, nullptr, 0, false, false};
    // This first answer isn't confirmed, and its text has a newline, so the surface asks through
    // the confirm callback and sends nothing. The request stays open, which is why the same
    // pointer can be used again below.
    quorrel_surface_complete_clipboard_request(f.surface, &answer, pending);
    EXPECT_EQ(confirmations, 1);
    EXPECT_EQ(f.takeSent(), "");
    answer.confirmed = true;  // the user approved it
    quorrel_surface_complete_clipboard_request(f.surface, &answer, pending);
    // Bracketed paste was switched off above, so the newline arrives as a carriage return.
    EXPECT_EQ(f.takeSent(), "rm -rf /\r");
    // The request is finished: a second answer is ignored.
    quorrel_surface_complete_clipboard_request(f.surface, &answer, pending);
    EXPECT_EQ(f.takeSent(), "");
}

TEST(SurfaceInput, MouseReportsAreClampedToTheGrid) {
    SurfaceFixture f;
    f.feed("\x1b[?1003h\x1b[?1006h");  // any motion, SGR reports
    EXPECT_TRUE(quorrel_surface_mouse_captured(f.surface));
    // Puts the pointer in the first cell. The report for this motion is dropped, so the next read
    // holds just the press.
    quorrel_surface_mouse_pos(f.surface, 0, 0, QUORREL_MODS_NONE);
    (void)f.takeSent();
    EXPECT_TRUE(quorrel_surface_mouse_button(f.surface, QUORREL_MOUSE_PRESS, QUORREL_MOUSE_LEFT, QUORREL_MODS_NONE));
    EXPECT_EQ(f.takeSent(), "\x1b[<0;1;1M");
    const auto size = quorrel_surface_size(f.surface);
    quorrel_surface_mouse_pos(f.surface, 1e6, 1e6, QUORREL_MODS_NONE);  // far outside the view
    // The left button is still down from the press above, so this is a drag: button 0 plus 32 for
    // motion. SGR positions count from 1, so the last cell equals the column and row counts.
    EXPECT_EQ(f.takeSent(), "\x1b[<32;" + std::to_string(size.columns) + ";" + std::to_string(size.rows) + "M");
}

TEST(SurfaceInput, MotionIsReportedOncePerCellWithTheButtonHeld) {
    SurfaceFixture f("window-padding-x = 0\nwindow-padding-y = 0\n");
    const auto size = quorrel_surface_size(f.surface);
    // Takes a position in cells, counted from 0. With no padding, 2.5 is the middle of the third
    // cell, which a report names as column 3.
    const auto at = [&](double column) {
        quorrel_surface_mouse_pos(f.surface, column * size.cell_width_px, 0.5 * size.cell_height_px, QUORREL_MODS_NONE);
    };
    f.feed("\x1b[?1003h\x1b[?1006h");  // any motion, SGR reports
    (void)f.takeSent();
    at(0.2);
    at(0.6);  // same cell, pixels further
    at(0.9);
    // 35 is 32 for motion plus 3 for no button.
    EXPECT_EQ(f.takeSent(), "\x1b[<35;1;1M") << "one report for the cell";
    at(1.2);
    EXPECT_EQ(f.takeSent(), "\x1b[<35;2;1M");

    // Button motion: whichever button is down drags, and is named in the report.
    f.feed("\x1b[?1003l\x1b[?1002h");
    // SGR numbers the buttons 0 left, 1 middle and 2 right. A drag adds 32, so the right button
    // moves as 34, and a release has the press's number but ends in a small m.
    const struct {
        quorrel_input_mouse_button_e button;
        std::string press, motion, release;
    } buttons[] = {
        {QUORREL_MOUSE_LEFT, "\x1b[<0;3;1M", "\x1b[<32;4;1M", "\x1b[<0;4;1m"},
        {QUORREL_MOUSE_RIGHT, "\x1b[<2;3;1M", "\x1b[<34;4;1M", "\x1b[<2;4;1m"},
        {QUORREL_MOUSE_MIDDLE, "\x1b[<1;3;1M", "\x1b[<33;4;1M", "\x1b[<1;4;1m"},
    };
    for (const auto& b : buttons) {
        at(2.5);
        (void)f.takeSent();
        quorrel_surface_mouse_button(f.surface, QUORREL_MOUSE_PRESS, b.button, QUORREL_MODS_NONE);
        EXPECT_EQ(f.takeSent(), b.press);
        at(3.5);
        EXPECT_EQ(f.takeSent(), b.motion) << "button " << b.button;
        quorrel_surface_mouse_button(f.surface, QUORREL_MOUSE_RELEASE, b.button, QUORREL_MODS_NONE);
        EXPECT_EQ(f.takeSent(), b.release);
        // Also takes the pointer back to the third cell, where the next button's round starts.
        at(2.5);
        EXPECT_EQ(f.takeSent(), "") << "no button held: no motion in button mode";
    }
}

TEST(SurfaceInput, ScrollingSendsArrowsWheelReportsOrMovesTheViewport) {
    const std::string up = "\x1b[A", down = "\x1b[B";
    const std::string wheelUp = "\x1b[<64;1;1M", wheelDown = "\x1b[<65;1;1M";
    const std::string alt = "\x1b[?1049h", tracking = "\x1b[?1000h\x1b[?1006h";
    // dy in lines (or cells of height when precise), dx likewise.
    const struct {
        // Wheel buttons are 64 up, 65 down, 66 and 67 sideways. Without a configured factor one
        // discrete step gives three arrows. Discrete amounts round away from zero, so -0.2 makes
        // one line and -1.5 makes two reports. Precise amounts count whole cells only: 2.5 rows
        // give two reports and 0.4 gives none, while 0.5 times a factor of 3 is 1.5 and gives one.
        std::string name, config, setup;
        double dx, dy;
        bool precise;
        std::string sent;
    } cases[] = {
        {"primary: the viewport moves", "", "", 0, 1, false, ""},
        {"alternate: arrows, times the discrete factor", "", alt, 0, 1, false, up + up + up},
        {"alternate: one line per step", "discrete:1", alt, 0, 1, false, up},
        {"alternate: a fraction of a step is a line", "discrete:1", alt, 0, -0.2, false, down},
        {"alternate: application cursor keys", "discrete:1", alt + "\x1b[?1h", 0, 2, false, "\x1bOA\x1bOA"},
        {"alternate without 1007", "discrete:1", alt + "\x1b[?1007l", 0, 1, false, ""},
        {"alternate: sideways sends nothing", "discrete:1", alt, 2, 0, false, ""},
        {"tracking wins over 1007", "discrete:1", alt + tracking, 0, 1, false, wheelUp},
        {"tracking: down", "discrete:1", tracking, 0, -1, false, wheelDown},
        {"tracking: sideways", "", tracking, 1, 0, false, "\x1b[<66;1;1M"},
        {"tracking: sideways left, halves away from zero", "", tracking, -1.5, 0, false, "\x1b[<67;1;1M\x1b[<67;1;1M"},
        {"tracking: precise rows", "", tracking, 0, 2.5, true, wheelUp + wheelUp},
        {"tracking: precise, less than a row", "", tracking, 0, 0.4, true, ""},
        {"tracking: precise with its factor", "precision:3", tracking, 0, 0.5, true, wheelUp},
        {"tracking: precise sideways", "", tracking, 2.2, 0, true, "\x1b[<66;1;1M\x1b[<66;1;1M"},
    };
    for (const auto& c : cases) {
        SurfaceFixture f("window-padding-x = 0\nwindow-padding-y = 0\n" +
                         (c.config.empty() ? std::string() : "mouse-scroll-multiplier = " + c.config + "\n"));
        const auto size = quorrel_surface_size(f.surface);
        f.feed("line\r\n" + c.setup);
        (void)f.takeSent();
        // A precise scroll is measured in pixels, so the table's cells are multiplied by the cell
        // size; discrete steps are passed as they are.
        const double dx = c.precise ? c.dx * size.cell_width_px : c.dx;
        const double dy = c.precise ? c.dy * size.cell_height_px : c.dy;
        quorrel_surface_mouse_scroll(f.surface, dx, dy, c.precise ? 1 : 0);
        EXPECT_EQ(f.takeSent(), c.sent) << c.name;
    }

    // Precise scrolls add up until they make a row.
    SurfaceFixture f("window-padding-x = 0\nwindow-padding-y = 0\n");
    const auto size = quorrel_surface_size(f.surface);
    f.feed(tracking);
    (void)f.takeSent();
    // The sum goes 0.4, 0.8, 1.2 rows: only the third call passes a full row, so one report is
    // expected from three scrolls.
    for (int i = 0; i < 3; ++i) quorrel_surface_mouse_scroll(f.surface, 0, 0.4 * size.cell_height_px, 1);
    EXPECT_EQ(f.takeSent(), wheelUp);

    // A selection goes while the program tracks the mouse.
    SurfaceFixture g;
    g.feed("hello");
    ASSERT_TRUE(g.action("select_all"));
    ASSERT_TRUE(quorrel_surface_has_selection(g.surface));
    g.feed(tracking);
    quorrel_surface_mouse_scroll(g.surface, 0, 1, 0);
    EXPECT_FALSE(quorrel_surface_has_selection(g.surface));
}

// Control mode entered again is followed only once the user has pressed a
// key since it ended: the pointer's reports are no key.
TEST(SurfaceInput, ControlModeEnteredAgainWaitsForAKeyNotThePointer) {
    SurfaceFixture f;
    // One whole control mode session: the DCS that enters it, an empty command reply, a session
    // notice, and the string terminator that ends it.
    const std::string round = "\x1bP1000p%begin 1 1 0\n%end 1 1 0\n%session-changed $1 s\n\x1b\\";
    // The terminal sends this query when it follows a control mode session, so the test takes its
    // presence or absence as the sign of following.
    const std::string version = "display-message -p '#{version}'\n";
    // The terminator is the two bytes ESC and backslash. Without them the session stays open until
    // the test feeds them itself.
    const std::string open = round.substr(0, round.size() - 2);  // not ended yet
    f.feed("\x1b[?1003h\x1b[?1006h");                            // any motion, SGR reports
    f.feed(open);
    EXPECT_EQ(f.takeSent(), version) << "the first time is followed";
    f.feed("\x1b\\");
    // Motion, press, release and wheel all send bytes to the program, yet the session fed after
    // them gets no query, so bytes sent are not enough to count as a key. The marker in takeSent
    // goes the pointer's way too; if it counted as a key, reading would spoil this test.
    quorrel_surface_mouse_pos(f.surface, 30, 30, QUORREL_MODS_NONE);
    quorrel_surface_mouse_button(f.surface, QUORREL_MOUSE_PRESS, QUORREL_MOUSE_LEFT, QUORREL_MODS_NONE);
    quorrel_surface_mouse_button(f.surface, QUORREL_MOUSE_RELEASE, QUORREL_MOUSE_LEFT, QUORREL_MODS_NONE);
    quorrel_surface_mouse_scroll(f.surface, 0, 1, 0);
    EXPECT_THAT(f.takeSent(), ::testing::StartsWith("\x1b[<")) << "the program has the reports";
    f.feed(round);
    EXPECT_EQ(f.takeSent(), "");
    // This is the key that allows the next session to be followed.
    EXPECT_TRUE(quorrel_surface_key(f.surface, press(keyEnter, "\r", 0)));
    EXPECT_EQ(f.takeSent(), "\r");
    f.feed(open);
    EXPECT_EQ(f.takeSent(), "") << "the first command waits for the user's typing to pause";
    // The pause is measured from the Enter above, so the read before this must finish within it.
    // The extra 100 ms leave the io thread time to send the query once the pause is over.
    std::this_thread::sleep_for(std::chrono::milliseconds(IoThread::typingPauseMs + 100));
    EXPECT_EQ(f.takeSent(), version);
    // Ends the followed session and at once enters another. No key was pressed after the first one
    // ended, so it gets no query.
    f.feed("\x1b\\" + round);
    EXPECT_EQ(f.takeSent(), "");
}

TEST(SurfaceInput, TheInputMethodSitsBelowTheMiddleOfTheCursorCell) {
    SurfaceFixture f("window-padding-x = 0\nwindow-padding-y = 0\n");
    const auto size = quorrel_surface_size(f.surface);
    f.feed("\x1b[3;11H");  // column 10, row 2
    // The width starts at -1, so the 0 expected below shows that the call wrote it.
    double x = 0, y = 0, w = -1, h = 0;
    quorrel_surface_ime_point(f.surface, &x, &y, &w, &h);
    // Column 10 spans 10 to 11 cell widths, so its middle is 10.5. Row 2 ends at three cell
    // heights, so the point lies on the cell's lower edge.
    EXPECT_DOUBLE_EQ(x, 10.5 * size.cell_width_px);
    EXPECT_DOUBLE_EQ(y, 3.0 * size.cell_height_px);
    EXPECT_EQ(w, 0) << "no composing text";
    EXPECT_EQ(h, size.cell_height_px);
    quorrel_surface_preedit(f.surface, "a\xe4\xb8\x80", 4);  // one narrow, one wide
    quorrel_surface_ime_point(f.surface, &x, &y, &w, &h);
    EXPECT_EQ(w, 3.0 * size.cell_width_px);
}

// The width the input method's candidates get: the composing text's columns.
double preeditColumns(SurfaceFixture& f) {
    // The call fills in all four values, but only the width matters here; dividing by the cell
    // width turns pixels into columns.
    double x = 0, y = 0, w = 0, h = 0;
    quorrel_surface_ime_point(f.surface, &x, &y, &w, &h);
    return w / quorrel_surface_size(f.surface).cell_width_px;
}

TEST(SurfaceInput, ComposingTextSkipsWhatTakesNoColumn) {
    SurfaceFixture f("window-padding-x = 0\nwindow-padding-y = 0\n");
    struct Case {
        const char* name;
        std::string text;
        double columns;
    };
    // In the second case the letter takes 1 column, the accent and the joiner 0, and the wide
    // character 2, which makes 3. The last case holds only an accent and a zero-width space.
    const Case cases[] = {
        {"narrow and wide", "a\xe4\xb8\x80", 3},
        {"combining accent and joiner left out", "e\xcc\x81\xe2\x80\x8d\xe4\xb8\x80", 3},
        {"only marks: no composing text", "\xcc\x81\xe2\x80\x8b", 0},
    };
    for (const auto& c : cases) {
        // Starts from one column of composing text, so a result of 0 means the old text was
        // removed and not merely that none was ever set.
        quorrel_surface_preedit(f.surface, "x", 1);
        quorrel_surface_preedit(f.surface, c.text.data(), c.text.size());
        EXPECT_EQ(preeditColumns(f), c.columns) << c.name;
    }
}

TEST(SurfaceInput, BadComposingTextIsAnErrorAndLeavesNone) {
    SurfaceFixture f;
    quorrel_surface_preedit(f.surface, "ab", 2);
    ASSERT_EQ(preeditColumns(f), 2);
    testsupport::LogCapture logs;
    // Three ways to break UTF-8: a byte that never occurs in it, a three-byte character cut off
    // after two, and an encoded surrogate.
    for (const std::string bad : {"a\xff", "\xe4\xb8", "\xed\xa0\x80"}) {
        // The bad text of the round before left nothing composed, so there must be something to
        // clear again.
        quorrel_surface_preedit(f.surface, "ab", 2);
        quorrel_surface_preedit(f.surface, bad.data(), bad.size());
        EXPECT_EQ(preeditColumns(f), 0) << "the old composing text stays released";
    }
    EXPECT_THAT(logs.stderrText(),
                ::testing::HasSubstr("error(embedded_window): error in preedit callback err=error.InvalidUtf8"));
}

TEST(SurfaceInput, ComposingClearsTheSelectionOnlyWhenTypingDoes) {
    for (const bool clears : {true, false}) {
        SCOPED_TRACE(clears);
        SurfaceFixture f(clears ? "" : "selection-clear-on-typing = false\n");
        f.feed("hello");
        ASSERT_TRUE(f.action("select_all"));
        quorrel_surface_preedit(f.surface, nullptr, 0);  // nothing composed, nothing to end
        EXPECT_TRUE(quorrel_surface_has_selection(f.surface));
        quorrel_surface_preedit(f.surface, "k", 1);
        // Composing the first letter follows the same setting as typing: by default the selection
        // goes, with the setting off it stays.
        EXPECT_EQ(quorrel_surface_has_selection(f.surface), !clears);
        quorrel_surface_preedit(f.surface, nullptr, 0);
        EXPECT_EQ(preeditColumns(f), 0);
    }
}

TEST(SurfaceInput, DraggingSelectsAndFocusReportsReachTheProgram) {
    SurfaceFixture f;
    f.feed("hello world");
    const auto size = quorrel_surface_size(f.surface);
    quorrel_surface_mouse_pos(f.surface, 1, 1, QUORREL_MODS_NONE);
    quorrel_surface_mouse_button(f.surface, QUORREL_MOUSE_PRESS, QUORREL_MOUSE_LEFT, QUORREL_MODS_NONE);
    // The pointer ends about five cell widths to the right of the press, which selects the five
    // letters of the first word.
    quorrel_surface_mouse_pos(f.surface, size.cell_width_px * 5.0 + 1, 1, QUORREL_MODS_NONE);
    quorrel_surface_mouse_button(f.surface, QUORREL_MOUSE_RELEASE, QUORREL_MOUSE_LEFT, QUORREL_MODS_NONE);
    ASSERT_TRUE(quorrel_surface_has_selection(f.surface));
    quorrel_text_s t{};
    ASSERT_TRUE(quorrel_surface_read_selection(f.surface, &t));
    EXPECT_EQ(std::string(t.text, t.text_len), "hello");
    EXPECT_EQ(t.offset_start, 0u);
    // The length is the distance from the first selected cell to the last, not a character count:
    // five cells give 4.
    EXPECT_EQ(t.offset_len, 4u);
    quorrel_surface_free_text(f.surface, &t);
    EXPECT_NE(f.host.last(QUORREL_ACTION_SELECTION_CHANGED), nullptr);

    f.feed("\x1b[?1004h");
    (void)f.takeSent();
    quorrel_surface_set_focus(f.surface, false);
    quorrel_surface_set_focus(f.surface, false);  // repeated: nothing more
    quorrel_surface_set_focus(f.surface, true);
    // Three calls give two reports, since the second loss of focus changes nothing.
    EXPECT_EQ(f.takeSent(), "\x1b[O\x1b[I");
}

// The program's reset leaves the surface's focus as it was: focus reporting switched on
// after it reports the window unfocused, and the next focus change is reported.
TEST(SurfaceInput, AResetKeepsTheFocusThatFocusReportsTell) {
    SurfaceFixture f;
    quorrel_surface_set_focus(f.surface, false);
    EXPECT_EQ(f.takeSent(), "");  // the loss of focus reached the io thread before the mode
    // ESC c is the full reset. It stands in a literal of its own because "c" is a hex digit and
    // would otherwise become part of the escape. The mode is switched on in the same feed, after
    // the reset, and reports the current state at once.
    f.feed(
        "\x1b"
        "c\x1b[?1004h");
    EXPECT_EQ(f.takeSent(), "\x1b[O");
    // The surface is still unfocused, so this call is a repeat and sends nothing. Had the reset
    // made the surface count as focused, a second ESC [ O would come before the expected report.
    quorrel_surface_set_focus(f.surface, false);
    quorrel_surface_set_focus(f.surface, true);
    EXPECT_EQ(f.takeSent(), "\x1b[I");
}

TEST(SurfaceInput, VisibilityReportsFollowTheHostsOcclusionCalls) {
    SurfaceFixture f;
    f.feed("\x1b[?998n");
    EXPECT_EQ(f.takeSent(), "\x1b[?999;1n");
    quorrel_surface_set_occlusion(f.surface, false);
    EXPECT_EQ(f.takeSent(), "") << "no report unless the program asked with 2033";
    // Two reports are expected from one feed: the answer to the query, and one that switching the
    // mode on sends by itself. The 2 stands for hidden, the 1 for visible.
    f.feed("\x1b[?998n\x1b[?2033h");
    EXPECT_EQ(f.takeSent(), "\x1b[?999;2n\x1b[?999;2n");
    quorrel_surface_set_occlusion(f.surface, true);
    quorrel_surface_set_occlusion(f.surface, true);  // repeated: nothing more
    EXPECT_EQ(f.takeSent(), "\x1b[?999;1n");
    f.feed("\x1b[?998n");
    EXPECT_EQ(f.takeSent(), "\x1b[?999;1n");
}

TEST(SurfaceInput, ARightClickSelectsTheWordForTheMenuOrCopiesTheSelection) {
    {
        SurfaceFixture f;
        f.feed("one two three");
        const auto size = quorrel_surface_size(f.surface);
        // The word "two" covers columns 4 to 6, so this falls inside it.
        quorrel_surface_mouse_pos(f.surface, size.cell_width_px * 5.5, 1, QUORREL_MODS_NONE);
        // False tells the host that the surface didn't use up the click, so the host is free to
        // show its menu. With the copy action below, the same press returns true.
        EXPECT_FALSE(
            quorrel_surface_mouse_button(f.surface, QUORREL_MOUSE_PRESS, QUORREL_MOUSE_RIGHT, QUORREL_MODS_NONE));
        quorrel_text_s t{};
        ASSERT_TRUE(quorrel_surface_read_selection(f.surface, &t));
        EXPECT_EQ(std::string(t.text, t.text_len), "two");
        quorrel_surface_free_text(f.surface, &t);
    }
    SurfaceFixture f("right-click-action = copy\n");
    f.feed("one two three");
    ASSERT_TRUE(f.action("select_all"));
    quorrel_surface_mouse_pos(f.surface, 1, 1, QUORREL_MODS_NONE);
    EXPECT_TRUE(quorrel_surface_mouse_button(f.surface, QUORREL_MOUSE_PRESS, QUORREL_MOUSE_RIGHT, QUORREL_MODS_NONE));
    // Exactly one clipboard write is expected, holding the whole selection, and the copy also
    // drops the selection.
    EXPECT_EQ(f.host.clipboard, std::vector<std::string>{"one two three"});
    EXPECT_FALSE(quorrel_surface_has_selection(f.surface));
}

TEST(SurfaceInput, LosingFocusReleasesTheKeysStillHeld) {
    SurfaceFixture f;
    // The flags are a sum: 2 for event types, which brings releases, and 8 for sending every key
    // as an escape code.
    f.feed("\x1b[=10u");  // kitty keyboard: every key as a code, with releases
    (void)f.takeSent();
    constexpr std::uint32_t controlLeft = 37;
    // The key is never released by the test, so the surface still records it, along with the
    // modifiers, when the focus goes.
    quorrel_surface_key(f.surface, press(controlLeft, nullptr, 0, QUORREL_MODS_CTRL | QUORREL_MODS_SHIFT));
    (void)f.takeSent();
    quorrel_surface_set_focus(f.surface, false);
    const std::string sent = f.takeSent();
    // control_left, shift_right, shift_left, control_right: four releases.
    std::size_t releases = 0;
    // In these reports the event type follows the modifiers after a colon, and 3 is a release, so
    // counting ":3u" counts releases.
    for (std::size_t at = sent.find(":3u"); at != std::string::npos; at = sent.find(":3u", at + 1)) ++releases;
    EXPECT_EQ(releases, 4u) << sent;
    // With nothing recorded, losing focus again sends no releases.
    quorrel_surface_set_focus(f.surface, true);
    // Focus was given back first, because a second loss in a row would be ignored as a repeat and
    // prove nothing about the held keys.
    quorrel_surface_set_focus(f.surface, false);
    EXPECT_EQ(f.takeSent(), "");
}

TEST(SurfaceInput, TextReadsReportTheirPlaceOnScreen) {
    SurfaceFixture f;
    f.feed("abc\r\ndef");
    const auto size = quorrel_surface_size(f.surface);
    quorrel_point_s a{QUORREL_POINT_VIEWPORT, QUORREL_POINT_COORD_EXACT, 0, 1};
    quorrel_point_s b{QUORREL_POINT_VIEWPORT, QUORREL_POINT_COORD_EXACT, 2, 9999};  // clamped to the last row
    quorrel_text_s t{};
    ASSERT_TRUE(quorrel_surface_read_text(f.surface, {a, a, false}, &t));
    EXPECT_EQ(std::string(t.text, t.text_len), "d");
    // The start counts cells from the top left of the viewport, row by row: row 1, column 0 is one
    // full row of columns. Reading a single cell gives a length of 0.
    EXPECT_EQ(t.offset_start, size.columns);
    EXPECT_EQ(t.offset_len, 0u);
    EXPECT_GE(t.tl_px_x, 0);
    quorrel_surface_free_text(f.surface, &t);
    ASSERT_TRUE(quorrel_surface_read_text(f.surface, {a, b, false}, &t));
    // From row 1, column 0 to column 2 of the last row. On a grid of 80 by 24 that would be 22
    // rows of 80 plus 2, or 1762.
    EXPECT_EQ(t.offset_len, std::uint32_t(size.rows - 2) * size.columns + 2);
    quorrel_surface_free_text(f.surface, &t);
    quorrel_text_s none{};
    quorrel_surface_free_text(f.surface, &none);  // nothing to free
    // Nothing is selected, so the read fails, and there is no text to free afterwards.
    EXPECT_FALSE(quorrel_surface_read_selection(f.surface, &none));
}

TEST(SurfaceInput, AClickOnAProgramsLinkAsksTheHostAndNeverTheDesktopOpener) {
    SurfaceFixture f;
    // The first OSC 8 opens the link and the second, with an empty target, closes it. The linked
    // word fills columns 0 to 3 and the plain one starts at column 5.
    f.feed("\x1b]8;;https://example.com/x\x1b\\link\x1b]8;;\x1b\\ plain");
    // A program's link is a link only while super is held.
    quorrel_surface_mouse_pos(f.surface, 1, 1, QUORREL_MODS_NONE);
    quorrel_surface_mouse_button(f.surface, QUORREL_MOUSE_PRESS, QUORREL_MOUSE_LEFT, QUORREL_MODS_NONE);
    quorrel_surface_mouse_button(f.surface, QUORREL_MOUSE_RELEASE, QUORREL_MOUSE_LEFT, QUORREL_MODS_NONE);
    EXPECT_EQ(f.host.last(QUORREL_ACTION_OPEN_URL), nullptr);
    const auto cell = quorrel_surface_size(f.surface).cell_width_px;
    quorrel_surface_mouse_pos(f.surface, cell * 2.5, 1, QUORREL_MODS_SUPER);
    quorrel_surface_mouse_button(f.surface, QUORREL_MOUSE_PRESS, QUORREL_MOUSE_LEFT, QUORREL_MODS_SUPER);
    quorrel_surface_mouse_button(f.surface, QUORREL_MOUSE_RELEASE, QUORREL_MOUSE_LEFT, QUORREL_MODS_SUPER);
    // Points into the host's list of actions, so it must not be used after the list is cleared
    // below.
    const HostAction* open = f.host.last(QUORREL_ACTION_OPEN_URL);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->payload.open_url.kind, QUORREL_OPEN_URL_KIND_HYPERLINK);
    // The host copies the text of a few other actions only. For a link it keeps the raw payload,
    // so the kind and length are compared and the address itself is not read after the callback.
    EXPECT_EQ(open->payload.open_url.len, std::string_view("https://example.com/x").size());
    // Off the link nothing is opened.
    f.host.actions.clear();
    const auto size = quorrel_surface_size(f.surface);
    quorrel_surface_mouse_pos(f.surface, size.cell_width_px * 7.5, 1, QUORREL_MODS_NONE);
    quorrel_surface_mouse_button(f.surface, QUORREL_MOUSE_PRESS, QUORREL_MOUSE_LEFT, QUORREL_MODS_NONE);
    quorrel_surface_mouse_button(f.surface, QUORREL_MOUSE_RELEASE, QUORREL_MOUSE_LEFT, QUORREL_MODS_NONE);
    EXPECT_EQ(f.host.last(QUORREL_ACTION_OPEN_URL), nullptr);
}

TEST(SurfaceInput, AModifiedClickOnAUrlInTheTextOpensIt) {
    SurfaceFixture f;
    f.host.answer = true;  // the host opens it; no desktop opener runs in tests
    f.feed("see https://example.com/page here");
    const auto size = quorrel_surface_size(f.surface);
    // The position is sent without modifiers and the button with them, so the modifier on the
    // button event alone must be enough to open the link.
    const auto click = [&](double column, int mods) {
        quorrel_surface_mouse_pos(f.surface, size.cell_width_px * column, 1, QUORREL_MODS_NONE);
        quorrel_surface_mouse_button(f.surface, QUORREL_MOUSE_PRESS, QUORREL_MOUSE_LEFT, quorrel_input_mods_e(mods));
        quorrel_surface_mouse_button(f.surface, QUORREL_MOUSE_RELEASE, QUORREL_MOUSE_LEFT, quorrel_input_mods_e(mods));
    };
    click(10.5, QUORREL_MODS_NONE);  // the link wants its modifier
    EXPECT_EQ(f.host.last(QUORREL_ACTION_OPEN_URL), nullptr);
    click(2.5, QUORREL_MODS_SUPER);  // not on the link
    EXPECT_EQ(f.host.last(QUORREL_ACTION_OPEN_URL), nullptr);
    // The address starts at column 4 and is 24 characters long, so column 10 is inside it, while
    // column 2 above belongs to the word before it.
    click(10.5, QUORREL_MODS_SUPER);
    const HostAction* open = f.host.last(QUORREL_ACTION_OPEN_URL);
    ASSERT_NE(open, nullptr);
    // An address found in plain text is reported with the unknown kind, unlike a link the program
    // marked itself. The length leaves out the space and the word that follow.
    EXPECT_EQ(open->payload.open_url.kind, QUORREL_OPEN_URL_KIND_UNKNOWN);
    EXPECT_EQ(open->payload.open_url.len, std::string_view("https://example.com/page").size());
}

}  // namespace
}  // namespace quorrel::apprt::testing
