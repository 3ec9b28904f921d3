// The wrapper's trace: the switch and selection, the renderings of texts and bytes, and the
// lines its components write.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "QuorrelTerminal/InMemoryTerminalSession.h"
#include "QuorrelTerminal/TerminalCallbackBridge.h"
#include "QuorrelTerminal/TerminalDebugLog.h"
#include "QuorrelTerminal/TerminalSurface.h"
#include "QuorrelTerminal/TerminalSurfaceCoordinator.h"
#include "QuorrelTerminal/TerminalView.h"

namespace quorrel::view {
namespace {

using Category = TerminalDebugCategory;

// Collects the lines of the selected categories while it lives, then switches the trace off.
struct CapturedTrace {
    // Held by the sink while it appends and by messages() and clear(), so a line written on
    // another thread cannot move the vector under a reader.
    std::mutex lock;
    std::vector<std::string> lines;

    // The sink goes in before the trace is enabled, so the first line written is already caught.
    // The sink holds `this`, so the object must stay where it is until the destructor has taken
    // the sink out.
    explicit CapturedTrace(std::uint16_t categories) {
        TerminalDebugLog::setSink([this](const std::string& line) {
            std::lock_guard g(lock);
            lines.push_back(line);
        });
        TerminalDebugLog::enable(categories);
    }
    // The switch, the selection and the sink are global and outlive a test. All three are put back
    // so the next test does not inherit them; emptying the sink also drops its pointer to this
    // object.
    ~CapturedTrace() {
        TerminalDebugLog::disable();
        TerminalDebugLog::setCategories(Category::standard);
        TerminalDebugLog::setSink({});
    }
    // "[label] message" of every line, without the time stamp.
    std::vector<std::string> messages() {
        std::lock_guard g(lock);
        std::vector<std::string> out;
        // "[QuorrelTerminal]" takes indexes 0 to 16, so a search from 17 skips its own "][" and
        // finds the one after the time stamp. In "[QuorrelTerminal][12.345][render] x" that is
        // index 24, and the text from 25 is "[render] x".
        for (const auto& line : lines) out.push_back(line.substr(line.find("][", 17) + 1));
        return out;
    }
    // Compares whole messages, not parts of them. It must not take the lock itself: messages()
    // does, and std::mutex cannot be locked twice by one thread.
    bool has(const std::string& message) {
        const auto all = messages();
        return std::find(all.begin(), all.end(), message) != all.end();
    }
    void clear() {
        std::lock_guard g(lock);
        lines.clear();
    }
};

TEST(TerminalDebugLog, TheSwitchAndSelectionDecideWhatIsWrittenAndBuilt) {
    CapturedTrace trace(0);
    int built = 0;
    // log() takes a function instead of a finished text; the counter shows how often that function
    // really ran.
    auto message = [&] {
        ++built;
        return std::string("x");
    };
    TerminalDebugLog::log(Category::lifecycle, message);
    EXPECT_TRUE(trace.lines.empty()) << "enabled with nothing selected";

    TerminalDebugLog::enable(Category::render);
    TerminalDebugLog::log(Category::lifecycle, message);
    TerminalDebugLog::log(Category::render, message);
    ASSERT_EQ(trace.lines.size(), 1u);
    // The stamp must be digits, a point and exactly three digits between its own brackets;
    // messages() relies on this prefix to cut a line.
    EXPECT_TRUE(QRegularExpression(R"(^\[QuorrelTerminal\]\[\d+\.\d{3}\]\[render\] x$)")
                    .match(QString::fromStdString(trace.lines[0]))
                    .hasMatch())
        << trace.lines[0];
    // Three calls so far, but only the one in a selected category ran the function.
    EXPECT_EQ(built, 1) << "a filtered message is never built";

    // The line logged while the trace is off is lost, not kept for later. setEnabled() names no
    // categories, so render is still selected from before: one line from then and one from now
    // make two.
    TerminalDebugLog::disable();
    TerminalDebugLog::log(Category::render, message);
    TerminalDebugLog::setEnabled(true);
    TerminalDebugLog::log(Category::render, message);
    EXPECT_EQ(trace.lines.size(), 2u) << "switching on again keeps the selection";

    // Several bits: written only when all are selected, labelled "debug".
    TerminalDebugLog::log(Category::standard, message);
    // Render alone does not cover all the bits of `standard`, so the count stays at 2 until every
    // category is selected.
    EXPECT_EQ(trace.lines.size(), 2u);
    TerminalDebugLog::setCategories(Category::all);
    TerminalDebugLog::log(Category::standard, message);
    ASSERT_EQ(trace.lines.size(), 3u);
    EXPECT_EQ(trace.messages().back(), "[debug] x");
}

TEST(TerminalDebugLog, TextsAndBytesAreRenderedBounded) {
    using TerminalDebugLog::escaped;
    // One character over the limit of 96 used below, so it is cut and marked with "..."; substr(1)
    // is exactly 96 long and must come out whole, without the mark.
    const std::string printable97(97, 'a');
    const struct {
        std::string in;
        std::string out;
    } texts[] = {
        {"", ""},
        {printable97, std::string(96, 'a') + "..."},
        {printable97.substr(1), std::string(96, 'a')},
        {"\x1b[31m\a\x7f\t\r\n\"\\é", R"(\e[31m\u{07}\u{7F}\t\r\n"\é)"},
    };
    for (const auto& t : texts) EXPECT_EQ(escaped(t.in, 96), t.out) << t.in;
    // A negative limit acts like zero: no character is kept, but the mark still says that
    // something was cut.
    EXPECT_EQ(escaped("ab", -3), "...");

    using TerminalDebugLog::describe;
    // Empty input keeps all three fields, so the shape of the line does not depend on the data.
    EXPECT_EQ(describe({}, 48), "bytes=0 utf8=\"\" hex=");
    // 49 bytes against a limit of 48: both renderings stop after 48 and carry the mark, while
    // bytes= still gives the full 49.
    std::vector<std::uint8_t> bytes(49, 'z');
    EXPECT_EQ(
        describe(bytes, 48), "bytes=49 utf8=\"" + std::string(48, 'z') + "...\" hex=" + [] {
            // Starting with the first pair puts the blanks between pairs and none at the end; the
            // loop adds the other 47.
            std::string hex = "7A";
            for (int i = 1; i < 48; ++i) hex += " 7A";
            return hex;
        }() + "...");
    // A three-byte character cut by the limit shows as U+FFFD; its bytes stay in the dump.
    std::vector<std::uint8_t> cut(46, 'a');
    // The character takes bytes 47 to 49 of 50, so a limit of 48 keeps E2 94 and drops 80 and 'b'.
    // The two bytes left over give one replacement character, not two.
    cut.insert(cut.end(), {0xE2, 0x94, 0x80, 'b'});
    const std::string dump = describe(cut, 48);
    EXPECT_NE(dump.find(std::string(46, 'a') + "\xEF\xBF\xBD...\""), std::string::npos) << dump;
    EXPECT_TRUE(dump.ends_with("61 E2 94...")) << dump;

    // Numbers without a name keep their value in the text: "tag(n)" for actions, "unknown(n)" for
    // key actions.
    EXPECT_EQ(TerminalDebugLog::describeAction(26), "tag(26)");
    EXPECT_EQ(TerminalDebugLog::describeAction(34), "set_tab_title");
    EXPECT_EQ(TerminalDebugLog::describeKeyAction(3), "unknown(3)");
    EXPECT_EQ(TerminalDebugLog::lineCount("a\nb\r\nc\n"), 2u);
    EXPECT_EQ(TerminalDebugLog::mimeList({}), "[]");
    EXPECT_EQ(TerminalDebugLog::mimeList({"text/plain", "text/html"}), R"(["text/plain", "text/html"])");
}

TEST(TerminalDebugCatalogue, SummariesOfGridAndOptions) {
    // All six numbers differ, so two swapped fields would show up in the text.
    EXPECT_EQ(debugSummary(TerminalGridMetrics{80, 24, 640, 480, 8, 20}), "cols=80 rows=24 pixels=640x480 cell=8x20");
    TerminalSurfaceOptions exec;
    // Options left unset print as nil, and without an in-memory session the backend is exec.
    EXPECT_EQ(debugSummary(exec), "backend=exec fontSize=nil workingDirectory=nil context=window");
    TerminalSurfaceOptions fed;
    // Having a session is what turns the backend into in-memory; it needs no callbacks for that.
    fed.inMemorySession = std::make_shared<InMemoryTerminalSession>(nullptr, nullptr);
    fed.fontSize = 13;
    fed.workingDirectory = "/tmp/a b";
    fed.context = TerminalSurfaceContext::split;
    EXPECT_EQ(debugSummary(fed), "backend=in-memory fontSize=13.0 workingDirectory=/tmp/a b context=split");
    fed.fontSize = 13.2f;
    // 13.2f has no exact binary value, so the summary has to round to one decimal. The blank in
    // the searched text proves that no further digits follow.
    EXPECT_NE(debugSummary(fed).find("fontSize=13.2 "), std::string::npos);
}

TEST(TerminalDebugCatalogue, AHandleWithoutASurfaceSaysWhatItIgnored) {
    // All categories are on so that a line from the calls meant to stay silent would be caught
    // too.
    CapturedTrace trace(Category::all);
    TerminalSurface none;
    EXPECT_FALSE(none.sendKeyEvent({}));
    EXPECT_FALSE(none.paste("x"));
    none.sendMousePos(1, 2, QUORREL_MODS_NONE);
    EXPECT_FALSE(none.sendMouseButton(QUORREL_MOUSE_PRESS, QUORREL_MOUSE_LEFT, QUORREL_MODS_NONE));
    none.sendMouseScroll(0, 1, 0);
    EXPECT_FALSE(none.hasSelection());
    EXPECT_FALSE(none.readSelection());
    none.setContentScale(2, 2);
    none.setSize(10, 10);
    EXPECT_FALSE(none.size());
    none.preedit("x");
    EXPECT_FALSE(none.jumpToPrompt(-1));
    none.setColorScheme(QUORREL_COLOR_SCHEME_DARK);  // silent
    none.refresh();
    none.draw();
    none.free();
    // Freeing a handle that never had a surface does not count as having freed one.
    EXPECT_FALSE(none.hasBeenFreed());
    const std::vector<std::string> expected{
        "[input] surface key ignored: missing surface",
        "[input] surface text ignored: missing surface",
        "[input] surface mouse position ignored: missing surface",
        "[input] surface mouse button ignored: missing surface",
        "[input] surface scroll ignored: missing surface",
        "[input] surface selection query ignored: missing surface",
        "[input] surface readSelection ignored: missing surface",
        "[metrics] surface contentScale ignored: missing surface",
        "[metrics] surface setSize ignored: missing surface",
        "[metrics] surface size query ignored: missing surface",
        "[ime] surface preedit ignored: missing surface",
        "[actions] binding action ignored: missing surface",
    };
    // Compares the whole list in order. Colour scheme, refresh, draw and free must add nothing,
    // and readSelection must write its own line without the one of the selection query.
    EXPECT_EQ(trace.messages(), expected);
}

TEST(TerminalDebugCatalogue, CoreActionsAreTracedWithTheirValues) {
    CapturedTrace trace(Category::actions);
    TerminalCallbackBridge bridge;
    // Clears first, so the line returned belongs to this action. An action that wrote nothing
    // gives an empty string, which fails the comparison instead of calling back() on an empty
    // vector.
    auto send = [&](quorrel_action_s action) {
        trace.clear();
        bridge.handleAction(action);
        const auto all = trace.messages();
        return all.empty() ? std::string() : all.back();
    };
    quorrel_action_s a{};
    for (auto [tag, line] : {std::pair{34, "callback action=set_tab_title"},
                             {49, "callback action=reload_config"},
                             {28, "callback action=tag(28)"}}) {
        a.tag = static_cast<quorrel_action_tag_e>(tag);
        EXPECT_EQ(send(a), std::string("[actions] ") + line);
    }
    a.tag = QUORREL_ACTION_MOUSE_OVER_LINK;
    // Length 0 means no link and is written as nil, not as an empty quoted text.
    a.action.mouse_over_link = {"", 0};
    EXPECT_EQ(send(a), "[actions] callback action=mouse_over_link url=nil");
    // The url comes with its length: 15 visible characters and the ESC make 16.
    a.action.mouse_over_link = {"https://x.test/\x1b", 16};
    EXPECT_EQ(send(a), "[actions] callback action=mouse_over_link url=\"https://x.test/\\e\"");
    a.tag = QUORREL_ACTION_SET_TITLE;
    a.action.set_title = {"make \"all\""};
    EXPECT_EQ(send(a), "[actions] callback action=set_title title=\"make \"all\"\"");
    a.tag = QUORREL_ACTION_COMMAND_FINISHED;
    // An exit code of -1 stands for none and prints as nil.
    a.action.command_finished = {-1, 1500};
    EXPECT_EQ(send(a), "[actions] callback action=command_finished exit=nil duration_ns=1500");
    a.tag = QUORREL_ACTION_SCROLLBAR;
    a.action.scrollbar = {100, 20, 24};
    EXPECT_EQ(send(a), "[actions] callback action=scrollbar total=100 offset=20 len=24");
}

TEST(TerminalDebugCatalogue, TheDisplayLinkIsTracedWhenTakenAndWhenGivenBackOnly) {
    CapturedTrace trace(Category::lifecycle);
    TerminalSurfaceCoordinator coordinator;
    // There is no view here, so the test answers for one; the coordinator takes a link in this
    // test with that answer being true.
    coordinator.isAttached = [] { return true; };
    // The prefix is 25 characters long, so what is left is the last word, "acquired" or
    // "released".
    const auto links = [&] {
        std::vector<std::string> out;
        for (const auto& m : trace.messages())
            if (m.starts_with("[lifecycle] display link ")) out.push_back(m.substr(25));
        return out;
    };
    // The link is kept from one frame to the next, so three rounds of request and tick write a
    // single "acquired".
    for (int frame = 0; frame < 3; ++frame) {
        coordinator.requestFrameTick();
        coordinator.tick();
    }
    EXPECT_EQ(links(), std::vector<std::string>{"acquired"});
    coordinator.requestFrameTick();
    coordinator.releaseIfIdle();
    EXPECT_TRUE(coordinator.hasDisplayLink()) << "a tick on its way keeps the link";
    coordinator.tick();
    coordinator.releaseIfIdle();
    EXPECT_FALSE(coordinator.hasDisplayLink());
    // The link is already gone, so neither of these two calls may write another "released".
    coordinator.releaseIfIdle();
    coordinator.releaseDisplayLink();
    coordinator.requestFrameTick();
    // Hiding gives the link back at once, although the tick requested just before has not run;
    // releaseIfIdle() above kept it in that state.
    coordinator.setDisplayVisible(false);
    coordinator.requestFrameTick();  // hidden: nothing to take
    EXPECT_EQ(links(), (std::vector<std::string>{"acquired", "released", "acquired", "released"}));
}

// Runs the event loop until `done` holds. It is tested before the clock, so a condition already
// met returns at once. The wait ends on a frame or after 100 ms, because a trace line can appear
// without a new frame; after 30 s the answer is false.
bool frameShows(TerminalView& view, const std::function<bool()>& done) {
    QSignalSpy frames(&view, &TerminalView::frameReady);
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 30000) return false;
        frames.wait(100);
    }
    return true;
}

