/*
 * Tests the logic behind moving a unit between machines without building a widget or running a
 * command. JSON literals are parsed into reports, plans and move details, then passed to the code
 * that decides whether a move may start, builds its command line and words its plan. The stepper
 * cases turn a move's event log into one dot colour per phase, in the order MoveWords::phases
 * gives. Most tests are tables in which each row pins down one rule, often by changing a single
 * field of the row before it.
 */
#include <gtest/gtest.h>

#include "Tolvane/Hosts/Moves/MoveDetailView.h"
#include "Tolvane/Hosts/Moves/MovePlanText.h"
#include "Tolvane/Hosts/Moves/MoveSheetState.h"
#include "Tolvane/Sidebar/MovePhase.h"
#include "Tolvane/Sidebar/SidebarDrag.h"

namespace tolvane {
namespace {

// The parse result is used without a check, so the literal must be valid JSON for a report.
MoveReport moveReport(std::string_view json) { return *parseJSON<MoveReport>(json); }

// The route is always mac:api to box. The timing keeps its default, which the command line test
// shows to be "idle".
MoveSheetState moveState(std::string_view report, std::set<std::string> leave = {}) {
    MoveSheetState state{.pending = {{"mac", "api"}, "box"}};
    state.leave = std::move(leave);
    state.report = moveReport(report);
    return state;
}

TEST(MovePayload, RoundTripsAndRefusesAnythingElse) {
    const MoveSource source{"mac", "api"};
    // The payload is three fields parted by tabs: a fixed marker, the host and the unit. The
    // refused ones have an empty host, an empty unit, a fourth field, a capital in the marker,
    // another marker, and spaces for tabs.
    EXPECT_EQ(SidebarDrag::decode(SidebarDrag::payload(source)), source);
    for (const char* bad : {"tolvane-move\t\tapi", "tolvane-move\tmac\t", "tolvane-move\tmac\tap\ti",
                            "Tolvane-move\tmac\tapi", "other\tmac\tapi", "tolvane-move mac api"}) {
        EXPECT_FALSE(SidebarDrag::decode(bad)) << bad;
    }
}

TEST(MoveSheetState, CanMoveAndAfterBlockers) {
    struct Case {
        const char* report;
        std::set<std::string> leave;
        bool canMove;
        bool after;
    };
    // A failing check blocks the move even when the verdict is "ok", unless it is leavable and its
    // id is in the leave set. Once every failing check is left behind, a "fail" verdict no longer
    // blocks either. A "fail" with just a warning stays blocked, as there is nothing to leave.
    // Levels ignore case, unlike verdicts, and a waiting check allows the move but makes it run
    // after the blockers.
    const Case cases[] = {
        {R"({})", {}, false, false},
        {R"({"verdict":"ok"})", {}, true, false},
        {R"({"verdict":"OK"})", {}, false, false},  // verdicts compare exactly
        {R"({"verdict":"maybe"})", {}, false, false},
        {R"({"verdict":"fail","checks":[{"id":"a","level":"warn"}]})", {}, false, false},
        {R"({"verdict":"ok","checks":[{"id":"a","level":"fail","leavable":true}]})", {"a"}, true, false},
        {R"({"verdict":"ok","checks":[{"id":"a","level":"fail","leavable":true}]})", {}, false, false},
        {R"({"verdict":"ok","checks":[{"id":"a","level":"fail"}]})", {"a"}, false, false},
        {R"({"verdict":"fail","checks":[{"id":"a","level":"FAIL","leavable":true}]})", {"a"}, true, false},
        {R"({"verdict":"fail","checks":[{"level":"fail","leavable":true}]})", {""}, true, false},  // no id: ""
        {R"({"verdict":"wait","checks":[{"id":"w","status":"wait"}]})", {}, true, true},
        {R"({"verdict":"ok","checks":[{"id":"i"}]})", {}, true, false},  // neither field: info
    };
    for (const Case& c : cases) {
        const MoveSheetState state = moveState(c.report, c.leave);
        EXPECT_EQ(state.canMove(), c.canMove) << c.report;
        EXPECT_EQ(state.afterBlockers(), c.after) << c.report;
    }
    // Without a report there is no verdict, so a fresh state can't move.
    EXPECT_FALSE(MoveSheetState{}.canMove());
}

TEST(MoveSheetState, CommandLines) {
    MoveSheetState state = moveState(R"({"verdict":"ok"})");
    EXPECT_EQ(*state.argv(),
              (std::vector<std::string>{"move", "mac:api", "--to", "box", "--when", "idle", "--detach"}));
    // The ids are given as zeta, alpha but come out sorted, because the set orders them; the
    // command line is therefore the same however the user picked them. The waiting check is what
    // adds --after-blockers.
    state = moveState(R"({"verdict":"wait","checks":[{"status":"wait"}]})", {"zeta", "alpha"});
    state.when = "now";
    EXPECT_EQ(*state.argv(), (std::vector<std::string>{"move", "mac:api", "--to", "box", "--when", "now", "--leave",
                                                       "alpha,zeta", "--after-blockers", "--detach"}));
    // The preflight uses the same route and timing but carries neither the leave list nor
    // --detach.
    EXPECT_EQ(*moveCheckArgs(state.pending, "now"),
              (std::vector<std::string>{"move", "check", "mac:api", "--to", "box", "--when", "now"}));
    // A host that reads like an option never reaches the tool.
    EXPECT_FALSE(moveCheckArgs({{"-x", "api"}, "box"}, "idle"));
}

TEST(MovePhase, LabelsAndOrder) {
    // With no phase known the label is a general word. Known names match by exact case, so "GO"
    // isn't "go" and comes back unchanged.
    EXPECT_EQ(MovePhase::label(std::nullopt), "moving");
    EXPECT_EQ(MovePhase::label("go"), "handing over");
    EXPECT_EQ(MovePhase::label("GO"), "GO");
    // The stepper draws its dots in this order, and the dot tables in this file rely on it.
    EXPECT_EQ(MoveWords::phases.front(), "quiesce");
    EXPECT_EQ(MoveWords::phases.back(), "release");
}

TEST(MovePlanText, PermissionNote) {
    // Wraps the permissions in a plan and the plan in a report; the closing "}}" ends both.
    const auto note = [](const char* perms) {
        return MovePlanText::permissionNote(moveReport(std::string(R"({"plan":{"permissions":)") + perms + "}}"), "mac",
                                            "box");
    };
    // The text names both modes, while the longer info explains the destination's mode, since that
    // is where the unit will run.
    const auto raised = note(R"({"source":"ask","dest":"unattended"})");
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->text, "Asks first on mac · Full Access on box");
    EXPECT_EQ(raised->info,
              "Any command, no sandbox, no questions. What can go wrong: Commands can delete files, expose secrets or "
              "change remote services. Use only on a machine you would let a stranger type on.");
    // A missing source still gives a note and reads "Unknown". A destination mode that isn't
    // recognised reads "unknown", and its info falls back to a general line with nothing after the
    // last colon.
    EXPECT_EQ(note(R"({"dest":"auto"})")->text, "Unknown on mac · Auto-review on box");
    const auto odd = note(R"({"source":"ask","dest":"yolo"})");
    EXPECT_EQ(odd->text, "Asks first on mac · unknown on box");
    EXPECT_EQ(odd->info, "Review destination permissions. What can go wrong: ");
    // Equal modes need no note, and neither does a plan or report that says nothing about
    // permissions.
    EXPECT_FALSE(note(R"({"source":"auto","dest":"auto"})"));
    EXPECT_FALSE(note(R"({})"));
    EXPECT_FALSE(MovePlanText::permissionNote(moveReport("{}"), "mac", "box"));
}

TEST(MovePlanText, CarriesLeavesAndSummary) {
    EXPECT_EQ(MovePlanText::carryCounts({}), "0 commits · 0 staged · 0 unstaged · 0 untracked · 0 ignored · 0.0 MB");
    // Counts that are left out read as 0. The ignored examples don't add to the ignored count: two
    // are listed, yet the line says 0 ignored. 12.34 MB is rounded to one decimal, 12.3.
    const auto carry = *parseJSON<CarryCounts>(R"({"commits":3,"unstaged":2,"untracked":1,"mb":12.34,
                                                   "ignored_examples":["a.env","b.log"]})");
    EXPECT_EQ(MovePlanText::carryCounts(carry),
              "3 commits · 0 staged · 2 unstaged · 1 untracked · 0 ignored · 12.3 MB");
    EXPECT_EQ(MovePlanText::ignoredExamples(carry), "a.env, b.log");

