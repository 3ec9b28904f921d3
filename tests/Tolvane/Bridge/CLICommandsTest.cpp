/*
 * Compares the word lists built for each backend command with the exact words expected. Builders
 * that take names from outside return either the words or a failure envelope, so the tests unwrap
 * the result before comparing it. The three themes are that optional parts appear only when given,
 * that free text starting with a dash is joined to its option or put behind "--", and that a name
 * starting with a dash is refused. The host and --json are mostly left out here, as CLIArgs::full
 * adds them later.
 */
#include <gtest/gtest.h>

#include "Tolvane/Bridge/CLICommands.h"

namespace tolvane {
namespace {

using Words = std::vector<std::string>;
namespace C = CLICommands;

TEST(CLICommands, LinesOfTheCommandSet) {
    // Text with a leading dash travels as one word, as in --text=-5 apples and --full=-e1, while
    // the empty answer remains a separate empty word. Machine and unit are joined as mac:u1, and a
    // target of nullopt becomes "all". The unit in the attach row contains a colon itself, so only
    // the first colon in mac:main:%1 separates the machine.
    const std::pair<C::Line, Words> cases[] = {
        {C::peek("u1"), {"peek", "u1", "--lines", "200"}},
        {C::send("u1", "-5 apples", {{"/tmp/a.png"}, std::nullopt, true, false}),
         {"send", "u1", "--text=-5 apples", "--attach", "/tmp/a.png", "--queue"}},
        {C::answerText("d1", ""), {"answer", "d1", "--text", "", "--operator"}},
        {C::answerAccept("d1"), {"answer", "d1", "--accept", "--operator"}},
        {C::dialogChoose("u1", 2, "fp"), {"dialog", "u1", "--choose", "2", "--fingerprint", "fp", "--operator"}},
        {C::moveCheck("mac", "u1", std::nullopt), {"move", "check", "mac:u1", "--to", "all"}},
        {C::move("mac", "u1", "box", "now"), {"move", "mac:u1", "--to", "box", "--when", "now"}},
        {C::adoptReparent("%3", "lead"),
         {"adopt", "%3", "--reparent", "--role", "orchestrator", "--as", "lead", "--wait", "14400"}},
        {C::transcriptBefore("u1", "c9", "s1"),
         {"transcript", "u1", "--tail", "100", "--before", "c9", "--session", "s1"}},
        {C::transcriptFull("u1", "-e1", std::nullopt), {"transcript", "u1", "--full=-e1"}},
        {C::hostRemove("box"), {"host", "rm", "box", "--force"}},
        {C::attach("mac", "main:%1", true), {"attach", "mac:main:%1", "--shell"}},
        {C::hostSetSlots("box", 3), {"host", "set", "box", "--slots", "3"}},
    };
    for (const auto& [line, words] : cases) {
        // The streamed message is evaluated only when the assertion fails, which matters because
        // error() may be read only if there are no words. ASSERT rather than EXPECT keeps the next
        // line from dereferencing a refusal.
        ASSERT_TRUE(line) << *line.error().error->message;
        EXPECT_EQ(*line, words);
    }
    // Search and status return plain words with no refusal to unwrap. The query is free text and
    // stands behind "--", so even "--force me" is accepted and remains a single word.
    EXPECT_EQ(C::search("--force me"), (Words{"search", "--limit", "30", "--", "--force me"}));
    EXPECT_EQ(C::status(5), (Words{"status", "--host", "all", "--watch", "--interval", "5", "--json"}));
}

// Names from outside never reach the tool as options.
TEST(CLICommands, OptionLikeNamesAreRefused) {
    // Each row puts the dashed word where a unit, host, provider or similar name belongs. The
    // transcript rows matter because --host=box-a would otherwise redirect the call to another
    // machine.
    const C::Line refused[] = {
        C::show("--force"),
        C::hostRemove("-rf"),
        C::unitVerb("stop", "--all"),
        C::answerAccept("--accept-all"),
        C::adoptInPlace("-t"),
        C::providerVerb("rm", "--everything"),
        C::moveCheck("-x", "u", "box"),
        C::attach("--evil", "t", false),
        C::frameworkUse("--help"),
        C::transcriptTail("--host=box-a", true),
        C::transcriptAround("--host=box-a", "s", "e"),
        C::transcriptBefore("--host=box-a", "c", std::nullopt),
        C::transcriptFull("--host=box-a", "e", "s"),
    };
    for (const auto& line : refused) {
        ASSERT_FALSE(line) << line->front();
        EXPECT_EQ(line.error().ok, false);
        EXPECT_TRUE(Envelopes::refusedName(line.error()));
        // The message must quote the offending name; searching for a quote followed by a dash
        // finds it whatever the name is.
        EXPECT_NE(line.error().error->message->find("\"-"), std::string::npos);
    }
}

}  // namespace
}  // namespace tolvane

