// The chat pane's derived values: slash popup state, heights and limits, send rules, proposals,
// the queue strip's lists and the notices.

#include <gtest/gtest.h>

#include "Tolvane/Chat/ChatNoticesModel.h"
#include "Tolvane/Chat/ChatPaneModel.h"
#include "Tolvane/Chat/ChatQueueModel.h"
#include "Tolvane/Conversation/ConversationTestSupport.h"

namespace tolvane {
namespace {

using namespace ChatPaneModel;

// Two commands in a fixed order, one with an argument hint and one without. The missing hint
// matters below: a completed "/clear " gives an empty hint, while a draft that gets no hint at all
// gives nullopt.
std::vector<ComposerCommand> commands() {
    ComposerCommand compact;
    compact.name = "compact";
    compact.argument_hint = "[focus]";
    ComposerCommand clear;
    clear.name = "clear";
    return {compact, clear};
}

TEST(ChatPaneModel, SlashPopupFollowsTheDraft) {
    struct Case {
        std::string draft;
        std::optional<std::string> dismissed;
        bool focused;
        bool open;
    };
    // Columns are draft, dismissed text, focus and the expected answer. A dismissal holds only for
    // the exact draft it was made on: "/comp" stays closed after dismissing "/comp", but is open
    // when the dismissed text was "/com". The space after "/compact " ends the command word and
    // closes the popup even with focus.
    const Case cases[] = {
        {"/", std::nullopt, true, true},       {"/comp", std::nullopt, true, true},
        {"/comp", std::nullopt, false, false}, {"/comp", "/comp", true, false},
        {"/comp", "/com", true, true},         {"/compact ", std::nullopt, true, false},
        {"hello", std::nullopt, true, false},  {"", std::nullopt, true, false},
    };
    for (const auto& c : cases) EXPECT_EQ(slashOpen(c.draft, c.dismissed, c.focused, false), c.open) << c.draft;
    EXPECT_TRUE(slashOpen("/x", std::nullopt, false, true));  // the preview's command text
}

TEST(ChatPaneModel, MatchesAndArgumentHint) {
    EXPECT_EQ(slashMatches("/", commands()).size(), 2u);
    EXPECT_EQ(slashMatches("/cl", commands()).front().name, "clear");
    // Text after the word lists everything; the popup is closed then anyway.
    EXPECT_EQ(slashMatches("hi there", commands()).size(), 2u);
    // The hint follows the typed "/compact ", so it is the arguments alone.
    const std::pair<std::string, std::optional<std::string>> hints[] = {
        {"/compact ", "[focus]"},     {"/clear ", ""},
        {"/", std::nullopt},          {"/compact", std::nullopt},
        {"/compact x", std::nullopt}, {"/compact  ", std::nullopt},
    };
    for (const auto& [draft, hint] : hints) EXPECT_EQ(commandHint(draft, commands()), hint) << draft;
}

// The prompt heights fit 24 plus 20 per line, held between 60 and 144 at level 0: two lines give
// 64, six give 144, and nine would give 204 but stay at 144. The second argument moves the
// one-line height by 6 per level and stops counting at 4, so 9 gives the same 84 as 4.
TEST(ChatPaneModel, PromptHeightAndLimits) {
    EXPECT_DOUBLE_EQ(promptHeight("", 0), 60);
    EXPECT_DOUBLE_EQ(promptHeight("a\nb", 0), 64);
    EXPECT_DOUBLE_EQ(promptHeight("\n\n\n\n\n", 0), 144);
    EXPECT_DOUBLE_EQ(promptHeight("\n\n\n\n\n\n\n\n", 0), 144);
    EXPECT_DOUBLE_EQ(promptHeight("", 4), 84);
    EXPECT_DOUBLE_EQ(promptHeight("", -2), 48);
    EXPECT_DOUBLE_EQ(promptHeight("", 9), 84);
    // These values fit the height less the prompt less 110, with another 36 taken when there is an
    // activity text, and never under 100: 600 - 60 - 110 = 430, then 394 with "working". At 300
    // with "refreshing" the sum is 94, so the floor applies.
    EXPECT_DOUBLE_EQ(noticeLimit(600, 60, std::nullopt), 430);
    EXPECT_DOUBLE_EQ(noticeLimit(600, 60, "working"), 394);
    EXPECT_DOUBLE_EQ(noticeLimit(300, 60, "refreshing"), 100);
    EXPECT_DOUBLE_EQ(noticeLimit(250, 60, std::nullopt), 100);
    // The popup values fit the height less the prompt less 120, kept between 80 and 300: 420 is
    // cut to 300, 120 stands, and 70 is raised to 80.
    EXPECT_DOUBLE_EQ(popupLimit(600, 60), 300);
    EXPECT_DOUBLE_EQ(popupLimit(300, 60), 120);
    EXPECT_DOUBLE_EQ(popupLimit(250, 60), 80);
}

// One state is changed step by step, so each check also depends on the fields set before it. The
// attachment added halfway stays to the end, which is why the later refusals cannot come from an
// empty message.
TEST(ChatPaneModel, SendButtonRules) {
    SendState s;
    s.commandsReady = true;
    s.draft = "hi";
    EXPECT_FALSE(sendDisabled(s));
    s.draft = " \n ";
    EXPECT_TRUE(sendDisabled(s));
    EXPECT_TRUE(sendActive(s));  // drawn active, still disabled
    // An attachment makes a message of its own, so the blank draft no longer blocks sending.
    s.attachments = 1;
    EXPECT_FALSE(sendDisabled(s));
    // A slash draft has to wait for the command list, even with an attachment present.
    s.draft = "/compact";
    s.commandsReady = false;
    EXPECT_TRUE(sendDisabled(s));
    s.draft = "hi";
    s.launchBusy = true;
    EXPECT_TRUE(sendDisabled(s));
    s.launchBusy = false;
    s.sending = true;
    EXPECT_TRUE(sendDisabled(s));
    EXPECT_FALSE(sendActive(SendState{}));
}

// Builds a decision asked by the given unit. The action stays unset unless hostAdd is true, so a
// decision without it can qualify as a proposal only through its delivery state.
Decision decision(std::string id, std::optional<std::string> status, std::string asker, bool hostAdd = false) {
    Decision d;
    d.id = std::move(id);
    d.status = std::move(status);
    d.asker = Asker{};
    d.asker->unit = std::move(asker);
    if (hostAdd) {
        d.action = HostAction{};
        d.action->kind = "host.add";
    }
    return d;
}

// Each entry differs in one respect. "b" and "e" are ordinary questions without a host.add action,
// "f" belongs to another host and "g" to another unit, so these four drop out. "c" and "d" show
// that a host.add counts both when open and when it has no status. The result keeps the input
// order.
TEST(ChatPaneModel, ProposalsAreThisUnitsUnconfirmedAnswersAndHostAdds) {
    Decision moving = decision("m", "moving", "u");
    // While a decision moves, its status reads "moving" and the earlier one is kept here. "m" has
    // no action, yet it still counts as an unconfirmed answer.
    moving.moving_from_status = "delivery_unknown";
    const std::vector<std::pair<std::string, Decision>> all = {
        {"h", decision("a", "delivery_unknown", "u")}, {"h", decision("b", "open", "u")},
        {"h", decision("c", "open", "u", true)},       {"h", decision("d", std::nullopt, "u", true)},
        {"h", decision("e", std::nullopt, "u")},       {"other", decision("f", "delivery_unknown", "u")},
        {"h", decision("g", "delivery_unknown", "v")}, {"h", moving},
    };
    std::vector<std::string> ids;
    for (const auto& [host, d] : proposals(all, {"h", "u", "u", false})) ids.push_back(*d.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "c", "d", "m"}));
}

