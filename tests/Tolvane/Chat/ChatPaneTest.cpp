// The chat pane on the offscreen platform: the bundled transcript's rows, following and reading
// back, a long conversation, the composer's keys, the slash popup, the footer and the notices.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <algorithm>

#include "Tolvane/Actions/ShellActions.h"
#include "Tolvane/Bridge/CLI.h"
#include "Tolvane/Chat/AttachmentChips.h"
#include "Tolvane/Chat/ChatEventRow.h"
#include "Tolvane/Chat/ChatNotices.h"
#include "Tolvane/Chat/ChatNoticesModel.h"
#include "Tolvane/Chat/ChatPane.h"
#include "Tolvane/Chat/ChatPrompt.h"
#include "Tolvane/Chat/ChatQueue.h"
#include "Tolvane/Chat/ChatStyle.h"
#include "Tolvane/Chat/ChatTestSupport.h"
#include "Tolvane/Chat/ComposerDock.h"
#include "Tolvane/Chat/SlashPopup.h"
#include "Tolvane/Chat/TranscriptList.h"
#include "Tolvane/Conversation/ChatSession.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TChoiceRow.h"
#include "Tolvane/DesignSystem/Controls/TField.h"
#include "Tolvane/DesignSystem/Controls/TIconButton.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Inbox/DecisionCard.h"
#include "Tolvane/Inbox/DialogCard.h"
#include "Tolvane/Keyboard/ChordText.h"
#include "Tolvane/Keyboard/Shortcuts.h"
#include "Tolvane/Shell/ChatPanes.h"
#include "Tolvane/Store/SessionLaunch.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Workspace/FileDrops.h"

namespace tolvane {
namespace {

using testing::json;
using testing::ok;
using testing::pump;

struct ChatPaneTest : ::testing::Test, testing::ChatViewFixture {
    std::unique_ptr<ChatPane> pane;
    void build(int width = 800, int height = 600) {
        pane = std::make_unique<ChatPane>(target, *chat, *store);
        testing::show(*pane, width, height);
    }
    // Builds the pane and types `text` into its focused composer.
    PromptTextView* typeIntoComposer(const char* text) {
        build();
        auto* prompt = pane->dock()->prompt();
        prompt->setFocus();
        pump();
        pane->dock()->setComposerFocused(true);
        QTest::keyClicks(prompt, text);
        pump();
        return prompt;
    }
};

// A page of `count` messages "m0"…, user and assistant in turn, each "Message N" and `tail`.
TranscriptPage chatPaneMessages(int count, const std::string& tail = "") {
    TranscriptPage page;
    page.session_id = "s1";
    page.events.emplace();
    for (int i = 0; i < count; ++i) {
        TranscriptEvent e;
        e.id = "m" + std::to_string(i);
        e.kind = i % 2 ? "assistant" : "user";
        e.text = "Message " + std::to_string(i) + tail;
        page.events->push_back(e);
    }
    return page;
}

TEST_F(ChatPaneTest, ShowsTheTranscriptFromTheBottom) {
    build();
    auto* list = pane->transcript();
    const auto rows = list->liveRows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back(), "chat-bottom");
    EXPECT_NE(std::find(rows.begin(), rows.end(), "e7"), rows.end());
    EXPECT_TRUE(list->atBottom());
    EXPECT_EQ(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
    // The truncated reply offers its whole text; the grab shows the canvas behind the rows.
    auto* last = qobject_cast<ChatEventRow*>(list->rowWidget("e7"));
    ASSERT_NE(last, nullptr);
    bool full = false;
    for (auto* button : last->findChildren<TButton*>()) full |= button->label() == QStringLiteral("Load full message");
    EXPECT_TRUE(full);
    const QImage image = pane->grab().toImage();
    EXPECT_EQ(image.width(), 800);
    EXPECT_EQ(QColor(image.pixel(2, 2)), ChatStyle::color(P::TokenName::canvas));
    ASSERT_NE(pane->dock(), nullptr);
    EXPECT_EQ(pane->footer(), nullptr);
}

TEST_F(ChatPaneTest, FollowsAtTheBottomAndCountsWhileReadingBack) {
    build(800, 400);
    auto* list = pane->transcript();
    addEvent("n1", "one more");
    pump();
    // The sentinel sits at the bottom edge, above the list's 12 points of bottom padding.
    EXPECT_TRUE(list->atBottom());
    EXPECT_EQ(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum() - 12);
    EXPECT_TRUE(list->jumpLabel().isEmpty());

    // The operator drags up by more than two points from well above the bottom.
    list->setUserScrolling(true);
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() - 200);
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() - 3);
    list->setUserScrolling(false);
    EXPECT_TRUE(chat->history().browsing());
    const int resting = list->verticalScrollBar()->value();
    addEvent("n2", "two");
    addEvent("n3", "three");
    pump();
    EXPECT_EQ(list->verticalScrollBar()->value(), resting);
    EXPECT_EQ(list->jumpLabel(), QStringLiteral("Jump to latest · 2"));
}

TEST_F(ChatPaneTest, SmallMovesAndProgrammaticScrollsDoNotBrowse) {
    build(800, 400);
    auto* list = pane->transcript();
    list->setUserScrolling(true);
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() - 2);
    EXPECT_FALSE(chat->history().browsing());  // still within 48 of the bottom
    list->setUserScrolling(false);
    list->verticalScrollBar()->setValue(0);
    EXPECT_FALSE(chat->history().browsing());
}

