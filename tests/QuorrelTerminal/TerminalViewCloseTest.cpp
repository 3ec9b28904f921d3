// Closing a terminal view whose program floods output returns, as switching away from
// a unit's terminal pane does; a hang fails through the test's time-out.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <memory>

#include "QuorrelTerminal/TerminalView.h"

namespace quorrel::view {
namespace {

TEST(TerminalViewClose, ClosingDuringAFloodReturns) {
    struct Case {
        const char* name;
        const char* command;
        const char* shown;  // on the screen once the flood runs
    };
    const Case cases[] = {
        {"bells", "echo flood-begins; while :; do printf '\\a\\a\\a\\a'; done", "flood-begins"},
        {"status queries", "stty -echo; echo flood-begins; while :; do printf '\\033[5n'; done", "flood-begins"},
        {"plain text", "while :; do echo 'plain text, line after line'; done", "line after line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalSurfaceOptions o;
        o.command = c.command;
        auto view = std::make_unique<TerminalView>(o);
        view->resize(640, 400);
        view->show();
        ASSERT_NE(view->surface(), nullptr) << view->controller()->lastIssue().toStdString();
        QSignalSpy frames(view.get(), &TerminalView::frameReady);
        QElapsedTimer clock;
        clock.start();
        while (!view->screenText().contains(c.shown) && clock.elapsed() < 30000) frames.wait(50);
        EXPECT_TRUE(view->screenText().contains(c.shown)) << view->screenText().toStdString();
        view.reset();  // frees the surface mid-flood
    }
}

}  // namespace
}  // namespace quorrel::view
