// Screens, the cursor and the upkeep of its style and hyperlink registrations.

#include <gtest/gtest.h>

#include "core/terminal/screen/TerminalFixture.h"
#include "core/terminal/screen/VtFixture.h"
#include "support/core/LogCapture.h"

namespace quorrel::testing {
namespace {

// The tests drive a terminal through its Term wrapper, moving the cursor with Screen calls or by
// printing, and then compare what the cursor caches (row and cell pointers, style id, hyperlink
// id) with the page it stands on. Style ids and their reference counts belong to one page, so refs
// asks the cursor's current page, and an id taken before a page change must be looked up in the
// old page instead. A changed style takes effect only through syncCursorStyle, which the tests
// call after writing the style field.
std::uint16_t refs(Screen& s, std::uint16_t id) {
    Page& p = s.cursorPage();
    return p.styles.refCount(p.memory, id);
}

TEST(Screen, CursorMovesMarkRowsDirtyOnlyWhenThePinChanges) {
    Term t(20, 5);
    Screen& s = t.s();
    s.cursorAbsolute(3, 2);
    // The move above is only set-up, so its dirty marks are cleared before repeating the same
    // position.
    for (std::uint32_t y = 0; y < 5; ++y) t.row(y).setDirty(false);

    s.cursorAbsolute(3, 2);
    for (std::uint32_t y = 0; y < 5; ++y) EXPECT_FALSE(t.row(y).dirty()) << y;

    s.cursorAbsolute(7, 2);
    EXPECT_TRUE(t.row(2).dirty());
    EXPECT_EQ(t.cur().x, 7);
    EXPECT_EQ(t.cur().page_cell, &t.cell(7, 2));

    // From row 2 the cursor goes to row 4 and then to row 1. Both rows it landed on must be
    // marked, and the cached row pointer must follow.
    s.cursorDown(2);
    s.cursorUp(3);
    EXPECT_EQ(t.cur().y, 1);
    EXPECT_EQ(t.cur().page_row, &t.row(1));
    EXPECT_TRUE(t.row(4).dirty());
    EXPECT_TRUE(t.row(1).dirty());

    t.row(1).setDirty(false);
    // A move from column 7 to 0 within row 1 updates the cached cell but leaves the row unmarked,
    // unlike the same-row cursorAbsolute above.
    s.cursorHorizontalAbsolute(0);
    EXPECT_FALSE(t.row(1).dirty());
    EXPECT_EQ(t.cur().page_cell, &t.cell(0, 1));
}

TEST(Screen, StyledCursorMovingToAnotherPageMovesItsReference) {
    // 1000 columns: 47 rows a page, so rows 0 and 50 lie in different pages.
    Term t(1000, 60);
    Screen& s = t.s();
    s.cursor.style = fgRgb(9);
    ASSERT_TRUE(s.syncCursorStyle());
    Page* first = &s.cursorPage();
    const std::uint16_t id = s.cursor.style_id;
    ASSERT_NE(id, 0);
    // Nothing has been printed yet, so the single reference is the cursor's own.
    EXPECT_EQ(first->styles.refCount(first->memory, id), 1);

    s.cursorAbsolute(0, 50);
    Page* second = &s.cursorPage();
    ASSERT_NE(first, second);
    // The cursor must give its reference back to the page it leaves, or that page would count a
    // user that no longer exists.
    EXPECT_EQ(first->styles.refCount(first->memory, id), 0);
    EXPECT_EQ(s.cursor.style, fgRgb(9));
    // The style value travels with the cursor, but its id is the one registered in the second
    // page, so it is read afresh here.
    EXPECT_EQ(refs(s, s.cursor.style_id), 1);
    t.expectRefCountsConsistent();
}

TEST(Screen, HyperlinkWithImplicitIdGetsTheNextIdOnAnotherPage) {
    Term t(1000, 60);
    Screen& s = t.s();
    ASSERT_TRUE(s.startHyperlink("http://a", std::nullopt));
    ASSERT_TRUE(s.startHyperlink("http://b", std::nullopt));
    // Links started without an id are numbered in order, so the second one holds 1.
    EXPECT_EQ(s.cursor.hyperlink->implicit_id, 1u);
    // Crossing to another page registers the link again there, which uses up the next implicit id:
    // 1 becomes 2 while the URI stays the same.
    s.cursorAbsolute(0, 55);
    ASSERT_TRUE(s.cursor.hyperlink.has_value());
    EXPECT_EQ(s.cursor.hyperlink->uri, "http://b");
    EXPECT_EQ(s.cursor.hyperlink->implicit_id, 2u);
    EXPECT_NE(s.cursor.hyperlink_id, 0);

    s.endHyperlink();
    EXPECT_EQ(s.cursor.hyperlink_id, 0);
    s.endHyperlink();  // nothing to end
    EXPECT_FALSE(s.cursor.hyperlink.has_value());
}

TEST(Screen, HyperlinkThatCannotBeAllocatedGivesItsImplicitIdBack) {
    Term t(20, 5);
    Screen& s = t.s();
    t.alloc.failing = true;
    EXPECT_EQ(s.startHyperlink(std::string(64, 'u'), std::nullopt), std::unexpected(Error::OutOfMemory));
    t.alloc.failing = false;
    // The counter is back at 0, so a failed start leaves no gap in the numbering, and the cursor
    // holds no link.
    EXPECT_EQ(s.cursor.hyperlink_implicit_id, 0u);
    EXPECT_EQ(s.cursor.hyperlink_id, 0);
}

TEST(Screen, SgrResetReleasesTheCursorStyle) {
    Term t(20, 5);
    Screen& s = t.s();
    s.cursor.style = fgRgb(1);
    ASSERT_TRUE(s.syncCursorStyle());
    const std::uint16_t id = s.cursor.style_id;
    t.type("ab");
    // Two printed cells and the cursor itself each hold a reference.
    EXPECT_EQ(refs(s, id), 3);
    s.cursor.style = Style{};
    ASSERT_TRUE(s.syncCursorStyle());
    EXPECT_EQ(s.cursor.style_id, 0);
    // Only the cursor's reference goes away. The cells "a" and "b" still use the style, so it must
    // stay in the page.
    EXPECT_EQ(refs(s, id), 2);
    t.expectRefCountsConsistent();
}

TEST(Screen, FullStyleSetGrowsTheCursorPageAndKeepsTheCursorCell) {
    Term t(20, 5);
    Screen& s = t.s();
    const std::uint16_t before = s.cursorPage().capacity.styles;
    // Twice as many styles as the page has room for are requested. The low byte of i goes into the
    // colour and the rest into the flags, so i = 300 gives colour 44 with flags 1 and differs from
    // i = 44.
    for (int i = 0; i < 2 * before; ++i) {
        s.cursor.style = fgRgb(std::uint8_t(i));
        s.cursor.style.flags = std::uint16_t(i >> 8);
        ASSERT_TRUE(s.syncCursorStyle()) << i;
        // The prints cycle through all 100 cells, so from i = 100 on they overwrite cells that
        // carry older styles.
        s.cursorAbsolute(std::uint16_t(i % 20), std::uint16_t((i / 20) % 5));
        ASSERT_TRUE(t.t.print('x'));
    }
    EXPECT_GT(s.cursorPage().capacity.styles, before);
    EXPECT_NE(s.cursor.style_id, 0);
    // Growing must leave the cursor with an id that resolves to its style in the page as it is
    // now, and with a cell pointer into that same page.
    EXPECT_EQ(s.cursorPage().styles.get(s.cursorPage().memory, s.cursor.style_id), s.cursor.style);
    EXPECT_EQ(s.cursor.page_cell, &t.cell(s.cursor.x, s.cursor.y));
    t.expectRefCountsConsistent();
}

TEST(Screen, CursorReloadAfterItsRowsLeftTheActiveAreaGoesToTheTopLeft) {
    Term t(20, 5);
    Screen& s = t.s();
    s.cursorAbsolute(4, 1);
    // These rows are added to the page list directly, without moving the cursor. Five new rows on
    // a five-row screen push the cursor's row 1 into history, which cursorReload has to notice.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(s.pages.grow());
    s.cursorReload();
    EXPECT_EQ(s.cursor.x, 0);
    EXPECT_EQ(s.cursor.y, 0);
    EXPECT_TRUE(s.pages.pinIsActive(*s.cursor.page_pin));
    EXPECT_EQ(s.cursor.page_cell, &t.cell(0, 0));
}

TEST(Screen, NoScrollbackOnlyForAZeroByteLimit) {
    Term zero(10, 3, 0);
    Term unlimited(10, 3);
    EXPECT_TRUE(zero.s().no_scrollback);
    EXPECT_FALSE(unlimited.s().no_scrollback);
}

TEST(Screen, MoveViewportMarksImagesDirtyEvenWithoutMoving) {
    Term t(10, 3);
    Screen& s = t.s();
    // There is no history to scroll into, so the viewport stays on the active area, yet the images
    // are still marked dirty.
    s.moveViewport({Screen::Scroll::Tag::delta, -3});
    EXPECT_TRUE(s.kitty_images.dirty);
    EXPECT_EQ(s.pages.viewport, Viewport::active);

    // Six lines on three rows leave three in history, so moving up by three puts screen row 0 at
    // the top of the viewport.
    t.type("1\n2\n3\n4\n5\n6");
    s.kitty_images.dirty = false;
    s.moveViewport({Screen::Scroll::Tag::delta, -3});
    EXPECT_TRUE(s.kitty_images.dirty);
    EXPECT_EQ(s.pages.pointFromPin(PointTag::screen, s.pages.getTopLeft(PointTag::viewport))->y, 0u);
}

}  // namespace
}  // namespace quorrel::testing

