/*
 * Feeds JSON frames into a fake store and checks how store and shell state become the sidebar's
 * visible units, its row order and its answer to the left and right arrows. What is folded or open
 * lives in the shell as sets: collapsed hosts and open panes by host name, expanded parents by
 * unit id. The tests change those sets or the filter text and ask again, since the functions work
 * from the current state at each call. Rows are named by keys such as "unit:mac:bar", the same
 * strings the panel uses for its selection.
 */
#include <gtest/gtest.h>

#include "SidebarTestSupport.h"
#include "Tolvane/Sidebar/SidebarTree.h"

namespace tolvane {
namespace {

using testing::SidebarFixture;

// Units arrive unsorted, so the sorted lists expected below come from the code under test. The
// unit "bar" carries "fo" in its dir and id but not in its name, to catch a filter that looks past
// display names. One unit has only an id, one is a child, and the two panes identify themselves in
// different ways: by id, and by server plus pane_id.
struct TreeFixture : SidebarFixture {
    TreeFixture() {
        frame("mac", R"({"units":[{"name":"build-foo"},{"name":"bar","dir":"/fo","id":"mac:fo"},
                                  {"name":"kid","parent":"build-foo"},{"id":"mac:alpha"}],
                         "other":[{"id":"%1","session":"Logs"},{"server":"s","pane_id":"%2","session":"foo shell"}]})");
        frame("pi", R"({"units":[{"name":"lane-x","role":"lane"}]})");
        frame("empty", R"({"units":[]})");
    }
    std::vector<std::string> order() { return SidebarTree::order(*store, *shell); }
    std::vector<std::string> visible() {
        std::vector<std::string> out;
        // The host is put in front so that a unit listed under the wrong host fails the
        // comparison.
        for (const auto& [host, unit] : SidebarTree::visibleUnits(*store, *shell))
            out.push_back(host + "/" + displayName(unit));
        return out;
    }
};

TEST(SidebarTree, FilterMatchesDisplayNamesOnlyIgnoringCaseAndBlanks) {
    TreeFixture f;
    const struct {
        const char* filter;
        std::vector<std::string> visible;
    } cases[] = {
        {"  \t ", {"mac/alpha", "mac/bar", "mac/build-foo", "pi/lane-x"}},
        {" Fo ", {"mac/build-foo"}},
        {"alpha", {"mac/alpha"}},
        {"mac", {}},
        {"KID", {"mac/kid"}},
    };
    // A blank filter counts as none, so kid stays hidden under its folded parent, while "KID"
    // brings it up without build-foo. " Fo " is trimmed and matched without regard to case, and
    // "mac" finds nothing because a host's name is not searched.
    for (const auto& c : cases) {
        f.shell->setFilterText(c.filter);
        EXPECT_EQ(f.visible(), c.visible) << c.filter;
    }
    // The loop leaves "KID" as the filter, hence active here.
    EXPECT_EQ(TolvaneStore::filterActive(*f.shell), true);
    f.shell->setFilterText("   ");
    EXPECT_FALSE(TolvaneStore::filterActive(*f.shell));
}

TEST(SidebarTree, HostMatchesByUnitNameOrPaneTitleNotByItsOwnName) {
    TreeFixture f;
    const struct {
        const char* filter;
        bool mac, pi, missing;
    } cases[] = {{"", true, true, true},
                 {"logs", true, false, false},
                 {"lane", false, true, false},
                 {"pi", false, false, false}};
    // An empty filter matches even a host the store has no frame for. "logs" finds mac through a
    // pane's title, and "pi" does not find the host pi.
    for (const auto& c : cases) {
        f.shell->setFilterText(c.filter);
        EXPECT_EQ(f.store->hostMatchesFilter("mac", *f.shell), c.mac) << c.filter;
        EXPECT_EQ(f.store->hostMatchesFilter("pi", *f.shell), c.pi) << c.filter;
        EXPECT_EQ(f.store->hostMatchesFilter("nowhere", *f.shell), c.missing) << c.filter;
    }
}

TEST(SidebarTree, CollapsedHostsReturnWhileTheFilterIsActive) {
    TreeFixture f;
    f.shell->setCollapsedHosts({"mac"});
    EXPECT_EQ(f.visible(), (std::vector<std::string>{"pi/lane-x"}));
    // The filter only looks past the fold and leaves collapsedHosts alone, so clearing it hides
    // mac again.
    f.shell->setFilterText("foo");
    EXPECT_EQ(f.visible(), (std::vector<std::string>{"mac/build-foo"}));
    f.shell->setFilterText("");
    EXPECT_EQ(f.visible(), (std::vector<std::string>{"pi/lane-x"}));
}

