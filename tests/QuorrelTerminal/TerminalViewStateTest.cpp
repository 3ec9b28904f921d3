// The declarative layer: the view state publishes on a later turn and only real changes, acts
// on the surface attached to it, and the view made from it follows the state without needless
// rebuilds, visibility calls or focus ping-pong.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>

#include "QuorrelTerminal/TerminalDebugLog.h"
#include "QuorrelTerminal/TerminalViewState.h"
#include "support/quorrel/HostFedReplies.h"

namespace quorrel::view {
namespace {

// Drives TerminalViewState through its terminalDid... callbacks and its commands, then checks the
// TerminalSurfaceView built from it. Callbacks that publish values are read back only after
// nextTurn(), while commands, configuration changes and host callbacks are checked with no turn in
// between. Focus and bytes echoed by the host session take an unknown number of turns, so those
// are polled with viewStateSettle. HostFedState joins a state, a shown view and an in-memory
// session. The debug log is static, so tests that install a sink put it back before they end.
void nextTurn() { QCoreApplication::processEvents(); }

// Processes events until `done` holds, at most 30 s.
bool viewStateSettle(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds succeeds without
    // processing an event.
    while (!done()) {
        if (clock.elapsed() > 30000) return false;
        // This returns as soon as no event is pending and does not sleep, so the loop spins until
        // the condition holds or time runs out. The 20 ms only caps a single pass when events keep
        // coming, which lets the condition and the clock be checked again.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

TEST(TerminalViewState, EventsPublishOnTheNextTurnAndOnlyWhenTheyChangeSomething) {
    TerminalViewState state;
    int announced = 0, changed = 0;
    QObject::connect(&state, &TerminalViewState::willChange, [&] { ++announced; });
    QObject::connect(&state, &TerminalViewState::changed, [&] { ++changed; });

    // Taken before the events, so the bell's time must fall between this and the later check,
    // whether it is stamped when the bell rings or when it is published.
    const QDateTime before = QDateTime::currentDateTime();
    state.terminalDidChangeTitle(QStringLiteral("build"));
    state.terminalDidRingBell();
    state.terminalDidFinishCommand(std::nullopt, 42);
    state.terminalDidChangeFocus(true);
    state.terminalDidResize({80, 24, 640, 480, 8, 20});
    EXPECT_TRUE(state.title.isEmpty()) << "published inside the event";
    EXPECT_EQ(state.bellCount, 0);
    nextTurn();
    EXPECT_EQ(state.title, QStringLiteral("build"));
    EXPECT_EQ(state.bellCount, 1);
    ASSERT_TRUE(state.lastBellAt);
    EXPECT_LE(*state.lastBellAt, QDateTime::currentDateTime());
    EXPECT_GE(*state.lastBellAt, before);
    EXPECT_EQ(state.lastCommandExitCode, std::nullopt);
    EXPECT_EQ(state.lastCommandDurationNanos, 42u);
    EXPECT_TRUE(state.isFocused);
    EXPECT_EQ(state.surfaceSize, (TerminalGridMetrics{80, 24, 640, 480, 8, 20}));
    // Title, bell, command, focus and size are announced one by one: five events published in the
    // same turn are not merged into one change.
    EXPECT_EQ(announced, 5);
    EXPECT_EQ(changed, 5);

    // Repeats of guarded values change nothing; notifications count every time.
    announced = changed = 0;
    state.terminalDidChangeTitle(QStringLiteral("build"));
    state.terminalDidChangeFocus(true);
    state.terminalDidResize({80, 24, 640, 480, 8, 20});
    state.terminalDidChangeWorkingDirectory(QStringLiteral("/src"));
    // The first "/src" is still unpublished here, so comparing this repeat with the published
    // value at call time would let both through. Of the nine calls in this batch, the repeated
    // title, focus and size give 0 changes, the directory 1, the scrollbar 1 and the notifications
    // 2, which makes 4.
    state.terminalDidChangeWorkingDirectory(QStringLiteral("/src"));
    state.terminalDidUpdateScrollbar({100, 10, 24});
    state.terminalDidUpdateScrollbar({100, 10, 24});
    for (int i = 0; i < 2; ++i) state.terminalDidRequestDesktopNotification(QStringLiteral("done"), QString());
    nextTurn();
    EXPECT_EQ(changed, 4) << "directory, scrollbar and two notifications";
    EXPECT_EQ(announced, 4);
    EXPECT_EQ(state.workingDirectory, QStringLiteral("/src"));
    EXPECT_EQ(state.lastDesktopNotificationTitle, QStringLiteral("done"));
    EXPECT_EQ(state.lastDesktopNotificationBody, QString());
    EXPECT_TRUE(state.lastDesktopNotificationAt);
}

TEST(TerminalViewState, AStateDroppedBeforeItsUpdateRunsIsLeftAlone) {
    // Held by pointer so that it can be destroyed while its title and bell updates are still
    // queued. Nothing is left to inspect afterwards; the test passes by getting through the turn.
    auto state = std::make_unique<TerminalViewState>();
    state->terminalDidChangeTitle(QStringLiteral("late"));
    state->terminalDidRingBell();
    state.reset();
    nextTurn();  // must not touch the dead state
    SUCCEED();
}

TEST(TerminalViewState, WithoutASurfaceCommandsAnswerNoAndHostCallbacksRunAtOnce) {
    std::vector<std::string> lines;
    // Keeps a line from the bracket that opens its category, so "...][input] view state" becomes
    // "[input] view state". If "][" is not found from index 17 on, npos + 1 wraps to 0 and the
    // whole line is kept, which would then fail the comparison below.
    TerminalDebugLog::setSink([&](const std::string& line) { lines.push_back(line.substr(line.find("][", 17) + 1)); });
    TerminalDebugLog::enable(TerminalDebugCategory::input | TerminalDebugCategory::actions);
    TerminalViewState state;
    EXPECT_FALSE(state.paste(QStringLiteral("x")));
    EXPECT_FALSE(state.sendKey(TerminalKey::a, {}));
    EXPECT_FALSE(state.performBindingAction(QStringLiteral("select_all")));
    EXPECT_FALSE(state.jumpToPrompt(-1));
    EXPECT_FALSE(state.scrollToRow(0));
    EXPECT_FALSE(state.sendMouseButton(QUORREL_MOUSE_PRESS, QUORREL_MOUSE_LEFT, {}));
    EXPECT_FALSE(state.isMouseCaptured());
    // The two mouse calls return nothing, so the test asks only that they do no harm and leave no
    // line in the log.
    state.sendMousePos(1, 1, {});
    state.sendMouseScroll(0, 1, {});
    // The sink refers to the local `lines` and the log outlives this test, so output, categories
    // and sink are all reset before going on.
    TerminalDebugLog::disable();
    TerminalDebugLog::setCategories(TerminalDebugCategory::standard);
    TerminalDebugLog::setSink({});
    // Only paste and key report the missing surface under these two categories; the other refused
    // commands stay silent.
    EXPECT_EQ(lines, (std::vector<std::string>{"[input] view state paste ignored: missing surface",
                                               "[input] view state key ignored: missing surface"}));

    // Starts empty, so a callback that never ran can be told from one that passed false.
    std::optional<bool> closed;
    state.onClose = [&](bool alive) { closed = alive; };
    state.terminalDidClose(true);
    EXPECT_EQ(closed, true);
    std::optional<QString> selection;
    state.onTextSelectionRequest = [&](const TerminalTextSelectionRequest& r) { selection = r.text; };
    state.terminalDidRequestTextSelection({QStringLiteral("word"), TerminalTextSelectionRequest::Range{0, 4}, 1, 2});
    EXPECT_EQ(selection, QStringLiteral("word"));

    // No clipboard callback: pastes allowed, a program's reads and writes refused, at once.
    std::vector<bool> answers;
    using Kind = TerminalClipboardRequestKind;
    for (auto kind : {Kind::paste, Kind::osc52Read, Kind::osc52Write})
        state.terminalDidRequestClipboardConfirmation(std::make_shared<TerminalClipboardConfirmationRequest>(
            QString(), kind, [&](bool a) { answers.push_back(a); }));
    EXPECT_EQ(answers, (std::vector<bool>{true, false, false}));
}

TEST(TerminalViewState, ControllerChangesAreAnnouncedBeforeTheyAreMade) {
    TerminalViewState state;
    std::vector<TerminalColorScheme> seen;
    // Records the scheme still in force at the moment of the announcement. Seeing light during the
    // change to dark shows that willChange comes before the new value is stored.
    QObject::connect(&state, &TerminalViewState::willChange, [&] { seen.push_back(state.effectiveColorScheme()); });
    state.adopt(TerminalColorScheme::light);  // the scheme in force
    EXPECT_TRUE(seen.empty());
    state.adopt(TerminalColorScheme::dark);
    EXPECT_EQ(seen, std::vector<TerminalColorScheme>{TerminalColorScheme::light});
    EXPECT_EQ(state.effectiveColorScheme(), TerminalColorScheme::dark);

    seen.clear();
    EXPECT_FALSE(state.setTheme(state.theme()));
    EXPECT_FALSE(state.setTerminalConfiguration(state.terminalConfiguration()));
    EXPECT_TRUE(seen.empty()) << "an unchanged value is not announced";
    EXPECT_TRUE(state.setTerminalConfiguration(TerminalConfiguration().fontSize(15)));
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_NE(state.renderedConfig().find("font-size = 15"), std::string::npos);
}

// A view state whose view is fed by the test.
struct HostFedState : ::testing::Test {
    test_support::HostFedReplies host;
    TerminalViewState state;
    // Declared last so that it is destroyed first, while the state and the host session it works
    // with still exist.
    std::unique_ptr<TerminalSurfaceView> surfaceView;

    void SetUp() override {
        TerminalSurfaceOptions o;
        o.inMemorySession = host.session;
        // Assigned directly because no view exists yet to follow a change; the view built next
        // starts from these options.
        state.configuration = o;
        surfaceView = std::make_unique<TerminalSurfaceView>(state);
        surfaceView->resize(400, 200);
        surfaceView->show();
        ASSERT_NE(state.surface(), nullptr);
    }
    QByteArray received() {
        std::lock_guard g(host.lock);
        // The copy is made before the guard lets go of the lock, so the caller can compare it
        // freely.
        return host.replies;
    }
    // Occlusion changes the trace shows while `body` runs.
    int occlusionCalls(const std::function<void()>& body) {
        int calls = 0;
        TerminalDebugLog::setSink([&](const std::string& line) {
            if (line.find("surface occlusion") != std::string::npos) ++calls;
        });
        TerminalDebugLog::enable(TerminalDebugCategory::lifecycle);
        // Only lines logged while the body runs are counted, so a body that causes a queued update
        // must also process the turn that delivers it.
        body();
        TerminalDebugLog::disable();
        TerminalDebugLog::setCategories(TerminalDebugCategory::standard);
        TerminalDebugLog::setSink({});
        return calls;
    }
};

TEST_F(HostFedState, CommandsActOnTheAttachedSurfaceAndALateDetachKeepsTheNewOne) {
    EXPECT_EQ(state.attachedView(), surfaceView->terminal());
    EXPECT_EQ(state.surface()->surface(), surfaceView->terminal()->surface());
    EXPECT_TRUE(state.paste(QStringLiteral("p")));
    EXPECT_TRUE(state.sendKey(*TerminalKeyPress::typing(U'K')));
    EXPECT_TRUE(viewStateSettle([&] { return received() == "pK"; })) << received().toStdString();

    // New options make a new surface; the old surface's detach came first and cleared nothing new.
    const quorrel_surface_t first = state.surface()->surface();
    TerminalSurfaceOptions o = state.configuration;
    o.fontSize = 15;
    state.setConfiguration(o);
    ASSERT_NE(state.surface(), nullptr);
    EXPECT_NE(state.surface()->surface(), nullptr);
    EXPECT_EQ(state.surface()->surface(), surfaceView->terminal()->surface());
    EXPECT_NE(state.surface()->surface(), first);
    state.terminalDidDetachSurface();  // a late detach of the older surface
    // The detach call names no surface, so the state itself has to work out that the one it holds
    // is still in use.
    EXPECT_NE(state.surface(), nullptr);

    surfaceView.reset();  // the view goes: its surface is freed, then detached
    EXPECT_EQ(state.surface(), nullptr);
    EXPECT_FALSE(state.paste(QStringLiteral("x")));
}

TEST_F(HostFedState, TheViewFollowsOnlyRealChangesOfTheState) {
    TerminalView* view = surfaceView->terminal();
    QSignalSpy detached(view, &TerminalView::surfaceDetached);
    EXPECT_EQ(view->coordinator().hostDeclaredDisplayVisible, true) << "the first configuration declares";

    EXPECT_EQ(occlusionCalls([&] {
                  state.terminalDidChangeTitle(QStringLiteral("t"));
                  // The title publishes only on this turn, so it has to run inside the counted
                  // body, or a visibility call made by the following view would be missed.
                  nextTurn();
              }),
              0);
    EXPECT_EQ(state.title, QStringLiteral("t"));
    EXPECT_EQ(occlusionCalls([&] { state.setSurfaceVisible(false); }), 1);
    EXPECT_EQ(occlusionCalls([&] { state.setSurfaceVisible(false); }), 0);
    EXPECT_EQ(view->coordinator().hostDeclaredDisplayVisible, false);

    TerminalSurfaceOptions o = state.configuration;
    o.resizeThrottleMilliseconds = 50;
    state.setConfiguration(o);
    EXPECT_EQ(detached.count(), 0) << "a throttle change rebuilt the surface";
    // `o` already carries the throttle now in force, so the font size is the only difference left
    // and accounts for the single detach.
    o.fontSize = 16;
    state.setConfiguration(o);
    EXPECT_EQ(detached.count(), 1);
}

TEST(TerminalSurfaceView, AFactoryMakesTheViewAndDismantlingUnhooksFocus) {
    struct OwnView : TerminalView {
        using TerminalView::TerminalView;
    };
    TerminalViewState state;
    OwnView* made = nullptr;
    state.makePlatformView = [&] { return made = new OwnView; };
    bool focused = false;
    auto surfaceView = std::make_unique<TerminalSurfaceView>(state);
    surfaceView->terminalFocused(TerminalFocusBinding::boolean(focused));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(surfaceView->terminal(), made);
    EXPECT_EQ(made->controller(), &state.controller()) << "the view runs on the state's app";
    // The cast gives the address of the delegate base within the state, which is what the view
    // holds and may differ from the address of the state itself.
    EXPECT_EQ(made->delegate(), static_cast<TerminalSurfaceViewDelegate*>(&state));

    made->focusBridge.onFocusChange(true);
    EXPECT_TRUE(focused);
    // Without a parent the view is not deleted along with the surface view, so the test owns it
    // from here and deletes it itself.
    made->setParent(nullptr);  // kept past the dismantling to see its hook
    surfaceView.reset();
    EXPECT_FALSE(made->focusBridge.onFocusChange);
    delete made;

    TerminalViewState plain;
    TerminalSurfaceView plainView(plain);
    // typeid of the dereferenced pointer gives the dynamic type, so this shows that without a
    // factory the view is exactly a TerminalView and no subclass.
    EXPECT_EQ(typeid(*plainView.terminal()), typeid(TerminalView));
}

TEST(TerminalSurfaceView, TwoTerminalsSharingOneFocusValueDoNotOverwriteEachOther) {
    std::optional<int> focusedTerminal;
    TerminalViewState stateA, stateB;
    TerminalSurfaceView a(stateA), b(stateB);
    // Each binding writes its own number on gaining focus and clears the shared value on losing it
    // only if that number is still there. A gains focus and the value is 1; B reports a loss, but
    // 1 is not its 2, so it stays; A's loss empties it.
    a.terminalFocused(TerminalFocusBinding::optional(focusedTerminal, 1));
    b.terminalFocused(TerminalFocusBinding::optional(focusedTerminal, 2));

    a.terminal()->focusBridge.onFocusChange(true);
    EXPECT_EQ(focusedTerminal, 1);
    b.terminal()->focusBridge.onFocusChange(false);  // B was not the focused one
    EXPECT_EQ(focusedTerminal, 1);
    a.terminal()->focusBridge.onFocusChange(false);
    EXPECT_EQ(focusedTerminal, std::nullopt);
}

TEST(TerminalSurfaceView, FocusOnAppearFocusesTheViewOnTheNextTurn) {
    bool focused = false;
    TerminalViewState state;
    TerminalSurfaceView surfaceView(state);
    surfaceView.terminalFocusOnAppear(TerminalFocusBinding::boolean(focused));
    surfaceView.resize(300, 200);
    surfaceView.show();
    // A widget has focus only in the active window, so showing it is not enough.
    surfaceView.activateWindow();
    // The bound value is already true here, before any turn; the widget's own focus follows later
    // and is waited for.
    EXPECT_TRUE(focused);
    EXPECT_TRUE(viewStateSettle([&] { return surfaceView.terminal()->hasFocus(); }));

    focused = false;  // the host takes focus away
    // A plain bool cannot signal that it changed, so the view has to be told to compare it again.
    surfaceView.followState();
    EXPECT_TRUE(viewStateSettle([&] { return !surfaceView.terminal()->hasFocus(); }));
}

TEST(TerminalViewState, AFocusRequestWaitsUntilTheViewIsShown) {
    TerminalViewState state;
    TerminalSurfaceView surfaceView(state);
    state.requestFocus();
    // Gives the request a turn in which it could have run, so that still being pending means it
    // was held back.
    nextTurn();
    EXPECT_TRUE(state.focusPending()) << "a hidden view cannot take focus";
    surfaceView.resize(300, 200);
    surfaceView.show();
    surfaceView.activateWindow();
    EXPECT_TRUE(viewStateSettle([&] { return !state.focusPending(); }));
}

}  // namespace
}  // namespace quorrel::view