TEST_F(ChatPaneTest, ALongConversationKeepsOnlyTheVisibleRows) {
    TranscriptPage page = chatPaneMessages(400, "\n\nwith a second paragraph");
    deliver({TranscriptLine{TranscriptLine::Page{page}}});
    build(800, 500);
    auto* list = pane->transcript();
    EXPECT_LT(list->liveRows().size(), 60u);
    EXPECT_GT(list->contentHeight(), 5000);
    list->scrollTo("m0", TranscriptList::Anchor::top);
    const auto rows = list->liveRows();
    EXPECT_NE(std::find(rows.begin(), rows.end(), "m0"), rows.end());
    EXPECT_EQ(std::find(rows.begin(), rows.end(), "m399"), rows.end());
}

// A row control that takes the keys partly above the view ("Earlier messages" reached by Tab)
// brings its row into view.
TEST_F(ChatPaneTest, AFocusedRowControlScrollsIntoView) {
    TranscriptPage page = chatPaneMessages(14);
    page.before = "c-100";
    deliver({TranscriptLine{TranscriptLine::Page{page}}});
    build(800, 400);
    auto* list = pane->transcript();
    list->scrollTo("earlier-messages", TranscriptList::Anchor::top);
    pump();
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() + 20);
    pump();
    QWidget* row = list->rowWidget("earlier-messages");
    ASSERT_TRUE(row);
    auto* earlier = row->findChild<TButton*>();
    ASSERT_TRUE(earlier);
    ASSERT_LT(earlier->mapTo(list->viewport(), QPoint()).y(), 0);
    earlier->setFocus(Qt::BacktabFocusReason);
    pump();
    QWidget* focused = QApplication::focusWidget();
    ASSERT_TRUE(focused);
    ASSERT_TRUE(list->rowWidget("earlier-messages") && list->rowWidget("earlier-messages")->isAncestorOf(focused));
    const QRect shown(focused->mapTo(list->viewport(), QPoint()), focused->size());
    EXPECT_TRUE(list->viewport()->rect().contains(shown)) << "at y " << shown.y();
}

// A layout that comes between a change of the history and the rebuild of the rows shows each
// row's own event, never the one that moved into its old place.
TEST_F(ChatPaneTest, RowsKeepTheirEventWhenTheHistoryShiftsUnderThem) {
    QObject guard;
    TranscriptList* list = nullptr;
    std::vector<std::string> wrong;
    QObject::connect(&chat->history(), &ChatHistory::changed, &guard, [&] {
        if (!list) return;
        list->scrollToBottomEdge();
        for (const auto& id : list->liveRows()) {
            auto* row = qobject_cast<ChatEventRow*>(list->rowWidget(id));
            if (row && row->inputs().item.id() != id) wrong.push_back(id);
        }
    });
    build();
    list = pane->transcript();
    ASSERT_NE(list->rowWidget("e7"), nullptr);
    TranscriptEvent older;
    older.kind = "assistant";
    std::vector<TranscriptEvent> page;
    for (const char* id : {"p1", "p2"}) {
        older.id = id;
        older.text = std::string("older ") + id;
        page.push_back(older);
    }
    chat->history().apply(page, true);
    pump();
    EXPECT_EQ(wrong, std::vector<std::string>{});
    auto* last = qobject_cast<ChatEventRow*>(list->rowWidget("e7"));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->inputs().item.id(), "e7");
}

TEST_F(ChatPaneTest, ReturnSendsShiftReturnBreaksTheLineAndCompositionHoldsReturn) {
    build();
    auto* prompt = pane->dock()->prompt();
    prompt->setFocus();
    QTest::keyClicks(prompt, "hello");
    EXPECT_EQ(chat->draft(), "hello");
    QTest::keyClick(prompt, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(chat->draft(), "hello\n");
    QInputMethodEvent composing(QStringLiteral("ni"), {});
    QApplication::sendEvent(prompt, &composing);
    QTest::keyClick(prompt, Qt::Key_Return);
    EXPECT_TRUE(runner->commands().empty());
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("你"));
    QApplication::sendEvent(prompt, &commit);
    EXPECT_EQ(chat->draft(), "hello\n你");
    QTest::keyClick(prompt, Qt::Key_Enter);
    pump();
    ASSERT_FALSE(runner->commands().empty());
    EXPECT_EQ(runner->commands().front(), "send u --text hello\n你 --queue");
}

