// The Edit menu reaches the focused terminal by the names of its commands: Select All, Copy and
// Paste act on the terminal's selection and the clipboard, as Ctrl+Shift+C and Ctrl+Shift+V do.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSignalSpy>

#include "Tolvane/Terminal/TolvaneQuorrelView.h"
#include "support/quorrel/HostFedReplies.h"

namespace tolvane {
namespace {

// Runs frames until `done` holds, for at most 30 s.
template <class Done>
bool editCommandsWait(TolvaneQuorrelView& view, Done done) {
    QSignalSpy frames(&view, &quorrel::view::TerminalView::frameReady);
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 30000) frames.wait(50);
    return done();
}

TEST(TerminalEditCommands, SelectAllCopyAndPasteByTheMenusNames) {
    quorrel::view::test_support::HostFedReplies host;
    quorrel::view::TerminalSurfaceOptions options;
    options.inMemorySession = host.session;
    TolvaneQuorrelView view(options);
    view.resize(400, 200);
    view.show();
    ASSERT_NE(view.surface(), nullptr);
    for (const char* method : {"copy()", "paste()", "selectAll()"})
        EXPECT_GE(view.metaObject()->indexOfMethod(method), 0) << method;
    EXPECT_LT(view.metaObject()->indexOfMethod("cut()"), 0);

    host.session->receive(QByteArrayLiteral("hello from the menu"));
    ASSERT_TRUE(editCommandsWait(view, [&] { return view.screenText().contains("hello from the menu"); }));
    QGuiApplication::clipboard()->clear();
    QMetaObject::invokeMethod(&view, "selectAll");
    QMetaObject::invokeMethod(&view, "copy");
    EXPECT_TRUE(editCommandsWait(view, [] {
        return QGuiApplication::clipboard()->text().contains(QStringLiteral("hello from the menu"));
    })) << QGuiApplication::clipboard()->text().toStdString();

    int submitted = 0;
    view.onSubmit = [&] { ++submitted; };
    // Bracketed, so a line break pastes unasked; the mode's report says it is on.
    ASSERT_TRUE(host.ask(view, QByteArrayLiteral("\x1b[?2004h\x1b[?2004$p"), 'y').contains("2004;1$y"));
    QGuiApplication::clipboard()->setText(QStringLiteral("typed in\n"));
    {
        std::lock_guard g(host.lock);
        host.replies.clear();
    }
    QMetaObject::invokeMethod(&view, "paste");
    EXPECT_TRUE(editCommandsWait(view, [&] {
        std::lock_guard g(host.lock);
        return host.replies.contains("typed in");
    }));
    EXPECT_EQ(submitted, 1);
}

}  // namespace
}  // namespace tolvane
