/*
 * Runs a store against a fixture and checks what it sends, what it queues and what it tells.
 * Frames feed units and decisions in as JSON, coroutine methods are run to their end with waitFor,
 * and the outcome is read from the runner's recorded calls, the answer queue and the toast.
 * Replies and held commands are keyed by the command's words joined with blanks, so they must be
 * set before the call that uses them. ShellState is shared and outlives a fixture, so two tests
 * reset its page as their last step.
 */
#include <gtest/gtest.h>

#include "StoreTestSupport.h"
#include "Tolvane/Store/ShellState.h"

namespace tolvane {
namespace {

using namespace tolvane::testing;

// The parse result is dereferenced unchecked, so the text has to be JSON that parses as a
// Decision. Fields left out of the text, even the id, are part of what some tests check.
Decision decision(std::string_view text) { return *parseJSON<Decision>(text); }

TEST(StoreDecisions, ListedOldestFirstInHostOrder) {
    StoreFixture f;
    // Host b is fed before host a, so a1 standing before b1 in the result cannot come from the
    // order of arrival.
    f.frame("b", R"({"decisions":[{"id":"b1","created":5},{"id":"b2","status":"closed"},{"id":"b3"}]})");
    f.frame("a", R"({"decisions":[{"id":"a1","created":5,"status":"delivery_unknown"}]})");
    std::vector<std::string> ids;
    for (const auto& [host, d] : f.store->decisions()) ids.push_back(*d.id);
    // b3 has no created and sorts before the dated ones; a1 and b1 tie at 5 and go by host, a
    // before b. The closed b2 is left out, while a1 stays listed although its delivery is unknown.
    EXPECT_EQ(ids, (std::vector<std::string>{"b3", "a1", "b1"}));
}

TEST(StoreDecisions, AnswerRoads) {
    StoreFixture f;
    f.launch();
    // Delivery unknown: nothing is sent again.
    EXPECT_FALSE(QCoro::waitFor(f.store->answer(
        decision(R"({"id":"d","status":"moving","moving_from_status":"delivery_unknown"})"), "h", "x", false)));
    EXPECT_TRUE(f.runner->calls.empty());

    // Moving: queued without a call.
    EXPECT_TRUE(QCoro::waitFor(f.store->answer(decision(R"({"id":"d1","status":"moving"})"), "h", "yes", false)));
    EXPECT_TRUE(f.runner->calls.empty());
    EXPECT_EQ(f.store->toast()->message, "Queued; sent after the move");
    // True from answer does not have to mean delivered: here no call was made and the answer only
    // waits in the queue.
    EXPECT_EQ(f.store->answers().items().size(), 1u);

    // A plain answer; the backend says the unit is moving: queued after the failure toast.
    f.runner->replies["answer d2 --text=-5 --operator"] = failure("decision_moving");
    // The text -5 travels as --text=-5, one word with its flag, because a separate word that
    // starts with a dash could be read as an option. Ordinary text such as x goes as a word of its
    // own.
    EXPECT_TRUE(QCoro::waitFor(f.store->answer(decision(R"({"id":"d2","status":"open"})"), "h", "-5", false)));
    EXPECT_EQ(f.runner->calls.back().host, "h");
    // d1 from the step above is still queued, so the new entry is looked for at the back. The
    // entry keeps the host, the text and the accept flag, which is what a later send needs to
    // rebuild the command.
    EXPECT_EQ(f.store->answers().items().back(), (QueuedAnswer{"d2", "h", "-5", false}));

    // An id the tool would read as an option never reaches it.
    f.runner->calls.clear();
    // No text together with true is the accept form, so the id is checked on this road too, not
    // just for typed answers.
    EXPECT_FALSE(
        QCoro::waitFor(f.store->answer(decision(R"({"id":"--all","status":"open"})"), "h", std::nullopt, true)));
    EXPECT_TRUE(f.runner->calls.empty());
    // The refusal happens before any call, so no reply exists to explain it; the store raises the
    // error toast itself.
    EXPECT_TRUE(f.store->toast()->error);
}

TEST(StoreDecisions, AnswerReportsWhetherItWasDelivered) {
    StoreFixture f;
    f.launch();
    const Decision open = decision(R"({"id":"d","status":"open"})");
    struct Case {
        std::optional<Envelope> reply;  // none: the fake's success
        bool delivered;
    };
    // Two error codes count as delivered: the decision already has an answer, or the answer may
    // have arrived. An unreachable host and a failure with an empty code count as not delivered.
    const std::vector<Case> cases{
        {std::nullopt, true},
        {failure("already_answered"), true},
        {failure("decision_delivery_unknown"), true},
        {failure("unreachable"), false},
        {failure(""), false},
    };
    for (const auto& c : cases) {
        // The cases share one runner, so the reply of the case before has to go first; otherwise
        // the case without a reply would be given an old failure instead of the default success.
        f.runner->replies.erase("answer d --text x --operator");
        if (c.reply) f.runner->replies["answer d --text x --operator"] = *c.reply;
        EXPECT_EQ(QCoro::waitFor(f.store->answer(open, "h", "x", false)), c.delivered)
            << (c.reply && c.reply->error ? c.reply->error->code.value_or("") : "ok");
    }
    // Without an id there is no command to build, so the answer counts as not delivered.
    EXPECT_FALSE(QCoro::waitFor(f.store->answer(decision(R"({"status":"open"})"), "h", "x", false)));
}

// A delivered answer names the decision it answered; a reply with a message of its own, or a
// failure, is told as before.
TEST(StoreDecisions, ADeliveredAnswerNamesItsDecision) {
    StoreFixture f;
    f.launch();
    // The leading blanks and the second line check how the toast shortens a question: only the
    // first line is used, trimmed, which leaves "Ship the release?".
    const Decision asked = decision(R"({"id":"d","status":"open","question":"  Ship the release?\nIt is tagged."})");
    EXPECT_TRUE(QCoro::waitFor(f.store->answer(asked, "h", "yes", false)));
    ASSERT_TRUE(f.store->toast());
    EXPECT_EQ(f.store->toast()->message, "Answered: Ship the release?");
    EXPECT_FALSE(f.store->toast()->error);
    // A decision without a question is named by its id instead.
    EXPECT_EQ(TolvaneStore::answeredMessage(decision(R"({"id":"d9"})")), "Answered decision d9");

    // A message in the reply takes the place of the "Answered:" text, even though the question is
    // still known.
    f.runner->replies["answer d --text yes --operator"] = ok(json(R"({"message":"Sent to planner"})"));
    QCoro::waitFor(f.store->answer(asked, "h", "yes", false));
    EXPECT_EQ(f.store->toast()->message, "Sent to planner");
    f.runner->replies["answer d --text yes --operator"] = failure("unreachable", "ssh timed out");
    QCoro::waitFor(f.store->answer(asked, "h", "yes", false));
    EXPECT_TRUE(f.store->toast()->error);
}

TEST(StoreDecisions, MachineSetupNeedsAnExplicitYes) {
    StoreFixture f;
    f.launch();
    // The action kind host.add is what sends an accepted decision to host approve instead of
    // answer.
    const Decision proposal = decision(R"({"id":"p1","action":{"kind":"host.add"}})");
    // No recommendation and an empty reply: an ordinary answer, never an approval.
    QCoro::waitFor(f.store->answer(proposal, "h", std::nullopt, false));
    // The empty reply is still passed as a word after --text, which shows as two blanks in the
    // joined command.
    EXPECT_EQ(f.runner->commands(), (std::vector<std::string>{"answer p1 --text  --operator"}));

    f.runner->calls.clear();
    QCoro::waitFor(f.store->answer(proposal, "h", std::nullopt, true));
    ASSERT_FALSE(f.runner->calls.empty());
    EXPECT_EQ(joined(f.runner->calls[0].words), "host approve p1 --operator");
    // The approval is given a timeout of its own, 600.
    EXPECT_EQ(f.runner->calls[0].timeout, 600);
    // The approval is listed only while it runs; once the call has ended the list must be empty
    // again.
    EXPECT_TRUE(f.store->machineApprovals().empty());

    f.runner->calls.clear();
    f.runner->replies["host approve p2 --operator"] = failure("denied", "no");
    // The accept flag is false here, yet the text equals the recommendation "ok", and that counts
    // as the explicit yes: the command is host approve, not answer.
    QCoro::waitFor(f.store->answer(decision(R"({"id":"p2","recommendation":"ok","action":{"kind":"host.add"}})"), "h",
                                   "ok", false));
    EXPECT_TRUE(f.store->machineApprovalFailures().contains("p2"));
    // The failure is kept under the decision's id, and the toast carries the full command line
    // with the program name and --json added to the words that were run.
    EXPECT_EQ(f.store->toast()->command, "tolvane host approve p2 --operator --json");
}

TEST(StoreDecisions, RetryGoesToTheDecisionsCurrentHost) {
    StoreFixture f;
    f.launch();
    // Both answers are queued for host old. The frames below then show d1 open on new and d2 still
    // moving on old, so the pass has one answer to send and one to hold back.
    f.store->answers().put({"d1", "old", "yes", false});
    f.store->answers().put({"d2", "old", "no", false});
    f.frame("old", R"({"decisions":[{"id":"d2","status":"moving"}]})");
    f.frame("new", R"({"decisions":[{"id":"d1","status":"open"}]})");
    // Clears whatever the launch and the frames have caused, so the count below belongs to this
    // pass alone.
    f.runner->calls.clear();
    QCoro::waitFor(f.store->resendQueuedAnswers());
    ASSERT_EQ(f.runner->calls.size(), 1u);
    EXPECT_EQ(joined(f.runner->calls[0].words), "answer d1 --text yes --operator");
    EXPECT_EQ(f.runner->calls[0].host, "new");
    // d2 is neither sent nor dropped, and its entry is unchanged.
    EXPECT_EQ(f.store->answers().items(), (std::vector<QueuedAnswer>{{"d2", "old", "no", false}}));

    // A pass started while another sends the same answer skips it.
    f.frame("old", R"({"decisions":[{"id":"d2","status":"open"}]})");
    f.runner->calls.clear();
    // The command must be held before the first pass starts. That pass then stays suspended on its
    // reply, which is the state the second pass has to meet.
    f.runner->held.insert("answer d2 --text no --operator");
    auto first = f.store->resendQueuedAnswers();
    // Waiting on the second pass would never end if it sent d2 as well, since that command is
    // held; it returns because it skips the answer in flight.
    QCoro::waitFor(f.store->resendQueuedAnswers());
    EXPECT_EQ(f.runner->calls.size(), 1u);
    // already_answered counts as delivered, so the first pass takes d2 out of the queue despite
    // the failure reply.
    f.runner->release("answer d2 --text no --operator", failure("already_answered"));
    QCoro::waitFor(first);
    EXPECT_TRUE(f.store->answers().items().empty());
}

// The backend refuses a queued answer while its unit still moves: the answer waits without a
// word, tried again after a wait that grows, or at once when the feed shows the move went on.
TEST(StoreDecisions, AQueuedAnswerWaitsQuietlyForItsMove) {
    StoreFixture f;
    f.launch();
    const std::string line = "answer d1 --accept --operator";
    f.runner->replies[line] = failure("decision_moving", "unit is moving");
    // The decision stays open in every frame and only the activity of the asking unit changes. The
    // store has to find the move through asker.unit, not through the decision's own status.
    const auto frame = [&](std::string_view activity) {
        f.frame("h", R"({"units":[{"name":"jobs","activity":")" + std::string(activity) +
                         R"("}],"decisions":[{"id":"d1","status":"open","asker":{"unit":"jobs"}}]})");
    };
    frame("moving");
    // The first send is refused with decision_moving, and answer still returns true because the
    // answer is now queued.
    EXPECT_TRUE(QCoro::waitFor(f.store->answer(f.store->decisions()[0].second, "h", std::nullopt, true)));
    ASSERT_EQ(f.store->answers().items().size(), 1u);
    const auto sends = [&] { return std::ranges::count(f.runner->commands(), line); };
    // A toast is allowed as long as it is not an error, since queueing the answer may show one.
    const auto quiet = [&] { return !f.store->toast() || !f.store->toast()->error; };
    EXPECT_EQ(sends(), 1);

    // A frame and a beat every second, as the feed sends them while the unit moves.
    std::vector<long> sent;
    for (int second = 1; second <= 20; ++second) {
        f.clock->advance(1);
        frame("moving");
        f.store->apply(FeedLine{FeedLine::Beat{"h"}});
        // Settling before the count lets a send started by the frame or the beat be recorded in
        // the second it belongs to.
        f.settle();
        sent.push_back(sends());
        EXPECT_TRUE(quiet()) << "second " << second;
    }
    // Tried again after 5 s, then after 10 s more: not at every frame.
    EXPECT_EQ(sent[3], 1);
    EXPECT_EQ(sent[5], 2);
    EXPECT_EQ(sent[13], 2);
    EXPECT_EQ(sent[16], 3);
    EXPECT_EQ(f.store->answers().items().size(), 1u);

    // The unit arrives: sent at once, and done; the delivery is told once, as a send's is.
    int told = 0;
    // Connected after the loop, so toasts from the waiting time are not counted. The signal can
    // also report a toast that was taken away, hence the second condition.
    QObject::connect(f.store.get(), &TolvaneStore::changed, [&](TolvaneStore::Field field) {
        if (field == TolvaneStore::Field::toast && f.store->toast()) ++told;
    });
    // The refusal is removed before the idle frame, because that frame sends at once; with no
    // entry the runner answers with success.
    f.runner->replies.erase(line);
    frame("idle");
    f.settle();
    // Three sends came from the waiting time and one from the arrival, well before the next wait
    // would have run out.
    EXPECT_EQ(sends(), 4);
    EXPECT_TRUE(f.store->answers().items().empty());
    ASSERT_TRUE(f.store->toast());
    EXPECT_FALSE(f.store->toast()->error);
    // A second idle frame finds the queue empty, so it must neither send nor raise another toast.
    frame("idle");
    f.settle();
    EXPECT_EQ(told, 1);

    // Another failure is told, once for its wait.
    f.runner->replies[line] = failure("unreachable", "ssh timed out");
    // Put straight into the queue, so the next frame makes the first send of this entry, not a
    // call to answer.
    f.store->answers().put({"d1", "h", std::nullopt, true});
    frame("idle");
    f.settle();
    frame("idle");
    f.settle();
    // Two frames give one send, 4 + 1 = 5: the clock does not advance between them, so the wait
    // after the failure is still running. An idle unit alone does not cut that wait short.
    EXPECT_EQ(sends(), 5);
    ASSERT_TRUE(f.store->toast());
    EXPECT_TRUE(f.store->toast()->error);
}

