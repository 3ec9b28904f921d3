/*
 * Checks how a filled-in create form becomes a command line, and how a launch keeps its marks and
 * its expanded state. The kind, the plain flag and the filled fields together choose between
 * "start", "lane" and "lane run". Values typed by the user must not be readable as options.
 */
#include <gtest/gtest.h>

#include "Tolvane/Store/LaunchCommand.h"
#include "Tolvane/Store/SessionLaunch.h"

namespace tolvane {
namespace {

using Words = std::vector<std::string>;

// Host "H" is set here because it appears in each expected command line.
CreateState form(std::string kind) {
    CreateState s;
    s.kind = std::move(kind);
    s.host = "H";
    return s;
}

TEST(LaunchCommand, WorkedCommandLines) {
    struct Case {
        std::string name;
        CreateState state;
        bool plain;
        Words argv;
    };
    CreateState full = form("agent");
    // A prompt replaces --idle: the cases that use "start" without one carry --idle, this one does
    // not.
    full.prompt = "P";
    full.cwd = "D";
    full.runtime = "codex";
    full.worktree = true;
    CreateState named = form("orchestrator");
    named.name = "N";
    CreateState laneRole = form("lane");
    laneRole.role = "R";
    laneRole.ref = "F";
    // Given as b, a, the flags come out as --a --b, so the order is fixed and does not follow the
    // input.
    laneRole.flags = {"b", "a"};
    laneRole.model.effort = "high";
    CreateState laneRun = form("lane");
    laneRun.name = "N";
    // "-C2" may keep its dash because it follows the "--" separator.
    laneRun.command = {"C1", "-C2"};
    CreateState laneEmpty = form("lane");
    CreateState other = form("reviewer");
    other.model.effort = "low";
    // laneRole appears twice: as a plain session it loses role, ref and flags but keeps the
    // effort, while the framework form uses them all.
    const std::vector<Case> cases = {
        {"bare agent", form("agent"), false, {"start", "--role", "agent", "--host", "H", "--idle"}},
        {"agent with prompt",
         full,
         false,
         {"start", "--role", "agent", "--host", "H", "--runtime", "codex", "--cwd", "D", "--prompt", "P",
          "--worktree"}},
        {"name first", named, false, {"start", "N", "--role", "orchestrator", "--host", "H", "--idle"}},
        {"lane as plain session",
         laneRole,
         true,
         {"start", "--role", "lane", "--host", "H", "--idle", "--effort", "high"}},
        {"framework lane", laneRole, false, {"lane", "R", "F", "--host", "H", "--a", "--b", "--effort", "high"}},
        {"command lane", laneRun, false, {"lane", "run", "N", "--host", "H", "--json", "--", "C1", "-C2"}},
        {"empty command lane", laneEmpty, false, {"lane", "run", "", "--host", "H", "--json", "--"}},
        {"other kind", other, false, {"start", "--role", "reviewer", "--host", "H", "--idle", "--effort", "low"}},
    };
    for (const auto& c : cases) {
        const auto argv = LaunchCommand::argv(c.state, c.plain);
        // Building can be refused with an empty result, so this must hold before the dereference
        // below.
        ASSERT_TRUE(argv) << c.name;
        EXPECT_EQ(*argv, c.argv) << c.name;
    }
}

TEST(LaunchCommand, OutsideWordsCannotBecomeOptions) {
    CreateState s = form("agent");
    s.name = "--rm";
    // A name stands as a bare word, so one with a leading dash refuses the whole command.
    EXPECT_FALSE(LaunchCommand::argv(s, true));
    s = form("agent");
    s.prompt = "-x";
    // A prompt can be attached to its option with "=", so it is passed on instead of refused.
    EXPECT_EQ(*LaunchCommand::argv(s, true), (Words{"start", "--role", "agent", "--host", "H", "--prompt=-x"}));
}

TEST(SessionLaunch, NewLaunchStateAndMarks) {
    SessionLaunch launch(form("agent"), 10);
    ASSERT_EQ(launch.timings.size(), 1u);
    EXPECT_EQ(launch.timings[0], (std::pair<std::string, double>{"new", 10}));
    EXPECT_TRUE(launch.expanded);
    EXPECT_FALSE(launch.busy || launch.submitted || launch.resolving || launch.laneOpen || launch.frameworkDispatch);
    launch.record("start.begin", 11);
    launch.record("start.begin", 12);
    // The first time for a mark wins: 11 stays and 12 is ignored.
    EXPECT_EQ(launch.timings.back(), (std::pair<std::string, double>{"start.begin", 11}));
    launch.markSubmitted();
    EXPECT_TRUE(launch.submitted);
    EXPECT_FALSE(launch.expanded);
    // Only the first submission collapses the form; a later one leaves a reopened form open.
    launch.expanded = true;
    launch.markSubmitted();
    EXPECT_TRUE(launch.expanded);
}

}  // namespace
}  // namespace tolvane
