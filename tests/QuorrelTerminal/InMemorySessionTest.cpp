// The host-fed terminal: buffering before a surface, ordering, rebinding, resizes, and a real
// view whose keys and mouse reports come back to the host.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <mutex>

#include "QuorrelTerminal/InMemoryTerminalSession.h"
#include "QuorrelTerminal/TerminalView.h"
#include "support/quorrel/HostFedReplies.h"

namespace quorrel::view {
namespace {

// Records what the session delivers, per fake surface.
struct SessionRecorder {
    // Guards `events` while the ops append. The tests read the list without it, so they must call
    // `waitForPendingOutput` first.
    std::mutex lock;
    std::vector<std::string> events;
    void attach(InMemoryTerminalSession& s) {
        s.ops.write = [this](quorrel_surface_t surface, const QByteArray& b) {
            std::lock_guard g(lock);
            // Surface number, size and last three bytes. The tail tells which end of the data was
            // kept: "after" is recorded as "1 write 5 ter".
            events.push_back(std::to_string(reinterpret_cast<std::uintptr_t>(surface)) + " write " +
                             std::to_string(b.size()) + " " + b.right(3).toStdString());
        };
        s.ops.processExit = [this](quorrel_surface_t surface, std::uint32_t code, std::uint64_t) {
            std::lock_guard g(lock);
            events.push_back(std::to_string(reinterpret_cast<std::uintptr_t>(surface)) + " exit " +
                             std::to_string(code));
        };
        // A fake surface is a number and not a real object, so the tick must do nothing with it.
        s.ops.tick = [](quorrel_surface_t) {};
    }
};

// Makes a handle that can be compared and printed but must never be dereferenced.
quorrel_surface_t fakeSurface(std::uintptr_t n) { return reinterpret_cast<quorrel_surface_t>(n); }

TEST(InMemoryTerminalSession, BuffersTheNewestMebibyteAndTheLastExitUntilASurfaceComes) {
    InMemoryTerminalSession session({}, {});
    SessionRecorder rec;
    rec.attach(session);
    session.receive(QByteArray(2 * 1024 * 1024, 'a'));
    // Exactly 1 MiB: 1048573 b's and the three letters of "end". It fills the buffer by itself, so
    // none of the 2 MiB of a's before it may remain.
    session.receive(QByteArray(1024 * 1024 - 3, 'b') + "end");
    session.finish(1, 5);
    // Replaces the exit held from the line before; the surface is told 7 and never 1.
    session.finish(7, 5);
    EXPECT_EQ(session.readViewportText(), std::nullopt);
    // Binding hands over what was held, the output before the exit, so the surface shows the last
    // text first. Output received later follows the exit.
    session.setSurface(fakeSurface(1));
    session.receive(QByteArray("after"));
    session.waitForPendingOutput();
    EXPECT_EQ(rec.events, (std::vector<std::string>{"1 write 1048576 end", "1 exit 7", "1 write 5 ter"}));

    rec.events.clear();
    session.clearSurface(fakeSurface(2));  // not the bound one: nothing changes
    session.receive(QByteArray("x"));
    session.waitForPendingOutput();
    // Comes after the wait, so "x" has reached surface 1 before it is unbound. What is received
    // from here on is held again.
    session.clearSurface(fakeSurface(1));
    session.receive(QByteArray("kept"));
    session.setSurface(fakeSurface(3));
    session.waitForPendingOutput();
    // Surface 3 gets just what was held since the unbinding: neither "x" nor the exit already
    // delivered is repeated.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"1 write 1 x", "3 write 4 ept"}));
}

TEST(InMemoryTerminalSession, ResizesPassOnlyWhenSomethingChanged) {
    std::vector<InMemoryTerminalViewport> seen;
    // The last argument turns on the suppression of resizes that change pixels but not the grid.
    InMemoryTerminalSession session(
        {}, [&](const InMemoryTerminalViewport& v) { seen.push_back(v); }, true);
    session.dispatchResize({80, 24, 800, 480, 0, 0});
    session.dispatchResize({80, 24, 800, 480, 0, 0});  // repeated
    session.dispatchResize({80, 24, 805, 0, 0, 0});    // pixels only, suppressed; zero height kept
    session.dispatchResize({81, 24, 0, 0, 0, 0});
    ASSERT_EQ(seen.size(), 2u);
    // The suppressed resize was still remembered: its width of 805 shows up here, and its height
    // of 0 left 480 in place. The last call had zeros for both pixel sizes, so it took the
    // remembered ones while its 81 columns made it pass.
    EXPECT_EQ(seen[1], (InMemoryTerminalViewport{81, 24, 805, 480, 0, 0}));
}

// Processes events until `done` holds, at most 30 s.
bool settle(TerminalView& view, const std::function<bool()>& done) {
    QSignalSpy frames(&view, &TerminalView::frameReady);
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 30000) return false;
        // Runs the event loop until a frame comes or 100 ms pass. The limit matters because some
        // conditions, such as bytes reaching the host, need not come with a frame.
        frames.wait(100);
    }
    return true;
}