// A menu chord types nothing, even one that the text control would read as AltGr; plain and
// shifted keys type, and the editing chords still edit.
TEST_F(ChatPaneTest, MenuChordsTypeNothing) {
    build();
    auto* prompt = pane->dock()->prompt();
    prompt->setFocus();
    QTest::keyClicks(prompt, "hi");
    const auto press = [&](int key, Qt::KeyboardModifiers mods, const QString& text) {
        QKeyEvent event(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(prompt, &event);
    };
    press(Qt::Key_Comma, Qt::ControlModifier | Qt::AltModifier, QStringLiteral(","));
    press(Qt::Key_R, Qt::ControlModifier | Qt::AltModifier, QStringLiteral("r"));
    press(Qt::Key_Period, Qt::ControlModifier, QStringLiteral("."));
    press(Qt::Key_K, Qt::MetaModifier, QStringLiteral("k"));
    EXPECT_EQ(chat->draft(), "hi");
    press(Qt::Key_Comma, Qt::NoModifier, QStringLiteral(","));
    press(Qt::Key_Exclam, Qt::ShiftModifier, QStringLiteral("!"));
    EXPECT_EQ(chat->draft(), "hi,!");
    press(Qt::Key_A, Qt::ControlModifier, QStringLiteral("a"));
    press(Qt::Key_Backspace, Qt::NoModifier, QString());
    EXPECT_EQ(chat->draft(), "");
}

// A pasted reply of a few lines, one of them a long path, wraps to the composer's width: nothing
// scrolls sideways.
TEST_F(ChatPaneTest, APastedReplyWrapsAndNeverScrollsSideways) {
    build(420, 600);
    auto* prompt = pane->dock()->prompt();
    prompt->setFocus();
    prompt->insertPlainText(QStringLiteral("Looks good, but check\n/srv/build/cache/") +
                            QString(120, QLatin1Char('x')) + QStringLiteral("\nthen merge it."));
    pump();
    EXPECT_FALSE(prompt->horizontalScrollBar()->isVisible());
    EXPECT_EQ(prompt->horizontalScrollBar()->maximum(), 0);
}

// The conversation commands of the shell actions reach the shown chat pane.
struct ChatCommandCase {
    const char* name;
    ShortcutID id;
    // Whether it took effect, given the commands run and whether the last tool was open before.
    std::function<bool(ChatPane&, const std::vector<std::string>& commands, bool toolWasOpen)> done;
};

TEST_F(ChatPaneTest, ShellActionsReachTheShownPane) {
    const auto ran = [](const char* prefix) {
        return [prefix](ChatPane&, const std::vector<std::string>& commands, bool) {
            return !commands.empty() && commands.back().starts_with(prefix);
        };
    };
    const ChatCommandCase cases[] = {
        {"latest", ShortcutID::chatLatest, ran("transcript u --tail")},
        {"earlier", ShortcutID::chatEarlier, ran("transcript u --tail 100 --before c-100")},
        {"tool", ShortcutID::toolToggle,
         [](ChatPane& p, const auto&, bool was) { return p.transcript()->expanded("e4") != was; }},
        {"focus", ShortcutID::focusTerminal,
         [](ChatPane& p, const auto&, bool) { return p.dock()->prompt()->hasFocus(); }},
    };
    MemoryPreferences shellDefaults;
    ShellState shell{shellDefaults, [] { return Environment{}; }};
    for (const auto& c : cases) {
        build();
        QApplication::setActiveWindow(pane.get());
        runner->calls.clear();
        pump();
        ASSERT_TRUE(ShellActions::enabled(c.id, *store, shell)) << c.name;
        const bool toolWasOpen = pane->transcript()->expanded("e4");
        ShellActions::perform(c.id, *store, shell, 0);
        pump();
        EXPECT_TRUE(c.done(*pane, runner->commands(), toolWasOpen)) << c.name;
    }
}

TEST_F(ChatPaneTest, SlashPopupFiltersMovesCompletesAndDismisses) {
    runner->replies["unit-commands u"] = ok(json(
        R"({"commands":[{"name":"compact","description":"Compact","source":"claude","group":"builtin","behavior":"send"},
                        {"name":"clear","description":"Clear","source":"claude","group":"builtin","behavior":"send"},
                        {"name":"review","description":"Review","source":"skills","group":"skill","behavior":"send"}]})"));
    auto* prompt = typeIntoComposer("/");
    auto* dock = pane->dock();
    ASSERT_TRUE(dock->slashOpen());
    ASSERT_NE(dock->popup(), nullptr);
    EXPECT_EQ(dock->popup()->headers(), (std::vector<QString>{"Runtime commands", "Skills"}));
    QTest::keyClick(prompt, Qt::Key_Up);  // wraps to the last
    EXPECT_EQ(chat->composerCommands().selected(), 2);
    EXPECT_EQ(dock->announced(), QStringLiteral("/review, Review, skills"));
    QTest::keyClick(prompt, Qt::Key_Down);
    EXPECT_EQ(chat->composerCommands().selected(), 0);
    QTest::keyClicks(prompt, "cl");
    pump();
    EXPECT_EQ(dock->slashMatches().front().name, "clear");
    QTest::keyClick(prompt, Qt::Key_Return);
    pump();
    EXPECT_EQ(chat->draft(), "/clear ");
    EXPECT_FALSE(dock->slashOpen());
    EXPECT_TRUE(runner->commands().size() == 1);  // only the command list, nothing sent

    chat->setDraft("/re");
    pump();
    QTest::keyClick(prompt, Qt::Key_Escape);
    EXPECT_EQ(chat->composerCommands().dismissed(), "/re");
    EXPECT_FALSE(dock->slashOpen());

    // Tab completes while the popup is open and moves focus once it is closed.
    chat->setDraft("/rev");
    pump();
    ASSERT_TRUE(dock->slashOpen());
    QTest::keyClick(prompt, Qt::Key_Tab);
    pump();
    EXPECT_EQ(chat->draft(), "/review ");
    EXPECT_TRUE(prompt->hasFocus());
    QTest::keyClick(prompt, Qt::Key_Tab);
    pump();
    EXPECT_EQ(chat->draft(), "/review ");
    EXPECT_FALSE(prompt->hasFocus());
}

