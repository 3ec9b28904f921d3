#include <gtest/gtest.h>

#include "ExportFixture.h"
#include "terminal/export/TerminalSearch.h"

namespace quorrel::testing {
namespace {

TerminalSearch makeSearch(std::string_view needle) {
    auto s = TerminalSearch::init(std::pmr::get_default_resource(), needle);
    EXPECT_TRUE(s.has_value());
    return std::move(*s);
}

std::size_t drainViewport(TerminalSearch& s) {
    std::size_t n = 0;
    while (s.viewport.next()) ++n;
    return n;
}

TEST(TerminalSearch, ScreenSearchesFollowTheTerminalsScreens) {
    Term t(10, 3);
    t.type("ab\nab");
    TerminalSearch s = makeSearch("ab");
    s.tick(t.t, false);
    EXPECT_TRUE(s.screenSearch(ScreenKey::primary));
    EXPECT_FALSE(s.screenSearch(ScreenKey::alternate));

    ASSERT_TRUE(t.t.switchScreen(ScreenKey::alternate).has_value());
    t.type("ab");
    s.tick(t.t, true);
    EXPECT_EQ(s.active_key, ScreenKey::alternate);
    ASSERT_TRUE(s.screenSearch(ScreenKey::alternate));
    EXPECT_EQ(s.screenSearch(ScreenKey::alternate)->active_matches.size(), 1u);
    EXPECT_EQ(s.screenSearch(ScreenKey::primary)->active_matches.size(), 2u) << "switching keeps both results";

    // A full reset destroys the alternate screen: its search goes, pins untouched.
    t.t.resetAll();
    s.tick(t.t, true);
    if (t.t.screens.get(ScreenKey::alternate)) {
        ASSERT_TRUE(s.screenSearch(ScreenKey::alternate));
        EXPECT_EQ(s.screenSearch(ScreenKey::alternate)->total(), 0u) << "a fresh search of the new screen";
    } else {
        EXPECT_FALSE(s.screenSearch(ScreenKey::alternate));
    }
    s.deinit(&t.t);
}

TEST(TerminalSearch, ViewportWindowIsRebuiltOnlyWhenItsPagesChange) {
    Term t(8, 4);
    t.type("ab\n");
    while (t.s().pages.first == t.s().pages.last) t.type("x\n");
    t.type("x\nx\nx\nab\nab\n");
    TerminalSearch s = makeSearch("ab");
    s.tick(t.t, false);
    ASSERT_TRUE(s.viewport_stale);
    ASSERT_EQ(s.viewport_pages.size(), 1u);
    EXPECT_EQ(s.viewport_pages[0].node, t.s().pages.last);
    EXPECT_EQ(drainViewport(s), 2u);
    s.viewport_stale = false;

    s.tick(t.t, false);
    EXPECT_FALSE(s.viewport_stale) << "same pages, nothing changed";

    t.s().pages.moveViewport(Scroll::toTop());
    s.tick(t.t, false);
    EXPECT_TRUE(s.viewport_stale);
    EXPECT_EQ(s.viewport_pages[0].node, t.s().pages.first);
    EXPECT_EQ(drainViewport(s), 1u);
    s.viewport_stale = false;

    t.s().pages.moveViewport(Scroll::toActive());
    s.tick(t.t, false);
    EXPECT_TRUE(s.viewport_stale);
    s.viewport_stale = false;

    // New output under a viewport that shows the active area.
    t.type("ab");
    s.tick(t.t, true);
    EXPECT_TRUE(s.viewport_stale);
    EXPECT_EQ(drainViewport(s), 3u);
    s.deinit(&t.t);
}

// A match that starts in the last row of the page above the viewport and
// continues into its first row is a viewport match only across a soft wrap.
TEST(TerminalSearch, ViewportLeadInFollowsSoftWraps) {
    for (bool wraps : {true, false}) {
        SCOPED_TRACE(wraps);
        Term t(8, 2);
        while (t.s().pages.first == t.s().pages.last) t.type("x\n");
        t.type("x\nx\n");
        PageNode* upper = t.s().pages.first;
        PageNode* lower = t.s().pages.last;
        Page& up = upper->page();
        const std::uint16_t last = std::uint16_t(up.size.rows - 1);
        *up.getCell(7, last) = Cell::withCodepoint('a');
        up.getRow(last)->setWrap(wraps);
        Page& low = lower->page();
        low.getRow(0)->setWrapContinuation(wraps);
        *low.getCell(0, 0) = Cell::withCodepoint('b');
        t.s().pages.moveViewport(Scroll::toPin(Pin{lower, 0, 0}));

        TerminalSearch s = makeSearch("ab");
        s.tick(t.t, false);
        ASSERT_EQ(s.viewport_pages.size(), 1u);
        auto h = s.viewport.next();
        ASSERT_EQ(h.has_value(), wraps);
        if (wraps) {
            ASSERT_EQ(h->chunks.size(), 2u);
            EXPECT_EQ(h->chunks[0].node, upper);
            EXPECT_EQ(h->top_x, 7);
        }
        s.deinit(&t.t);
    }
}

}  // namespace
}  // namespace quorrel::testing