struct HostFedView : ::testing::Test {
    test_support::HostFedReplies host;
    // A reference into `host`, which has to be declared before it. `view` is declared last and so
    // is destroyed before the host and its session.
    std::shared_ptr<InMemoryTerminalSession>& session = host.session;
    std::unique_ptr<TerminalView> view;
    QByteArray received() {
        // Replies are added under the same lock, so a copy is returned instead of a reference.
        std::lock_guard g(host.lock);
        return host.replies;
    }
    void SetUp() override {
        // Fed before the view exists, so the text also passes through the session's buffer.
        session->receive(QStringLiteral("fixture line\r\n"));
        TerminalSurfaceOptions o;
        o.inMemorySession = session;
        view = std::make_unique<TerminalView>(o);
        view->resize(400, 200);
        // The surface comes with showing the view; a view never shown has none. If the check below
        // fails, the test body is not run.
        view->show();
        ASSERT_NE(view->surface(), nullptr);
    }
};

TEST_F(HostFedView, OutputShowsKeysAndMouseReportsReachTheHost) {
    ASSERT_TRUE(settle(*view, [&] { return view->screenText().contains("fixture line"); }));
    EXPECT_EQ(session->readViewportText().value_or("").split('\n').front().trimmed(), "fixture line");
    QTest::keyClicks(view.get(), "hi");
    ASSERT_TRUE(settle(*view, [&] { return received().contains("hi"); })) << received().toStdString();

    session->receive(QByteArray("\x1b[?1000h\x1b[?1006h"));  // SGR mouse reports
    session->waitForPendingOutput();
    // The click must wait until the mode is in force, or it would not be reported to the host.
    ASSERT_TRUE(settle(*view, [&] { return view->isMouseCaptured(); }));
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    // A release ends in a small m and follows the press, which ends in M. Waiting for the release
    // therefore means the press can be checked at once. Cells count from 1, so point (1, 1) lies
    // in cell 1;1.
    ASSERT_TRUE(settle(*view, [&] { return received().contains("\x1b[<0;1;1m"); })) << received().toStdString();
    EXPECT_TRUE(received().contains("\x1b[<0;1;1M"));
    QTest::mouseClick(view.get(), Qt::MiddleButton, Qt::NoModifier, QPoint(1, 1));
    ASSERT_TRUE(settle(*view, [&] { return received().contains("\x1b[<1;1;1M"); })) << received().toStdString();
}

TEST_F(HostFedView, ProgrammaticInputAndComposingText) {
    EXPECT_TRUE(view->paste(QStringLiteral("pasted")));
    // Carries preedit text and no commit, so the text is marked in the view but not yet sent.
    QInputMethodEvent compose(QStringLiteral("日本"), {});
    QCoreApplication::sendEvent(view.get(), &compose);
    EXPECT_TRUE(view->hasMarkedText());
    // Return ends the composition: the marked text goes to the host first, then the CR, which
    // gives "pasted日本\r".
    EXPECT_TRUE(view->sendKey(Qt::Key_Return));
    EXPECT_FALSE(view->hasMarkedText());
    ASSERT_TRUE(settle(*view, [&] { return received().endsWith("\r"); })) << received().toStdString();
    EXPECT_TRUE(received().contains("pasted日本\r")) << received().toStdString();
    EXPECT_FALSE(view->sendKey(Qt::Key_unknown));
    EXPECT_TRUE(view->performBindingAction(QStringLiteral("select_all")));
    EXPECT_FALSE(view->snapshotImage().isNull());
}

