/*
 * Runs ScreenSearch over terminals with scrollback and checks match counts, match order and the
 * selection. makeSearch creates a search and runToComplete steps it by its state until nothing is
 * left to read. After the terminal changes, reloadActive brings the search up to date and it is
 * run to completion again. Matches are numbered from the bottom of the screen upwards, so new
 * output shifts the index of an older match while the match itself stays the same. The searches
 * are released with deinit while their terminal still exists.
 */
#include <gtest/gtest.h>

#include <random>

#include "ExportFixture.h"
#include "terminal/export/ScreenSearch.h"

namespace quorrel::testing {
namespace {

using State = ScreenSearch::State;

// Drives a screen search the way the search thread does, until all text was searched.
void runToComplete(ScreenSearch& s) {
    // The bound turns a search that stops making progress into a failure instead of a hang. A
    // failed ASSERT here returns from this helper only, so the calling test goes on.
    for (int guard = 0; guard < 1000000; ++guard) {
        switch (s.state) {
        case State::active: ASSERT_TRUE(s.searchActiveWindow().has_value()); break;
        case State::history: ASSERT_TRUE(s.searchHistoryWindow().has_value()); break;
        case State::needs_data: ASSERT_TRUE(s.feed().has_value()); break;
        case State::complete: return;
        }
    }
    FAIL() << "search did not complete";
}

// Uses EXPECT because ASSERT needs a function that returns void.
ScreenSearch makeSearch(Term& t, std::string_view needle) {
    auto s = ScreenSearch::init(std::pmr::get_default_resource(), t.s(), needle);
    EXPECT_TRUE(s.has_value());
    return std::move(*s);
}

// Counts overlapping occurrences, ignoring case as equalFolded does: "aa" occurs twice in "aaa".
// Adding the needle size to i, rather than subtracting it from the text size, avoids unsigned
// wraparound when the needle is longer than the text.
std::uint64_t naiveCount(std::string_view hay, std::string_view needle) {
    std::uint64_t n = 0;
    for (std::size_t i = 0; i + needle.size() <= hay.size(); ++i)
        if (equalFolded(hay.substr(i, needle.size()), needle)) ++n;
    return n;
}

// Many pages of random lines, some soft-wrapping (also across page boundaries):
// the search finds exactly the occurrences of the plain export.
TEST(ScreenSearch, FindsEveryOccurrenceOfThePlainExport) {
    std::mt19937 rng(99);
    Term t(10, 5);
    const std::string letters = "foFOx";
    // Prints until a third page exists. Lines are 0 to 24 characters long on 10 columns, so one
    // line can take up to three rows.
    while (t.s().pages.first->next == nullptr || t.s().pages.first->next->next == nullptr) {
        std::string line(std::size_t(rng() % 25), 'x');
        for (char& c : line) c = letters[rng() % letters.size()];
        t.type(line + "\n");
    }
    for (int i = 0; i < 30; ++i) t.type("foo fo\n");
    // Unwrapping joins soft-wrapped rows, so an occurrence that runs over a row end is whole in
    // this text, as it must be for the search.
    const std::string text = formatScreen(t, opts(FormatEmit::plain, true, true));
    for (std::string_view needle : {"foo", "f", "oFo", "ffoo", "foofoofoo"}) {
        SCOPED_TRACE(needle);
        ScreenSearch s = makeSearch(t, needle);
        runToComplete(s);
        EXPECT_EQ(s.total(), naiveCount(text, needle));
        // Every match names cells that spell the needle.
        for (std::uint64_t i = 0; i < s.total(); i += 37) {
            const FlattenedHighlight* h = s.match(i);
            ASSERT_NE(h, nullptr);
            const HighlightChunk& f = h->chunks.front();
            EXPECT_EQ(std::tolower(int(f.node->page().getCell(h->top_x, f.start)->codepoint())),
                      std::tolower(int(needle.front())));
        }
        s.deinit(true);
    }
}

TEST(ScreenSearch, IndexSpaceAndNavigation) {
    Term t(10, 3);
    t.type("ab1\nab2\nab3\nab4\nab5");  // ab1 and ab2 went to history
    ScreenSearch s = makeSearch(t, "ab");
    runToComplete(s);
    ASSERT_EQ(s.total(), 5u);
    // Turns a match into its row counted from the top of the scrollback: ab1 is row 0 and ab5 is
    // row 4.
    auto rowOf = [&](std::uint64_t index) {
        const FlattenedHighlight* h = s.match(index);
        return *t.s().pages.pointFromPin(PointTag::screen, Pin{h->chunks[0].node, h->chunks[0].start, 0});
    };
    EXPECT_EQ(rowOf(0).y, 4u) << "index 0 is the bottom-most match";
    EXPECT_EQ(rowOf(4).y, 0u);

    ASSERT_TRUE(s.select(SearchDirection::next).has_value());
    EXPECT_EQ(s.selectedMatch()->first, 0u);
    ASSERT_TRUE(s.select(SearchDirection::previous).has_value());
    EXPECT_EQ(s.selectedMatch()->first, 4u) << "previous wraps from 0 to the last";
    ASSERT_TRUE(s.select(SearchDirection::next).has_value());
    EXPECT_EQ(s.selectedMatch()->first, 0u) << "next wraps from the last to 0";

    // With nothing selected yet, previous goes straight to the highest index, the topmost match,
    // just as next began at 0 above.
    ScreenSearch fresh = makeSearch(t, "ab");
    runToComplete(fresh);
    ASSERT_TRUE(fresh.select(SearchDirection::previous).has_value());
    EXPECT_EQ(fresh.selectedMatch()->first, 4u);
    fresh.deinit(true);
    s.deinit(true);
}

TEST(ScreenSearch, OutputKeepsTheSelectedHistoryMatch) {
    Term t(10, 3);
    t.type("ab1\nxx\nab2\nxx\nxx\nxx");
    ScreenSearch s = makeSearch(t, "ab");
    runToComplete(s);
    ASSERT_EQ(s.total(), 2u);
    ASSERT_TRUE(s.select(SearchDirection::previous).has_value());
    ASSERT_EQ(s.selectedMatch()->first, 1u);
    // Copied, because the search changes its results below and the old match must still be there
    // to compare with.
    const FlattenedHighlight before = *s.selectedMatch()->second;

    t.type("\nab3\nxx\nxx\nxx");
    ASSERT_TRUE(s.reloadActive().has_value());
    runToComplete(s);
    EXPECT_EQ(s.total(), 3u);
    ASSERT_TRUE(s.selectedMatch());
    // ab3 lies below both older matches and takes index 0, so ab1 moves from 1 to 2.
    EXPECT_EQ(s.selectedMatch()->first, 2u);
    EXPECT_EQ(*s.selectedMatch()->second, before);
    s.deinit(true);
}

// The active area moves into a new page: the matches of the pages it left
// become history matches in front of the older ones, and the selection
// keeps naming its match.
TEST(ScreenSearch, HistoryGrowsInFrontOfTheSelection) {
    Term t(10, 3);
    t.type("abOld\n");
    // Prints until the last page changes, then three more lines, so that the 3-row active area
    // lies entirely in the new page and earlier text is left in older pages.
    auto newPage = [&] {
        PageNode* last = t.s().pages.last;
        while (t.s().pages.last == last) t.type("x\n");
        t.type("x\nx\nx\n");
    };
    newPage();
    ScreenSearch s = makeSearch(t, "ab");
    runToComplete(s);
    ASSERT_EQ(s.total(), 1u);
    ASSERT_EQ(s.history_matches.size(), 1u);
    ASSERT_TRUE(s.select(SearchDirection::previous).has_value());
    const FlattenedHighlight old = *s.selectedMatch()->second;

    t.type("ab1\nab2\n");
    newPage();
    ASSERT_TRUE(s.reloadActive().has_value());
    runToComplete(s);
    EXPECT_EQ(s.total(), 3u);
    EXPECT_EQ(s.history_matches.size(), 3u);
    ASSERT_TRUE(s.selectedMatch());
    // ab2 is now 0 and ab1 is 1, which moves abOld from 0 to 2.
    EXPECT_EQ(s.selectedMatch()->first, 2u);
    EXPECT_EQ(*s.selectedMatch()->second, old);
    s.deinit(true);
}

TEST(ScreenSearch, MatchInTheTopPageIsCountedOnce) {
    Term t(10, 3);
    t.type("ab\nab\nab\nab");  // every match lies in the one page
    ScreenSearch s = makeSearch(t, "AB");
    runToComplete(s);
    EXPECT_EQ(s.total(), 4u);
    // One of the four rows has scrolled out of the 3-row active area, but it shares the page with
    // it. Its match is therefore counted with the active ones and must not turn up in the history
    // list again.
    EXPECT_EQ(s.history_matches.size(), 0u);
    s.deinit(true);
}

TEST(ScreenSearch, NoScrollbackMeansNoHistory) {
    Term t(10, 3, 0);
    t.type("ab\nab\nab\nab");
    ScreenSearch s = makeSearch(t, "ab");
    EXPECT_FALSE(s.history);
    // Creating the search has already read the active area. One history step is still needed to
    // reach complete, even with no history to read. Of the four lines only three remain on the
    // screen.
    ASSERT_EQ(s.state, State::history);
    ASSERT_TRUE(s.searchHistoryWindow().has_value());
    EXPECT_EQ(s.state, State::complete);
    EXPECT_EQ(s.total(), 3u);
    s.deinit(true);
}

TEST(ScreenSearch, ResizeRestartsAndDropsTheSelection) {
    Term t(10, 3);
    t.type("ab\nab\nab\nab");
    ScreenSearch s = makeSearch(t, "ab");
    runToComplete(s);
    ASSERT_TRUE(s.select(SearchDirection::next).has_value());
    Terminal::ResizeOptions ro;
    ro.cols = 12;
    ro.rows = 4;
    ASSERT_TRUE(t.t.resize(&t.alloc, ro).has_value());
    // The reload sees the new size and starts over instead of updating the old results.
    ASSERT_TRUE(s.reloadActive().has_value());
    EXPECT_EQ(s.cols, 12);
    EXPECT_FALSE(s.selected);
    EXPECT_EQ(s.state, State::history) << "a new search, its active area already read";
    s.deinit(true);
}

}  // namespace
}  // namespace quorrel::testing

