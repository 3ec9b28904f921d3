/*
 * Checks the command palette from its pure helpers up to its effects on a store: scoring a word
 * against a title, arranging recents and groups, ranking a list, then building and running real
 * commands. The first tests pass in hand-made commands and need no store. The later ones each
 * create a fresh ActionsFixture, load it with JSON, set the query or row on the store and call
 * Palette again. That repeated call matters, because the command list is built from the store's
 * state at that moment and an earlier list does not follow later changes.
 */
#include <gtest/gtest.h>

#include "Tolvane/Actions/ActionsTestSupport.h"
#include "Tolvane/Actions/PaletteLayout.h"
#include "Tolvane/Actions/PaletteScoring.h"
#include "Tolvane/Actions/ShellActions.h"

namespace tolvane {
namespace {

using testing::ActionsFixture;

// Only these four fields are filled in, which is enough for layout and ranking; tests that call
// run() take their commands from Palette::commands instead.
PaletteCommand cmd(const char* id, const char* group, const char* title, bool searchOnly = false) {
    PaletteCommand c;
    c.id = QString::fromUtf8(id);
    c.group = QString::fromUtf8(group);
    c.title = QString::fromUtf8(title);
    c.searchOnly = searchOnly;
    return c;
}

// Plain strings let a failed comparison print the ids as readable text, in list order.
std::vector<std::string> ids(const std::vector<PaletteCommand>& list) {
    std::vector<std::string> out;
    for (const auto& c : list) out.push_back(c.id.toStdString());
    return out;
}

std::vector<QString> qs(std::initializer_list<const char*> items) {
    std::vector<QString> out;
    for (const char* i : items) out.push_back(QString::fromUtf8(i));
    return out;
}

// A row's score depends on where the query lands. In "Close terminal", "term" starts a later word
// (80) and "erm" sits inside one (60). "clt" and "lt" both occur there as scattered letters, but
// only "clt" begins with the title's first letter, so it gets 25 and "lt" gets 0. A match found
// only in the rest text ranks below a contiguous title match: 40 at a word start, which includes
// the position after "#", and 15 inside a word.
TEST(PaletteScoring, RulesInOrder) {
    struct Case {
        const char* query;
        const char* title;
        const char* rest;
        int score;
    };
    const Case cases[] = {
        {"close", "Close terminal", "", 100},
        {"term", "Close terminal", "", 80},
        {"erm", "Close terminal", "", 60},
        {"clt", "Close terminal", "", 25},
        {"lt", "Close terminal", "", 0},
        {"c", "Xc", "", 60},
        {"x", "Yxz", "", 60},
        {"ct", "Close terminal over the thirty three", "", 0},  // 36 characters: no fuzzy match
        {"units", "Attach", "alpha · Units", 40},
        {"nits", "Attach", "alpha · Units", 15},
        {"pr", "Fix", "issue#pr", 40},
        {"café", "Cafe\u0301 crème", "", 100},  // canonically equal
        {"ÉTÉ", "été", "", 100},
        {"", "Anything", "", 100},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            PaletteScoring::score(QString::fromUtf8(c.query), QString::fromUtf8(c.title), QString::fromUtf8(c.rest)),
            c.score)
            << c.query << " / " << c.title;
    }
    // The empty string is a subsequence of anything, while each query character uses up one
    // character of the text, so "xx" cannot match a single "x".
    EXPECT_TRUE(PaletteScoring::isSubsequence(QString(), QStringLiteral("x")));
    EXPECT_FALSE(PaletteScoring::isSubsequence(QStringLiteral("xx"), QStringLiteral("x")));
}

TEST(PaletteLayout, RecordingGroupingAndRecents) {
    // Recording an id that is already present moves it to the front without a duplicate. A new id
    // pushes the oldest out, so the list stays at five: adding "f" drops "e".
    EXPECT_EQ(PaletteLayout::recording(QStringLiteral("a"), qs({"b", "a", "c", "d", "e"})),
              qs({"a", "b", "c", "d", "e"}));
    EXPECT_EQ(PaletteLayout::recording(QStringLiteral("f"), qs({"a", "b", "c", "d", "e"})),
              qs({"f", "a", "b", "c", "d"}));

    const std::vector<PaletteCommand> all = {cmd("a", "X", "A"), cmd("b", "Y", "B", true), cmd("c", "X", "C")};
    // The first argument is the visible list, without the search-only "b"; the second is the full
    // table, through which a recent "b" can still be found. The unknown "z" and the repeated "b"
    // are skipped, and "a" moves out of group X instead of showing twice. That leaves b and a
    // under "Recent" and c under "X", hence two headers.
    const auto listed = PaletteLayout::withRecents({all[0], all[2]}, all, qs({"b", "a", "z", "b"}));
    EXPECT_EQ(ids(listed), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(listed[0].group.toStdString(), "Recent");
    EXPECT_EQ(listed[2].group.toStdString(), "X");
    EXPECT_EQ(PaletteLayout::headerCount(listed), 2);
    EXPECT_EQ(PaletteLayout::headerCount({}), 0);

    MemoryPreferences defaults;
    EXPECT_TRUE(PaletteLayout::loadRecents(defaults).empty());
    // A stored value of the wrong type reads as no recents, and saving afterwards replaces it with
    // a proper list.
    defaults.set("paletteRecents", std::string("not a list"));
    EXPECT_TRUE(PaletteLayout::loadRecents(defaults).empty());
    PaletteLayout::saveRecents(qs({"x", "y"}), defaults);
    EXPECT_EQ(PaletteLayout::loadRecents(defaults), qs({"x", "y"}));
}

// A typed query gathers entries of one group together, but an empty query keeps table order even
// where groups alternate, as c, b, a do with X, Y, X.
TEST(PaletteResults, FilterRankAndGroup) {
    auto role = cmd("role-fix", "Create", "Fix abc");
    std::vector<PaletteCommand> entries = {cmd("c", "X", "Other term"), cmd("b", "Y", "My terminal"),
                                           cmd("a", "X", "Terminal"), role, cmd("s", "X", "Secret", true)};
    // A 100, B 80, C 80: grouped by the best entry's group, ties keep table order.
    EXPECT_EQ(ids(Palette::results(entries, QStringLiteral("  term "), {})), (std::vector<std::string>{"a", "c", "b"}));
    // "role-" adds 200 to a fuzzy 25.
    entries.push_back(cmd("t", "X", "Fabc"));
    EXPECT_EQ(ids(Palette::results(entries, QStringLiteral("fc"), {})).front(), "role-fix");
    // Every word must match; the sum ranks.
    EXPECT_EQ(ids(Palette::results(entries, QStringLiteral("my term"), {})), (std::vector<std::string>{"b"}));
    // A search-only entry becomes visible as soon as a query matches it.
    EXPECT_EQ(ids(Palette::results(entries, QStringLiteral("secret"), {})), (std::vector<std::string>{"s"}));
    // Empty query: no search-only entries, recents first.
    EXPECT_EQ(ids(Palette::results(entries, QString(), qs({"s"}))),
              (std::vector<std::string>{"s", "c", "b", "a", "role-fix", "t"}));
}

TEST(PaletteResults, MoveJumpAndRunAgainstTheStore) {
    ActionsFixture f;
    const int n = int(Palette::results(*f.store).size());
    // The wrap-around checks need several rows, and the modulo below needs a non-zero n.
    ASSERT_GT(n, 3);
    f.store->setPaletteIndex(n - 1);
    Palette::move(*f.store, 1);
    EXPECT_EQ(f.store->paletteIndex(), 0);
    Palette::move(*f.store, -1);
    EXPECT_EQ(f.store->paletteIndex(), n - 1);
    // A row beyond the end is wrapped, not clamped first: with n = 10, row 16 moves to 17 % 10 =
    // 7, whereas clamping to 9 and stepping on would give 0.
    f.store->setPaletteIndex(n + 6);
    Palette::move(*f.store, 1);
    EXPECT_EQ(f.store->paletteIndex(), (n + 7) % n);
    Palette::jump(*f.store, false);
    EXPECT_EQ(f.store->paletteIndex(), 0);

    // Running closes first, then acts; the id joins the recents.
    f.store->setPaletteOpen(true);
    f.store->setPaletteQuery("keyboard shortcuts");
    f.store->setPaletteIndex(99);
    // Taken before running, so that back() names the row that jump(true) is about to select.
    const auto list = Palette::results(*f.store);
    ASSERT_FALSE(list.empty());
    Palette::jump(*f.store, true);
    Palette::run(*f.store, false);
    EXPECT_FALSE(f.store->paletteOpen());
    EXPECT_EQ(PaletteLayout::loadRecents(f.recents).front(), list.back().id);

    // An action that reopens the palette leaves it open.
    f.store->setPaletteQuery("search");
    f.store->setPaletteIndex(0);
    f.store->setPaletteOpen(true);
    // This relies on closing before acting; closing afterwards would undo the reopening done by
    // the action.
    Palette::run(*f.store, true);
    EXPECT_TRUE(f.store->paletteOpen());

    // The palette is still open from the previous step, so finding it open afterwards shows that a
    // run with no results stops before the closing step.
    f.store->setPaletteQuery("zzzzqqq");
    Palette::run(*f.store, false);
    EXPECT_TRUE(f.store->paletteOpen());  // nothing to run: nothing changes
}

// Each way of asking for the palette opens it empty, whatever was typed when it last closed;
// the key that opened it closes it again, leaving the query alone.
TEST(PaletteResults, OpensWithAnEmptyQuery) {
    ActionsFixture f;
    ShellActions::perform(ShortcutID::palette, *f.store, f.shell, 0);
    ASSERT_TRUE(f.store->paletteOpen());
    f.store->setPaletteQuery("restart");
    // The selected row is left over as well; opening must reset it, or a fresh list would start
    // with its third row highlighted.
    f.store->setPaletteIndex(2);
    ShellActions::perform(ShortcutID::palette, *f.store, f.shell, 0);
    EXPECT_FALSE(f.store->paletteOpen());
    EXPECT_EQ(f.store->paletteQuery(), "restart");
    ShellActions::perform(ShortcutID::palette, *f.store, f.shell, 0);
    EXPECT_TRUE(f.store->paletteOpen());
    EXPECT_EQ(f.store->paletteQuery(), "");
    EXPECT_EQ(f.store->paletteIndex(), 0);
}

TEST(PaletteCommands, BuiltFromTheStore) {
    ActionsFixture f;
    std::string units;
    // Builds u0 to u9, with a comma before each but the first so that the JSON array stays valid.
    for (int i = 0; i < 10; ++i) units += (i ? "," : "") + std::string(R"({"name":"u)") + std::to_string(i) + "\"}";
    // The second host gives units on "mac" somewhere to move to, and gives the local host a
    // removable counterpart.
    f.store->setInventory(*parseJSON<std::vector<InventoryHost>>(R"([{"id":"mac","local":true},{"id":"box"}])"));
    f.frame("mac", R"({"units":[)" + units + R"(,{"name":"busy","activity":"moving","caps":{"refresh":true},"auto":true,
        "blocked":{"kind":"permission"}}],
        "decisions":[{"id":"d1"},{"id":"d2","question":"Ship?","asker":{"unit":"u1"}}],
        "other":[{"id":"%3","name":"vim","adoptable":{"in_place":true}},{"id":"%4","name":"top"}],
        "history":[{"id":"h1","name":"old"},{"id":"h2","resumable":false},{"name":"noid"}]})");
    const auto list = Palette::commands(*f.store);
    // Returns a pointer into list, valid while list is unchanged, or null when no command has that
    // id; the EXPECT_FALSE checks below rely on the null.
    auto find = [&](const char* id) -> const PaletteCommand* {
        for (const auto& c : list) {
            if (c.id == QString::fromUtf8(id)) return &c;
        }
        return nullptr;
    };
    std::vector<const PaletteCommand*> attach;
    for (const auto& c : list) {
        // The colon straight after the host keeps "attach-pane-mac:" ids out of this count.
        if (c.id.startsWith(QStringLiteral("attach-mac:"))) attach.push_back(&c);
    }
    // Ten numbered units plus "busy". Only the first nine get a digit key, so index 8 has ⌘9 and
    // index 9 has none.
    ASSERT_EQ(attach.size(), 11u);
    EXPECT_EQ(attach[0]->key->toStdString(), "⌘1");
    EXPECT_EQ(attach[8]->key->toStdString(), "⌘9");
    EXPECT_FALSE(attach[9]->key);
    // Without a question the title falls back to the decision's id, and without an asker the
    // subtitle names the operator.
    EXPECT_EQ(find("decision-d1")->title.toStdString(), "d1");
    EXPECT_EQ(find("decision-d1")->subtitle->toStdString(), "operator · mac");
    EXPECT_EQ(find("decision-d2")->subtitle->toStdString(), "u1 · mac");
    EXPECT_EQ(find("dialog-mac:busy")->mark.kind, PaletteMark::Kind::dialog);
    EXPECT_EQ(find("auto-mac:busy")->title.toStdString(), "Auto nudges off — busy");
    EXPECT_TRUE(find("refresh-mac:busy"));
    EXPECT_FALSE(find("refresh-mac:u0"));
    EXPECT_FALSE(find("move-mac:busy"));  // moving: not draggable
    EXPECT_TRUE(find("stop-mac:busy")->destructive);
    EXPECT_EQ(find("move-mac:u0")->subtitle->toStdString(), "mac → box");
    EXPECT_FALSE(find("remove-mac"));
    EXPECT_TRUE(find("remove-box"));
    EXPECT_TRUE(find("adopt-mac:%3"));
    EXPECT_FALSE(find("adopt-mac:%4"));
    EXPECT_TRUE(find("attach-pane-mac:%4"));
    EXPECT_TRUE(find("history-mac:h1"));
    // Only an explicit false hides a history entry; h1 carries no resumable flag and is still
    // offered.
    EXPECT_FALSE(find("history-mac:h2"));
    EXPECT_EQ(find("appearance-light")->title.toStdString(), "Appearance: Light");
    EXPECT_EQ(find("appearance-dark")->key->toStdString(), "⌃⌘3");
    // Compared with the shortcut table instead of a literal, so a changed binding does not break
    // the check.
    EXPECT_EQ(find("refresh-status")->key, Shortcuts::keyText(ShortcutID::reconnect));
    EXPECT_EQ(find("tour")->mark.kind, PaletteMark::Kind::none);
    EXPECT_FALSE(find("reconnect"));
    EXPECT_TRUE(find("show-terminal"));
    EXPECT_FALSE(find("undo-action"));

    // Runs act on the captured values.
    find("restart-mac:u3")->run();
    find("adopt-mac:%3")->run();
    find("auto-mac:busy")->run();
    // The strings follow the order of the runs and reflect the frame's data: in_place adds the
    // flag, and auto being on makes the command switch it off.
    const auto commands = f.commands();
    EXPECT_EQ(commands, (std::vector<std::string>{"restart u3", "adopt %3 --in-place", "auto busy off"}));
}

