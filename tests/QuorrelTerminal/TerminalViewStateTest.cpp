// The declarative layer's state: events publish on a later turn, commands need a view, the
// clipboard default allows pastes only.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "QuorrelTerminal/TerminalViewState.h"

namespace quorrel::view {
namespace {

TEST(TerminalViewState, EventsPublishOnALaterTurnAndCommandsNeedAView) {
    TerminalViewState state;
    QSignalSpy changed(&state, &TerminalViewState::changed);
    state.terminalDidChangeTitle(QStringLiteral("build"));
    state.terminalDidRingBell();
    state.terminalDidFinishCommand(std::nullopt, 42);
    EXPECT_TRUE(state.title.isEmpty()) << "published inside the event";
    ASSERT_TRUE(changed.wait(1000) || changed.count() > 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(state.title, QStringLiteral("build"));
    EXPECT_EQ(state.bellCount, 1);
    EXPECT_EQ(state.lastCommandExitCode, std::nullopt);
    EXPECT_EQ(state.lastCommandDurationNanos, 42u);
    EXPECT_FALSE(state.paste(QStringLiteral("x")));

    std::vector<bool> answers;
    for (auto kind : {TerminalClipboardRequestKind::paste, TerminalClipboardRequestKind::osc52Write})
        state.terminalDidRequestClipboardConfirmation(std::make_shared<TerminalClipboardConfirmationRequest>(
            QString(), kind, [&](bool a) { answers.push_back(a); }));
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));
}

TEST(TerminalViewState, AViewMadeFromTheStateTakesItsControllerAndFocus) {
    TerminalViewState state;
    state.configuration.argv = {"/bin/sh"};
    state.requestFocus();
    TerminalSurfaceView surface(state);
    ASSERT_EQ(state.attachedView(), surface.terminal());
    surface.resize(300, 200);
    surface.show();
    surface.activateWindow();
    for (int i = 0; i < 5 && state.focusPending(); ++i) QCoreApplication::processEvents();
    EXPECT_NE(surface.terminal()->surface(), nullptr);
    state.adopt(TerminalColorScheme::dark);
    EXPECT_EQ(surface.terminal()->controller()->effectiveColorScheme(), TerminalColorScheme::dark);
    EXPECT_TRUE(state.paste(QStringLiteral("echo hi")));
}

}  // namespace
}  // namespace quorrel::view