    // The same path stands in both lists and is returned twice. Paths not carried come first, so
    // the one with a reason is at index 1.
    const auto plan = *parseJSON<MovePlan>(R"({"workspace":{"not_carried":[{"path":"x"}],
        "left_behind":[{"path":"x","why":"big"}]}})");
    const auto paths = MovePlanText::leftPaths(plan);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[1].why, "big");

    // Just the first check can be offered. The second has a failing status but its level, "warn",
    // takes precedence; the third has no id to put on the command line; the fourth isn't leavable.
    const auto report = moveReport(R"({"checks":[
        {"id":"a","level":"FAIL","leavable":true,"title":"Node modules","detail":"rebuilt there"},
        {"id":"b","level":"warn","status":"fail","leavable":true},
        {"level":"fail","leavable":true},
        {"id":"c","level":"fail"}]})");
    const auto leavable = leavableChecks(report);
    ASSERT_EQ(leavable.size(), 1u);
    EXPECT_EQ(MovePlanText::leaveLabel(leavable[0]), "Leave behind · Node modules");
    EXPECT_EQ(MovePlanText::leaveInfo(leavable[0]), "rebuilt there");

    struct Case {
        const char* plan;
        std::vector<std::string> summary;
    };
    // Below 60 the estimate is given in seconds; from 60 on it is whole minutes, rounded down, so
    // 119 / 60 gives 1. An estimate of 0 is left out, as is an empty repo, while the history size
    // is shown even at 0.0 MB. A plan without a session strategy reads as "resume".
    const Case cases[] = {
        {R"({"estimated_seconds":90})", {"resume", "0.0 MB history", "~1 min"}},
        {R"({"estimated_seconds":59})", {"resume", "0.0 MB history", "~59 s"}},
        {R"({"estimated_seconds":60})", {"resume", "0.0 MB history", "~1 min"}},
        {R"({"estimated_seconds":119})", {"resume", "0.0 MB history", "~1 min"}},
        {R"({"estimated_seconds":0})", {"resume", "0.0 MB history"}},
        {R"({"session":{"strategy":"fresh"},"workspace":{"repo":"","history_mb":2.24},"model":{"value":"opus"},
            "deps":["node","uv"]})",
         {"fresh", "2.2 MB history", "model opus", "installs node", "installs uv"}},
        {R"({"workspace":{"repo":"api"}})", {"resume", "api", "0.0 MB history"}},
    };
    for (const Case& c : cases) EXPECT_EQ(MovePlanText::summary(*parseJSON<MovePlan>(c.plan)), c.summary) << c.plan;
}