// The override stands until the feed reaches its revision: 5 is behind 7, while an equal or higher
// revision ends it. A missing feed proves nothing, so the override stays, and with no override
// there is nothing to wait for.
TEST(ChatPaneModel, QueueOverrideGivesWayWhenTheFeedCatchesUp) {
    MessageQueue override;
    override.revision = 7;
    auto feed = [](std::int64_t r) {
        MessageQueue q;
        q.revision = r;
        return std::optional<MessageQueue>(q);
    };
    EXPECT_FALSE(feedCaughtUp(override, feed(5)));
    EXPECT_TRUE(feedCaughtUp(override, feed(7)));
    EXPECT_TRUE(feedCaughtUp(override, feed(8)));
    EXPECT_FALSE(feedCaughtUp(override, std::nullopt));
    EXPECT_TRUE(feedCaughtUp(std::nullopt, feed(1)));
    // With neither source the result is still a usable queue: revision 0 and a message list that
    // is present but empty, not nullopt.
    const auto empty = effectiveQueue(std::nullopt, std::nullopt);
    EXPECT_EQ(empty.revision, 0);
    EXPECT_TRUE(empty.messages && empty.messages->empty());
}

// The default time of 10 lies before the transcript items' 15 used below, so a delivered message
// counts as already shown when its text matches, unless a test passes a later time.
QueuedMessage queued(std::string id, std::string status, std::string text = "t", double created = 10) {
    QueuedMessage m;
    m.id = std::move(id);
    m.status = std::move(status);
    m.text = std::move(text);
    m.created = created;
    return m;
}