TEST(StoreDecisions, AnAnswerInFlightIsNotSentTwiceAndSurvivesAQuit) {
    StoreFixture f;
    f.launch();
    const Decision open = decision(R"({"id":"d","status":"open","recommendation":"Apply now"})");
    const std::string sent = "answer d --text Apply now --operator";
    // A held command is recorded as a call but gets no reply until it is released, which keeps the
    // answer in flight for the checks below.
    f.runner->held.insert(sent);
    auto picked = f.store->answer(open, "h", "Apply now", false);
    EXPECT_TRUE(f.store->answerInFlight("d"));
    // A second answer (Accept all, a key press) while the first is on its way goes nowhere.
    EXPECT_FALSE(QCoro::waitFor(f.store->answer(open, "h", std::nullopt, true)));
    // Nor does the retry pass send a queued copy meanwhile.
    f.store->answers().put({"d", "h", "older", false});
    f.frame("h", R"({"decisions":[{"id":"d","status":"open"}]})");
    QCoro::waitFor(f.store->resendQueuedAnswers());
    // The frame shows d open, so the queued copy could be sent; the mark for the answer in flight
    // is what stops it.
    EXPECT_EQ(f.runner->commands(), (std::vector<std::string>{sent}));

    // Quitting with the reply outstanding: the answer is queued before the calls are ended.
    std::vector<QueuedAnswer> queuedWhenEnding;
    // The hook copies the queue at the moment the calls are ended. Looking after shutdown would
    // not show which of the two came first.
    f.endCalls = [&] { queuedWhenEnding = f.store->answers().items(); };
    f.store->shutdown();
    // The answer in flight replaces the queued "older" for the same decision, so the queue holds
    // one entry for d, not two.
    const std::vector<QueuedAnswer> kept{{"d", "h", "Apply now", false}};
    EXPECT_EQ(queuedWhenEnding, kept);
    // The ended call's failure leaves it queued for the next launch.
    f.runner->release(sent, failure("cancelled"));
    EXPECT_FALSE(QCoro::waitFor(picked));
    EXPECT_EQ(f.store->answers().items(), kept);
    // The in-flight mark must go on failure too, or d could not be answered again, as it is just
    // below.
    EXPECT_FALSE(f.store->answerInFlight("d"));

    // A reply that confirms delivery after all takes it out again.
    f.runner->held.insert(sent);
    auto late = f.store->answer(open, "h", "Apply now", false);
    f.store->shutdown();
    f.runner->release(sent, ok());
    EXPECT_TRUE(QCoro::waitFor(late));
    EXPECT_TRUE(f.store->answers().items().empty());
}

