/*
 * Exercises the card that shows one decision and sends the user's answer, from single cards up to
 * a pane fed by host frames. A choice by key, row or typed reply becomes a command recorded by the
 * runner, or an entry in the store's queue while the session is moving. The store also tells a
 * card when its decision is being answered elsewhere, so busy state is shared and not private to
 * the card. Tests that hold a command must release it and settle before they look at the outcome.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QShortcut>
#include <QTest>

#include "InboxFixture.h"
#include "Tolvane/DesignSystem/Controls/TChoiceRow.h"
#include "Tolvane/DesignSystem/Controls/TField.h"
#include "Tolvane/Inbox/DecisionCard.h"
#include "Tolvane/Inbox/NeedsYouPane.h"
#include "Tolvane/Keyboard/ShellNotifications.h"

namespace tolvane {
namespace {

using namespace tolvane::testing;
using Words = std::vector<std::string>;

// The parse result is dereferenced without a check, so the text has to be valid for the type.
Decision decision(std::string_view json) { return *parseJSON<Decision>(json); }

// The recommendation "yes" is not equal to any option but still selects "Yes, deploy". That row is
// answered by the default chord, and the digits number the remaining rows: 1 is "No" and 2 is
// "Later".
const char* deploy =
    R"({"id":"d1","question":"Deploy?","options":["Yes, deploy","No","Later"],"recommendation":"yes"})";

TEST(DecisionCard, RowsAndKeysOfTheCurrentCard) {
    InboxFixture f;
    DecisionCard card(*f.store, *f.shell, "mac2", decision(deploy), true);
    ASSERT_EQ(card.rows().size(), 3u);
    // The recommended row carries no digit: its cap is either absent or the chord.
    EXPECT_TRUE(card.rows()[0]->capText() == std::nullopt ||
                card.rows()[0]->capText() == QStringLiteral("\u2318\u23CE"));
    EXPECT_TRUE(card.rows()[1]->capText() == QStringLiteral("1"));
    EXPECT_TRUE(TChoiceRow::isDestructive("No"));
    EXPECT_TRUE(card.defaultChord()->isEnabled());

    // An unused digit returns false, which leaves the key to other handlers.
    EXPECT_FALSE(card.handleKey(InboxFixture::key(Qt::Key_4)));
    EXPECT_TRUE(card.handleKey(InboxFixture::key(Qt::Key_1)));
    EXPECT_EQ(f.sent(), (Words{"answer d1 --text No --operator"}));
    EXPECT_EQ(f.runner->calls.back().host, "mac2");
    EXPECT_FALSE(card.busy());

    f.runner->calls.clear();
    // Accepting sends --accept without the option's text, unlike a digit, which sends the chosen
    // text.
    card.acceptRecommendation();
    EXPECT_EQ(f.sent(), (Words{"answer d1 --accept --operator"}));
}

TEST(DecisionCard, OtherCardsHaveNoChordAndTakeNoKeys) {
    InboxFixture f;
    DecisionCard card(*f.store, *f.shell, "mac2", decision(deploy), false);
    EXPECT_FALSE(card.defaultChord()->isEnabled());
    // The call itself is ignored on a card that is not current, so disabling the chord is not the
    // sole guard.
    card.acceptRecommendation();
    EXPECT_FALSE(card.handleKey(InboxFixture::key(Qt::Key_1)));
    EXPECT_TRUE(f.sent().empty());
}

TEST(DecisionCard, ArrowsAndReturnWithoutRecommendation) {
    InboxFixture f;
    DecisionCard card(*f.store, *f.shell, "h", decision(R"({"id":"d","options":["Deny","Allow"]})"), true);
    // The first arrow lands on row 0. Two presses of Down then give 1 and 1 again, as row 1 is the
    // last, and Return sends that row's text, "Allow".
    EXPECT_TRUE(card.handleKey(InboxFixture::key(Qt::Key_Up)));
    EXPECT_EQ(card.selectedChoice(), 0);
    EXPECT_TRUE(card.handleKey(InboxFixture::key(Qt::Key_Down)));
    EXPECT_TRUE(card.handleKey(InboxFixture::key(Qt::Key_Down)));
    EXPECT_EQ(card.selectedChoice(), 1);  // no wrap-around
    EXPECT_TRUE(card.handleKey(InboxFixture::key(Qt::Key_Return)));
    EXPECT_EQ(f.sent(), (Words{"answer d --text Allow --operator"}));
}

TEST(DecisionCard, EscapePostsFocusListAndBusyCardsSwallowChoices) {
    InboxFixture f;
    f.runner->held.insert("answer d1 --text No --operator");
    DecisionCard card(*f.store, *f.shell, "mac2", decision(deploy), true);
    int lists = 0;
    // The notifications object outlives the test, so the card is given as context: the connection
    // ends with it.
    QObject::connect(&ShellNotifications::shared(), &ShellNotifications::tolvaneFocusList, &card, [&] { ++lists; });
    card.handleKey(InboxFixture::key(Qt::Key_1));
    f.settle();
    EXPECT_TRUE(card.busy());
    // While busy, a choice key is still consumed, so it cannot reach another handler, but it sends
    // nothing: the final call count is 1. Keys that mean nothing to the card pass through, and
    // Escape keeps working.
    EXPECT_TRUE(card.handleKey(InboxFixture::key(Qt::Key_2)));
    EXPECT_FALSE(card.handleKey(InboxFixture::key(Qt::Key_A)));
    EXPECT_TRUE(card.handleKey(InboxFixture::key(Qt::Key_Escape)));
    EXPECT_EQ(lists, 1);
    f.runner->release("answer d1 --text No --operator", ok());
    f.settle();
    EXPECT_FALSE(card.busy());
    EXPECT_EQ(f.runner->calls.size(), 1u);
}

// Accept All answers through the store, not through the card: the card shows it busy all the
// same, and its other choices cannot be pressed meanwhile.
TEST(DecisionCard, AnAnswerSentElsewhereShowsTheCardBusy) {
    InboxFixture f;
    const Decision promote = decision(R"({"id":"d2","options":["Promote","Hold"],"recommendation":"Promote"})");
    const std::string accepted = "answer d2 --accept --operator";
    f.runner->held.insert(accepted);
    DecisionCard card(*f.store, *f.shell, "h", promote, true);
    // No text together with the accept path yields the held command. The task is kept so that its
    // result can be awaited once the command is released; waiting earlier would not end.
    auto sent = f.store->answer(promote, "h", std::nullopt, true);
    f.settle();
    EXPECT_TRUE(card.busy());
    ASSERT_EQ(card.rows().size(), 2u);
    EXPECT_FALSE(card.rows()[1]->isEnabled());
    // Both tries are dropped, which the final list with its single command confirms.
    card.answer("Hold", false);
    EXPECT_TRUE(card.handleKey(InboxFixture::key(Qt::Key_1)));
    // A card made while the answer is on its way starts busy.
    EXPECT_TRUE(DecisionCard(*f.store, *f.shell, "h", promote, false).busy());
    f.runner->release(accepted, ok());
    EXPECT_TRUE(QCoro::waitFor(sent));
    f.settle();
    EXPECT_FALSE(card.busy());
    EXPECT_TRUE(card.rows()[1]->isEnabled());
    EXPECT_EQ(f.runner->commands(), (Words{accepted}));
}

TEST(DecisionCard, ReplyTextIsSentUntrimmedAndEmptiedAfter) {
    InboxFixture f;
    DecisionCard card(*f.store, *f.shell, "h", decision(R"({"id":"d","status":"moving","options":["Ok"]})"), true);
    EXPECT_TRUE(card.dimmed());
    card.openReply();
    // An empty reply is not an answer: neither a command nor a queue entry results.
    card.setReplyText("");
    card.answer("", false);
    EXPECT_TRUE(f.sent().empty());
    card.setReplyText(" later ");
    card.answer(card.replyText(), false);
    f.settle();
    // Queueing counts as success, so the field is emptied although the answer has yet to go out.
    EXPECT_EQ(card.replyText(), "");
    // Moving: the store queues the answer; the card shows it as pending.
    ASSERT_EQ(f.store->answers().items().size(), 1u);
    EXPECT_EQ(f.store->answers().items()[0].text, " later ");
    EXPECT_TRUE(card.texts().contains(QStringLiteral("Queued \u00B7 sent when the move finishes")));
    EXPECT_TRUE(card.texts().join('|').contains(QStringLiteral("moving to another host")));
}

TEST(DecisionCard, AFailedAnswerKeepsTheTypedReply) {
    InboxFixture f;
    // Replies are looked up by the words joined with spaces, so the two-word text needs no quotes
    // here.
    f.runner->replies["answer d --text ship it --operator"] = failure("unreachable");
    DecisionCard card(*f.store, *f.shell, "h", decision(R"({"id":"d","options":["Ok"]})"), true);
    card.openReply();
    card.setReplyText("ship it");
    card.answer(card.replyText(), false);
    f.settle();
    EXPECT_FALSE(card.busy());
    EXPECT_EQ(card.replyText(), "ship it");
    EXPECT_TRUE(f.store->toast()->error);

    // Choosing a row that fails keeps the field too; one that succeeds empties it.
    f.runner->replies["answer d --text Ok --operator"] = failure("unreachable");
    card.answer("Ok", false);
    f.settle();
    EXPECT_EQ(card.replyText(), "ship it");
    f.runner->replies["answer d --text Ok --operator"] = ok();
    // The draft goes as soon as the decision is answered, even though the answer was the row's
    // "Ok" and not the draft.
    card.answer("Ok", false);
    f.settle();
    EXPECT_EQ(card.replyText(), "");
}

TEST(DecisionCard, DeliveryUnknownOffersOnlyResolve) {
    InboxFixture f;
    DecisionCard pending(*f.store, *f.shell, "mac2",
                         decision(R"({"id":"d1","status":"delivery_unknown","delivery_pending":true,"options":["a"]})"),
                         true);
    // While delivery is still being confirmed there is nothing to choose, and digits are left to
    // others.
    EXPECT_TRUE(pending.rows().empty());
    EXPECT_TRUE(pending.texts().contains(QStringLiteral("Confirming answer\u2026")));
    EXPECT_FALSE(pending.handleKey(InboxFixture::key(Qt::Key_1)));

    f.runner->replies["decisions resolve d1 --operator"] = failure("x");
    DecisionCard card(*f.store, *f.shell, "mac2",
                      decision(R"({"id":"d1","status":"delivery_unknown","answer":"sent","asker":{"unit":"u"}})"),
                      true);
    EXPECT_TRUE(card.texts().contains(QStringLiteral("Answer delivery unknown")));
    // The decision already has an answer whose delivery is uncertain, so another one is refused;
    // resolving is the way out.
    card.answer("again", false);
    EXPECT_TRUE(f.sent().empty());
    card.markResolved();
    EXPECT_EQ(f.sent(), (Words{"decisions resolve d1 --operator"}));
    ASSERT_TRUE(card.failure());
    const QString all = card.findChildren<QWidget*>().size() ? card.texts().join('|') : QString();
    EXPECT_TRUE(all.contains(QStringLiteral("Could not resolve delivery")));
    // The runner received the words without a host, which travels beside them. The command shown
    // to the user adds --host and --json so that it can be repeated in a shell.
    EXPECT_TRUE(all.contains(QStringLiteral("tolvane decisions resolve d1 --operator --host mac2 --json")));
}

TEST(DecisionCard, ProposalApprovalFailureShowsTheApproveCommand) {
    InboxFixture f;
    // For a host.add action, accepting runs the approve command and not "answer p1 --accept", so
    // the scripted failure is stored under that name.
    f.runner->replies["host approve p1 --operator"] = failure("ssh_failed");
    DecisionCard card(*f.store, *f.shell, "h",
                      decision(R"({"id":"p1","question":"Add box?","recommendation":"Yes","options":["Yes","No"],
                                   "context":"ctx","action":{"kind":"host.add","check":{"checks":[
                                   {"title":"SSH","detail":"ok"},{"id":"disk"}]}}})"),
                      true);
    // Each check reads as title and detail, and one without a title falls back to its id: SSH with
    // "ok" gives "SSH · ok", the second gives "disk".
    EXPECT_TRUE(card.texts().contains(QStringLiteral("SSH \u00B7 ok  \u2022  disk")));
    EXPECT_TRUE(card.texts().contains(QStringLiteral("Installs Tolvane \u00B7 Asks first")));
    card.acceptRecommendation();
    f.settle();
    ASSERT_TRUE(card.failure());
    const QString all = card.texts().join('|');
    EXPECT_TRUE(all.contains(QStringLiteral("Could not add machine")));
    EXPECT_TRUE(all.contains(QStringLiteral("tolvane host approve p1 --operator")));
    EXPECT_FALSE(all.contains(QStringLiteral("--json")));
}

TEST(DecisionCard, FramesKeepTheReplyFieldItsTextAndTheFocus) {
    InboxFixture f;
    // Successive frames differ in the ages alone, so any change of field, text or focus comes from
    // the rebuild and not from new questions.
    const auto frame = [&](int age) {
        const std::string a = std::to_string(age);
        f.frame("h", R"({"decisions":[{"id":"d1","question":"One?","options":["Ok","Later"],"age_s":)" + a +
                         R"(},{"id":"d2","question":"Two?","options":["Ok"],"age_s":)" + a + "}]}");
    };
    frame(1);
    NeedsYouPane pane(*f.store, *f.shell);
    pane.resize(700, 900);
    pane.show();
    // QApplication::focusWidget() needs an active window, so without this the focus checks would
    // have nothing to find.
    QApplication::setActiveWindow(&pane);
    f.settle();
    // These pointers are used after later frames, which works because the pane updates the
    // existing cards and does not replace them.
    auto* one = qobject_cast<DecisionCard*>(pane.card("decision-d1"));
    auto* two = qobject_cast<DecisionCard*>(pane.card("decision-d2"));
    ASSERT_TRUE(one && two);
    one->openReply();
    ASSERT_TRUE(one->replyField());
    QLineEdit* field = one->replyField()->lineEdit();
    EXPECT_EQ(QApplication::focusWidget(), field);  // it takes the keys when it appears
    QTest::keyClicks(field, "hel");

    // A frame that changes the ages rebuilds the card around the same field: typing goes on.
    frame(2);
    f.settle();
    ASSERT_EQ(one->replyField()->lineEdit(), field);
    EXPECT_EQ(QApplication::focusWidget(), field);
    // The keys go to whatever has the focus, not to the saved field, so "hel" and "lo" join to
    // "hello" just when the focus survived the frame.
    QTest::keyClicks(QApplication::focusWidget(), "lo");
    EXPECT_EQ(one->replyText(), "hello");

    // With the focus elsewhere, a frame neither pulls it back nor loses the text.
    two->openReply();
    QLineEdit* other = two->replyField()->lineEdit();
    ASSERT_EQ(QApplication::focusWidget(), other);
    frame(3);
    f.settle();
    EXPECT_EQ(QApplication::focusWidget(), other);
    EXPECT_EQ(field->text(), "hello");
    EXPECT_TRUE(one->replyField()->isVisibleTo(one));

    // A choice row that holds the focus hands it to its successor in the rebuilt card.
    one->rows()[1]->setFocus();
    frame(4);
    f.settle();
    ASSERT_EQ(one->rows().size(), 2u);
    // Rows are replaced in a rebuild, so the row is fetched again by index and not through a
    // pointer from before the frame.
    EXPECT_EQ(QApplication::focusWidget(), one->rows()[1]);
}

TEST(DecisionCard, MetaLine) {
    InboxFixture f;
    f.frame("h", R"({"label":"Box"})");
    // The clock is cut to whole seconds, less than one second off, which changes neither "0s ago"
    // nor the "2m ago" that 120 seconds give.
    const std::string now = std::to_string(std::int64_t(f.clock->now()));
    const std::string before = std::to_string(std::int64_t(f.clock->now()) - 120);
    struct Case {
        std::string json;
        std::string meta;
    };
    // An asker's unit is shown as it is, a label alone is marked external, and a missing or empty
    // asker becomes the operator. Without a creation time the age part is left out together with
    // its separator.
    const Case cases[] = {
        {R"({})", "operator \u00B7 Box"},
        {R"({"asker":{"unit":"planner"},"created":)" + before + "}", "planner \u00B7 Box \u00B7 2m ago"},
        {R"({"asker":{"label":"CI"},"created":)" + now + "}", "CI (external) \u00B7 Box \u00B7 0s ago"},
        {R"({"asker":{}})", "operator \u00B7 Box"},
    };
    for (const Case& c : cases) EXPECT_EQ(DecisionCard::meta(decision(c.json), "h", *f.store), c.meta) << c.json;
}

}  // namespace
}  // namespace tolvane
