/*
 * Checks the flat list of rows that SidebarRows::build makes from the store, the shell and the
 * current time: the pages first, then the hosts with their notices, units, arriving moves and
 * panes. The tests put frames, inventory, filter text and folded hosts into the fixture and build
 * again, so a check reads the state as it stands at that moment. Rows are found by position, by
 * title or by an id such as "unit:mac:a". One test hands a SidebarTreeCache to the same build and
 * compares the result with a build that has none.
 */
#include <gtest/gtest.h>

#include <functional>

#include "SidebarTestSupport.h"
#include "Tolvane/Sidebar/SidebarRows.h"
#include "Tolvane/Sidebar/SidebarTreeCache.h"

namespace tolvane {
namespace {

using testing::SidebarFixture;
using testing::unitFrom;
using Kind = SidebarRow::Kind;
using Trailing = SidebarRow::Trailing;

struct RowsFixture : SidebarFixture {
    // Nothing is kept between calls: a change to the store, shell or clock shows in the next call,
    // without settle().
    std::vector<SidebarRow> rows() { return SidebarRows::build(*store, *shell, clock->now()); }
    // The titles of the rows, in order.
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        for (const auto& row : rows()) out.push_back(row.title);
        return out;
    }
    std::optional<SidebarRow> row(const std::string& id) {
        for (auto& r : rows()) {
            // Moving the row out is fine because the list is a temporary that lives until the loop
            // ends. If an id occurred twice, the first would win.
            if (r.id == id) return std::move(r);
        }
        return std::nullopt;
    }
};

TEST(SidebarRows, NoHostsShowsPagesAndNoMachinesEvenWhileFiltering) {
    RowsFixture f;
    f.shell->setFilterText("x");
    EXPECT_EQ(f.titles(), (std::vector<std::string>{"Needs You", "Moves", "History", "No machines yet"}));
}

TEST(SidebarRows, FilterThatNoHostPassesQuotesTheTextAsTyped) {
    RowsFixture f;
    f.frame("mac", R"({"units":[{"name":"alpha"}]})");
    f.shell->setFilterText("  zz ");
    EXPECT_EQ(f.titles().back(), "No matches for “  zz ”");
    // Blanks alone count as no filter, so the unit is listed again.
    f.shell->setFilterText("   ");
    EXPECT_EQ(f.titles().back(), "alpha");
}

TEST(SidebarRows, PageCountsAndTones) {
    RowsFixture f;
    // The unit is blocked and is also the asker of the open decision, so its own row shows 2 as
    // well. One of the two moves is counted.
    f.frame("mac", R"({"units":[{"name":"a","blocked":{"kind":"permission"}}],
                       "history":[{"id":"1"},{"id":"2"}],
                       "moves":[{"id":"m","state":"frozen"},{"id":"n","state":"active"}],
                       "decisions":[{"id":"d","question":"q","status":"open","asker":{"unit":"a"}}]})");
    const auto rows = f.rows();
    EXPECT_EQ(rows[0].trailingText, "2");  // a decision and a blocked dialog
    EXPECT_EQ(rows[0].countTone, Tone::warn);
    EXPECT_EQ(rows[1].trailingText, "1");
    EXPECT_EQ(rows[1].countTone, Tone::warn);
    EXPECT_EQ(rows[2].trailingText, "2");
    EXPECT_EQ(rows[2].countTone, Tone::neutral);
    const auto unit = f.row("unit:mac:a");
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->trailing, Trailing::attention);
    EXPECT_EQ(unit->trailingText, "2");
    // The count is the page's list under the filter: the decision's question does not match.
    f.shell->setFilterText("permission");
    EXPECT_EQ(f.rows()[0].trailingText, "1");
}

TEST(SidebarRows, HostSectionBodies) {
    RowsFixture f;
    f.frame("full", R"({"units":[{"name":"u"}]})");
    f.frame("bare", R"({"units":[]})");
    f.frame("panes", R"({"other":[{"id":"%1","session":"logs"}],"truncated":true})");
    // This host is in the inventory but has sent no frame, which gives "Loading…"; "bare" has sent
    // an empty one and gives "No units". Hosts known from frames alone follow in name order, not
    // in the order of their frames.
    f.store->setInventory({*parseJSON<InventoryHost>(R"({"id":"waiting"})")});
    EXPECT_EQ(f.titles(), (std::vector<std::string>{"Needs You", "Moves", "History", "waiting", "Loading…", "bare",
                                                    "No units", "full", "u", "panes", "Other Terminals"}));
    EXPECT_EQ(f.row("panes:panes")->trailingText, "1+");
    f.shell->setOpenPanes({"panes"});
    EXPECT_EQ(f.titles().back(), "logs");
    f.shell->setCollapsedHosts({"full", "panes"});
    EXPECT_EQ(f.titles(), (std::vector<std::string>{"Needs You", "Moves", "History", "waiting", "Loading…", "bare",
                                                    "No units", "full", "panes"}));
    f.shell->setFilterText("u");  // a filter opens folded hosts
    EXPECT_EQ(f.titles(), (std::vector<std::string>{"Needs You", "Moves", "History", "full", "u"}));
}

