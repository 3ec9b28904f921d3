#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <memory>

#include "Tolvane/Chat/ChatPane.h"
#include "Tolvane/Chat/ChatPrompt.h"
#include "Tolvane/Chat/ChatTestSupport.h"
#include "Tolvane/Chat/ComposerDock.h"
#include "Tolvane/Chat/UnitWorkspace.h"

namespace tolvane {
namespace {

using namespace testing;

// A key press delivered as the window delivers it, propagation included; the release goes
// nowhere when the press took the widget down.
void pressKey(QPointer<QWidget> widget, int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    if (widget) QApplication::sendEvent(widget, &release);
}

// A command that switches the unit to its terminal, typed and sent from the composer: the
// composer that sent it goes with the chat pane while the send is under way.
TEST(ComposerTerminalCommand, SendsFromTheComposerThatTheTerminalReplaces) {
    ChatViewFixture f;
    f.runner->replies["unit-commands u"] = ok(json(R"({"commands":[
        {"name":"compact","behavior":"terminal","invocation":"/compact"},
        {"name":"model","behavior":"terminal","invocation":"/model"}]})"));
    WorkspacePanes panes;
    panes.terminal = [](const TermTarget& t) { return new QLabel(QString::fromStdString("terminal " + t.id())); };
    WorkspaceHost host(*f.store, new QWidget, panes);
    show(host, 900, 700);

    for (const std::string command : {"/compact", "/model", "/compact"}) {
        f.store->setTerminalMode("h|u", false);
        pump();
        if (f.chat->loading()) f.deliver({TranscriptLine{TranscriptLine::Page{fixtureTranscript()}}});
        ChatPane* pane = host.workspace() ? host.workspace()->chatPane() : nullptr;
        ASSERT_NE(pane, nullptr) << command;
        QPointer<QWidget> prompt(pane->dock()->prompt());
        prompt->setFocus();
        // The popup closed by Escape, or by completing the command with Return.
        const bool completed = command == "/model";
        const QString typed = QString::fromStdString(completed ? "/mod" : command);
        for (const QChar c : typed) pressKey(prompt, 0, QString(c));
        pump();
        ASSERT_EQ(f.chat->draft(), typed.toStdString());
        f.runner->calls.clear();
        pressKey(prompt, completed ? Qt::Key_Return : Qt::Key_Escape);
        pump();
        for (const auto& call : f.runner->calls) ASSERT_NE(call.words.front(), "send") << "completing sends nothing";
        if (completed) {
            EXPECT_EQ(f.chat->draft(), command + " ");
        }
        f.runner->calls.clear();
        pressKey(prompt, Qt::Key_Return);
        pump();

        ASSERT_FALSE(f.runner->calls.empty()) << command;
        EXPECT_EQ(joined(f.runner->calls.front().words),
                  "send u --text " + command + (completed ? " " : "") + " --draft");
        EXPECT_EQ(f.runner->calls.front().host, "h");
        EXPECT_TRUE(f.store->terminalModes().at("h|u")) << command;
        EXPECT_TRUE(prompt.isNull()) << "the chat pane gave way to the terminal";
        EXPECT_EQ(f.chat->draft(), "") << command;
        EXPECT_FALSE(f.chat->sending()) << command;
    }
}

// A unit's chat whose command list is still loading, with "/compact" typed into its composer.
struct LoadingCommandsFixture {
    ChatViewFixture f;
    std::unique_ptr<WorkspaceHost> host;
    QPointer<QWidget> dock;
    QPointer<QWidget> prompt;

