// The plain shell window: the app's own terminal (fixture text in mock mode, no real attach),
// the "Shell ended" bar with its command line and Open Again, one close report; and the exit
// sentinel's folder, private to the user whatever the runtime folder looks like.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>

#include "QuorrelTerminal/TerminalController.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/Store/StoreTestSupport.h"
#include "Tolvane/Terminal/AppShellWindow.h"
#include "Tolvane/Terminal/PlainShellPane.h"
#include "Tolvane/Terminal/TerminalHost.h"

namespace tolvane {
namespace {

// Polls the screen text until it appears or 30 seconds pass. Each wait ends with a new frame or
// after 100 ms, so text drawn between the check and the wait is still found on the next round.
bool plainShellShows(TolvaneQuorrelView& view, const QString& text) {
    QSignalSpy frames(&view, &quorrel::view::TerminalView::frameReady);
    QElapsedTimer clock;
    clock.start();
    while (!view.screenText().contains(text)) {
        if (clock.elapsed() > 30000) return false;
        frames.wait(100);
    }
    return true;
}

// Plays the end of the shell: opening the sentinel for writing creates the file, and checkExit()
// is then called directly so that the test need not wait for the host to notice it.
void endAttach(TerminalHost& host) {
    QFile(QString::fromStdString(host.exitSentinel())).open(QIODevice::WriteOnly);
    host.checkExit();
}

// Follows one pane through attach, end, reopening and close. The ended state is brought about
// through the sentinel, so no real shell is needed.
TEST(PlainShellWindow, TheAppsTerminalRunsTheShellAndOffersToOpenItAgain) {
    testing::StoreFixture f(Environment{{"TOLVANE_MOCK", "1"}});
    const TermTarget term{"box-a", "builder", "builder", true};
    // Counts close reports; the window must give exactly one, whether it is closed, destroyed or
    // both.
    int closes = 0;
    auto window = std::make_unique<AppShellWindow>(term, *f.store, [&] { ++closes; });
    EXPECT_EQ(window->window()->windowTitle(), AppShellWindow::title(term, f.store->label("box-a")));
    EXPECT_EQ(window->window()->size(), QSize(800, 520));
    window->show();

    PlainShellPane* pane = window->pane();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->token(), P::TokenName::sidebar);
    ASSERT_NE(pane->host(), nullptr);
    // Stops the test here if a real attach was started, since the remaining steps rely on the
    // fixture session.
    ASSERT_TRUE(pane->host()->mockSession()) << "mock mode ran a real attach";
    EXPECT_TRUE(pane->host()->commandLine().empty());
    EXPECT_TRUE(plainShellShows(*pane->host()->view(), QStringLiteral("Attached to box-a:builder (fixture)")));
    EXPECT_NE(pane->host()->view()->controller()->renderedConfig().find("font-family = DejaVu Sans Mono"),
              std::string::npos)
        << "not the app's terminal settings";
    EXPECT_FALSE(pane->endedBar()->isVisible());

    // A QPointer becomes null when its object is deleted, which is how the test later sees that
    // reopening destroyed this host.
    const QPointer<TerminalHost> first = pane->host();
    endAttach(*first);
    EXPECT_TRUE(pane->ended());
    EXPECT_TRUE(pane->endedBar()->isVisible());
    // The bar offers the attach command for this target, although the mock host itself has an
    // empty command line.
    EXPECT_EQ(pane->commandLine(), QStringLiteral("tolvane attach box-a:builder --shell"));
    EXPECT_EQ(pane->openAgainButton()->label(), QStringLiteral("Open Again"));
    EXPECT_EQ(pane->openAgainButton()->kind(), TButtonKind::secondary);

    pane->openAgain();
    EXPECT_FALSE(pane->ended());
    EXPECT_FALSE(pane->endedBar()->isVisible());
    // One reopening has taken place, so the count is 1, and the pane must have a new host in place
    // of the old one.
    EXPECT_EQ(pane->generation(), 1);
    EXPECT_TRUE(first.isNull()) << "the old terminal stays";
    ASSERT_NE(pane->host(), nullptr);

    // Watched through a QPointer because closing the window deletes the pane and leaves the plain
    // pointer dangling.
    const QPointer<PlainShellPane> watched = pane;
    window->window()->close();
    EXPECT_TRUE(watched.isNull()) << "closing kept the terminal";
    EXPECT_EQ(closes, 1);
    // Destroying a window that is already closed must not report the close again.
    window.reset();
    EXPECT_EQ(closes, 1);
}

// Sets XDG_RUNTIME_DIR for one test and puts the old value back.
struct RuntimeDirScope {
    // Empty when the variable was not set, so the destructor removes it instead of setting it to
    // an empty string.
    std::optional<std::string> old;
    explicit RuntimeDirScope(const char* value) {
        // Copied before the change, because setenv may invalidate the pointer that getenv
        // returned.
        if (const char* v = std::getenv("XDG_RUNTIME_DIR")) old = v;
        // A null value runs the test with the variable unset.
        if (value) ::setenv("XDG_RUNTIME_DIR", value, 1);
        else ::unsetenv("XDG_RUNTIME_DIR");
    }
    ~RuntimeDirScope() {
        if (old) ::setenv("XDG_RUNTIME_DIR", old->c_str(), 1);
        else ::unsetenv("XDG_RUNTIME_DIR");
    }
};

// lstat does not follow a symbolic link, so a link to a suitable folder fails the directory test.
// The mask 077 covers the group and other bits: 0700 passes, while 0750 leaves 050 and fails.
bool privateToMe(const std::filesystem::path& dir) {
    struct stat st {};
    return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// The first part has no runtime folder and expects the controller's managed folder; the second
// makes that folder open to others and expects a different one, which is removed with its host.
TEST(TerminalHost, TheExitSentinelLivesInAPrivateFolderOfTheUser) {
    QTemporaryDir runtime;
    {
        RuntimeDirScope scope(nullptr);
        TerminalHost host({.term = {"h", "t", "t", false}, .mock = true});
        const auto folder = std::filesystem::path(host.exitSentinel()).parent_path();
        // The host and the terminal controller must agree on the folder, which also may not be the
        // fixed path under /tmp.
        EXPECT_EQ(folder, quorrel::view::TerminalController::managedConfigDirectory());
        EXPECT_NE(folder, std::filesystem::path("/tmp/tolvane-term"));
        EXPECT_TRUE(privateToMe(folder)) << folder;
    }
    {
        // A runtime folder whose app folder is open to others is refused, not used.
        RuntimeDirScope scope(runtime.path().toLocal8Bit().constData());
        // Asked for while the variable points at the temporary folder, so this is the path the
        // host would otherwise use.
        const auto refused = quorrel::view::TerminalController::managedConfigDirectory();
        // Created first and then opened with chmod, whose mode is not reduced by the umask as a
        // creation mode is.
        std::filesystem::create_directories(refused);
        ::chmod(refused.c_str(), 0777);
        // Declared outside the inner block so that the path outlives the host and can be checked
        // after its destruction.
        std::filesystem::path folder;
        {
            TerminalHost host({.term = {"h", "t", "t", false}, .mock = true});
            ASSERT_FALSE(host.exitSentinel().empty());
            folder = std::filesystem::path(host.exitSentinel()).parent_path();
            EXPECT_NE(folder, refused);
            EXPECT_TRUE(privateToMe(folder)) << folder;
        }
        EXPECT_FALSE(std::filesystem::exists(folder)) << "the folder made for the sentinel stayed";
    }
}

}  // namespace
}  // namespace tolvane