// Return while the command list still loads is not lost: what was typed goes once the list is
// in, unless it changed since. Before, the Return was dropped and the command ran into the next
// message ("/compacthello there").
TEST_F(ChatPaneTest, ReturnWhileTheCommandListLoadsSendsOnceItIsIn) {
    const Envelope list = ok(json(
        R"({"commands":[{"name":"compact","description":"Compact","source":"claude","group":"builtin","behavior":"send"}]})"));
    runner->held.insert("unit-commands u");
    auto* prompt = typeIntoComposer("/compact");
    auto* dock = pane->dock();
    ASSERT_TRUE(dock->slashOpen());
    ASSERT_TRUE(chat->composerCommands().loading());
    QTest::keyClick(prompt, Qt::Key_Tab);  // nothing to complete from yet: taken, nothing sent
    QTest::keyClick(prompt, Qt::Key_Return);
    pump();
    EXPECT_EQ(runner->commands().back(), "unit-commands u");
    runner->release("unit-commands u", list);
    pump();
    EXPECT_EQ(runner->commands().back(), "send u --text /compact --queue");

    // Typed on after Return: the draft is the operator's again, nothing goes by itself.
    runner->held.insert("unit-commands u --refresh");
    chat->setDraft("/compact");
    chat->composerCommands().load(target, ComposerCommands::identity(target, *store), storePointer(), true);
    pump();
    ASSERT_TRUE(chat->composerCommands().loading());
    QTest::keyClick(prompt, Qt::Key_Enter);
    QTest::keyClicks(prompt, "x");
    runner->release("unit-commands u --refresh", list);
    pump();
    EXPECT_EQ(runner->commands().back(), "unit-commands u --refresh");
    EXPECT_EQ(chat->draft(), "/compactx");
}

TEST_F(ChatPaneTest, SendButtonAndActivityFollowTheUnit) {
    frame("h", R"({"units":[{"name":"u","session_id":"s1","runtime":"claude","activity":"working",
                             "interrupt_supported":false}]})");
    build();
    pump();
    auto* dock = pane->dock();
    EXPECT_EQ(dock->activityText(), QStringLiteral("Working"));
    ASSERT_NE(dock->interruptButton(), nullptr);
    EXPECT_FALSE(dock->interruptButton()->isEnabled());
    EXPECT_FALSE(dock->sendButton()->isEnabled());
    chat->setDraft("  ");
    pump();
    EXPECT_TRUE(dock->sendButton()->active());
    EXPECT_FALSE(dock->sendButton()->isEnabled());
    EXPECT_TRUE(dock->sendButton()->toolTip().startsWith(QStringLiteral("Queue message; Return")));
}

TEST_F(ChatPaneTest, ABusyLaunchHoldsTheTextViewAndSend) {
    auto launch = std::make_shared<SessionLaunch>();
    launch->target = target;
    store->setSession(target.id(), launch);
    chat->setDraft("keep this");
    build();
    auto* dock = pane->dock();
    struct Case {
        bool busy;
        std::optional<double> awaitingSince;
        bool submitted;
        bool enabled;
    };
    // Only `busy` holds the composer; a first message awaiting its reply does not.
    const Case cases[] = {{true, std::nullopt, true, false},
                          {false, std::nullopt, true, true},
                          {false, 1700000000.0, false, true},
                          {true, 1700000000.0, false, false}};
    for (const Case& c : cases) {
        launch->busy = c.busy;
        launch->awaitingSince = c.awaitingSince;
        launch->submitted = c.submitted;
        store->touchLaunch(launch);
        pump();
        EXPECT_EQ(dock->prompt()->isReadOnly(), !c.enabled) << c.busy;
        EXPECT_EQ(dock->sendButton()->isEnabled(), c.enabled) << c.busy;
        if (c.enabled) continue;
        // Return in a held view sends nothing and keeps the draft.
        runner->calls.clear();
        QTest::keyClick(dock->prompt(), Qt::Key_Return);
        pump();
        EXPECT_TRUE(runner->commands().empty());
        EXPECT_EQ(chat->draft(), "keep this");
    }
}

TEST_F(ChatPaneTest, ComposerHintsFilePicksAndTheDropZone) {
    frame("h", R"({"units":[{"name":"u","session_id":"s1","runtime":"claude","activity":"idle"}]})");
    build();
    pump();
    auto* dock = pane->dock();
    ASSERT_NE(dock, nullptr);
    // Key hints come from the shortcut table.
    EXPECT_TRUE(dock->sendButton()->toolTip().endsWith(chordLabel(*Shortcuts::keyText(ShortcutID::chatSend))));
    EXPECT_EQ(dock->attachButton()->toolTip(), *Shortcuts::find(ShortcutID::attachFiles).noKeyReason);
    EXPECT_NE(dock->transferLine(), nullptr);

    int shown = 0;
    chat->setFileChooser([&](std::function<void(std::vector<std::string>)>) { return ++shown, true; });
    QTest::mouseClick(dock->attachButton(), Qt::LeftButton);
    EXPECT_EQ(shown, 1);

    // The pane is a drop zone for its target while the operator can write there.
    store->setFileDropHover(target.id());
    EXPECT_TRUE(pane->dropZone()->highlighted());
    frame("h", R"({"units":[{"name":"u","session_id":"s1","runtime":"claude","role":"lane","activity":"idle"}]})");
    pump();
    EXPECT_FALSE(pane->dropZone()->highlighted());
    store->setFileDropHover(std::nullopt);
}