MessageQueue queueOf(std::vector<QueuedMessage> messages) {
    MessageQueue q;
    q.revision = 3;
    q.messages = std::move(messages);
    return q;
}

ChatItem userItem(std::string text, std::optional<double> ts) {
    TranscriptEvent e;
    e.id = "e";
    e.kind = "user";
    e.text = std::move(text);
    e.ts = ts;
    return ChatItem(e, nullptr);
}

// Among the delivered messages each is decided by a different rule. "d1" is hidden because the
// transcript has its text at 15, after its creation at 10. "d2" was created at 20, so the same
// text at 15 must be an earlier message and it stays. "d3" is hidden by the id set passed in, and
// "o" by its session, which is not the unit's.
TEST(ChatQueueModel, LabelsAndLists) {
    EXPECT_EQ(ChatQueueModel::label("pending"), "Pending");
    EXPECT_EQ(ChatQueueModel::label("delivering"), "Sending…");
    EXPECT_EQ(ChatQueueModel::label("delivery_unknown"), "Check Terminal");
    EXPECT_EQ(ChatQueueModel::label("delivered"), "Delivered");
    EXPECT_EQ(ChatQueueModel::label("weird"), "Unavailable");

    Unit unit;
    unit.session_id = "s1";
    auto other = queued("o", "delivered");
    other.session_id = "s0";
    const auto q =
        queueOf({queued("a", "pending"), queued("", "pending"), queued("d1", "delivered", "seen"),
                 queued("d2", "delivered", "later", 20), queued("d3", "delivered"), other, queued("k", "delivering")});
    const std::vector<ChatItem> items = {userItem("seen", 15), userItem("later", 15)};
    // The three are "a", the message without an id and "k": one being delivered still counts as
    // waiting. The visible list below leaves out the id-less one.
    EXPECT_EQ(ChatQueueModel::pending(q).size(), 3u);  // the id-less one counts too
    std::vector<std::string> ids;
    for (const auto& m : ChatQueueModel::visible(q, {"d3"}, unit, items)) ids.push_back(m.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "d2", "k"}));
}

// Moves work on the waiting messages alone, here a, b, c, since "x" is delivered. Moving "c" up
// therefore swaps it with "b" and the result never names "x". A move past either end, or of a
// message that is not waiting, gives nullopt, not an unchanged order.
TEST(ChatQueueModel, MovesSwapNeighboursAmongWaitingMessages) {
    const auto q =
        queueOf({queued("a", "pending"), queued("x", "delivered"), queued("b", "delivering"), queued("c", "pending")});
    EXPECT_EQ(ChatQueueModel::moved(q, "c", -1), (std::vector<std::string>{"a", "c", "b"}));
    EXPECT_EQ(ChatQueueModel::moved(q, "a", -1), std::nullopt);
    EXPECT_EQ(ChatQueueModel::moved(q, "c", 1), std::nullopt);
    EXPECT_EQ(ChatQueueModel::moved(q, "x", 1), std::nullopt);
    EXPECT_EQ(ChatQueueModel::scrollText(3), "Sent when ready");
    // Four rows show at once, so six messages leave two to scroll to. The heights agree at 28 a
    // row: 3 rows are 84, and 6 are held at 4 rows, 112.
    EXPECT_EQ(ChatQueueModel::scrollText(6), "Scroll for 2 more");
    EXPECT_DOUBLE_EQ(ChatQueueModel::listHeight(3), 84);
    EXPECT_DOUBLE_EQ(ChatQueueModel::listHeight(6), 112);
    const std::optional<QueuedMessage> editing = queued("a", "pending");
    EXPECT_TRUE(ChatQueueModel::canSave(q, editing, "new", false));
    EXPECT_FALSE(ChatQueueModel::canSave(q, editing, " \n", false));
    EXPECT_FALSE(ChatQueueModel::canSave(q, editing, "new", true));
    // The copy being edited says "pending", but the queue has "b" as delivering, and the queue's
    // present state decides.
    EXPECT_FALSE(ChatQueueModel::canSave(q, queued("b", "pending"), "new", false));
}

