/*
 * Drives a ChatSession through the doubles held by ChatFixture: streams that deliver batches of
 * transcript lines by hand, a runner with canned replies, and a clock that moves when told.
 * Opening starts a stream whose pages and events fold into the history; one-off commands fetch the
 * newest page, earlier pages, full messages, search hits and dialogs. A reply can be held and
 * released later to look at the session in mid-command. waitFor runs a coroutine to its end before
 * the checks go on.
 */
#include <gtest/gtest.h>

#include "Tolvane/Conversation/ConversationTestSupport.h"

namespace tolvane {
namespace {

using namespace testing;

std::vector<std::string> ids(ChatSession& chat) {
    std::vector<std::string> out;
    for (const auto& item : chat.history().items()) out.push_back(item.id());
    return out;
}

std::vector<TranscriptLine> newEvents(int from, int count) {
    std::vector<TranscriptLine> out;
    for (int i = from; i < from + count; ++i) out.push_back(eventLine("e" + std::to_string(i)));
    return out;
}

TEST(ChatSessionFollowTest, OpenGuardsAndMissingTool) {
    ChatFixture f;
    QCoro::waitFor(f.chat->open(TermTarget{"h", "%3", "p", false}, f.storePointer()));
    // Terminal mode for this target keeps open from starting a stream. It is switched off again so
    // that the next part gets past this guard and fails on the absent runner path alone.
    f.store->setTerminalMode("h|u", true);
    f.open();
    EXPECT_TRUE(f.streams.empty());
    f.store->setTerminalMode("h|u", false);

    f.runner->runnerPath.reset();
    f.open();
    EXPECT_TRUE(f.streams.empty());
    EXPECT_FALSE(f.chat->loading());
    EXPECT_EQ(f.chat->failure()->error->code, "cli_missing");
    EXPECT_EQ(f.chat->command(), (std::vector<std::string>{"transcript", "u", "--tail", "200"}));
}

TEST(ChatSessionFollowTest, BatchesFoldIntoTheHistory) {
    ChatFixture f;
    f.open();
    ASSERT_TRUE(f.stream().started);
    EXPECT_TRUE(f.chat->loading());
    // Pages first, then the events of the same batch.
    f.deliver({eventLine("a"), pageLine({"p1", "p2"})});
    // The event came first in the batch, yet lands last. A page replaces the whole history, so
    // applying the lines as they came would lose "a".
    EXPECT_EQ(ids(*f.chat), (std::vector<std::string>{"p1", "p2", "a"}));
    EXPECT_FALSE(f.chat->loading());

    // A reset empties the history and reopens; the rest of its batch is dropped.
    f.deliver({eventLine("b"), TranscriptLine{TranscriptLine::Reset{}}, eventLine("c")});
    EXPECT_TRUE(ids(*f.chat).empty());
    EXPECT_EQ(f.streams.size(), 2u);
    EXPECT_TRUE(f.streams[0]->stopped);

    // A failure after the first page names the follow command; the end marks the stream gone.
    f.deliver({pageLine({"x"})});
    f.deliver({TranscriptLine{TranscriptLine::Failure{failure("gone")}}, TranscriptLine::ended()});
    EXPECT_EQ(f.chat->command().back(), "--follow");
    EXPECT_TRUE(f.chat->ended());
    EXPECT_FALSE(f.chat->hasStream());
    EXPECT_EQ(ids(*f.chat), std::vector<std::string>{"x"});
}

TEST(ChatSessionFollowTest, StaleBatchesAreDropped) {
    ChatFixture f;
    f.open();
    // Copied before close so that it can still be called afterwards, like a batch already on its
    // way when the session was closed.
    auto handler = f.stream().handler;
    f.chat->close();
    handler({pageLine({"late"})});
    // Lets queued work run first; without it the history could be empty just because the batch had
    // not been handled yet.
    f.settle();
    EXPECT_TRUE(f.chat->history().items().empty());
}

TEST(ChatSessionFollowTest, OverflowReloadsAndDefersLines) {
    ChatFixture f;
    f.open();
    std::vector<std::string> page;
    for (int i = 0; i < 390; ++i) page.push_back("p" + std::to_string(i));
    f.deliver({pageLine(page)});
    // 390 and 10 fill the window of 400 exactly, which is still no overflow.
    f.deliver(newEvents(0, 10));
    EXPECT_EQ(f.chat->history().items().size(), 400u);

    f.deliver({pageLine(page)});
    // The hold must be set before the batch that overflows, or the read could finish before the
    // checks on its middle state.
    f.runner->held.insert("transcript u --tail 200");
    f.deliver(newEvents(0, 11));  // one too many: the newest page is read instead
    EXPECT_EQ(f.chat->history().items().size(), 390u);
    ASSERT_TRUE(f.chat->loadingTail());
    f.deliver(newEvents(100, 460));
    // Lines that arrive during the read wait in deferred, which has the same bound: of e100 to
    // e559, the newest 400 start at e160.
    EXPECT_EQ(f.chat->deferred().size(), 400u);
    // One event in the page and 400 deferred make 401, one more than the window holds.
    f.runner->release("transcript u --tail 200", ok(json(R"({"session_id":"s1","events":[{"id":"fresh"}]})")));
    f.settle();
    EXPECT_TRUE(f.chat->deferred().empty());
    // The newest 400 deferred lines are consumed after the page: with it they overflow the window
    // again, so the newest page is read once more instead.
    EXPECT_EQ(ids(*f.chat), std::vector<std::string>{"fresh"});
    EXPECT_EQ(f.runner->commands(), (std::vector<std::string>(2, "transcript u --tail 200")));
    f.runner->release("transcript u --tail 200", ok(json(R"({"session_id":"s1","events":[{"id":"e559"}]})")));
    f.settle();
    EXPECT_FALSE(f.chat->loadingTail());
    EXPECT_EQ(ids(*f.chat), std::vector<std::string>{"e559"});
}

TEST(ChatSessionFollowTest, UnavailablePagesWhileStarting) {
    ChatFixture f;
    auto launch = std::make_shared<SessionLaunch>();
    launch->submitted = true;
    // The launch is submitted and awaited from now on, so an unknown session counts as still
    // starting rather than as unavailable.
    launch->awaitingSince = f.clock->now();
    f.store->setSession("h|u", launch);
    f.open();
    f.deliver({pageLine({}, "session_unknown")});
    EXPECT_FALSE(f.chat->unavailable());
    EXPECT_TRUE(f.chat->hasStream());

    // The stream ends before the first message shows: not an end, the session looks again later.
    f.deliver({TranscriptLine::ended()});
    EXPECT_FALSE(f.chat->ended());
    EXPECT_EQ(f.streams.size(), 1u);
    f.clock->advance(1);
    f.settle();
    EXPECT_EQ(f.streams.size(), 2u);

    // The clock is now 121 past awaitingSince, and the same page that was tolerated above is
    // reported as unavailable.
    f.clock->advance(120);
    f.deliver({pageLine({}, "session_unknown")});
    EXPECT_EQ(f.chat->unavailable(), "The conversation session has not been identified yet.");
    EXPECT_FALSE(f.chat->hasStream());
}

TEST(ChatSessionFollowTest, EarlierPagesFullMessagesAndHits) {
    ChatFixture f;
    f.open();
    TranscriptPage page;
    page.before = "C";
    page.events = std::vector<TranscriptEvent>{};
    f.deliver({TranscriptLine{TranscriptLine::Page{page}}});
    // This reply has no "before", so the cursor is cleared and the second call to earlier finds
    // nothing to ask for.
    f.runner->replies["transcript u --tail 100 --before C"] = ok(json(R"({"events":[{"id":"old"}]})"));
    QCoro::waitFor(f.chat->earlier(f.target, f.storePointer()));
    EXPECT_EQ(ids(*f.chat), std::vector<std::string>{"old"});
    EXPECT_TRUE(f.chat->history().browsing());
    EXPECT_FALSE(f.chat->history().before());
    QCoro::waitFor(f.chat->earlier(f.target, f.storePointer()));  // no cursor: nothing
    EXPECT_EQ(f.runner->calls.size(), 1u);

    f.runner->replies["transcript u --full old"] = ok(json(R"({"id":"old","text":"whole"})"));
    TranscriptEvent old;
    old.id = "old";
    QCoro::waitFor(f.chat->full(old, f.target, f.storePointer()));
    EXPECT_EQ(f.chat->history().items()[0].event.text, "whole");

    HistoryHit hit{"h", "u", "s0", "e2", "x", std::nullopt, std::nullopt};
    // Set before the hit is shown, because both events match: the selection has to land on e2, the
    // hit itself, at index 1, not on the first match.
    f.chat->find().setQuery("needle");
    f.runner->replies["transcript u --session s0 --around e2 --tail 40"] =
        ok(json(R"({"before":"D","events":[{"id":"e1","text":"needle"},{"id":"e2","text":"a needle"}]})"));
    const int revision = f.chat->find().revision();
    QCoro::waitFor(f.chat->showHit(hit, f.target, f.storePointer()));
    EXPECT_EQ(f.chat->contextSession(), "s0");
    EXPECT_EQ(f.chat->find().selected(), 1);
    EXPECT_EQ(f.chat->find().revision(), revision + 1);
    QCoro::waitFor(f.chat->earlier(f.target, f.storePointer()));
    // Earlier pages stay in the hit's session: the context session is added to the command along
    // with its own cursor.
    EXPECT_EQ(f.runner->commands().back(), "transcript u --tail 100 --before D --session s0");

    // Leaving the context reopens the live conversation.
    f.store->setHistoryHit(hit);
    QCoro::waitFor(f.chat->latest(f.target, f.storePointer()));
    EXPECT_FALSE(f.store->historyHit());
    EXPECT_FALSE(f.chat->contextSession());
    EXPECT_TRUE(f.chat->hasStream());
}

// A unit whose name reads as an option ("--host=box-a" would send the command to another host)
// is refused by every conversation command, and nothing runs.
TEST(ChatSessionFollowTest, OptionLikeUnitNamesAreRefused) {
    ChatFixture f;
    const std::string name = "--host=box-a";
    f.frame("h", R"({"units":[{"name":"--host=box-a","session_id":"s1","runtime":"claude"}]})");
    f.store->openTerminal("h", name);
    const TermTarget target{"h", name, name, false};
    // Clears the failure at the end, so the next command has to raise its own. A failed
    // ASSERT_TRUE returns from this lambda alone, and the commands after it are still tried.
    auto refused = [&](const char* what) {
        ASSERT_TRUE(f.chat->failure()) << what;
        EXPECT_EQ(f.chat->failure()->error->message, "refused \"--host=box-a\": a name must not begin with \"-\"")
            << what;
        f.chat->setFailure(std::nullopt);
    };
    QCoro::waitFor(f.chat->open(target, f.storePointer()));
    f.settle();
    EXPECT_TRUE(f.streams.empty());
    EXPECT_FALSE(f.chat->loading());
    refused("open");
    QCoro::waitFor(f.chat->latest(target, f.storePointer()));
    refused("latest");
    // Without a cursor earlier does nothing, so one is set by hand to reach the name check.
    f.chat->history().setBefore("C");
    QCoro::waitFor(f.chat->earlier(target, f.storePointer()));
    EXPECT_FALSE(f.chat->paging());
    refused("earlier");
    TranscriptEvent event;
    event.id = "e1";
    QCoro::waitFor(f.chat->full(event, target, f.storePointer()));
    refused("full");
    QCoro::waitFor(
        f.chat->showHit(HistoryHit{"h", name, "s0", "e2", "x", std::nullopt, std::nullopt}, target, f.storePointer()));
    refused("hit");
    EXPECT_TRUE(f.runner->calls.empty());
}

TEST(ChatSessionFollowTest, DialogReads) {
    ChatFixture f;
    f.frame("h", R"({"units":[{"name":"u","blocked":{"kind":"permission","fingerprint":"F2"}}]})");
    // The fingerprint differs from the F2 in the frame, so this prompt is no longer the current
    // one and no command is run for it.
    Blocked stale;
    stale.fingerprint = "F1";
    QCoro::waitFor(f.chat->readDialog(f.target, stale, f.store.get()));
    EXPECT_TRUE(f.runner->calls.empty());

    Blocked current;
    current.fingerprint = "F2";
    f.runner->replies["dialog u"] =
        ok(json(R"({"blocked":{"kind":"permission","fingerprint":"F2","text":"Allow?"},"screen_tail":"$ "})"));
    QCoro::waitFor(f.chat->readDialog(f.target, current, f.store.get()));
    EXPECT_EQ(f.chat->dialog->text, "Allow?");
    EXPECT_EQ(f.chat->dialogOutput, "$ ");

    // A failed read keeps the last text and reports the failure beside it; passing no prompt at
    // all, further down, clears the dialog.
    f.runner->replies["dialog u"] = failure("unreachable");
    QCoro::waitFor(f.chat->readDialog(f.target, current, f.store.get()));
    EXPECT_TRUE(f.chat->dialogFailure);
    EXPECT_EQ(f.chat->dialog->text, "Allow?");

    QCoro::waitFor(f.chat->readDialog(f.target, std::nullopt, f.store.get()));
    EXPECT_FALSE(f.chat->dialog);
}

}  // namespace
}  // namespace tolvane