// The kept trees give the rows a fresh build gives, and a frame of one host works out that
// host's tree alone; parents opened, the filter and a frame that drops units are followed.
TEST(SidebarRows, KeptTreesFollowEveryChangeAndRebuildOnlyTheChangedHost) {
    RowsFixture f;
    SidebarTreeCache trees;
    // The same inputs with the cache handed in; f.rows() builds without it and serves as the
    // reference.
    const auto kept = [&] { return SidebarRows::build(*f.store, *f.shell, f.clock->now(), &trees); };
    const auto unitTitles = [](const std::vector<SidebarRow>& rows, const std::string& host) {
        std::vector<std::string> out;
        for (const auto& row : rows) {
            if (row.kind == Kind::unit && row.host == host) out.push_back(row.title);
        }
        return out;
    };
    const auto frameOf = [](const std::string& activity) {
        return R"({"units":[{"name":"lead","role":"orchestrator"},{"name":"kid","parent":"lead","activity":")" +
               activity + R"("}]})";
    };
    f.frame("a", frameOf("idle"));
    f.frame("b", frameOf("idle"));
    EXPECT_EQ(kept(), f.rows());
    // One tree per host on the first build. The later frame for "a" adds one more, making 3,
    // because the tree of "b" is reused.
    EXPECT_EQ(trees.rebuilt(), 2u);
    EXPECT_EQ(kept(), f.rows());
    EXPECT_EQ(trees.rebuilt(), 2u);  // nothing changed: nothing worked out again

    const auto before = kept();
    f.frame("a", R"({"units":[{"name":"solo","activity":"working"}]})");
    const auto after = kept();
    EXPECT_EQ(trees.rebuilt(), 3u);
    EXPECT_EQ(after, f.rows());
    EXPECT_EQ(unitTitles(after, "a"), (std::vector<std::string>{"solo"}));
    EXPECT_EQ(unitTitles(after, "b"), unitTitles(before, "b"));

    // The steps build on each other and run in this order: the filter is set while b:lead is open,
    // and the last two take away b's units and then the frames of both hosts.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"parent opened", [&] { f.shell->setExpandedParents({"b:lead"}); }},
        {"same frame again", [&] { f.frame("b", frameOf("idle")); }},
        {"child changed", [&] { f.frame("b", frameOf("working")); }},
        {"filter", [&] { f.shell->setFilterText("ki"); }},
        {"filter cleared", [&] { f.shell->setFilterText(""); }},
        {"units dropped", [&] { f.frame("b", R"({"units":[]})"); }},
        {"host gone", [&] { f.store->setFrames({}); }},
    };
    for (const auto& [what, change] : changes) {
        change();
        EXPECT_EQ(kept(), f.rows()) << what;
    }
}

TEST(SidebarRows, HostileNamesStayInsideTheirLabels) {
    RowsFixture f;
    // The raw string leaves the escape to the JSON parser, which turns it into a text-direction
    // override. The label must not carry that onward, so it comes out as the replacement
    // character.
    f.store->setInventory({*parseJSON<InventoryHost>(R"({"id":"box","label":"box\u202e-a"})")});
    f.frame("box", R"({"units":[{"name":"two\nlines"},{"name":"\u05d0\u05d1"}],
                       "other":[{"id":"%1","session":"s\u2069x"}],
                       "error":{"message":"down\r\nhard"},"reachable":false})");
    f.shell->setOpenPanes({"box"});
    const auto header = f.row("host:box");
    ASSERT_TRUE(header);
    EXPECT_EQ(header->title, "box\ufffd-a");
    EXPECT_EQ(header->tooltip.substr(0, header->tooltip.find('\n')), "box\ufffd-a (box)");
    const auto titles = f.titles();
    // Line breaks turn into visible symbols, CR and LF separately. The right-to-left name is
    // wrapped in isolate marks, and a closing mark inside a name is replaced, since it could end
    // such a wrapping early.
    for (const std::string expected :
         {"two\u240alines", "\u2068\u05d0\u05d1\u2069", "s\ufffdx", "down\u240d\u240ahard"}) {
        EXPECT_NE(std::find(titles.begin(), titles.end(), expected), titles.end()) << expected;
    }
}