TEST(StoreDialogs, RefusedKindsAndDoublePresses) {
    StoreFixture f;
    f.launch();
    // The two refusals have different causes: login is refused although it has a fingerprint, and
    // question is refused because its fingerprint is missing.
    QCoro::waitFor(f.store->chooseDialog("h", "u", Blocked{"login", {}, {}, "fp", {}, {}}, 1, false));
    QCoro::waitFor(f.store->chooseDialog("h", "u", Blocked{"question", {}, {}, {}, {}, {}}, 1, false));
    EXPECT_TRUE(f.runner->calls.empty());

    const std::string command = "dialog u --choose 1 --fingerprint fp --operator";
    // Holding the first press keeps the dialog marked as being answered, so the same press again
    // returns without a call.
    f.runner->held.insert(command);
    auto first = f.store->chooseDialog("h", "u", Blocked{"question", {}, {}, "fp", {}, {}}, 1, false);
    QCoro::waitFor(f.store->chooseDialog("h", "u", Blocked{"question", {}, {}, "fp", {}, {}}, 1, false));
    EXPECT_EQ(f.runner->calls.size(), 1u);
    f.runner->release(command, failure("dialog_closed"));
    QCoro::waitFor(first);
    // dialog_closed is told as an error but also counts the dialog as cleared, and the mark is
    // lifted so that the unit can be answered again.
    EXPECT_TRUE(f.store->answeringDialogs().empty());
    EXPECT_TRUE(f.store->toast()->error);
    EXPECT_EQ(f.store->clearedDialogs().size(), 1u);
}