TEST_F(HostFedView, TheSelectionIsReadAsText) {
    TerminalSurface& handle = view->coordinator().handle();
    EXPECT_EQ(handle.readSelectionResult(), std::nullopt) << "nothing selected: the core reports failure";
    EXPECT_EQ(handle.readSelection(), std::nullopt);
    // The lone 0xff is not valid UTF-8 and is read back as U+FFFD. The text ends in 日本, so once
    // that is on the screen the rest has been taken in too.
    session->receive(QByteArray("caf\xc3\xa9 \xff \xe6\x97\xa5\xe6\x9c\xac"));
    ASSERT_TRUE(settle(*view, [&] { return view->screenText().contains(QStringLiteral("日本")); }));
    ASSERT_TRUE(view->performBindingAction(QStringLiteral("select_all")));
    const auto result = handle.readSelectionResult();
    ASSERT_TRUE(result);
    EXPECT_NE(result->text.find("fixture line"), std::string::npos) << result->text;
    EXPECT_NE(result->text.find("café \xef\xbf\xbd 日本"), std::string::npos) << result->text;
    EXPECT_EQ(handle.readSelection(), result->text);
}

TEST_F(HostFedView, CompositionCutShortByAKeyIsTypedNotPasted) {
    // In this mode pasted text is wrapped in ESC[200~ and ESC[201~. The exact comparison at the
    // end would fail if the composed text took the paste path.
    session->receive(QByteArray("\x1b[?2004h"));  // bracketed paste
    session->waitForPendingOutput();
    QInputMethodEvent compose(QStringLiteral("日本"), {});
    QCoreApplication::sendEvent(view.get(), &compose);
    EXPECT_TRUE(view->sendKey(Qt::Key_Return));
    ASSERT_TRUE(settle(*view, [&] { return received().endsWith("\r"); })) << received().toStdString();
    EXPECT_EQ(received(), QByteArray("日本\r"));
}

TEST_F(HostFedView, TextCommittedByAnInputMethodIsTypedUnderBracketedPaste) {
    session->receive(QByteArray("\x1b[?2004h"));  // the program asks for bracketed paste
    session->waitForPendingOutput();
    QInputMethodEvent commit;
    // Commits without any preedit before it, the other way in which an input method delivers text.
    commit.setCommitString(QStringLiteral("かな"));
    QCoreApplication::sendEvent(view.get(), &commit);
    EXPECT_TRUE(view->sendKey(*TerminalKeyPress::typing(U'!')));
    EXPECT_TRUE(view->sendKey(Qt::Key_Return));
    ASSERT_TRUE(settle(*view, [&] { return received().endsWith("\r"); })) << received().toStdString();
    EXPECT_EQ(received(), QByteArray("かな!\r"));
    EXPECT_EQ(view->ttyName(), std::nullopt) << "no pseudo-terminal behind a host-fed surface";
    EXPECT_EQ(view->foregroundPid(), std::nullopt);
}

TEST(TerminalViewProgrammatic, WithoutASurfaceEverythingAnswersNo) {
    TerminalView view;  // never shown: no surface
    EXPECT_FALSE(view.paste(QStringLiteral("x")));
    EXPECT_FALSE(view.sendKey(Qt::Key_A));
    EXPECT_FALSE(view.sendKey(TerminalKeyPress(TerminalKey::a)));
    EXPECT_EQ(view.ttyName(), std::nullopt);
    EXPECT_FALSE(view.jumpToPrompt(-1));
    EXPECT_FALSE(view.sendMouseButton(QUORREL_MOUSE_PRESS, QUORREL_MOUSE_LEFT, Qt::NoModifier));
    // A height of 0 leaves nothing to draw, so the snapshot is a null image.
    view.resize(100, 0);
    EXPECT_TRUE(view.snapshotImage().isNull());
}

}  // namespace
}  // namespace quorrel::view