TEST(SidebarRows, ArrivingMoves) {
    RowsFixture f;
    // Move 1 loses the host prefix of its unit. Move 2 has no unit, source or phase and gets the
    // words "unit", "another host" and "moving". Moves 3 and 4 are left out for their state, move
    // 5 for its destination.
    f.frame("mac", R"({"units":[{"name":"x"}],"moves":[
        {"id":"1","unit":"pi:alpha","from":"pi","to":"mac","phase":"transfer"},
        {"id":"2","to":"mac"},
        {"id":"3","unit":"b","to":"mac","state":"done"},
        {"id":"4","unit":"c","to":"mac","state":"release_pending"},
        {"id":"5","unit":"d","to":"pi"}]})");
    const auto first = f.row("arriving:mac:1");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->title, "alpha");
    EXPECT_EQ(first->trailingText, "copying");
    EXPECT_EQ(first->tooltip, "Arriving from pi · copying");
    const auto second = f.row("arriving:mac:2");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->title, "unit");
    EXPECT_EQ(second->tooltip, "Arriving from another host · moving");
    for (const char* id : {"arriving:mac:3", "arriving:mac:4", "arriving:mac:5"}) EXPECT_FALSE(f.row(id)) << id;
}

TEST(SidebarRows, DropLines) {
    RowsFixture f;
    f.frame("a", R"({"units":[{"name":"x"}]})");
    f.frame("b", R"({"units":[]})");
    f.store->setDrag(MoveSource{"a", "x"});
    const auto line = [&] {
        const auto row = f.row("notice:b:4");
        return row ? row->title : std::string("none");
    };
    // The host the unit comes from gets no drop line, and the dragged unit itself is dimmed.
    EXPECT_FALSE(f.row("notice:a:4"));
    EXPECT_EQ(f.row("unit:a:x")->opacity, 0.55);
    // A check may give its result in level or in status, in upper or lower case: "FAIL" with
    // "disk" is chosen over the warning before it. Warnings are read the same way, so one "warn"
    // and one "Warn" make 2.
    const struct {
        const char* check;
        const char* text;
    } cases[] = {
        {nullptr, "Checking…"},
        {R"({"verdict":"fail"})", "Cannot move here"},
        {R"({"verdict":"fail","checks":[{"level":"warn","title":"w"},{"status":"FAIL","message":"disk"}]})", "disk"},
        {R"({"verdict":"fail","headline":"No tmux"})", "No tmux"},
        {R"({"verdict":"wait"})", "Waits: idle"},
        {R"({"verdict":"ok","checks":[{"level":"warn"}]})", "Drop to move · 1 warning"},
        {R"({"verdict":"ok","checks":[{"level":"warn"},{"status":"Warn"}]})", "Drop to move · 2 warnings"},
        {R"({"verdict":"ok"})", "Drop to move"},
    };
    for (const auto& c : cases) {
        std::map<std::string, HostCheck> checks;
        // Without a check the host has no entry in the map, and that absence is what "Checking…"
        // reports.
        if (c.check) checks["b"] = *parseJSON<HostCheck>(c.check);
        f.store->setDropChecks(checks);
        EXPECT_EQ(line(), c.text) << (c.check ? c.check : "none");
    }
    f.shell->setCollapsedHosts({"b"});
    EXPECT_EQ(line(), "none");
}

TEST(SidebarRows, HostHeaderTooltipModeAndStaleness) {
    RowsFixture f;
    f.store->setInventory({*parseJSON<InventoryHost>(R"({"id":"mac","label":"Studio","local":true})")});
    // 12.5 is rounded up to 13. A missing "used" reads as 0, and heavy slots are left out when
    // there are none. For "pi" below, 100.4 is above 100 percent and gives no memory line.
    f.frame("mac", R"({"units":[],"metrics":{"mem_free_pct":12.5},"capacity":{"slots":4,"heavy_slots":0},
                       "permissions":{"mode":"auto","policy_stale":true}})");
    f.frame("pi", R"({"units":[],"metrics":{"mem_free_pct":100.4},"capacity":{"slots":2,"used":1,"heavy_slots":1},
                      "permissions":{"mode":"ask","degraded":{"z":"b","codex":"no sandbox"}}})");
    EXPECT_EQ(SidebarRows::hostTooltip("mac", *f.store),
              "Studio (mac) · this computer\nPermissions: Auto-review\n13% memory free\n0 of 4 slots");
    EXPECT_EQ(SidebarRows::hostTooltip("pi", *f.store), "pi\nPermissions: Asks first\n1 of 2 slots · heavy 0 of 1");
    const auto mac = f.row("host:mac");
    EXPECT_EQ(mac->trailingText, "Auto-review");
    EXPECT_EQ(mac->trailingColor, P::TokenName::warnFg);
    // Reasons are listed by key, codex before z, whatever their order in the JSON.
    EXPECT_EQ(SidebarRows::hostStaleNote("pi", *f.store), "codex: no sandbox\nz: b");
    EXPECT_EQ(f.row("host:pi")->trailingColor, P::TokenName::warnDot);
    EXPECT_EQ(f.row("host:pi")->opacity, 1);
    // The clock moves first, then updateHealth() gets the new time. After 3600 seconds the host is
    // dimmed and its notice reads 1h.
    f.clock->advance(3600);
    f.store->updateHealth(f.clock->now());
    EXPECT_EQ(f.row("host:pi")->opacity, 0.7);
    EXPECT_TRUE(SidebarRows::hostTooltip("pi", *f.store).ends_with("\nNot reporting"));
    EXPECT_EQ(f.row("notice:pi:1")->title, "Not reporting · 1h");
}

