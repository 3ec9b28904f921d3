// The agent terminal pane in fixture mode: synthetic text drawn by the real terminal, the
// attach-ended banner and Reconnect's fresh terminal.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QElapsedTimer>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>

#include "Tolvane/Store/StoreTestSupport.h"
#include "Tolvane/Terminal/TerminalHost.h"
#include "Tolvane/Terminal/TerminalPane.h"

namespace tolvane {
namespace {

// Runs frames until the screen contains `text`, for at most 30 s. The screen is read before each
// wait, so text already there returns at once, and a wait that sees no frame still leads to
// another look.
bool shows(TolvaneQuorrelView& view, const QString& text) {
    QSignalSpy frames(&view, &quorrel::view::TerminalView::frameReady);
    QElapsedTimer clock;
    clock.start();
    while (!view.screenText().contains(text)) {
        if (clock.elapsed() > 30000) return false;
        frames.wait(100);
    }
    return true;
}

TEST(TerminalPane, AFixtureTerminalIsDrawnAndReconnectMakesANewOne) {
    testing::StoreFixture f(Environment{{"TOLVANE_MOCK", "1"}});
    const TermTarget term{"box-a", "builder", "Builder", false};
    // Neither setTermEnded nor reconnectTerminal below names a terminal, so the store must already
    // hold this one as its current terminal.
    f.store->setTerminal(term);
    TerminalPane pane(*f.store, term);
    pane.resize(720, 420);
    pane.show();
    ASSERT_NE(pane.host(), nullptr);
    // Host, target and a count that starts at 0; the reconnect below raises it to 1.
    EXPECT_EQ(pane.identity(), QStringLiteral("box-a|builder#0"));
    EXPECT_FALSE(pane.endedBanner()->isVisible());
    ASSERT_TRUE(pane.host()->mockSession());
    ASSERT_TRUE(shows(*pane.host()->view(), QStringLiteral("Attached to box-a:builder (fixture)")))
        << pane.host()->view()->screenText().toStdString();
    ASSERT_TRUE(shows(*pane.host()->view(), QStringLiteral("ANSI palette")));

    // The drawn frame may trail the screen by a frame or two.
    auto colours = [&pane] {
        // Counts the distinct colours in a grab of the pane, looking at every second pixel both
        // ways: at one device pixel per unit, 720 by 420 gives 360 times 210, or 75,600 samples.
        const QImage shot = pane.grab().toImage();
        std::set<QRgb> seen;
        for (int y = 0; y < shot.height(); y += 2)
            for (int x = 0; x < shot.width(); x += 2) seen.insert(shot.pixel(x, y));
        return seen.size();
    };
    QSignalSpy frames(pane.host()->view(), &quorrel::view::TerminalView::frameReady);
    // Up to 100 waits of 100 ms each, so about 10 s at most if no frame arrives, besides the time
    // the grabs take.
    for (int i = 0; i < 100 && colours() <= 16; ++i) frames.wait(100);
    EXPECT_GT(colours(), 16u) << "the grab shows no terminal text or palette";

    f.store->setTermEnded(true);
    EXPECT_TRUE(pane.endedBanner()->isVisible());
    // Watched, not compared by address: the new host may take the old one's memory.
    const QPointer<TerminalHost> first = pane.host();
    // The test runs no event loop between this call and the checks, so the banner, the identity
    // and the old host's deletion must all be settled when the call returns.
    f.store->reconnectTerminal();
    EXPECT_FALSE(pane.endedBanner()->isVisible());
    EXPECT_EQ(pane.identity(), QStringLiteral("box-a|builder#1"));
    EXPECT_TRUE(first.isNull()) << "the old terminal is gone";
    EXPECT_NE(pane.host(), nullptr);
}

// Each kind of request is handed to the host with a callback that records the answer.
TEST(TerminalHost, ClipboardQuestionsAllowPastesOnly) {
    TerminalHost host({.term = {"h", "t", "t", false}, .mock = true});
    using quorrel::view::TerminalClipboardConfirmationRequest;
    using Kind = quorrel::view::TerminalClipboardRequestKind;
    for (auto [kind, allowed] : {std::pair{Kind::paste, true}, {Kind::osc52Read, false}, {Kind::osc52Write, false}}) {
        // Empty until the callback runs. A request left unanswered therefore fails the comparison
        // instead of passing for a refusal, and an answer that came only after the call would be
        // missed too.
        std::optional<bool> answer;
        host.terminalDidRequestClipboardConfirmation(
            std::make_shared<TerminalClipboardConfirmationRequest>(QString(), kind, [&](bool a) { answer = a; }));
        EXPECT_EQ(answer, allowed);
    }
}

TEST(TerminalHost, TheScrollbarFollowsTheTerminalAndScrollsIt) {
    TerminalHost host({.term = {"h", "t", "t", false}, .mock = true});
    host.resize(480, 240);
    host.show();
    TolvaneQuorrelView& view = *host.view();
    QScrollBar& bar = *host.scrollBar();
    EXPECT_FALSE(bar.isVisible()) << "nothing to scroll yet";
    QSignalSpy frames(&view, &quorrel::view::TerminalView::frameReady);
    QElapsedTimer clock;
    // One clock serves every `until` in this test, so the 30 s are a budget for all the waits
    // together, not for each.
    clock.start();
    const auto until = [&](const std::function<bool()>& done) {
        while (!done() && clock.elapsed() < 30000) frames.wait(100);
        return done();
    };
    // After the fixture text, so the last line stays at the bottom.
    ASSERT_TRUE(until([&] { return !view.screenText().trimmed().isEmpty(); }));
    const auto grid = [&] { return quorrel_surface_size(view.surface()); };
    // The surface counts device pixels and the widget logical ones, hence the ratio. Until the two
    // agree the resize has not reached the surface, and the column count read next could be that
    // of the old size.
    ASSERT_TRUE(until([&] { return grid().width_px == unsigned(view.width() * view.devicePixelRatio()); }));
    // Taken while the bar is still hidden, for the comparison once it has appeared.
    const auto columns = grid().columns;
    QByteArray lines;
    // The carriage return matters: a bare line feed moves a terminal down without going back to
    // the first column.
    for (int i = 0; i < 200; ++i) lines += "line-" + QByteArray::number(i) + "\r\n";
    host.mockSession()->receive(lines);
    ASSERT_TRUE(until([&] { return bar.isVisible() && view.screenText().contains("line-199"); }));
    ASSERT_TRUE(until([&] { return bar.value() == bar.maximum(); })) << "the viewport is at the bottom";
    // A bound rather than an exact value, as the rows that fit depend on the font. If 24 fit, 200
    // lines leave at least 176 above the view.
    EXPECT_GT(bar.maximum(), 150);
    // The bar takes a column of its own: every text column lies left of it, and the grid
    // kept its width when the bar came.
    EXPECT_EQ(bar.geometry().right(), host.rect().right());
    // QRect's right() is the last pixel inside, x + width - 1, so this allows the two to touch but
    // not to share a pixel column.
    EXPECT_LE(view.geometry().right(), bar.x() - 1);
    // The grid holds whole cells only; any remainder of the width stays unused.
    EXPECT_LE(grid().columns * grid().cell_width_px, grid().width_px);
    EXPECT_EQ(grid().columns, columns);

    bar.setValue(0);  // the user drags it to the top
    EXPECT_TRUE(until([&] { return !view.screenText().contains("line-199"); })) << view.screenText().toStdString();
    // Checked after the redraw: the terminal's own scrollbar reports must not have moved the bar
    // away from where it was put.
    EXPECT_EQ(bar.value(), 0);

    // Without scrollback there is nothing to scroll and no bar.
    host.terminalDidUpdateScrollbar({24, 0, 24});
    EXPECT_FALSE(bar.isVisible());
}

TEST(TerminalHost, TheAttachRunsUnderTheTerminalTypeTheBuildCarries) {
    // Not a mock, unlike the hosts above, so the view carries the configuration of a real attach.
    TerminalHost host({.term = {"h", "t", "t", false}});
    // The first controller pointed the core at the build's resources, beside the entry.
    const std::filesystem::path bundle = std::filesystem::canonical(TOLVANE_BUNDLE_DIR);
    const char* resources = std::getenv("QUORREL_RESOURCES_DIR");
    // getenv gives null for an unset name, and a std::string must not be built from null; the
    // empty text makes the comparison fail instead.
    EXPECT_EQ(std::string(resources ? resources : ""), (bundle / "terminal").string());
    std::map<std::string, std::string> env;
    // Copied to a map for lookup by name. A name listed twice keeps its later value, and an absent
    // one reads as empty text below.
    for (const auto& [name, value] : host.view()->coordinator().configuration().environment) env[name] = value;
    // The terminal type can only be expected where its compiled entry exists. The resources check
    // above has already run and counts even when the rest is skipped.
    if (!std::filesystem::exists(bundle / "terminfo/x/xterm-quorrel")) GTEST_SKIP() << "built without tic";
    EXPECT_EQ(env["TERM"], "xterm-quorrel");
    EXPECT_EQ(env["COLORTERM"], "truecolor");
}

TEST(TolvaneQuorrelView, DroppedFilesPreferTheAppsOwnSelection) {
    QMimeData both;
    both.setData("local.tolvane.file-selection", R"(["/abs/a b", "rel/c"])");
    both.setUrls({QUrl::fromLocalFile("/other")});
    // The app's own format wins over the URL list, and its relative entry `rel/c` is dropped,
    // leaving one URL.
    EXPECT_EQ(TolvaneQuorrelView::droppedURLs(both), QList<QUrl>{QUrl::fromLocalFile("/abs/a b")});
    QMimeData broken;
    broken.setData("local.tolvane.file-selection", "not json");
    broken.setUrls({QUrl::fromLocalFile("/other"), QUrl("https://example.com")});
    // Unreadable JSON falls back to the URL list, of which only local files are kept.
    EXPECT_EQ(TolvaneQuorrelView::droppedURLs(broken), QList<QUrl>{QUrl::fromLocalFile("/other")});
    EXPECT_TRUE(TolvaneQuorrelView::droppedURLs(QMimeData()).isEmpty());
}

TEST(TolvaneQuorrelView, AssistiveTechnologySeesATerminalThatTakesText) {
    // The session's callback and the test both hold this around `typed`, so bytes delivered on
    // another thread are never read halfway through an append. Both are declared before the
    // session and the view, and so outlive them.
    std::mutex lock;
    QByteArray typed;
    auto session = std::make_shared<quorrel::view::InMemoryTerminalSession>(
        [&](const QByteArray& bytes) {
            std::lock_guard g(lock);
            typed += bytes;
        },
        nullptr);
    TolvaneQuorrelView view({.inMemorySession = session});
    int submits = 0;
    view.onSubmit = [&] { ++submits; };
    view.resize(300, 200);
    view.show();
    ASSERT_NE(view.surface(), nullptr);

    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Terminal);
    EXPECT_EQ(a->text(QAccessible::Help), QStringLiteral("Tolvane terminal"));
    EXPECT_TRUE(a->text(QAccessible::Value).isEmpty());
    EXPECT_TRUE(a->state().editable);
    view.clearFocus();
    EXPECT_FALSE(a->state().focused);
    view.setFocus();
    // The same interface is asked again after each change, so the state has to follow the live
    // focus rather than the focus at the time of the query.
    EXPECT_TRUE(a->state().focused);
    ASSERT_NE(a->textInterface(), nullptr);
    EXPECT_EQ(a->textInterface()->characterCount(), 0);

    auto* edit = a->editableTextInterface();
    ASSERT_NE(edit, nullptr);
    // Empty edits are accepted and, as the count below shows, submit nothing.
    edit->replaceText(0, 0, QString());
    edit->insertText(0, QString());
    edit->replaceText(0, 0, QStringLiteral("value\n"));
    EXPECT_EQ(submits, 0) << "a new value never submits";
    // Inserting differs from replacing: the carriage return here submits, once, while the line
    // break in the replaced value did not.
    edit->insertText(0, QStringLiteral("ls\r"));
    EXPECT_EQ(submits, 1);
    QElapsedTimer clock;
    clock.start();
    // Takes the lock only for the look itself, so the callback can add bytes during the wait
    // between two looks.
    auto seen = [&] {
        std::lock_guard g(lock);
        return typed.contains("value") && typed.contains("ls");
    };
    while (!seen() && clock.elapsed() < 30000) QTest::qWait(20);
    // Declared last, so it is released before the view and the session are destroyed; a callback
    // during their teardown can still take the lock.
    std::lock_guard g(lock);
    EXPECT_TRUE(typed.contains("value") && typed.contains("ls")) << typed.toStdString();
}

}  // namespace
}  // namespace tolvane
