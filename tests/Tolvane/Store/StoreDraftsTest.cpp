/*
 * Follows the draft of a new session from beginNew through resolution to later edits. beginNew
 * reuses the open draft or restores or creates one, and resolution then reads the config and the
 * roster to fill in what is still blank. The draft is a shared object, so a test keeps its pointer
 * and sees the store's changes in it. Its stored form is JSON text under newDraft.v1, and
 * preferences, replies and frames have to be in place before beginNew.
 */
#include <gtest/gtest.h>

#include "LaunchTestSupport.h"
#include "Tolvane/Store/RecentFolders.h"

namespace tolvane {
namespace {

using namespace tolvane::testing;

TEST(StoreDrafts, NewDraftGetsDefaultHostAndIsResolved) {
    LaunchFixture f;
    f.store->beginNew("agent", "", std::nullopt);
    const auto draft = f.store->pendingSession();
    ASSERT_TRUE(draft);
    f.resolve(draft);
    EXPECT_EQ(draft->state.host, "mac");
    EXPECT_EQ(draft->state.runtime, "claude");  // ascending among the installed and signed in
    EXPECT_EQ(draft->state.cwd, "~");
    EXPECT_FALSE(draft->resolving);
    // The config is read before the roster, and the marks below follow the same order.
    EXPECT_EQ(f.runner->commands(), (std::vector<std::string>{"config get", "models ls --all", "models defaults"}));
    std::vector<std::string> marks;
    for (const auto& [step, at] : draft->timings) marks.push_back(step);
    EXPECT_EQ(marks, (std::vector<std::string>{"new", "config.begin", "config.end", "roster.begin", "roster.end"}));
    // The resolved draft is stored.
    EXPECT_EQ(NewSessionDraft::parse(*f.preferences.string("newDraft.v1"))->state.runtime, "claude");
}

TEST(StoreDrafts, StoredDraftIsRestoredForItsKind) {
    LaunchFixture f;
    NewSessionDraft stored;
    stored.state.kind = "agent";
    stored.state.host = "far";
    stored.state.runtime = "codex";
    stored.state.cwd = "/src/app";
    stored.text = "hello";
    // Written straight to the preferences, as an earlier run would have left it. Resolving a draft
    // overwrites this entry, so the later steps store it again.
    f.preferences.set("newDraft.v1", stored.jsonText());

    f.store->beginNew("orchestrator", "", std::nullopt);
    auto draft = f.store->pendingSession();
    EXPECT_EQ(draft->text, "hello");
    EXPECT_EQ(draft->state.kind, "orchestrator");
    EXPECT_EQ(draft->state.host, "mac");  // another kind: its own default host, runtime resolved anew
    f.resolve(draft);
    EXPECT_EQ(draft->state.runtime, "claude");
    EXPECT_EQ(draft->state.cwd, "~");

    // Same kind: everything stays; a folder chosen by hand survives a kind change.
    stored.folderExplicit = true;
    f.preferences.set("newDraft.v1", stored.jsonText());
    // An open draft would be pointed at the new request instead, so it has to be dropped for the
    // stored one to be read.
    f.store->setPendingSession(nullptr);
    f.store->beginNew("agent", "", std::nullopt);
    draft = f.store->pendingSession();
    EXPECT_EQ(draft->state.host, "far");
    EXPECT_EQ(draft->state.runtime, "codex");
    EXPECT_EQ(draft->state.cwd, "/src/app");

    // An unknown host moves the draft to the default host without folder, runtime or model.
    stored.state.host = "gone";
    f.preferences.set("newDraft.v1", stored.jsonText());
    f.store->setPendingSession(nullptr);
    f.store->beginNew("agent", "", std::nullopt);
    draft = f.store->pendingSession();
    EXPECT_EQ(draft->state.host, "mac");
    EXPECT_EQ(draft->state.runtime, "claude");  // the stored codex is dropped and resolved anew

    // A folder request never restores and marks the folder as chosen by hand.
    f.store->setPendingSession(nullptr);
    f.store->beginNew("agent", "", "/w");
    draft = f.store->pendingSession();
    // The stored draft still has the text "hello"; an empty text shows that it was not used.
    EXPECT_EQ(draft->text, "");
    EXPECT_EQ(draft->state.cwd, "/w");
    EXPECT_TRUE(draft->folderExplicit);

    // An unreadable draft counts as none.
    f.preferences.set("newDraft.v1", std::string(R"({"state":{"kind":"agent"},"text":"x","folderExplicit":false})"));
    f.store->setPendingSession(nullptr);
    f.store->beginNew("agent", "", std::nullopt);
    // The text "x" can be read on its own, but a draft is restored as a whole or not at all.
    EXPECT_EQ(f.store->pendingSession()->text, "");
}

TEST(StoreDrafts, OpenDraftIsPointedAtTheRequest) {
    LaunchFixture f;
    f.store->beginNew("agent", "", std::nullopt);
    auto draft = f.store->pendingSession();
    f.resolve(draft);
    f.store->beginNew("agent", "", "/picked");
    // The same object, not an equal copy: whoever holds the pointer keeps seeing the open draft.
    EXPECT_EQ(f.store->pendingSession(), draft);
    EXPECT_EQ(draft->state.cwd, "/picked");
    EXPECT_EQ(draft->state.runtime, "claude");
    EXPECT_TRUE(draft->folderExplicit);
}

TEST(StoreDrafts, EditRulesForRuntimeHostAndKind) {
    LaunchFixture f;
    // Model choices are remembered by host and runtime, so this one applies to codex on mac.
    f.preferences.set("newModel.mac.codex", ModelSelection{"gpt", "high", "", "openai"}.jsonText());
    f.store->beginNew("agent", "", std::nullopt);
    auto draft = f.store->pendingSession();
    f.resolve(draft);

    // editDraft compares the whole new state with the draft's and applies its rules to what
    // differs. Each edit starts from a fresh copy, since an old one would also undo the changes
    // made in between.
    CreateState next = draft->state;
    next.runtime = "codex";
    f.store->editDraft(draft, next);
    EXPECT_EQ(draft->state.model.model, "gpt");
    EXPECT_TRUE(draft->rememberRuntime);

    next = draft->state;
    next.cwd = "/mine";
    f.store->editDraft(draft, next);
    EXPECT_TRUE(draft->folderExplicit);
    next = draft->state;
    next.host = "far";
    f.store->editDraft(draft, next);
    EXPECT_EQ(draft->state.cwd, "/mine");  // chosen by hand: kept
    // The model chosen for mac is not carried over to far.
    EXPECT_TRUE(draft->state.model.empty());

    next = draft->state;
    next.kind = "lane";
    f.store->editDraft(draft, next);
    EXPECT_TRUE(draft->laneOpen);
    EXPECT_EQ(draft->state.role, "");  // no lane roles in the framework

    // While the draft is busy an edit is ignored, so the kind stays lane.
    draft->busy = true;
    next = draft->state;
    next.kind = "agent";
    f.store->editDraft(draft, next);
    EXPECT_EQ(draft->state.kind, "lane");
}

TEST(StoreDrafts, FolderAllowedRules) {
    LaunchFixture f;
    f.frame("mac", R"({"units":[
        {"name":"l","role":"lane","dir":"/busy","activity":"working"},
        {"name":"w","owns_worktree":true,"dir":"/owned/"},
        {"name":"a","dir":"/shared","activity":"working"},
        {"name":"d","role":"lane","dir":"/done","activity":"done"},
        {"name":"r","role":"lane","dir":"/result","result":{"ok":true}}]})");
    f.frame("far", R"({"units":[{"name":"l2","role":"lane","dir":"/elsewhere"}]})");
    // Paths are compared after cleaning: "/busy/" and "/a/../busy" both meet the lane in /busy,
    // and "/owned" meets "/owned/". A folder inside the worktrees directory is refused, but the
    // directory itself is not. A lane that is done or has a result frees its folder, an ordinary
    // unit does not block one, and the lane in /elsewhere is on another host.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", false},
        {"/repo/.tolvane/worktrees/x", false},
        {"/repo/.tolvane/worktrees/", true},
        {"/busy/", false},
        {"/owned", false},
        {"/shared", true},
        {"/done", true},
        {"/result", true},
        {"/elsewhere", true},
        {"/a/../busy", false},
    };
    for (const auto& [folder, allowed] : cases) {
        EXPECT_EQ(f.store->folderAllowed(folder, "mac"), allowed) << folder;
    }
}