TEST(PaletteCommands, LaneRolesFollowTheQuery) {
    ActionsFixture f;
    f.store->setFramework(*parseJSON<FrameworkDescribe>(
        R"({"roles":[{"name":"fix issue","ref":{"pattern":"#[0-9]+"}},{"name":"any"},{"name":"bad","ref":{"pattern":"("}}]})"));
    // Rebuilds the commands on each call, because the role entries depend on the store's current
    // query.
    auto roles = [&] {
        std::vector<std::string> out;
        for (const auto& c : Palette::commands(*f.store)) {
            if (c.id.startsWith(QStringLiteral("role-"))) out.push_back(c.title.toStdString());
        }
        return out;
    };
    EXPECT_TRUE(roles().empty());
    f.store->setPaletteQuery("   ");
    EXPECT_TRUE(roles().empty());
    f.store->setPaletteQuery(" #12 ");
    // The query is trimmed before matching. The pattern "(" is not a valid expression, and that
    // role then behaves like one with no pattern.
    EXPECT_EQ(roles(), (std::vector<std::string>{"Fix Issue #12", "Any #12", "Bad #12"}));
    f.store->setPaletteQuery("#12 and more");
    // A pattern has to cover the whole query: "#12" occurs in this text, but the extra words rule
    // the role out.
    EXPECT_EQ(roles(), (std::vector<std::string>{"Any #12 and more", "Bad #12 and more"}));
    // Overlong text yields no role entries, even for the role that has no pattern.
    f.store->setPaletteQuery(std::string(300, 'a'));
    EXPECT_TRUE(roles().empty());

    // The entry opens a lane draft with its role and the trimmed query as the reference, on a
    // fresh start and over a draft already pending with another reference.
    auto runRole = [&](const std::string& query, const QString& id) {
        f.store->setPaletteQuery(query);
        for (const auto& c : Palette::commands(*f.store)) {
            if (c.id == id) c.run();
        }
        const auto session = f.store->pendingSession();
        return session ? session->state.role + "|" + session->state.ref + "|" + session->state.kind : std::string();
    };
    EXPECT_EQ(runRole(" #123 ", QStringLiteral("role-fix issue")), "fix issue|#123|lane");
    // Plants a different reference in the pending draft, so the next run has to overwrite it and
    // not merely reopen the draft.
    f.store->pendingSession()->state.ref = "feature/auth-refresh";
    EXPECT_EQ(runRole("fix-123", QStringLiteral("role-any")), "any|fix-123|lane");
    // The new reference must reach the saved draft too, not just the one in memory.
    EXPECT_NE(f.preferences.string("newDraft.v1").value_or("").find("fix-123"), std::string::npos);
}

// A role without a pattern takes any text: "add machine" finds Add machine… first, not a lane;
// a role whose pattern recognises the query still comes first.
TEST(PaletteCommands, ARoleThatTakesAnyTextDoesNotOutrankTheNamedCommand) {
    ActionsFixture f;
    f.store->setFramework(*parseJSON<FrameworkDescribe>(
        R"({"roles":[{"name":"fix issue","ref":{"pattern":"#[0-9]+"}},{"name":"any"}]})"));
    f.store->setPaletteQuery("add machine");
    ASSERT_FALSE(Palette::results(*f.store).empty());
    EXPECT_EQ(Palette::results(*f.store).front().id.toStdString(), "add-host");
    f.store->setPaletteQuery("#12");
    EXPECT_EQ(Palette::results(*f.store).front().id.toStdString(), "role-fix issue");
}

TEST(PaletteCommands, DraftOptionsWhileADraftIsOpenAndIdle) {
    ActionsFixture f;
    f.store->setInventory(*parseJSON<std::vector<InventoryHost>>(R"([{"id":"mac","local":true}])"));
    f.store->beginNew("agent", "mac", std::string("/src"));
    auto session = f.store->pendingSession();
    ASSERT_TRUE(session);
    // The runtime and host have to match the roster's keys below for its models to be offered; a
    // model's command id joins provider and model id.
    session->state.runtime = "claude";
    session->roster = *parseJSON<ModelsList>(
        R"({"hosts":[{"id":"mac","runtimes":{"claude":{"models":[{"id":"opus","label":"Opus","provider":"anthropic"},{"label":"no id"}]}}}]})");
    // Recent folders are stored per host. "/src" is also the draft's own folder and must be listed
    // only once.
    f.store->sessionPreferences().set("recentFolders.mac", std::vector<std::string>{"/src", "/other"});
    auto drafts = [&] {
        std::vector<std::string> out;
        for (const auto& c : Palette::commands(*f.store)) {
            if (c.id.startsWith(QStringLiteral("draft-")))
                out.push_back(c.id.toStdString() + " " + c.title.toStdString());
        }
        return out;
    };
    const auto list = drafts();
    // Checks for presence only, so further draft options can be added without breaking this test.
    for (const char* expected :
         {"draft-kind:lane Kind: lane", "draft-runtime:codex Runtime: Codex", "draft-host:mac Host: mac",
          "draft-model:default Model: Default", "draft-model:anthropic:opus Model: Opus"}) {
        EXPECT_NE(std::find(list.begin(), list.end(), expected), list.end()) << expected;
    }
    std::vector<std::string> folders;
    for (const auto& entry : list) {
        if (entry.starts_with("draft-folder:")) folders.push_back(entry);
    }
    EXPECT_EQ(folders.size(), 3u);  // the draft's own, "~", then the other recent one
    EXPECT_EQ(folders.front(), "draft-folder:/src Folder: /src");

    for (const auto& c : Palette::commands(*f.store)) {
        if (c.id == QStringLiteral("draft-kind:lane")) c.run();
    }
    EXPECT_EQ(f.store->pendingSession()->state.kind, "lane");
    // session still refers to the store's pending draft after the kind change, so the flag set
    // here is seen by the next build, which then offers no draft options.
    session->busy = true;
    EXPECT_TRUE(drafts().empty());
}

}  // namespace
}  // namespace tolvane
