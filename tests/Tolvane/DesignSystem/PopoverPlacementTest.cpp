/*
 * Tests the arithmetic of TPopover::placement() on plain rectangles, without a window. A popover
 * is centred on its anchor and set off from it by a gap, goes to the other edge when the preferred
 * one lacks room, and is then pushed back inside the screen.
 */
#include <gtest/gtest.h>

#include <QRect>

#include "Tolvane/DesignSystem/Chrome/TPopover.h"

namespace tolvane {
namespace {

using Edge = TPopoverEdge;

// A 1440 x 900 screen; anchors 30 px high; popovers 360 x 336.
TEST(TPopoverPlacement, OpensOnThePreferredEdgeWhereItFitsElseTheOtherAndNeverOffScreen) {
    const QRect screen(0, 0, 1440, 900);
    const QSize size(360, 336);
    struct Case {
        const char* name;
        QRect anchor;
        Edge edge;
        QSize size;
        QPoint at;
    };
    // The first case centres at 500 + 100 - 180 = 420 and opens 4 px below the anchor: 100 + 30 +
    // 4 = 134. Above, it is 730 - 4 - 336 = 390. Centring near the left edge would give x = -40,
    // which becomes 0.
    const Case cases[] = {
        {"room below", QRect(500, 100, 200, 30), Edge::bottom, size, {420, 134}},
        {"no room below: above", QRect(20, 730, 240, 30), Edge::bottom, size, {0, 390}},
        {"above by choice", QRect(20, 730, 240, 30), Edge::top, size, {0, 390}},
        {"no room above: below", QRect(500, 100, 200, 30), Edge::top, size, {420, 134}},
        {"right edge", QRect(1400, 100, 40, 30), Edge::bottom, size, {1080, 134}},
        // Room on neither side: the roomier one, pushed back inside the screen.
        {"too tall, more room above", QRect(500, 700, 200, 30), Edge::bottom, QSize(360, 800), {420, 0}},
        {"too tall, more room below", QRect(500, 150, 200, 30), Edge::top, QSize(360, 800), {420, 100}},
        {"taller than the screen", QRect(500, 150, 200, 30), Edge::bottom, QSize(360, 1000), {420, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint at = TPopover::placement(c.anchor, c.size, screen, c.edge);
        EXPECT_EQ(at, c.at);
        const QRect shown(at, c.size);
        // A popover taller than the screen cannot be contained; its top is pinned to 0 and the
        // bottom runs over.
        if (c.size.height() <= screen.height()) {
            EXPECT_TRUE(screen.contains(shown));
        }
        // Where it fits beside the anchor, it never covers it.
        if (c.size.height() < 700) {
            EXPECT_FALSE(shown.intersects(c.anchor));
        }
    }
}

}  // namespace
}  // namespace tolvane