TEST(StoreDrafts, ResolutionPrefersReposThenRecentFolders) {
    LaunchFixture f;
    f.runner->replies["config get"] = ok(json(
        R"({"config":{"defaults":{"agent_runtime":"codex"},"hosts":{"mac":{"repos":{"b":"/repo/b","a":"/busy"}}}}})"));
    f.frame("mac", R"({"units":[{"name":"l","role":"lane","dir":"/busy"}]})");
    // Recorded so that there is a recent folder to lose against the repo; it would be used only if
    // no repo were allowed.
    RecentFolders::use("/recent", "mac", f.preferences);
    f.store->beginNew("agent", "", std::nullopt);
    auto draft = f.store->pendingSession();
    f.resolve(draft);
    // The configured runtime goes before the ascending pick, which gives claude in the other
    // tests.
    EXPECT_EQ(draft->state.runtime, "codex");
    EXPECT_EQ(draft->state.cwd, "/repo/b");  // "a" comes first but a lane works there
}

TEST(StoreDrafts, FailedConfigShowsAndRunGoesOn) {
    LaunchFixture f;
    f.runner->replies["config get"] = failure("timeout", "Timed out");
    f.store->beginNew("agent", "", std::nullopt);
    auto draft = f.store->pendingSession();
    f.resolve(draft);
    ASSERT_TRUE(draft->failure);
    // The draft keeps the command that failed beside the failure, while the roster is still read
    // and supplies the runtime.
    EXPECT_EQ(draft->command, (std::vector<std::string>{"config", "get"}));
    EXPECT_EQ(draft->state.runtime, "claude");
}

