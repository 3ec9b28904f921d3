/*
 * Runs a real /bin/sh in a window, types exit into it, then reopens and closes the window, and
 * checks how shell command lines are built and shown. The window test is one sequence in which
 * each step starts from the state the last one left.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "QuorrelTerminal/PlainShellWindow.h"

namespace quorrel::view {
namespace {

TEST(PlainShellWindow, TheShellEndsShowsTheBarAndOpensAgain) {
    PlainShellWindow window(QStringLiteral("Shell · builder · Build box"), {"/bin/sh"});
    window.show();
    ASSERT_NE(window.terminal()->surface(), nullptr);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Shell · builder · Build box"));
    QSignalSpy ended(&window, &PlainShellWindow::shellEnded);
    QTest::keyClicks(window.terminal(), "exit");
    QTest::keyClick(window.terminal(), Qt::Key_Return);
    // wait only sees signals emitted after it starts, so the count covers a shell that ended while
    // the keys were still being sent.
    ASSERT_TRUE(ended.wait(30000) || ended.count() == 1);
    EXPECT_TRUE(window.ended());

    window.openAgain();
    EXPECT_FALSE(window.ended());
    EXPECT_NE(window.terminal()->surface(), nullptr);

    QSignalSpy closed(&window, &PlainShellWindow::closed);
    window.close();
    EXPECT_EQ(closed.count(), 1);
}

TEST(PlainShellWindow, TheLoginShellRunsDirectlyAndItsLineIsQuotedForDisplay) {
    const auto argv = loginShellArgv();
    ASSERT_EQ(argv.size(), 2u);
    EXPECT_EQ(argv[0].front(), '/');
    EXPECT_EQ(argv[1], "-l");
    EXPECT_EQ(shellQuotedLine({"tolvane", "attach", "box-a:builder", "--shell"}),
              QStringLiteral("tolvane attach box-a:builder --shell"));
    // The empty argument is shown as '' so that it does not vanish from the line.
    EXPECT_EQ(shellQuotedLine({"echo", "it's $HOME", ""}), QStringLiteral("echo 'it'\\''s $HOME' ''"));
}

}  // namespace
}  // namespace quorrel::view