TEST_F(ChatPaneTest, ReadOnlyFooterOffersTakeOver) {
    frame("h", R"({"units":[{"name":"u","session_id":"s1","runtime":"claude","role":"lane","activity":"working"}]})");
    build();
    pump();
    ASSERT_NE(pane->footer(), nullptr);
    EXPECT_EQ(pane->footer()->status(), QStringLiteral("Agent conversation · read only"));
    EXPECT_EQ(pane->footer()->buttons(), (std::vector<QString>{"Open Terminal", "Take over"}));
    for (auto* button : pane->footer()->findChildren<TButton*>()) {
        if (button->label() == QStringLiteral("Take over")) QTest::mouseClick(button, Qt::LeftButton);
    }
    pump();
    EXPECT_NE(pane->dock(), nullptr);
    EXPECT_TRUE(runner->commands().empty());
}

// A frame of the host that changes only another unit leaves the pane's rows, its composer and
// its footer as they are; a change of its own unit builds them again.
TEST_F(ChatPaneTest, FramesOfOtherUnitsLeaveThePaneAlone) {
    const auto units = [&](const std::string& own, const std::string& otherActivity) {
        frame("h", R"({"units":[)" + own + R"(,{"name":"v","activity":")" + otherActivity + R"("}]})");
        pump();
    };
    const auto label = [](QWidget* parent, const QString& text) -> QPointer<TText> {
        for (auto* candidate : parent->findChildren<TText*>()) {
            if (candidate->text() == text) return candidate;
        }
        return nullptr;
    };
    const std::string working = R"({"name":"u","session_id":"s1","runtime":"claude","dir":"/w","activity":"working"})";
    units(working, "idle");
    build(800, 600);
    ASSERT_NE(pane->dock(), nullptr);
    QPointer<TText> busy = label(pane->dock(), QStringLiteral("Working"));
    ASSERT_TRUE(busy);
    QPointer<QWidget> state = pane->transcript()->rowWidget("chat-state");
    ASSERT_TRUE(state);
    units(working, "working");
    EXPECT_TRUE(busy);
    EXPECT_EQ(pane->transcript()->rowWidget("chat-state"), state);
    units(R"({"name":"u","session_id":"s1","runtime":"claude","dir":"/w","activity":"idle"})", "working");
    EXPECT_FALSE(busy);
    EXPECT_FALSE(label(pane->dock(), QStringLiteral("Working")));

    const std::string lane = R"({"name":"u","session_id":"s1","runtime":"claude","role":"lane","activity":"working"})";
    units(lane, "idle");
    QPointer<ReadOnlyFooter> footer = pane->footer();
    ASSERT_TRUE(footer);
    units(lane, "working");
    EXPECT_EQ(pane->footer(), footer.data());
    units(R"({"name":"u","session_id":"s1","runtime":"claude","role":"lane","activity":"done"})", "working");
    EXPECT_FALSE(footer);
    ASSERT_NE(pane->footer(), nullptr);
    EXPECT_EQ(pane->footer()->status(), QStringLiteral("Finished conversation · read only"));
}

// A name that would read as an option is never sent: the failure says the name was refused,
// and no Retry offers to send it again. An ordinary failure keeps its Retry.
TEST_F(ChatPaneTest, ARefusedNameSaysSoAndOffersNoRetry) {
    const auto line = CommandLine{"transcript"}.name("-evil").words();
    ASSERT_FALSE(line);
    chat->setFailure(line.error());
    const auto notices = ChatNoticesModel::notices(*chat, target, {}, false);
    ASSERT_FALSE(notices.empty());
    EXPECT_FALSE(notices.back().block.retry);
    EXPECT_EQ(notices.back().block.message, "refused \"-evil\": a name must not begin with \"-\"");
    EXPECT_EQ(notices.back().block.hint, "The backend would read it as an option, so it is never sent.");
    const auto retries = [&] {
        return std::ranges::count(ReadOnlyFooter(target, std::nullopt, *chat, *store).buttons(),
                                  QStringLiteral("Retry"));
    };
    EXPECT_EQ(retries(), 0);

    Envelope timeout;
    timeout.error = CLIError{};
    timeout.error->code = "timeout";
    chat->setFailure(timeout);
    EXPECT_TRUE(ChatNoticesModel::notices(*chat, target, {}, false).back().block.retry);
    EXPECT_EQ(retries(), 1);
}

// The notices are as tall as their cards at the width they are shown at, whatever the window's
// width: a refusal card's hint follows its line with no blank band between them.
TEST_F(ChatPaneTest, ARefusalCardHasNoBandBetweenItsLineAndItsHint) {
    for (const int width : {1200, 800, 560}) {
        SCOPED_TRACE(width);
        const auto line = CommandLine{"transcript"}.name("-rf").words();
        ASSERT_FALSE(line);
        chat->setSendFailure(line.error());
        build(width, 600);
        pump();
        auto* area = pane->dock()->noticesArea();
        ASSERT_NE(area, nullptr);
        auto* block = area->findChild<ErrorBlock*>();
        ASSERT_NE(block, nullptr);
        const auto labels = block->findChildren<QLabel*>();
        ASSERT_EQ(labels.size(), 2);
        const QLabel* message = labels[0];
        const QLabel* hint = labels[1];
        ASSERT_TRUE(message->text().startsWith(QStringLiteral("refused \"-rf\"")));
        EXPECT_EQ(message->height(), message->heightForWidth(message->width()));
        EXPECT_EQ(hint->y() - message->geometry().bottom() - 1, block->layout()->spacing());
        EXPECT_EQ(hint->height(), hint->heightForWidth(hint->width()));
        chat->setSendFailure(std::nullopt);
        pane.reset();
    }
}