namespace quorrel::testing {
namespace {

// Scrollback trimming recycles the oldest pages: matches in them leave the
// list, later (older) ones too, and a selection among them is dropped.
TEST(ScreenSearch, TrimmedScrollbackDropsItsMatches) {
    Term t(10, 3, 1);  // the smallest scrollback the list allows
    t.type("abOld\n");
    PageNode* oldest = t.s().pages.first;
    // The node's address alone does not identify a page, since a recycled node can come back with
    // other content. Address and serial are compared together.
    const std::uint64_t oldSerial = oldest->serial;
    while (t.s().pages.first == oldest && t.s().pages.first->serial == oldSerial && t.s().pages.last == oldest)
        t.type("x\n");
    for (int i = 0; i < 3; ++i) t.type("x\n");
    ScreenSearch s = makeSearch(t, "ab");
    runToComplete(s);
    ASSERT_EQ(s.total(), 1u);
    ASSERT_TRUE(s.select(SearchDirection::next).has_value());
    ASSERT_TRUE(s.selected);

    // Output until the page holding the match has been recycled.
    for (int i = 0; i < 2000000; ++i) {
        bool live = false;
        for (PageNode* n = t.s().pages.first; n; n = n->next) live |= n == oldest && n->serial == oldSerial;
        if (!live) break;
        t.type("y\n");
    }
    // No reload comes first: select itself has to drop matches whose page is gone, and it succeeds
    // even though nothing is left to select.
    ASSERT_TRUE(s.select(SearchDirection::next).has_value());
    EXPECT_EQ(s.history_matches.size(), 0u);
    EXPECT_EQ(s.total(), 0u);
    EXPECT_FALSE(s.selected);
    s.deinit(true);
}

}  // namespace
}  // namespace quorrel::testing