TEST(SidebarTree, OrderListsUnitRowsThenOpenPaneRowsHostByHost) {
    TreeFixture f;
    EXPECT_EQ(f.order(),
              (std::vector<std::string>{"unit:mac:alpha", "unit:mac:bar", "unit:mac:build-foo", "unit:pi:lane-x"}));
    f.shell->setOpenPanes({"mac"});
    f.shell->setExpandedParents({"mac:build-foo"});
    // A pane's key uses its id when it has one, as in mac:%1, and otherwise server and pane_id, as
    // in mac:s:%2.
    EXPECT_EQ(f.order(), (std::vector<std::string>{"unit:mac:alpha", "unit:mac:bar", "unit:mac:build-foo",
                                                   "unit:mac:kid", "pane:mac:%1", "pane:mac:s:%2", "unit:pi:lane-x"}));
    // A filter opens every host's matching panes and folded hosts.
    f.shell->setOpenPanes({});
    f.shell->setCollapsedHosts({"mac"});
    f.shell->setFilterText("foo");
    // build-foo is still in expandedParents, yet kid is left out because its own name does not
    // match.
    EXPECT_EQ(f.order(), (std::vector<std::string>{"unit:mac:build-foo", "pane:mac:s:%2"}));
}

TEST(SidebarTree, OrderKeysOfNamelessUnitsAndPanes) {
    SidebarFixture f;
    f.frame("h", R"({"units":[{}],"other":[{}]})");
    f.shell->setOpenPanes({"h"});
    // Missing names must still give usable keys: a nameless unit becomes "?", and a pane without
    // an id falls back to the server "default" and an empty pane id.
    EXPECT_EQ(SidebarTree::order(*f.store, *f.shell), (std::vector<std::string>{"unit:h:?", "pane:h:default:"}));
}

// A chain of three, root over mid over leaf, gives a row with both a parent and a child. press()
// sets the selection and then sends one arrow; its result says whether the arrow was handled,
// which is also true when nothing had to change.
struct DiscloseFixture : SidebarFixture {
    DiscloseFixture() {
        frame("mac", R"({"units":[{"name":"root"},{"name":"mid","parent":"root"},{"name":"leaf","parent":"mid"}]})");
    }
    bool press(bool right, std::optional<std::string> selected) {
        shell->panel().setId(std::move(selected));
        return SidebarTree::disclose(right, *store, *shell);
    }
};

TEST(SidebarTree, ArrowsOnHostPaneAndOtherRows) {
    DiscloseFixture f;
    EXPECT_TRUE(f.press(true, "host:mac"));  // already open: handled, unchanged
    EXPECT_TRUE(f.shell->collapsedHosts().empty());
    EXPECT_TRUE(f.press(false, "host:mac"));
    EXPECT_EQ(f.shell->collapsedHosts(), std::set<std::string>{"mac"});
    // The frame has no panes at all, so the host to open or close is read from the key alone.
    EXPECT_TRUE(f.press(false, "pane:mac:%1"));  // already closed: handled
    EXPECT_TRUE(f.shell->openPanes().empty());
    EXPECT_TRUE(f.press(true, "pane:mac:%1"));
    EXPECT_EQ(f.shell->openPanes(), std::set<std::string>{"mac"});
    // Rows with nothing to unfold, and no selection at all, leave the arrow unhandled.
    for (const char* key : {"history:mac:1", "decision:d", "page:needs-you", "garbage"}) {
        EXPECT_FALSE(f.press(true, key)) << key;
        EXPECT_FALSE(f.press(false, key)) << key;
    }
    EXPECT_FALSE(f.press(true, std::nullopt));
}

TEST(SidebarTree, LeftArrowClosesAParentThenClimbs) {
    DiscloseFixture f;
    EXPECT_TRUE(f.press(true, "unit:mac:root"));
    EXPECT_TRUE(f.press(true, "unit:mac:mid"));
    EXPECT_FALSE(f.press(true, "unit:mac:leaf"));  // no children
    EXPECT_EQ(f.shell->expandedParents(), (std::set<std::string>{"mac:mid", "mac:root"}));

    EXPECT_TRUE(f.press(false, "unit:mac:mid"));  // closes, stays selected
    EXPECT_EQ(f.shell->expandedParents(), std::set<std::string>{"mac:root"});
    EXPECT_EQ(f.shell->panel().id(), "unit:mac:mid");
    // The shell reads this flag as "the current event is a key press". With it set, climbing still
    // shows the parent's terminal but does not ask for its focus, so the arrows keep working in
    // the list.
    f.keyDown = true;
    EXPECT_TRUE(f.press(false, "unit:mac:mid"));  // climbs to its parent without focusing the terminal
    EXPECT_EQ(f.shell->panel().id(), "unit:mac:root");
    EXPECT_FALSE(f.shell->terminalAutofocus());
    ASSERT_TRUE(f.store->terminal());
    EXPECT_EQ(f.store->terminal()->target, "root");
    EXPECT_TRUE(f.press(false, "unit:mac:root"));   // closes root
    EXPECT_FALSE(f.press(false, "unit:mac:root"));  // a closed root has nowhere to go
}

TEST(SidebarTree, UnderAFilterRightFailsAndLeftClimbsTheFullTree) {
    DiscloseFixture f;
    f.shell->setFilterText("leaf");
    EXPECT_FALSE(f.press(true, "unit:mac:leaf"));
    EXPECT_FALSE(f.press(true, "unit:mac:mid"));  // not listed
    // The parent comes from the full tree: mid is selected although the filter hides its row.
    EXPECT_TRUE(f.press(false, "unit:mac:leaf"));
    EXPECT_EQ(f.shell->panel().id(), "unit:mac:mid");
}

}  // namespace
}  // namespace tolvane