TEST(TerminalDebugCatalogue, ALiveViewTracesFramesInputAndItsEnd) {
    auto session = std::make_shared<InMemoryTerminalSession>(nullptr, nullptr);
    TerminalSurfaceOptions o;
    o.inMemorySession = session;
    TerminalView view(o);
    view.resize(400, 200);
    // Switched on before show(), which creates the surface, so those lines are caught. Declared
    // after the view, it is destroyed first and the view's own end is no longer traced.
    CapturedTrace trace(Category::all);
    view.show();
    ASSERT_NE(view.surface(), nullptr);
    ASSERT_TRUE(frameShows(view, [&] { return trace.has("[render] surface draw"); }));
    // A drawn frame is the three lines in order (a tick before the surface exists draws nothing).
    std::vector<std::string> frame;
    for (const auto& m : trace.messages())
        if (m == "[render] tick" || m == "[render] surface refresh" || m == "[render] surface draw") frame.push_back(m);
    const std::vector<std::string> drawn{"[render] tick", "[render] surface refresh", "[render] surface draw"};
    // Searches for the three lines as an unbroken run, so a lone tick before them does no harm.
    EXPECT_NE(std::search(frame.begin(), frame.end(), drawn.begin(), drawn.end()), frame.end());
    EXPECT_TRUE(trace.has("[lifecycle] surface rebuild succeeded"));
    EXPECT_TRUE(trace.has("[lifecycle] display link acquired"));

    trace.clear();
    const QString text = QString(200, QLatin1Char('p'));
    EXPECT_TRUE(view.paste(text));
    EXPECT_TRUE(trace.has("[input] surface text=\"" + std::string(96, 'p') + "...\""));

    // Modifier sets reach the core as their bits.
    trace.clear();
    TerminalSurface& handle = view.coordinator().handle();
    handle.sendMousePos(3, 4.5, TerminalInputModifiers{TerminalInputModifiers::shift | TerminalInputModifiers::num});
    handle.sendMouseButton(QUORREL_MOUSE_RELEASE, QUORREL_MOUSE_LEFT,
                           TerminalInputModifiers{TerminalInputModifiers::ctrl | TerminalInputModifiers::ctrlRight});
    std::vector<std::string> input;
    for (const auto& m : trace.messages())
        if (m.starts_with("[input] surface mouse")) input.push_back(m);
    ASSERT_EQ(input.size(), 2u);
    // Shift is 0x01 and num 0x20, together 0x21; below, ctrl 0x02 and the right-hand ctrl 0x80
    // give 0x82.
    EXPECT_EQ(input[0], "[input] surface mousePos x=3.00 y=4.50 mods=0x21");
    // Only the start is compared, since the result is the core's own answer.
    EXPECT_TRUE(input[1].starts_with("[input] surface mouseButton state=release button=1 mods=0x82 result="))
        << input[1];

    trace.clear();
    // Taking the controller away ends the surface while the view lives on, so the key presses
    // below meet a view without one.
    view.setController(nullptr);
    EXPECT_TRUE(trace.has("[lifecycle] tear down surface"));
    EXPECT_TRUE(trace.has("[lifecycle] surface focus=false"));
    EXPECT_TRUE(trace.has("[lifecycle] surface free"));
    trace.clear();
    EXPECT_FALSE(view.sendKey(Qt::Key_A));  // the press and the release
    EXPECT_EQ(trace.messages(), std::vector<std::string>(2, "[input] surface key ignored: missing surface"));
    trace.clear();
    // The surface is missing here as well, but the line names the key code: that check comes
    // first, and it ends the press with one line instead of two.
    EXPECT_FALSE(view.sendKey(TerminalKeyPress(TerminalKey::fn)));
    EXPECT_EQ(trace.messages(), std::vector<std::string>{"[input] surface key ignored: fn has no platform keycode"});
}

}  // namespace
}  // namespace quorrel::view