namespace quorrel::testing {
namespace {

// Links that come and go on one cell reuse the ids and string space they
// leave behind: the page is never rebuilt, with or without ids.
TEST(Screen, LinksRewrittenOnOneCellKeepTheirPage) {
    for (std::size_t uriLength : {10, 300})
        for (bool withIds : {false, true}) {
            SCOPED_TRACE(::testing::Message() << (withIds ? "id=" : "no id") << ", uri of " << uriLength);
            Vt vt(200, 50);
            Screen& s = vt.t().screen();
            const std::byte* memory = nullptr;  // once the first links have sized the page
            const std::string uri = "http://example.com/" + std::string(uriLength, 'p') + "/";
            for (int i = 0; i < 500; ++i) {
                const std::string n = std::to_string(i);
                // Each round opens a link, prints one "A", returns to column 0 and closes the
                // link. The next round overwrites that cell, so the previous link loses its only
                // user.
                vt.feed("\x1b]8;" + (withIds ? "id=" + n : "") + ";" + uri + n + "\x1b\\A\r\x1b]8;;\x1b\\");
                if (i == 20) memory = s.cursorPage().memory;
                if (i > 20) {
                    ASSERT_EQ(s.cursorPage().memory, memory) << "page rebuilt at link " << i;
                }
            }
            const Page& page = s.cursorPage();
            // Of 500 links only the last is still on a cell, so the set must hold exactly one
            // entry.
            EXPECT_EQ(page.hyperlink_set.count(), 1u);
            EXPECT_EQ(page.hyperlinkUri(*page.lookupHyperlink(&vt.term.cell(0, 0))), uri + "499");
        }
}

}  // namespace
}  // namespace quorrel::testing