TEST(StoreDialogs, AdoptionNamesTheUnitAnswered) {
    StoreFixture f;
    f.launch();
    // The name in the adopt reply is used from here on: the dialog command and the cleared entry
    // say "adopted", not "%3". Adoption has to come first, as it supplies that name.
    f.runner->replies["adopt %3 --in-place"] = ok(json(R"({"unit":{"name":"adopted"}})"));
    QCoro::waitFor(f.store->chooseDialog("h", "%3", Blocked{"permission", {}, {}, "fp", {}, {}}, 2, true));
    EXPECT_EQ(
        f.runner->commands(),
        (std::vector<std::string>{"adopt %3 --in-place", "dialog adopted --choose 2 --fingerprint fp --operator"}));
    EXPECT_TRUE(f.store->clearedDialogs().contains({"h", "adopted"}));
}

TEST(StoreTerminals, OpeningClosingAndModes) {
    struct CountingChat : ChatSessionBase {
        using ChatSessionBase::ChatSessionBase;
        int closed = 0;
        // Only counts and does not call the base, so each close the store asks for is seen as one.
        void close() override { ++closed; }
    };
    StoreFixture f;
    auto chat = std::make_shared<CountingChat>(f.preferences, false);
    f.store->setChat(chat);
    f.store->openHistoryHit(HistoryHit{"h", "u", "s", "e", "", {}, {}});
    f.store->openTerminal("h", "u");
    EXPECT_EQ(chat->closed, 2);  // the hit's own close, then the change of target
    EXPECT_TRUE(f.store->historyHit());
    EXPECT_EQ(f.store->terminal()->title, "u");
    f.store->openTerminal("h", "u");
    EXPECT_EQ(chat->closed, 2);  // the shown target keeps its stream
    // True is the terminal view and false the chat view. Leaving chat closes its stream; coming
    // back closes nothing, so the count stays at 3.
    f.store->setTerminalMode("h|u", true);
    EXPECT_EQ(chat->closed, 3);
    f.store->setTerminalMode("h|u", false);
    EXPECT_EQ(chat->closed, 3);

    // The target %1 is set to chat beforehand, yet opening it switches the mode to true. Moving to
    // another target also drops the history hit, which opening u again had kept.
    f.store->setTerminalMode("h|%1", false);
    f.store->openTerminal("h", "%1");
    EXPECT_TRUE(f.store->terminalModes().at("h|%1"));
    EXPECT_FALSE(f.store->historyHit());
    f.store->reconnectTerminal();
    EXPECT_EQ(f.store->termGeneration(), 1);
    f.store->closeTerminal();
    EXPECT_FALSE(f.store->terminal());
}