    LoadingCommandsFixture() {
        f.runner->held.insert("unit-commands u");
        WorkspacePanes panes;
        panes.terminal = [](const TermTarget& t) { return new QLabel(QString::fromStdString("terminal " + t.id())); };
        host = std::make_unique<WorkspaceHost>(*f.store, new QWidget, panes);
        show(*host, 900, 700);
        if (f.chat->loading()) f.deliver({TranscriptLine{TranscriptLine::Page{fixtureTranscript()}}});
        ChatPane* pane = host->workspace() ? host->workspace()->chatPane() : nullptr;
        if (!pane) return;
        dock = pane->dock();
        prompt = pane->dock()->prompt();
        prompt->setFocus();
        for (const QChar c : QStringLiteral("/compact")) pressKey(prompt, 0, QString(c));
        pump();
    }
    void listArrives() {
        f.runner->release(
            "unit-commands u",
            ok(json(R"({"commands":[{"name":"compact","behavior":"terminal","invocation":"/compact"}]})")));
        pump();
    }
};

// Return pressed while the command list still loads sends the command once the list is in; a
// terminal command then opens the unit's Terminal in place of the composer that waited for the
// list, which goes only once the call that sent it has returned.
TEST(ComposerTerminalCommand, ACommandSentWhenTheListArrivesOpensTheTerminal) {
    LoadingCommandsFixture t;
    ASSERT_TRUE(t.prompt);
    ASSERT_TRUE(t.f.chat->composerCommands().loading());
    t.f.runner->calls.clear();
    pressKey(t.prompt, Qt::Key_Return);
    pump();
    t.listArrives();
    ASSERT_FALSE(t.f.runner->calls.empty());
    EXPECT_EQ(joined(t.f.runner->calls.front().words), "send u --text /compact --draft");
    EXPECT_TRUE(t.f.store->terminalModes().at("h|u"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(t.dock.isNull()) << "the chat pane gave way to the terminal";
    EXPECT_TRUE(t.prompt.isNull());
}

// A command waiting for its list when its composer goes (the unit shown otherwise) is not sent,
// and the user hears that it was not.
TEST(ComposerTerminalCommand, ACommandWaitingForItsListWhenTheComposerGoesSaysSo) {
    LoadingCommandsFixture t;
    ASSERT_TRUE(t.prompt);
    pressKey(t.prompt, Qt::Key_Return);
    pump();
    t.f.store->setTerminalMode("h|u", true);
    pump();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(t.dock.isNull());
    ASSERT_TRUE(t.f.store->toast().has_value());
    EXPECT_NE(t.f.store->toast()->message.find("/compact was not sent"), std::string::npos)
        << t.f.store->toast()->message;
    t.f.runner->calls.clear();
    t.listArrives();
    for (const auto& call : t.f.runner->calls) EXPECT_NE(call.words.front(), "send");
}

// The Terminal opened (Open Terminal, Ctrl+O) while the command waits for its list: the list
// that comes in while the composer is on its way out sends nothing through the terminal, and
// the user hears that the command was not sent.
TEST(ComposerTerminalCommand, ACommandWaitingWhenTheTerminalOpensIsNotSentThroughIt) {
    LoadingCommandsFixture t;
    ASSERT_TRUE(t.prompt);
    pressKey(t.prompt, Qt::Key_Return);
    pump();
    t.f.runner->calls.clear();
    t.f.store->setTerminalMode("h|u", true);
    t.listArrives();
    for (const auto& call : t.f.runner->calls) EXPECT_NE(call.words.front(), "send") << joined(call.words);
    ASSERT_TRUE(t.f.store->toast().has_value()) << "the user hears it was not sent";
    EXPECT_NE(t.f.store->toast()->message.find("/compact was not sent to u"), std::string::npos)
        << t.f.store->toast()->message;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    pump();
    EXPECT_TRUE(t.dock.isNull());
}

// Another unit picked while the command waits for its list: the user hears it was not sent, and
// nothing of it is sent later, whether the list comes in, the unit is shown again or its
// Terminal opened.
TEST(ComposerTerminalCommand, ACommandWaitingWhenAnotherUnitIsPickedIsNeverSent) {
    LoadingCommandsFixture t;
    ASSERT_TRUE(t.prompt);
    pressKey(t.prompt, Qt::Key_Return);
    pump();
    t.f.runner->calls.clear();
    t.f.store->openTerminal("h", "v");
    pump();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    pump();
    ASSERT_TRUE(t.dock.isNull());
    ASSERT_TRUE(t.f.store->toast().has_value()) << "the user hears it was not sent";
    EXPECT_NE(t.f.store->toast()->message.find("/compact was not sent"), std::string::npos)
        << t.f.store->toast()->message;
    const auto noSend = [&](const char* after) {
        for (const auto& call : t.f.runner->calls)
            EXPECT_NE(call.words.front(), "send") << after << ": " << joined(call.words);
    };
    t.listArrives();
    noSend("the list came in");
    t.f.store->openTerminal("h", "u");
    pump();
    if (t.f.chat->loading()) t.f.deliver({TranscriptLine{TranscriptLine::Page{fixtureTranscript()}}});
    t.listArrives();
    noSend("the unit shown again");
    t.f.store->setTerminalMode("h|u", true);
    pump();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    pump();
    noSend("its Terminal opened");
}

}  // namespace
}  // namespace tolvane