struct NoticesTest : ::testing::Test, testing::ChatFixture {};

TEST_F(NoticesTest, EveryNoticeInItsOrderWithItsCommandLine) {
    using K = ChatNotice::Kind;
    chat->setDraft("/co");
    Blocked blocked;
    blocked.fingerprint = "f";
    chat->setDialog(blocked, std::nullopt, std::nullopt);
    // An envelope without an error makes the notice fall back to its own wording, such as "Could
    // not change queue" below; the ones given a message show that instead.
    chat->dialogFailure = Envelope{};
    chat->setInterruptFailure(Envelope{});
    chat->setQueueFailure(Envelope{});
    // Only the words after the program name are stored; the notice adds "tolvane" in front and the
    // host and --json at the end.
    chat->setQueueCommand({"queue", "reorder", "u", "b", "a", "--revision", "4"});
    Envelope sendFailure;
    sendFailure.error = CLIError{};
    sendFailure.error->message = "Unit is gone";
    chat->setSendFailure(sendFailure);
    Envelope attachment;
    attachment.error = CLIError{};
    attachment.error->message = "Too big";
    chat->setAttachmentFailure(attachment);
    chat->setUnavailable("No transcript");
    // This failure is missing from the first list, because the unavailable notice takes its place.
    // It appears once that is cleared further down.
    chat->setFailure(Envelope{});
    const std::vector<std::pair<std::string, Decision>> proposals = {{"h", decision("1", "delivery_unknown", "u")},
                                                                     {"h", decision("2", "delivery_unknown", "u")}};
    auto list = ChatNoticesModel::notices(*chat, target, proposals, false);
    std::vector<K> kinds;
    for (const auto& n : list) kinds.push_back(n.kind);
    // The command list has not failed: no commands notice.
    EXPECT_EQ(kinds, (std::vector<K>{K::decision, K::decision, K::dialog, K::dialogFailure, K::interrupt, K::queue,
                                     K::send, K::attachment, K::unavailable}));
    EXPECT_FALSE(list[0].current);  // a dialog is shown
    EXPECT_EQ(list[5].block.command, "tolvane queue reorder u b a --revision 4 --host h --json");
    EXPECT_EQ(list[5].block.message, "Could not change queue");
    EXPECT_EQ(list[6].block.message, "Unit is gone");
    EXPECT_EQ(list[6].block.hint, "Your draft is preserved. Try again when the unit is ready.");
    EXPECT_EQ(list[7].block.hint, std::nullopt);
    EXPECT_EQ(list[8].block.hint, "No transcript");

    // Without a dialog the first proposal becomes the current one, and only the first.
    chat->setDialog(std::nullopt, std::nullopt, std::nullopt);
    chat->setUnavailable(std::nullopt);
    list = ChatNoticesModel::notices(*chat, target, proposals, false);
    EXPECT_TRUE(list[0].current);
    EXPECT_FALSE(list[1].current);
    EXPECT_EQ(list.back().kind, K::failure);
    EXPECT_EQ(list.back().block.message, "Could not load conversation");
    EXPECT_EQ(list.back().block.hint, "Check the host connection and try again.");
}