TEST(StoreDrafts, StartedLaunchIsLeftAloneByAPendingRun) {
    LaunchFixture f;
    f.runner->held.insert("config get");
    f.store->beginNew("agent", "", std::nullopt);
    auto draft = f.store->pendingSession();
    EXPECT_TRUE(draft->resolving);
    // Set while the config reply is outstanding: a target means that the launch has started. The
    // run checks this when it goes on, so it writes neither failure nor runtime and never asks for
    // the roster.
    draft->target = TermTarget{"mac", "a", "a", false};
    f.runner->release("config get", failure("x"));
    f.settle();
    EXPECT_FALSE(draft->failure);
    EXPECT_FALSE(draft->resolving);
    EXPECT_EQ(draft->state.runtime, "");
    EXPECT_EQ(f.runner->commands(), (std::vector<std::string>{"config get"}));
}

TEST(StoreDrafts, RecentFoldersMoveToTheFrontAndKeepEight) {
    MemoryPreferences prefs;
    for (int i = 1; i <= 8; ++i) RecentFolders::use("/f" + std::to_string(i), "h", prefs);
    // The list runs from f8 down to f1 by now. Using f4 again moves it and adds nothing, so the
    // size stays 8; f9 then pushes out f1, the one used longest ago.
    RecentFolders::use("/f4", "h", prefs);
    auto list = RecentFolders::list("h", prefs);
    EXPECT_EQ(list.front(), "/f4");
    EXPECT_EQ(list.size(), 8u);
    RecentFolders::use("/f9", "h", prefs);
    list = RecentFolders::list("h", prefs);
    EXPECT_EQ(list.size(), 8u);
    EXPECT_EQ(std::count(list.begin(), list.end(), "/f1"), 0);
}

TEST(StoreDrafts, DefaultHostAndBusyGuard) {
    LaunchFixture f;
    EXPECT_EQ(f.store->defaultDraftHost("agent"), "mac");
    f.preferences.set("newHost.agent", std::string("far"));
    EXPECT_EQ(f.store->defaultDraftHost("agent"), "far");
    // A remembered host counts only while the inventory knows it; otherwise the default is mac
    // again, and "local" once the inventory is empty.
    f.preferences.set("newHost.agent", std::string("gone"));
    EXPECT_EQ(f.store->defaultDraftHost("agent"), "mac");
    f.store->setInventory({});
    EXPECT_EQ(f.store->defaultDraftHost("agent"), "local");

    // A queued launch makes the store busy, and beginNew then returns without creating a draft.
    f.store->setLaunchQueued(true);
    EXPECT_TRUE(f.store->launchBusy());
    f.store->beginNew("agent", "", std::nullopt);
    EXPECT_FALSE(f.store->pendingSession());
}

TEST(StoreDrafts, MockModeSavesNothing) {
    LaunchFixture f(Environment{{"TOLVANE_MOCK", "1"}});
    // Stored directly, past the store, so that both a restore and a save would show: the new draft
    // would have the text "kept", or the entry would change to "typed".
    f.preferences.set("newDraft.v1", NewSessionDraft{{}, "kept", false}.jsonText());
    f.store->beginNew("agent", "", std::nullopt);
    EXPECT_EQ(f.store->pendingSession()->text, "");
    f.store->pendingSession()->text = "typed";
    f.store->saveNewDraft(f.store->pendingSession());
    EXPECT_EQ(NewSessionDraft::parse(*f.preferences.string("newDraft.v1"))->text, "kept");
}

}  // namespace
}  // namespace tolvane
