/*
 * Feeds host frames as JSON into a fake store and checks the list NeedsYou::items builds from
 * them: its order, its unique ids and its filter. Each test makes its own fixture, so no frame
 * carries over to the next. Frames go in before the list is read, and ids reduces the result to
 * strings whose order is compared too.
 */
#include <gtest/gtest.h>

#include "InboxFixture.h"
#include "Tolvane/Store/NeedsYou.h"

namespace tolvane {
namespace {

using namespace tolvane::testing;

std::vector<std::string> ids(const std::vector<NeedsItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.id);
    return out;
}

TEST(NeedsYou, DecisionsThenUnitDialogsByAgeThenForeignPanes) {
    InboxFixture f;
    EXPECT_TRUE(NeedsYou::items(*f.store, "").empty());
    // "free" is not blocked and "nort" has no runtime, so neither is listed. The decision without
    // an id takes its question as identity.
    f.frame("a", R"({"label":"Alpha",
        "decisions":[{"id":"d2","created":50,"question":"Ship it?"},{"question":"Ship it?","created":9e9}],
        "units":[{"name":"u200","blocked":{"kind":"permission","since":200}},{"name":"free"},
                 {"name":"undated","blocked":{"kind":"question"}},{"name":"same1","blocked":{"since":300}}],
        "other":[{"pane_id":"%3","runtime":"claude","blocked":{"kind":"trust"}},
                 {"id":"nort","blocked":{"kind":"trust"}},
                 {"id":"p9","runtime":"codex","adoptable":{"in_place":true},"blocked":{"kind":"permission"}}]})");
    // A missing time sorts first, so d1 precedes d2 (50). Only the last part of "x:y:u100" enters
    // the id. same1 and same2 tie at 300 and stay in host order.
    f.frame("b", R"({"decisions":[{"id":"d1"}],
        "units":[{"id":"x:y:u100","blocked":{"since":100}},{"name":"same2","blocked":{"since":300}}]})");
    const auto items = NeedsYou::items(*f.store, "");
    EXPECT_EQ(ids(items),
              (std::vector<std::string>{"decision-d1", "decision-d2", "decision-Ship it?", "dialog-a:undated",
                                        "dialog-b:u100", "dialog-a:u200", "dialog-a:same1", "dialog-b:same2",
                                        "dialog-a:default:%3", "dialog-a:p9"}));
    // Item 8 is %3, which lacks "adoptable"; item 9 is p9, adoptable in place.
    const auto* pane = items[8].dialog();
    ASSERT_TRUE(pane);
    EXPECT_TRUE(pane->adoptFirst);
    EXPECT_FALSE(pane->canAnswer);
    EXPECT_TRUE(items[9].dialog()->canAnswer);
    EXPECT_FALSE(items[3].dialog()->adoptFirst);
}

TEST(NeedsYou, RepeatedIdentitiesAreMadeUnique) {
    InboxFixture f;
    // The second "Q" gets "#1"; the empty decision keeps a bare prefix.
    f.frame("a", R"({"decisions":[{"question":"Q"},{"question":"Q"},{}]})");
    EXPECT_EQ(ids(NeedsYou::items(*f.store, "")),
              (std::vector<std::string>{"decision-Q", "decision-Q#1", "decision-"}));
}

TEST(NeedsYou, FilterMatchesFieldsWithoutRegardToCase) {
    InboxFixture f;
    f.frame("mac2", R"({"label":"Studio",
        "decisions":[{"id":"d1","question":"Deploy?","asker":{"unit":"planner"}},{"id":"d2","asker":{"label":"CI bot"}}],
        "units":[{"name":"planner","blocked":{"kind":"permission","text":"Run rm?"}}]})");
    f.frame("zed", R"({"decisions":[{"id":"z1","question":"Other"}]})");
    struct Case {
        std::string filter;
        std::vector<std::string> ids;
    };
    // z1 precedes the mac2 dialog because decisions of both hosts come first.
    const std::vector<std::string> all{"decision-d1", "decision-d2", "decision-z1", "dialog-mac2:planner"};
    // Outer blanks are trimmed, so "   " filters nothing. "planner" finds d1 through its asker,
    // "STUDIO" the host's label.
    const Case cases[] = {
        {"   ", all},
        {" perm ", {"dialog-mac2:planner"}},
        {"STUDIO", {"decision-d1", "decision-d2", "dialog-mac2:planner"}},
        {"planner", {"decision-d1", "dialog-mac2:planner"}},
        {"ci BOT", {"decision-d2"}},
        {"rm?", {"dialog-mac2:planner"}},
        {"nothing", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ids(NeedsYou::items(*f.store, c.filter)), c.ids) << c.filter;
}

}  // namespace
}  // namespace tolvane