// An answer given while the unit moves is queued: its card in the notices above the composer
// gains the queued line and the notices grow by it, with room to spare below their limit; the
// choices keep their height.
TEST_F(ChatPaneTest, AQueuedAnswerKeepsTheChoicesWholeAboveTheComposer) {
    MemoryPreferences shellDefaults;
    ShellState shell(shellDefaults, [] { return Environment{}; });
    const int level = ZoomState::shared().level();
    for (const auto& [zoom, width, height] : {std::tuple{0, 1180, 760}, {4, 1180, 760}, {4, 900, 760}}) {
        SCOPED_TRACE(::testing::Message() << "zoom " << zoom << " size " << width << "x" << height);
        ZoomState::shared().set(zoom);
        store->answers().remove("d5");
        frame("h", R"j({"units":[{"name":"u","session_id":"s1","runtime":"claude","dir":"/w"}],
            "decisions":[{"id":"d5","status":"moving","moving_to":"box-a","asker":{"unit":"u"},
            "action":{"kind":"host.add"},"question":"Add box-b as a machine for this unit?",
            "recommendation":"Add it","options":["Add it","Not now","Ask later"]}]})j");
        pane = std::make_unique<ChatPane>(target, *chat, *store);
        pane->setCards({.decision = [&](const std::string& host, const Decision& decision, bool current) -> QWidget* {
            return new DecisionCard(*store, shell, host, decision, current);
        }});
        testing::show(*pane, width, height);
        pump();
        // The dock may make its notices afresh: each look finds the card anew.
        DecisionCard* card = nullptr;
        const auto whole = [&] {
            auto* area = pane->dock()->noticesArea();
            ASSERT_NE(area, nullptr);
            card = area->findChild<DecisionCard*>();
            ASSERT_NE(card, nullptr);
            ASSERT_EQ(card->rows().size(), 3u);
            for (TChoiceRow* row : card->rows()) {
                EXPECT_GE(row->height(), row->heightForWidth(row->width())) << row->accessibleName().toStdString();
                EXPECT_GE(row->height(), row->sizeHint().height()) << row->accessibleName().toStdString();
            }
            for (TButton* button : card->findChildren<TButton*>())
                if (button->isVisible()) {
                    EXPECT_GE(button->height(), button->sizeHint().height()) << button->label().toStdString();
                }
        };
        whole();
        ASSERT_NE(card, nullptr);
        QTest::mouseClick(card->rows()[1], Qt::LeftButton);
        pump();
        ASSERT_EQ(store->answers().items().size(), 1u);
        whole();
        EXPECT_TRUE(card->texts().contains(QStringLiteral("Queued \u00B7 sent when the move finishes")));
        auto* scroll = qobject_cast<QScrollArea*>(pane->dock()->noticesArea());
        ASSERT_NE(scroll, nullptr);
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
        const QString out = QString::fromUtf8(qgetenv("TOLVANE_GRAB_DIR"));
        if (!out.isEmpty())
            pane->grab().save(out + QStringLiteral("/chat-queued-%1-%2x%3.png").arg(zoom).arg(width).arg(height));
        pane.reset();
    }
    ZoomState::shared().set(level);
}

