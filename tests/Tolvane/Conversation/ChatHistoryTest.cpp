/*
 * Feeds batches and pages of events into a ChatHistory and checks which items stay, in what order,
 * and how much work was redone. apply merges a batch, with its flag set for an earlier page that
 * goes in front; replace swaps in a whole page. Both keep at most 400 items. The revision and
 * preparations counters are compared around calls to tell a change of the history from a rebuild
 * of its items.
 */
#include <gtest/gtest.h>

#include "Tolvane/Conversation/ChatHistory.h"

namespace tolvane {
namespace {

// The fixed default text makes two events with the same id equal, which the checks for unchanged
// input rely on.
TranscriptEvent event(const std::string& id, std::string text = "t") {
    TranscriptEvent e;
    e.id = id;
    e.text = std::move(text);
    return e;
}

std::vector<TranscriptEvent> events(int from, int count) {
    std::vector<TranscriptEvent> out;
    for (int i = from; i < from + count; ++i) out.push_back(event("e" + std::to_string(i)));
    return out;
}

std::vector<std::string> ids(const ChatHistory& history) {
    std::vector<std::string> out;
    for (const auto& item : history.items()) out.push_back(item.id());
    return out;
}

TEST(ChatHistoryTest, LiveBatchKeepsTheNewest400) {
    ChatHistory history;
    // The batch is e0 to e449; dropping the oldest 50 leaves e50 first and e449 at index 399. The
    // whole batch raises the revision by one.
    history.apply(events(0, 450), false);
    ASSERT_EQ(history.items().size(), 400u);
    EXPECT_EQ(history.items().front().id(), "e50");
    EXPECT_EQ(history.revision(), 1);
    EXPECT_EQ(history.index("e449"), 399u);

    // Equal events change nothing.
    const int preparations = history.preparations();
    history.apply(events(100, 10), false);
    EXPECT_EQ(history.revision(), 1);
    EXPECT_EQ(history.preparations(), preparations);

    // 10 new live events push the 10 oldest out; an earlier page of 10 pushes the 10 newest out.
    history.apply(events(450, 10), false);
    EXPECT_EQ(history.items().front().id(), "e60");
    // Before this the window is e60 to e459. The page goes in front and the surplus is cut from
    // the other end, so e450 to e459 leave.
    history.apply(events(1000, 10), true);
    EXPECT_EQ(history.items().front().id(), "e1000");
    EXPECT_EQ(history.items().back().id(), "e449");
}

TEST(ChatHistoryTest, RepeatedIdTakesFirstPlaceAndLastContent) {
    ChatHistory history;
    history.apply({event("a", "one"), event("b"), event("a", "two")}, false);
    EXPECT_EQ(ids(history), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(history.items()[0].event.text, "two");

    // A page does the same: the changed version is the later one.
    TranscriptPage page;
    page.events = std::vector{event("x", "old"), event("y"), event("x", "new")};
    history.replace(page);
    EXPECT_EQ(ids(history), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(history.items()[0].event.text, "new");
}

TEST(ChatHistoryTest, BrowsingCountsNewEventsAndUpdatesKnownOnes) {
    ChatHistory history;
    history.apply({event("a"), event("b")}, false);
    history.setBrowsing(true);
    const int revision = history.revision();
    history.apply({event("c"), event("a", "changed"), event("d"), event("e")}, false);
    // c, d and e are unknown, so they are counted and kept out of the list; the known a is updated
    // where it stands.
    EXPECT_EQ(history.pending(), 3);
    EXPECT_EQ(ids(history), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(history.items()[0].event.text, "changed");
    EXPECT_EQ(history.revision(), revision + 1);

    history.apply({event("f")}, false);
    EXPECT_EQ(history.pending(), 4);
    EXPECT_EQ(history.revision(), revision + 1);

    TranscriptPage page;
    page.before = "cursor";
    // A page without events empties the list, and replacing also ends browsing and clears the
    // pending count.
    history.replace(page);
    EXPECT_TRUE(history.items().empty());
    EXPECT_EQ(history.before(), "cursor");
    EXPECT_FALSE(history.browsing());
    EXPECT_EQ(history.pending(), 0);
}

TEST(ChatHistoryTest, ReplaceKeepsTheLast400AndReusesUnchangedItems) {
    ChatHistory history;
    TranscriptPage page;
    page.events = events(0, 500);
    history.replace(page);
    EXPECT_EQ(history.items().front().id(), "e100");
    const int preparations = history.preparations();
    history.replace(page);
    EXPECT_EQ(history.preparations(), preparations);
    // Unlike apply with equal events, replace raises the revision even when the page is the same,
    // though no item is prepared again.
    EXPECT_EQ(history.revision(), 2);
}

TEST(ChatHistoryTest, BlocksAndDiffAreReusedWhileTheirTextStays) {
    auto e = event("a", "# Title");
    e.tool = TranscriptTool{};
    e.tool->result = TranscriptToolResult{std::nullopt, "-a\n+b\n", std::nullopt};
    ChatHistory history;
    history.apply({e}, false);
    const auto diff = history.items()[0].diff;
    // The newline at the end of the diff yields a last, empty line.
    ASSERT_EQ(*diff, (std::vector<std::string>{"-a", "+b", ""}));

    e.text = "new text";
    history.apply({e}, false);
    EXPECT_EQ(history.items()[0].diff, diff);  // the same lines, not rebuilt
    EXPECT_EQ(history.items()[0].blocks->at(0).kind, "text");

    const auto blocks = history.items()[0].blocks;
    e.tool->result->diff = "+c";
    history.apply({e}, false);
    // The mirror case: with the text unchanged the blocks are kept, and the new diff alone is
    // split again.
    EXPECT_EQ(history.items()[0].blocks, blocks);
    EXPECT_EQ(*history.items()[0].diff, std::vector<std::string>{"+c"});
}

}  // namespace
}  // namespace tolvane