TEST(SidebarRows, UnitTrailingIndicatorsInPriorityOrder) {
    RowsFixture f;
    // Cut to whole seconds, 120 before now; the lost fraction adds less than a second, so the age
    // still reads 2m.
    const std::string since = std::to_string(static_cast<long long>(f.clock->now()) - 120);
    f.frame("mac", R"({"units":[{"name":"p"},{"name":"c1","parent":"p"},{"name":"c2","parent":"p"},
        {"name":"w","activity":"working","since":)" +
                       since + R"(},{"name":"d","activity":"done","since":)" + since + R"(},{"name":"n"}]})");
    const auto trailing = [&](const char* key) {
        const auto row = f.row(key);
        return row ? row->trailingText : std::string("missing");
    };
    EXPECT_EQ(trailing("unit:mac:p"), "2");
    EXPECT_EQ(trailing("unit:mac:w"), "2m");
    EXPECT_EQ(trailing("unit:mac:d"), "");
    f.store->setShowNumbers(true);
    EXPECT_EQ(trailing("unit:mac:p"), "2");  // children win over the digit
    // Numbers follow the visible rows sorted by name: d, n, p, w, with c1 and c2 hidden under the
    // closed p. So d is 1 and w is 4; p would be 3 but shows its child count.
    EXPECT_EQ(trailing("unit:mac:w"), "Ctrl+4");
    EXPECT_EQ(trailing("unit:mac:d"), "Ctrl+1");
}

TEST(SidebarRows, UnitTooltipLines) {
    // A reason keeps the last message out. Token counts are shortened: 1000 of 200000 reads 1K of
    // 200K, and a limit of 2000 alone reads 2K.
    const struct {
        const char* unit;
        const char* tooltip;
    } cases[] = {
        {R"({"name":"a","activity":"idle","last_message":"done it"})", "Idle\ndone it\nDetails  Ctrl+I"},
        {R"({"name":"a","activity":"idle","reason":"r","last_message":"hidden"})", "Idle · r\nDetails  Ctrl+I"},
        {R"({"runtime":"codex","model":"m","ctx_tokens":1000,"ctx_limit":200000})",
         "Unknown\nCodex · m · 1K of 200K context\nDetails  Ctrl+I"},
        {R"({"ctx_limit":2000,"model_warning":"old"})", "Unknown\n2K context\nold\nDetails  Ctrl+I"},
    };
    for (const auto& c : cases) {
        const std::string tooltip = SidebarRows::unitTooltip(unitFrom(c.unit), 0);
        // Both texts are compared from their first newline on, so the status line is not part of
        // the comparison. A tooltip without a newline would make substr throw.
        EXPECT_EQ(tooltip.substr(tooltip.find('\n')), std::string(c.tooltip).substr(std::string(c.tooltip).find('\n')))
            << c.unit;
    }
}

TEST(SidebarRows, PaneRowsStatusColourAndTooltip) {
    RowsFixture f;
    f.frame("mac", R"({"other":[{"id":"%1","blocked":{"kind":"trust"}},{"id":"%2","activity":"asked"},
                                {"id":"%3","cwd":"/w","runtime":"claude"}]})");
    // Pane rows are listed once the host's group is open; without this row() would find none of
    // them.
    f.shell->setOpenPanes({"mac"});
    EXPECT_EQ(f.row("pane:mac:%1")->trailingColor, P::TokenName::warnFg);
    EXPECT_EQ(f.row("pane:mac:%2")->trailingColor, P::TokenName::warnFg);
    // The third pane has a runtime and a folder and can be dragged; the second has neither and
    // cannot. One newline means a tooltip of two lines.
    const auto third = f.row("pane:mac:%3");
    EXPECT_EQ(third->trailingColor, P::TokenName::text2);
    EXPECT_TRUE(third->draggable);
    EXPECT_FALSE(f.row("pane:mac:%2")->draggable);
    EXPECT_EQ(std::count(third->tooltip.begin(), third->tooltip.end(), '\n'), 1);
}

}  // namespace
}  // namespace tolvane
