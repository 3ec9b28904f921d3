/*
 * Checks how a flat list of units becomes an indented tree of rows: parent names are resolved
 * within one host, links that run into a loop are dropped, and siblings are put in order. The
 * constructor takes the units and the host id; rows() then takes the expanded keys, written as
 * host:name, and an optional filter. Most tests turn the rows into short strings, so order, depth
 * and child count are compared together.
 */
#include <gtest/gtest.h>

#include "SidebarTestSupport.h"
#include "Tolvane/Sidebar/SessionTree.h"

namespace tolvane {
namespace {

using testing::unitFrom;

Unit unit(std::string name, std::string parent = "", std::string role = "") {
    Unit u;
    u.name = std::move(name);
    // An empty argument leaves the field unset, so the unit has no parent rather than one with an
    // empty name.
    if (!parent.empty()) u.parent = std::move(parent);
    if (!role.empty()) u.role = std::move(role);
    return u;
}

// name:depth:children for each row.
std::vector<std::string> listing(const std::vector<SessionTree::Row>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) {
        out.push_back(displayName(*row.unit) + ":" + std::to_string(row.depth) + ":" + std::to_string(row.childCount));
    }
    return out;
}

TEST(SessionTree, ParentLinksOnlyToListedUnitsOfTheSameHost) {
    const struct {
        const char* parent;
        std::optional<std::string> linked;
    } cases[] = {
        {"a", "a"},
        {"mac:a", "a"},
        {"other:a", std::nullopt},
        {":a", std::nullopt},
        {"mac:", std::nullopt},
        {"b", std::nullopt},  // b is itself
        {"ghost", std::nullopt},
        {"mac::a", std::nullopt},  // names ":a", which nobody is
        {"::mac:a", "a"},
    };
    for (const auto& c : cases) {
        SessionTree tree{{unit("a"), unit("b", c.parent)}, "mac"};
        EXPECT_EQ(tree.parent("b"), c.linked) << c.parent;
    }
    // The link that found nothing above resolves once a unit really is named ":a"; the second
    // colon belongs to the name.
    SessionTree colon{{unit(":a"), unit("b", "mac::a")}, "mac"};
    EXPECT_EQ(colon.parent("b"), ":a");
}

TEST(SessionTree, CyclesAndChainsIntoThemBecomeRoots) {
    SessionTree tree{
        {unit("a", "b"), unit("b", "a"), unit("c", "a"), unit("d", "e"), unit("e"), unit("g", "d"), unit("h", "c")},
        "mac"};
    // a and b name each other, c leads into that loop and h leads into c, so the links of these
    // four are dropped. That is why c counts no child although h names it.
    for (const char* name : {"a", "b", "c", "h"}) EXPECT_EQ(tree.parent(name), std::nullopt) << name;
    EXPECT_EQ(tree.parent("d"), "e");
    EXPECT_EQ(tree.parent("g"), "d");
    EXPECT_EQ(listing(tree.rows({})), (std::vector<std::string>{"a:0:0", "b:0:0", "c:0:0", "e:0:1", "h:0:0"}));
}

TEST(SessionTree, ExpansionShowsChildrenDepthFirst) {
    SessionTree tree{{unit("b", "a"), unit("a"), unit("c", "b"), unit("z")}, "mac"};
    EXPECT_EQ(listing(tree.rows({})), (std::vector<std::string>{"a:0:1", "z:0:0"}));
    // The count covers direct children: a shows 1 for b, while c counts toward b.
    EXPECT_EQ(listing(tree.rows({"mac:a"})), (std::vector<std::string>{"a:0:1", "b:1:1", "z:0:0"}));
    EXPECT_EQ(listing(tree.rows({"mac:a", "mac:b"})), (std::vector<std::string>{"a:0:1", "b:1:1", "c:2:0", "z:0:0"}));
    // A collapsed root hides its expanded descendants; its count still counts them.
    EXPECT_EQ(listing(tree.rows({"mac:b"})), (std::vector<std::string>{"a:0:1", "z:0:0"}));
    // Keys of another host expand nothing.
    EXPECT_EQ(listing(tree.rows({"other:a"})), (std::vector<std::string>{"a:0:1", "z:0:0"}));
}

TEST(SessionTree, SiblingsByRoleThenCodePointName) {
    // Orchestrators come first, then lanes, then units with no role or "agent", then the critic.
    // "lane10" precedes "lane2" because the digit 1 sorts before 2. The accented e written as two
    // code points sorts after "m-agent", as its single-code-point form does; comparing raw bytes
    // would put it before.
    SessionTree tree{{unit("m-agent", "", "agent"), unit("zz", "", "lane"), unit("b-none"),
                      unit("y", "", "orchestrator"), unit("aa", "", "critic"), unit("lane2", "", "lane"),
                      unit("lane10", "", "lane"), unit("Zed"), unit("é", ""), unit("e\xcc\x81x")},
                     "mac"};
    EXPECT_EQ(listing(tree.rows({})),
              (std::vector<std::string>{"y:0:0", "lane10:0:0", "lane2:0:0", "zz:0:0", "Zed:0:0", "b-none:0:0",
                                        "m-agent:0:0", "é:0:0", "e\xcc\x81x:0:0", "aa:0:0"}));
}

TEST(SessionTree, DuplicateNamesShareChildrenAndTheLastParentWins) {
    SessionTree tree{{unit("p"), unit("q"), unit("x", "p"), unit("x", "q"), unit("kid", "x")}, "mac"};
    // Links are kept by name, so the second x overrides the first and both rows land under q. The
    // one key mac:x opens both, and kid is listed twice.
    EXPECT_EQ(tree.parent("x"), "q");
    EXPECT_EQ(listing(tree.rows({"mac:q", "mac:x"})),
              (std::vector<std::string>{"p:0:0", "q:0:2", "x:1:1", "kid:2:0", "x:1:1", "kid:2:0"}));
}

TEST(SessionTree, FilterListsMatchesFlatWithoutAncestors) {
    SessionTree tree{{unit("parent"), unit("child", "parent"), unit("other")}, "mac"};
    // A filter ignores the nesting: child would sit at depth 1 under the opened parent, yet it is
    // listed at depth 0.
    const auto rows = tree.rows({"mac:parent"}, [](const Unit& u) { return displayName(u) == "child"; });
    EXPECT_EQ(listing(rows), (std::vector<std::string>{"child:0:0"}));
    EXPECT_TRUE((SessionTree{{}, "mac"}.rows({}).empty()));
}

TEST(SessionTree, NamelessUnitsAreKnownByTheirIdOrQuestionMark) {
    // The name is the part of the id after the host, even with the foreign prefix in "x:beta", and
    // parent links use it too. "?" sorts before letters, so the unit with neither name nor id
    // comes first.
    SessionTree tree{
        {unitFrom(R"({"id":"mac:alpha"})"), unitFrom(R"({"id":"x:beta","parent":"alpha"})"), unitFrom("{}")}, "mac"};
    EXPECT_EQ(listing(tree.rows({"mac:alpha"})), (std::vector<std::string>{"?:0:0", "alpha:0:1", "beta:1:0"}));
}

}  // namespace
}  // namespace tolvane
