// The view's look decides the terminal's colour scheme: the controller takes that theme side and
// a program asking the terminal (CSI ? 996 n) is told dark or light accordingly.
#include <gtest/gtest.h>

#include "QuorrelTerminal/TerminalView.h"
#include "QuorrelTerminal/TerminalViewState.h"
#include "support/quorrel/HostFedReplies.h"

namespace quorrel::view {
namespace {

QPalette lookPalette(bool dark) {
    QPalette p;
    p.setColor(QPalette::Window, dark ? QColor(30, 30, 34) : QColor(246, 246, 246));
    return p;
}

// A host-fed view whose replies to the terminal's questions are collected.
struct SchemeView : ::testing::Test {
    test_support::HostFedReplies host;
    std::unique_ptr<TerminalView> view;

    void SetUp() override {
        TerminalSurfaceOptions o;
        o.inMemorySession = host.session;
        view = std::make_unique<TerminalView>(o);
        view->setPalette(lookPalette(true));
        view->resize(400, 200);
        view->show();
        ASSERT_NE(view->surface(), nullptr);
    }
    // What the terminal answers when a program asks for the colour scheme.
    QByteArray askScheme() { return host.ask(*view, "\x1b[?996n", 'n'); }
};

TEST_F(SchemeView, TheLookOnShowAndItsChangesReachTheControllerAndTheSurface) {
    EXPECT_EQ(view->controller()->effectiveColorScheme(), TerminalColorScheme::dark);
    EXPECT_EQ(askScheme(), QByteArray("\x1b[?997;1n"));

    view->setPalette(lookPalette(false));
    EXPECT_EQ(view->controller()->effectiveColorScheme(), TerminalColorScheme::light);
    EXPECT_EQ(askScheme(), QByteArray("\x1b[?997;2n"));
}

TEST(TerminalViewColorScheme, WithoutASurfaceTheControllerStillFollows) {
    TerminalView view;  // never shown: no surface
    view.setPalette(lookPalette(true));
    EXPECT_EQ(view.surface(), nullptr);
    EXPECT_EQ(view.controller()->effectiveColorScheme(), TerminalColorScheme::dark);
}

TEST(TerminalViewColorScheme, AViewStateAnnouncesTheChange) {
    TerminalViewState state;
    TerminalSurfaceView surface(state);
    QSignalSpy changed(&state, &TerminalViewState::changed);
    surface.terminal()->setPalette(lookPalette(true));
    EXPECT_EQ(surface.terminal()->controller()->effectiveColorScheme(), TerminalColorScheme::dark);
    EXPECT_TRUE(changed.count() > 0 || changed.wait(1000));
}

}  // namespace
}  // namespace quorrel::view