// A failure notice shows the command that ran, as the runner got it: a cursor or id from the
// backend that begins with "-" goes in joined to its option, and the notice shows it so.
TEST_F(NoticesTest, FailureNoticesShowTheCommandThatRan) {
    open();
    deliver({testing::pageLine({"x"})});
    // The cursor, the event id and the hit's session and event ids all begin with "-", so each
    // command that carries one must use the joined form the replies below are keyed by.
    chat->history().setBefore("-C1");
    TranscriptEvent event;
    event.id = "-e1";
    const HistoryHit hit{"h", "u", "-s0", "-e2", "x", std::nullopt, std::nullopt};
    for (const char* command :
         {"transcript u --tail 200", "transcript u --tail 100 --before=-C1", "transcript u --full=-e1",
          "transcript u --session=-s0 --around=-e2 --tail 40", "dialog u", "interrupt u"}) {
        runner->replies[command] = testing::failure("unreachable");
    }
    Blocked blocked;
    blocked.fingerprint = "F";
    // The unit is blocked with the same fingerprint as the dialog that the "dialog" case reads.
    frame("h", R"({"units":[{"name":"u","session_id":"s1","runtime":"claude","blocked":{"fingerprint":"F"}}]})");
    using K = ChatNotice::Kind;
    struct Case {
        const char* what;
        K kind;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"latest", K::failure, [&] { QCoro::waitFor(chat->latest(target, storePointer())); }},
        {"earlier", K::failure, [&] { QCoro::waitFor(chat->earlier(target, storePointer())); }},
        {"full", K::failure, [&] { QCoro::waitFor(chat->full(event, target, storePointer())); }},
        {"dialog", K::dialogFailure, [&] { QCoro::waitFor(chat->readDialog(target, blocked, store.get())); }},
        {"interrupt", K::interrupt,
         [&] {
             // Unlike the other cases this call is not waited on, so settle() has to let it finish
             // before the calls are counted.
             chat->interrupt(target, *store);
             settle();
         }},
        {"hit", K::failure, [&] { QCoro::waitFor(chat->showHit(hit, target, storePointer())); }},
    };
    for (const auto& c : cases) {
        // Four cases share the failure kind, so one left from the case before could be mistaken
        // for this one's. Clearing the calls likewise makes the single recorded call belong to
        // this case.
        chat->setFailure(std::nullopt);
        runner->calls.clear();
        c.run();
        ASSERT_EQ(runner->calls.size(), 1u) << c.what;
        const auto notices = ChatNoticesModel::notices(*chat, target, {}, false);
        const auto notice =
            std::find_if(notices.begin(), notices.end(), [&](const ChatNotice& n) { return n.kind == c.kind; });
        ASSERT_NE(notice, notices.end()) << c.what;
        // The expected text is built from the words the runner received, so the notice is held to
        // what ran and not to a second spelling of it.
        EXPECT_EQ(notice->block.command, ChatPaneModel::commandLine(runner->calls[0].words, "h")) << c.what;
    }
}

// Taking over needs a lane that has not finished. An empty result object counts as no result,
// while one with content, or a failed activity, rules it out; so does a role other than lane.
TEST_F(NoticesTest, FooterReasonsAndTakeOver) {
    auto unit = [](std::string role, std::string activity, std::optional<JSONValue> result = std::nullopt) {
        Unit u;
        u.role = std::move(role);
        u.runtime = "claude";
        u.activity = std::move(activity);
        u.result = std::move(result);
        return std::optional<Unit>(u);
    };
    EXPECT_EQ(ChatNoticesModel::footerStatus(unit("lane", "failed")), "Finished conversation · read only");
    EXPECT_FALSE(ChatNoticesModel::canTakeOver(unit("lane", "failed")));
    EXPECT_TRUE(ChatNoticesModel::canTakeOver(unit("lane", "working")));
    EXPECT_TRUE(ChatNoticesModel::canTakeOver(unit("lane", "working", JSONValue::object({}))));
    EXPECT_FALSE(
        ChatNoticesModel::canTakeOver(unit("lane", "working", JSONValue::object({{"ok", JSONValue::boolean(true)}}))));
    EXPECT_FALSE(ChatNoticesModel::canTakeOver(unit("agent", "working")));
    EXPECT_EQ(ChatNoticesModel::footerStatus(std::nullopt), "Agent conversation · read only");

    EXPECT_FALSE(ChatNoticesModel::footerProblem(*chat, target));
    chat->setEnded(true);
    EXPECT_EQ(ChatNoticesModel::footerProblem(*chat, target)->kind, ChatNotice::Kind::ended);
    // The ended flag is still set here, so a failure goes before it. The footer also leaves out
    // the hint that the same failure carries in the notices list.
    chat->setFailure(Envelope{});
    const auto failure = ChatNoticesModel::footerProblem(*chat, target);
    EXPECT_EQ(failure->block.message, "Could not load conversation");
    EXPECT_EQ(failure->block.hint, std::nullopt);
}

}  // namespace
}  // namespace tolvane