// A card kept above the composer for a repeated frame tells its age as it is now, as the
// inbox's cards do.
TEST_F(ChatPaneTest, AKeptCardsAgeFollowsTheClock) {
    MemoryPreferences shellDefaults;
    ShellState shell(shellDefaults, [] { return Environment{}; });
    const std::string since = std::to_string(int(clock->now()) - 5);
    const std::string decisions = R"j({"units":[{"name":"u","session_id":"s1","runtime":"claude","dir":"/w"}],
        "decisions":[{"id":"d5","asker":{"unit":"u"},"action":{"kind":"host.add"},"created":)j" +
                                  since + R"j(,"question":"Add box-b?","options":["Add it","Not now"]}]})j";
    frame("h", decisions);
    pane = std::make_unique<ChatPane>(target, *chat, *store);
    pane->setCards(ChatPanes::make(*store, shell).cards);
    testing::show(*pane, 900, 700);
    pump();
    const auto card = [&] {
        auto* area = pane->dock()->noticesArea();
        return area ? area->findChild<DecisionCard*>() : nullptr;
    };
    const auto says = [&](const QString& age) {
        const QStringList texts = card() ? card()->texts() : QStringList();
        return std::ranges::any_of(texts, [&](const QString& t) { return t.endsWith(" \u00B7 " + age + " ago"); });
    };
    ASSERT_NE(card(), nullptr);
    EXPECT_TRUE(says("5s")) << card()->texts().join('|').toStdString();
    QPointer<DecisionCard> kept = card();

    clock->advance(3600);
    frame("h", decisions);
    pump();
    EXPECT_EQ(card(), kept.data()) << "the card is kept";
    EXPECT_TRUE(says("1h")) << card()->texts().join('|').toStdString();
}

// A dialog read again (its terminal text, its age) goes into the kept card: the control with
// the focus keeps it. Once the dialog is answered and goes, the focus passes to the next card,
// else to the composer, rather than to no control at all.
TEST_F(ChatPaneTest, ADialogReadAgainKeepsItsCardAndTheFocus) {
    MemoryPreferences shellDefaults;
    ShellState shell(shellDefaults, [] { return Environment{}; });
    const std::string decision = R"j({"units":[{"name":"u","session_id":"s1","runtime":"claude","dir":"/w"}],
        "decisions":[{"id":"d5","asker":{"unit":"u"},"action":{"kind":"host.add"},
        "question":"Add box-b?","options":["Add it","Not now"]}]})j";
    const std::string none = R"j({"units":[{"name":"u","session_id":"s1","runtime":"claude","dir":"/w"}]})j";
    for (const bool withDecision : {true, false}) {
        SCOPED_TRACE(withDecision ? "a decision waits below" : "no other card");
        frame("h", withDecision ? decision : none);
        Blocked blocked;
        blocked.kind = "permission";
        blocked.text = "Run make?";
        blocked.options = std::vector<std::string>{"Yes", "Yes, always", "No"};
        blocked.fingerprint = "F1";
        chat->setDialog(blocked, "$ make", std::nullopt);
        pane = std::make_unique<ChatPane>(target, *chat, *store);
        pane->setCards(ChatPanes::make(*store, shell).cards);
        testing::show(*pane, 900, 700);
        pane->activateWindow();
        pump();
        const auto dialogCard = [&]() -> DialogCard* {
            auto* area = pane->dock()->noticesArea();
            return area ? area->findChild<DialogCard*>() : nullptr;
        };
        QPointer<DialogCard> kept = dialogCard();
        ASSERT_TRUE(kept);
        ASSERT_EQ(kept->rows().size(), 3u);
        QPointer<TChoiceRow> row = kept->rows()[1];
        row->setFocus(Qt::TabFocusReason);
        pump();
        ASSERT_TRUE(row->hasFocus());

        chat->setDialog(blocked, "$ make\ncc -c a.c", std::nullopt);
        pump();
        EXPECT_EQ(dialogCard(), kept.data()) << "the card is kept";
        EXPECT_TRUE(row && row->hasFocus()) << "the focused option keeps the focus";

        chat->setDialog(std::nullopt, std::nullopt, std::nullopt);
        pump();
        EXPECT_EQ(dialogCard(), nullptr);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << "some control holds the focus";
        if (withDecision) {
            auto* next = pane->dock()->noticesArea()->findChild<DecisionCard*>();
            ASSERT_NE(next, nullptr);
            EXPECT_TRUE(next->isAncestorOf(focus)) << focus->metaObject()->className();
        } else {
            EXPECT_TRUE(pane->dock()->prompt()->hasFocus()) << focus->metaObject()->className();
        }
        pane.reset();
    }
}

TEST_F(ChatPaneTest, NoticesOpenWithAFailureAndCarryTheCommandLine) {
    build();
    EXPECT_EQ(pane->dock()->noticesArea(), nullptr);
    Envelope failure;
    failure.error = CLIError{};
    failure.error->message = "No such unit";
    chat->setSendFailure(failure);
    chat->setFailedSendCommand({"send", "u", "--text", "hi", "--queue"});
    pump();
    auto* area = pane->dock()->noticesArea();
    ASSERT_NE(area, nullptr);
    auto* view = area->findChild<ChatNoticesView*>();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->notices().size(), 1u);
    EXPECT_EQ(view->notices()[0].block.command, "tolvane send u --text hi --queue --host h --json");
}

// Changes that leave the notices as they were (a new line of the conversation, a frame of the
// unit's host that changes another unit) keep their widgets, and so their scroll place.
TEST_F(ChatPaneTest, ChangesThatLeaveTheNoticesKeepTheirWidgets) {
    Envelope failure;
    failure.error = CLIError{};
    failure.error->message = "No such unit";
    chat->setSendFailure(failure);
    chat->setFailedSendCommand({"send", "u", "--text", "hi", "--queue"});
    build();
    pump();
    QPointer<QWidget> area = pane->dock()->noticesArea();
    ASSERT_TRUE(area);
    QPointer<ChatNoticesView> view = area->findChild<ChatNoticesView*>();
    ASSERT_TRUE(view);
    addEvent("n1", "one more");
    frame("h", R"({"units":[{"name":"u","session_id":"s1","runtime":"claude","dir":"/w"},
                            {"name":"v","activity":"working"}]})");
    pump();
    EXPECT_EQ(pane->dock()->noticesArea(), area.data());
    EXPECT_TRUE(view);
    // A change of what they say makes them anew.
    failure.error->message = "Still no such unit";
    chat->setSendFailure(failure);
    pump();
    EXPECT_FALSE(view);
}

TEST_F(ChatPaneTest, QueueStripListsWaitingMessages) {
    MessageQueue queue;
    queue.revision = 4;
    queue.messages.emplace();
    for (std::string id : {"q1", "q2", "q3"}) {
        QueuedMessage m;
        m.id = id;
        m.text = "line\nbreak " + id;
        m.status = "pending";
        queue.messages->push_back(m);
    }
    QueuedMessage missing;
    missing.id = "q4";
    missing.text = "needs";
    missing.status = "pending";
    missing.error = CLIError{};
    missing.error->code = "attachment_missing";
    queue.messages->push_back(missing);
    chat->setQueueOverride(queue);
    ChatQueue strip(target, std::nullopt, *chat, *store);
    EXPECT_FALSE(strip.isHidden());
    EXPECT_EQ(strip.headerText(), QStringLiteral("Queue · 4"));
    EXPECT_EQ(strip.scrollText(), QStringLiteral("Sent when ready"));
    EXPECT_EQ(strip.listHeight(), 112);
    for (auto* button : strip.findChildren<TButton*>()) {
        if (button->label() == QStringLiteral("Needs file")) QTest::mouseClick(button, Qt::LeftButton);
    }
    ASSERT_TRUE(chat->queueFailure());
    EXPECT_EQ(chat->queueCommand(), (std::vector<std::string>{"queue", "ls", "u"}));
    std::vector<bool> earlier;
    for (auto* icon : strip.findChildren<TIconButton*>()) {
        if (icon->accessibleName() == QStringLiteral("Move queued message earlier"))
            earlier.push_back(icon->isEnabled());
    }
    EXPECT_EQ(earlier, (std::vector<bool>{false, true, true, true}));
}