TEST(StoreTerminals, TakeoverKeysFoldersAndComposing) {
    StoreFixture f;
    // Marks mac as the local host. The folder checks at the end depend on it.
    f.runner->replies["host ls"] = ok(json(R"({"hosts":[{"id":"mac","local":true}]})"));
    QCoro::waitFor(f.store->reloadInventory());
    f.frame("mac",
            R"({"units":[{"name":"lane1","role":"lane","runtime":"claude","session_id":"s","started":7},)"
            R"({"name":"agent","dir":"/src"},{"name":"done","activity":"done"},{"name":"cmd","kind":"command"}]})");
    f.frame("ssh", R"({"units":[{"name":"far","dir":"/remote"}]})");
    const TermTarget lane{"mac", "lane1", "", false};
    // The key is host, unit, session and start time. A new session under the same unit name gets
    // another key, so an earlier takeover does not carry over to it.
    EXPECT_EQ(f.store->takeoverKey(lane), "mac|lane1|s|7");
    EXPECT_EQ(f.store->takeoverKey({"mac", "ghost", "", false}), "mac|ghost|unknown");
    // A lane cannot be composed to until its key is among the taken over ones; the ordinary unit
    // agent needs no such step.
    EXPECT_FALSE(f.store->canCompose(lane));
    f.store->insertTakenOver(f.store->takeoverKey(lane));
    EXPECT_TRUE(f.store->canCompose(lane));
    EXPECT_TRUE(f.store->canCompose({"mac", "agent", "", false}));
    EXPECT_FALSE(f.store->canCompose({"mac", "done", "", false}));
    EXPECT_FALSE(f.store->canCompose({"mac", "cmd", "", false}));

    auto launch = std::make_shared<SessionLaunch>();
    f.store->setSession("mac|new", launch);
    EXPECT_TRUE(f.store->canCompose({"mac", "new", "", false}));
    // The store holds the same launch object, so setting the flag here is enough: a submitted
    // launch no longer allows composing.
    launch->submitted = true;
    EXPECT_FALSE(f.store->canCompose({"mac", "new", "", false}));

    f.store->openTerminal("mac", "agent");
    EXPECT_EQ(f.store->terminalFolder(), "/src");
    f.store->openTerminal("ssh", "far");
    // The unit has a folder, /remote, but its host is not the local one, so no folder is offered.
    EXPECT_EQ(f.store->terminalFolder(), std::nullopt);
}