namespace tolvane {
namespace {

TEST(CLICommands, SessionsQueuesModelsAndSettings) {
    using Words = std::vector<std::string>;
    namespace C = CLICommands;
    // The first set leaves the optional fields empty and the second fills them. Empty strings must
    // vanish from the command rather than appear as options with empty values, and the trailing
    // list is appended word for word.
    C::StartOptions agent{"", "agent", "H", "", "", "", false, {}};
    C::StartOptions full{"N", "agent", "H", "codex", "D", "P", true, {"--model", "m"}};
    // Some rows carry a rule. Lane flags given as b, a come out as --a --b, so their order is
    // stable, whereas the queue order is kept as given because it is the request itself. The
    // unattended host needs a confirmation naming both mode and host; "ask" needs none. A prompt
    // of blanks is dropped. laneRun puts --json before "--", or make would receive it. Revision 0
    // is a real value and is sent. The evacuate dry run lacks --operator, and the provider row
    // asks for --stdin instead of carrying a key among its words.
    const std::pair<C::Line, Words> cases[] = {
        {C::start(agent), {"start", "--role", "agent", "--host", "H", "--idle"}},
        {C::start(full),
         {"start", "N", "--role", "agent", "--host", "H", "--runtime", "codex", "--cwd", "D", "--prompt", "P",
          "--worktree", "--model", "m"}},
        {C::lane("R", "F", "H", "", "", {"b", "a"}, {}), {"lane", "R", "F", "--host", "H", "--a", "--b"}},
        {C::laneRun("", "H", {"make", "-j3"}), {"lane", "run", "", "--host", "H", "--json", "--", "make", "-j3"}},
        {C::hostAdd("box-b", "box", "unattended", "Box"),
         {"host", "add", "box-b", "--ssh", "box", "--permissions", "unattended", "--label", "Box", "--confirm",
          "unattended box-b"}},
        {C::hostAdd("box", "box", "ask", ""), {"host", "add", "box", "--ssh", "box", "--permissions", "ask"}},
        {C::hostSetupPrompt("claude", "  "), {"host", "setup-prompt", "--runtime", "claude"}},
        {C::hostSetupPrompt("claude", "-v please"), {"host", "setup-prompt", "--runtime", "claude", "--", "-v please"}},
        {C::hostDeploy("box"), {"host", "deploy", "box"}},
        {C::evacuate("box", "idle", false, true), {"evacuate", "box", "--when", "idle", "--dry-run"}},
        {C::evacuate("box", "now", true, false),
         {"evacuate", "box", "--when", "now", "--include-orchestrators", "--operator"}},
        {C::rename("u", "new"), {"rename", "u", "new"}},
        {C::set("u", {{"--model", "m"}, {"--effort", "high"}}, "idle"),
         {"set", "u", "--model", "m", "--effort", "high", "--apply", "idle"}},
        {C::queueReorder("u", {"b", "a"}, 0), {"queue", "reorder", "u", "b", "a", "--revision", "0"}},
        {C::queueEdit("u", "m1", 4, "-x"), {"queue", "edit", "u", "m1", "--revision", "4", "--text=-x"}},
        {C::queueCancel("u", "m1", 4), {"queue", "cancel", "u", "m1", "--revision", "4"}},
        {C::modelsCtx("claude", "50%", "box"), {"models", "ctx", "claude", "50%", "--host", "box"}},
        {C::modelsUse("codex", "gpt", "p1", std::nullopt), {"models", "use", "codex", "gpt", "--provider", "p1"}},
        {C::providersAdd("p1", "P", "https://x", "chat"),
         {"providers", "add", "p1", "--name", "P", "--base-url", "https://x", "--wire-api", "chat", "--stdin"}},
        {C::frameworkSettings("depth", "-1"), {"framework", "settings", "depth", "--", "-1"}},
        {C::unitCommands("u", true), {"unit-commands", "u", "--refresh"}},
    };
    for (const auto& [line, words] : cases) {
        ASSERT_TRUE(line) << *line.error().error->message;
        EXPECT_EQ(*line, words);
    }
    // Outside names that read as options are refused.
    EXPECT_FALSE(C::rename("u", "--host=other"));
    // The second name is checked as strictly as the first: the unit "u" is fine here, and the
    // message id alone causes the refusal.
    EXPECT_FALSE(C::queueCancel("u", "--all", 1));
    EXPECT_FALSE(C::hostAdd("-x", "box", "ask", ""));
}

}  // namespace
}  // namespace tolvane