TEST(MoveStepper, PhasesFromTheEventLog) {
    using T = P::TokenName;
    struct Case {
        const char* detail;
        std::vector<T> dots;  // quiesce … release
        std::string focus;
        bool failed;
        std::optional<std::string> duration;
    };
    // Short names keep the tables readable: finished, failed, current and not reached.
    const T ok = T::okDot, bad = T::badDot, now = T::accent, off = T::text4;
    // A phase listed under "phases" counts as finished, but an event overrides that: transfer is
    // listed and still shows as failed, and prepare as current. The duration belongs to the phase
    // in focus: 1500 ms gives "1.5 s", 999 stays "999 ms", a missing ms reads as 0, and a phase
    // that isn't listed has none. When freeze is listed twice, with 999 and 1, the first entry
    // counts. An unknown phase such as "warmup" can have the focus but has no dot.
    const Case cases[] = {
        {R"({"events":[{"phase":"transfer","status":"failed"}],
             "phases":[{"name":"quiesce","ms":5},{"name":"freeze","ms":6},{"name":"snapshot","ms":7},
                       {"name":"transfer","ms":1500}]})",
         {ok, ok, ok, bad, off, off, off, off, off},
         "transfer",
         true,
         "1.5 s"},
        {R"({"events":[{"phase":"prepare","status":"running"}],
             "phases":[{"name":"quiesce"},{"name":"freeze"},{"name":"snapshot"},{"name":"transfer"},{"name":"prepare"}]})",
         {ok, ok, ok, ok, now, off, off, off, off},
         "prepare",
         false,
         "0 ms"},
        {R"({"events":[{"phase":"release","status":"done"}],
             "phases":[{"name":"quiesce"},{"name":"freeze"},{"name":"snapshot"},{"name":"transfer"},{"name":"prepare"},
                       {"name":"start"},{"name":"verify"},{"name":"go"},{"name":"release","ms":1000}]})",
         {ok, ok, ok, ok, ok, ok, ok, ok, ok},
         "release",
         false,
         "1.0 s"},
        // Capitalised statuses are neither failed nor finished.
        {R"({"events":[{"phase":"go","status":"Failed"}]})",
         {off, off, off, off, off, off, off, now, off},
         "go",
         false,
         std::nullopt},
        // A failure without a phase marks nothing; the latest done phase is the focus.
        {R"({"events":[{"status":"error"}],"phases":[{"name":"freeze","ms":999},{"name":"freeze","ms":1}]})",
         {off, ok, off, off, off, off, off, off, off},
         "freeze",
         false,
         "999 ms"},
        {R"({})", {off, off, off, off, off, off, off, off, off}, "quiesce", false, std::nullopt},
        {R"({"events":[{"phase":"warmup"}],"phases":[{"name":"warmup","ms":3}]})",
         {off, off, off, off, off, off, off, off, off},
         "warmup",
         false,
         "3 ms"},
    };
    for (const Case& c : cases) {
        const auto values = MoveStepperValues::of(*parseJSON<MoveShow>(c.detail));
        std::vector<T> dots;
        // Colours are asked for in phase order, so each position in the expected list belongs to
        // one fixed phase.
        for (auto phase : MoveWords::phases) dots.push_back(values.dotColor(std::string(phase)));
        EXPECT_EQ(dots, c.dots) << c.detail;
        EXPECT_EQ(values.focus, c.focus) << c.detail;
        EXPECT_EQ(values.failed.has_value(), c.failed) << c.detail;
        EXPECT_EQ(values.duration(), c.duration) << c.detail;
    }
}

TEST(MoveStepper, RecoveryCommands) {
    // A command given as a string is used as it stands. One given as a list is joined for a shell:
    // the number 3 is skipped, and it's becomes 'it'\''s' so that the quote survives pasting.
    // Other values, or none, give an empty string.
    EXPECT_EQ(recoveryCommand(JSONValue::string("tolvane move resume m1")), "tolvane move resume m1");
    EXPECT_EQ(recoveryCommand(*JSONValue::parse(R"(["tolvane","move",3,"it's"])")), "tolvane move 'it'\\''s'");
    EXPECT_EQ(recoveryCommand(JSONValue::number(1)), "");
    EXPECT_EQ(recoveryCommand(std::nullopt), "");
}

}  // namespace
}  // namespace tolvane