// A status frame as the feed sends every few seconds: the unit is working now.
constexpr const char* workingFrame = R"({"units":[{"name":"u","session_id":"s1","runtime":"claude",
    "activity":"working"}]})";

TEST_F(ChatPaneTest, AnOpenRangeChooserKeepsItsTextThroughRefreshes) {
    DraftAttachment notes;
    notes.id = "a";
    notes.path = "/w/notes.md";
    notes.name = "notes.md";
    notes.kind = "file";
    DraftAttachment plan = notes;
    plan.id = "b";
    plan.path = "/w/plan.md";
    plan.name = "plan.md";
    chat->setDraftAttachments({notes});
    build();
    auto* strip = pane->dock()->attachmentStrip();
    ASSERT_EQ(strip->chips().size(), 1u);
    QPointer<DraftAttachmentChip> chip(strip->chips()[0]);
    chip->openChooser();
    QPointer<LineRangeChooser> chooser(chip->chooser());
    ASSERT_TRUE(chooser);
    chooser->field()->setText(QStringLiteral("10:3"));

    // A frame, a failed send and a second attachment redraw the strip; the chip updates in place.
    frame("h", workingFrame);
    pump();
    chat->setSendFailure(ok());
    chat->setDraftAttachments({notes, plan});
    pump();
    ASSERT_EQ(strip->chips().size(), 2u);
    EXPECT_EQ(strip->chips()[0], chip.data());
    EXPECT_EQ(chip->statusText(), QStringLiteral("Retry"));
    ASSERT_EQ(chip->chooser(), chooser.data());
    EXPECT_TRUE(chooser->isVisible());
    EXPECT_EQ(chooser->field()->text(), QStringLiteral("10:3"));

    // Removing the attachment takes its chip and the chooser with it.
    chat->setDraftAttachments({plan});
    pump();
    EXPECT_TRUE(chip.isNull());
    EXPECT_TRUE(chooser.isNull());
    ASSERT_EQ(strip->chips().size(), 1u);
    EXPECT_EQ(strip->chips()[0]->item().id, "b");
}

TEST_F(ChatPaneTest, TheQueueEditFieldAndAttachmentListSurviveRefreshes) {
    MessageQueue queue;
    queue.revision = 2;
    queue.messages.emplace();
    for (std::string id : {"q1", "q2"}) {
        QueuedMessage m;
        m.id = id;
        m.text = "text of " + id;
        m.status = "pending";
        queue.messages->push_back(m);
    }
    ChatAttachment file;
    file.name = "log.txt";
    queue.messages->front().attachments = std::vector<ChatAttachment>{file};
    chat->setQueueOverride(queue);
    build();
    QApplication::setActiveWindow(pane.get());
    auto* strip = pane->dock()->queueStrip();
    ASSERT_FALSE(strip->isHidden());
    std::vector<TIconButton*> edits;
    for (auto* icon : strip->findChildren<TIconButton*>()) {
        if (icon->accessibleName() == QStringLiteral("Edit queued message")) edits.push_back(icon);
    }
    ASSERT_EQ(edits.size(), 2u);
    QTest::mouseClick(edits.back(), Qt::LeftButton);
    pump();
    QPointer<QPlainTextEdit> field(strip->editField());
    ASSERT_TRUE(field);
    EXPECT_EQ(field->toPlainText(), QStringLiteral("text of q2"));
    field->setFocus();
    field->moveCursor(QTextCursor::End);
    QTest::keyClicks(field, " and more");
    QTextCursor caret = field->textCursor();
    caret.setPosition(4);
    field->setTextCursor(caret);

    // A frame and a new revision of the same messages: the field keeps focus, text and caret.
    frame("h", workingFrame);
    queue.revision = 3;
    chat->setQueueOverride(queue);
    pump();
    EXPECT_EQ(strip->editField(), field.data());
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->toPlainText(), QStringLiteral("text of q2 and more"));
    EXPECT_EQ(field->textCursor().position(), 4);
    EXPECT_EQ(chat->queueEditText(), "text of q2 and more");

    // The queued attachments stay listed while the queue is redrawn.
    QPointer<QueueAttachments> attached(strip->findChild<QueueAttachments*>());
    ASSERT_TRUE(attached);
    attached->toggle();
    frame("h", workingFrame);
    pump();
    ASSERT_TRUE(attached);
    EXPECT_TRUE(attached->open());

    // Cancel ends the edit and its field; the message leaving the strip takes its list.
    chat->setEditingMessage(std::nullopt);
    queue.messages->erase(queue.messages->begin());
    chat->setQueueOverride(queue);
    pump();
    EXPECT_TRUE(field.isNull());
    EXPECT_TRUE(attached.isNull());
}

}  // namespace
}  // namespace tolvane