TEST(StoreTerminals, DetachLogsUnderTheBackendHome) {
    StoreFixture f;
    f.env["TOLVANE_HOME"] = "/tmp/th";
    f.store->detach({"evacuate", "mac"}, std::string("mac"));
    ASSERT_EQ(f.runner->detached.size(), 1u);
    const std::string& log = f.runner->detached[0].second;
    EXPECT_TRUE(log.starts_with("/tmp/th/jobs/adopt-")) << log;
    EXPECT_TRUE(log.ends_with(".log"));
    // Between the prefix and the four characters of ".log" stands a name of 36 characters.
    EXPECT_EQ(log.size(), std::string("/tmp/th/jobs/adopt-").size() + 36 + 4);
    EXPECT_EQ(f.store->toast()->message, "Done");
}

TEST(StoreRoster, CachedForAMinuteAndClearedByModelCommands) {
    StoreFixture f;
    f.runner->replies["models ls --all"] = failure("x");
    f.runner->replies["models defaults"] = ok(json(R"({"host":"h"})"));
    // One roster request makes two calls, models ls and models defaults. The failure of the first
    // leaves hosts unset and does not stop the second.
    auto first = QCoro::waitFor(f.store->roster("h", false));
    EXPECT_FALSE(first.first.hosts);
    EXPECT_EQ(first.second.host, "h");
    EXPECT_EQ(f.store->toast()->command, "tolvane models ls --host h --json");
    QCoro::waitFor(f.store->roster("h", false));
    // Still 2 calls: the roster is served from the cache although half of it failed.
    EXPECT_EQ(f.runner->calls.size(), 2u);
    f.clock->advance(61);
    QCoro::waitFor(f.store->roster("h", false));
    EXPECT_EQ(f.runner->calls.size(), 4u);
    QCoro::waitFor(f.store->action({"models", "set"}, std::nullopt, true));
    QCoro::waitFor(f.store->roster("h", false));
    // The models command makes one call and drops the cached roster, so the next request makes two
    // more: 4 + 1 + 2 = 7.
    EXPECT_EQ(f.runner->calls.size(), 7u);

    QCoro::waitFor(f.store->moveDetail("m1"));
    QCoro::waitFor(f.store->moveDetail("m1"));
    f.clock->advance(5);
    QCoro::waitFor(f.store->moveDetail("m1"));
    // Of three requests for the same move, the second is served from the cache and the third,
    // after 5 s, calls again: 7 + 2 = 9.
    EXPECT_EQ(f.runner->calls.size(), 9u);
}

