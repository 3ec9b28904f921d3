/*
 * Tests the texts worked out from a lane's unit and the tool's replies, then the pane that asks
 * for those replies and shows them. The pane tests script the runner with replies keyed by the
 * whole command line, open a lane through the fixture, and read back the recorded commands and the
 * labels. Replies and holds must be set before `open()`, because the first load happens inside it.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>

#include "SidebarTestSupport.h"
#include "Tolvane/Sidebar/LaneDetail.h"
#include "Tolvane/Sidebar/LaneDetailText.h"

namespace tolvane {
namespace {

using testing::failure;
using testing::json;
using testing::ok;
using testing::SidebarFixture;
using testing::unitFrom;

// The start at 1000 is the base for the elapsed times below: a clock at 1050 gives 50s.
constexpr std::string_view runningLane = R"({"name":"build","kind":"command","activity":"working","started":1000})";

// The pane is a member of the derived fixture, so it is destroyed before the store it was built
// with.
struct LaneFixture : SidebarFixture {
    std::unique_ptr<LaneDetail> pane;

    // The lane is put in the store and made the shown target before the pane exists, since the
    // pane asks only for the shown target. Calls are cleared just before construction, so what is
    // recorded comes from the pane.
    void open(std::string_view unitJSON, QWidget* chat = nullptr) {
        const Unit unit = unitFrom(unitJSON);
        frame("mac", std::string(R"({"units":[)") + std::string(unitJSON) + "]}");
        store->openTerminal("mac", displayName(unit));
        runner->calls.clear();
        pane = std::make_unique<LaneDetail>(TermTarget{.host = "mac", .target = displayName(unit)}, unit, *store, chat);
        settle();
    }
    // A missing label and an empty one both give an empty string, so tests for absence use
    // `findChild` instead.
    QString text(const char* name) const {
        auto* label = pane->findChild<QLabel*>(QString::fromLatin1(name));
        return label ? label->text() : QString();
    }
};

// A missing spec reads as still loading, while an empty `argv` gives an empty command. In
// `["make",3,"a b"]` the number is dropped and the argument with a space is quoted.
TEST(LaneDetailText, ValuesFromOddDetails) {
    const Unit running = unitFrom(runningLane);
    const Unit done = unitFrom(R"({"name":"build","activity":"done","started":1000})");
    struct Case {
        const char* detail;
        // Refers to the units declared above, which outlive the table.
        const Unit& unit;
        std::string command, elapsed, exit;
    } cases[] = {
        {R"({})", running, "Loading command…", "50s", "Running"},
        {R"({"spec":{"argv":[]}})", running, "", "50s", "Running"},
        {R"({"spec":{"argv":["make",3,"a b"]},"exit":0})", running, "make 'a b'", "50s", "0"},
        {R"({"exit":null})", running, "Loading command…", "50s", "Running"},
        {R"({"exit":null})", done, "Loading command…", "Unknown", "Unknown"},
        {R"({"finished":1030,"exit":2})", done, "Loading command…", "30s", "2"},
        {R"("not an object")", running, "Loading command…", "50s", "Running"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detail);
        const auto detail = json(c.detail);
        EXPECT_EQ(LaneDetailText::commandLine(detail), c.command);
        // With the clock at 1050 a running lane shows 50s; a finish at 1030 fixes it at 30s. A
        // done lane without a finish time has no end to measure to, so it is unknown.
        EXPECT_EQ(LaneDetailText::elapsed(c.unit, detail, 1050), c.elapsed);
        // A null exit means "Running" or "Unknown" depending on the unit's activity, whereas a
        // number is shown as it is.
        EXPECT_EQ(LaneDetailText::exit(c.unit, detail), c.exit);
    }
    // Without a start time nothing can be subtracted, even for a working lane.
    EXPECT_EQ(LaneDetailText::elapsed(unitFrom(R"({"activity":"working"})"), std::nullopt, 1050), "Unknown");
}

TEST(LaneDetailText, FinishedAndResultFallback) {
    // An empty result does not end a working lane, but one with a status does, whatever the
    // activity says.
    EXPECT_FALSE(LaneDetailText::finished(unitFrom(R"({"activity":"working","result":{}})")));
    EXPECT_TRUE(LaneDetailText::finished(unitFrom(R"({"activity":"working","result":{"status":"ok"}})")));
    EXPECT_TRUE(LaneDetailText::finished(unitFrom(R"({"activity":"stopped"})")));
    const Unit unit = unitFrom(R"({"activity":"done","result":{"status":"merged","summary":"All good"}})");
    // A null result in the reply falls back to the one carried by the unit.
    const auto result = LaneDetailText::result(unit, json(R"({"result":null})"));
    EXPECT_EQ(LaneDetailText::status(unit, result), "Status: merged");
    EXPECT_EQ(LaneDetailText::summary(result), "All good");
    // With no result in either place, the status comes from the activity and the summary from a
    // fixed sentence.
    const auto none = LaneDetailText::result(unitFrom(R"({"activity":"failed"})"), std::nullopt);
    EXPECT_EQ(LaneDetailText::status(unitFrom(R"({"activity":"failed"})"), none), "Status: failed");
    EXPECT_EQ(LaneDetailText::summary(none), "No result summary recorded");
    // Responses come out ordered by run key, a before b, and the empty message and the run that is
    // not an object are dropped.
    const auto responses = LaneDetailText::finalResponses(
        json(R"({"exec":{"b":{"last_message":"second"},"a":{"last_message":"first"},"c":{"last_message":""},"d":1}})"));
    EXPECT_EQ(responses, (std::vector<std::pair<std::string, std::string>>{{"a", "first"}, {"b", "second"}}));
    Envelope peek = ok(json(R"({"lines":["one",2,"three"]})"));
    EXPECT_EQ(LaneDetailText::peekLines(peek), (std::vector<std::string>{"one", "three"}));
}

TEST(LaneDetail, RunningCommandLanePollsWhileItIsTheShownTarget) {
    LaneFixture f;
    f.runner->replies["show build"] = ok(json(R"({"spec":{"argv":["make","test"]}})"));
    f.runner->replies["peek build --lines 200"] = ok(json(R"({"lines":["compiling","linking"]})"));
    f.open(runningLane);
    EXPECT_EQ(f.runner->commands(), (std::vector<std::string>{"show build", "peek build --lines 200"}));
    EXPECT_EQ(f.runner->calls[0].host, "mac");
    EXPECT_EQ(f.text("command"), "make test");
    EXPECT_EQ(f.text("log"), "compiling\nlinking");
    // The line is worked out when asked for, so the new clock applies at once: 65 seconds read as
    // 1m.
    f.pane->setClock([] { return 1065.0; });
    EXPECT_EQ(f.pane->elapsedLine(), "Elapsed: 1m · Exit: Running");
    ASSERT_TRUE(f.pane->polling());
    // Steps the polling by hand; one step adds two calls to the first two.
    f.pane->poll();
    f.settle();
    EXPECT_EQ(f.runner->calls.size(), 4u);
    EXPECT_TRUE(f.pane->polling());

    // Another target shown: the next step asks nothing.
    f.store->openTerminal("mac", "other");
    f.pane->poll();
    f.settle();
    EXPECT_EQ(f.runner->calls.size(), 4u);
}

// The reply's null result leaves the unit's own summary to be shown. Elapsed is 1030 - 1000, and a
// finished lane with no exit code shows "Unknown". No `peek` reply is scripted, so the log shows
// its placeholder.
TEST(LaneDetail, FinishedLaneLoadsOnceAndShowsItsResult) {
    LaneFixture f;
    f.runner->replies["show build"] =
        ok(json(R"({"result":null,"finished":1030,"exec":{"r1":{"last_message":"done it"}}})"));
    f.open(R"({"name":"build","kind":"command","activity":"done","started":1000,"result":{"summary":"Built"}})");
    EXPECT_EQ(f.runner->commands(), (std::vector<std::string>{"show build", "peek build --lines 200"}));
    EXPECT_FALSE(f.pane->polling());
    EXPECT_EQ(f.text("log"), "No retained output");
    EXPECT_TRUE(f.pane->findChild<QWidget*>(QStringLiteral("result")));
    EXPECT_EQ(f.pane->elapsedLine(), "Elapsed: 30s · Exit: Unknown");
}

// With a chat below it, the pane sends no `peek` and caps its own scroll area at 260 pixels.
TEST(LaneDetail, AgentLaneShowsOnlyTheResultAboveItsChat) {
    LaneFixture f;
    // Created without a parent; the pane becomes its parent and so deletes it.
    auto* chat = new QWidget;
    f.open(R"({"name":"scout","role":"lane","runtime":"claude","activity":"done","result":{"status":"ok"}})", chat);
    EXPECT_EQ(f.runner->commands(), (std::vector<std::string>{"show scout"}));
    EXPECT_EQ(f.pane->scrollArea()->maximumHeight(), 260);
    EXPECT_EQ(chat->parent(), f.pane.get());
    EXPECT_FALSE(f.pane->findChild<QLabel*>(QStringLiteral("log")));
    EXPECT_TRUE(f.pane->findChild<QWidget*>(QStringLiteral("result")));
}

// A failed `show` does not stop `peek`, and the failed command is kept as separate words.
TEST(LaneDetail, FailedShowKeepsItsCommandWhilePeekFillsTheLog) {
    LaneFixture f;
    f.runner->replies["show build"] = failure("unreachable", "Host down", "Check the tunnel");
    f.runner->replies["peek build --lines 200"] = ok(json(R"({"lines":["tail"]})"));
    f.open(runningLane);
    ASSERT_TRUE(f.pane->failure());
    EXPECT_EQ(f.pane->failedCommand(), (std::vector<std::string>{"show", "build"}));
    EXPECT_EQ(f.pane->lines(), (std::vector<std::string>{"tail"}));

    // Try again starts from a clean state and asks both again.
    f.runner->replies["show build"] = ok(json("{}"));
    // Cleared so that only the commands sent by `retry()` are compared.
    f.runner->calls.clear();
    f.pane->retry();
    f.settle();
    EXPECT_EQ(f.runner->commands(), (std::vector<std::string>{"show build", "peek build --lines 200"}));
    EXPECT_FALSE(f.pane->failure());
}

TEST(LaneDetail, HiddenWindowAsksNothingAndShowingReloads) {
    LaneFixture f;
    // Must come before `open()`, or the first load would already have been sent.
    f.store->setChatVisible(false);
    f.open(runningLane);
    EXPECT_TRUE(f.runner->calls.empty());
    f.store->setChatVisible(true);
    // Becoming visible is enough to load; no `poll()` is needed.
    f.settle();
    EXPECT_EQ(f.runner->commands(), (std::vector<std::string>{"show build", "peek build --lines 200"}));
}

TEST(LaneDetail, ReplyAfterTheOperatorMovedOnIsDropped) {
    LaneFixture f;
    // Holds the reply back so that the target can change while the request is still pending.
    f.runner->held.insert("show build");
    f.open(runningLane);
    f.store->openTerminal("mac", "other");
    f.runner->release("show build", ok(json(R"({"spec":{"argv":["late"]}})")));
    f.settle();
    EXPECT_FALSE(f.pane->detail());
    // `peek` waits for the reply to `show`, and since that reply is dropped it is never sent.
    EXPECT_EQ(f.runner->commands(), (std::vector<std::string>{"show build"}));
}

// A name starting with dashes could be read as an option on the command line, so the pane reports
// a failure without calling the runner.
TEST(LaneDetail, LaneNamedLikeAnOptionNeverReachesTheTool) {
    LaneFixture f;
    f.open(R"({"name":"--host=x","kind":"command","activity":"working"})");
    EXPECT_TRUE(f.runner->calls.empty());
    EXPECT_TRUE(f.pane->failure());
}

}  // namespace
}  // namespace tolvane