TEST(StoreComposing, NotReadyOffersToSendWhenReady) {
    StoreFixture f;
    f.runner->replies["send u --text hi"] = failure("not_ready");
    QCoro::waitFor(f.store->send("h", "u", "hi", false));
    ASSERT_TRUE(f.store->toast());
    EXPECT_EQ(f.store->toast()->retryLabel, "Send when ready");
    // The retry returns before its send is done, so the test settles before it looks at the
    // commands.
    f.store->toast()->retry();
    f.settle();
    EXPECT_EQ(f.runner->commands().back(), "send u --text hi --queue");
    EXPECT_EQ(f.runner->calls.back().host, "h");
}

TEST(StoreTerminals, OpeningAHistoryHit) {
    // A live unit is selected in the sidebar; a closed conversation stands under History.
    for (const bool live : {true, false}) {
        SCOPED_TRACE(live ? "live unit" : "closed conversation");
        StoreFixture f;
        if (live) f.frame("h", R"({"units":[{"name":"u","activity":"idle"}]})");
        ShellState::shared().setPage(SidebarPage::needsYou);
        // Starts in terminal mode, so that the switch to chat below is a real change.
        f.store->setTerminalMode("h|u", true);

        f.store->openHistoryHit(HistoryHit{"h", "u", "s1", "e9", "", {}, {}});
        EXPECT_EQ(f.store->historyHit()->event_id, "e9");
        EXPECT_EQ(f.store->terminal()->id(), "h|u");
        EXPECT_FALSE(f.store->terminalModes().at("h|u"));  // shown as chat
        EXPECT_EQ(ShellState::shared().panel().id(), live ? "unit:h:u" : "page:history");
        EXPECT_EQ(ShellState::shared().page(), live ? SidebarPage::needsYou : SidebarPage::history);
    }
    ShellState::shared().setPage(SidebarPage::needsYou);
}

TEST(StoreTerminals, AHistoryHitOpensTheFindWithTheSearchedText) {
    struct RecordingFind : ConversationFindBase {
        // Left empty until setQuery is called, which keeps "never called" apart from "called with
        // an empty text".
        std::optional<std::string> query;
        bool earlierMode = false;
        int shown = 0;
        void show() override { ++shown; }
        void setQuery(std::string q) override { query = std::move(q); }
        bool earlier() const override { return earlierMode; }
    };
    struct FindChat : ChatSessionBase {
        using ChatSessionBase::ChatSessionBase;
        RecordingFind recording;
        ConversationFindBase& find() override { return recording; }
    };
    struct Case {
        const char* name;
        std::string searched;
        bool sheetShown;
        bool earlier;
        std::optional<std::string> query;
    };
    // The searched text reaches the find only when there is one, no sheet is shown and the find is
    // not in its earlier history. In the other cases setQuery is not called at all.
    const std::vector<Case> cases{
        {"from the sheet", "deploy", false, false, "deploy"},
        {"a sheet still shown", "deploy", true, false, std::nullopt},
        {"the find bar's earlier history", "deploy", false, true, std::nullopt},
        {"nothing searched", "", false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoreFixture f;
        auto chat = std::make_shared<FindChat>(f.preferences, false);
        // The recorder and the store must be set up in full before the hit is opened, since
        // opening it is what reads them.
        chat->recording.earlierMode = c.earlier;
        f.store->setChat(chat);
        f.store->historySearch().setQuery(c.searched);
        if (c.sheetShown) f.store->setSheet(AppSheet::shortcuts());
        f.store->openHistoryHit(HistoryHit{"h", "u", "s1", "e9", "", {}, {}});
        EXPECT_EQ(chat->recording.query, c.query);
        // The find is shown once in each case, with or without a text.
        EXPECT_EQ(chat->recording.shown, 1);
    }
    ShellState::shared().setPage(SidebarPage::needsYou);
}

}  // namespace
}  // namespace tolvane
