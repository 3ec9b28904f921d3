// Kitty image placements through the terminal stream: display and the
// cursor, parents, deletion selectors, erasing and region scrolls.

#include <gtest/gtest.h>

#include <string>

#include "VtFixture.h"

namespace quorrel::testing {
namespace {

// Base64 of `n` zero bytes.
std::string zeros64(std::size_t n) {
    std::string s(n / 3 * 4, 'A');
    if (n % 3 == 1) s += "AA==";
    if (n % 3 == 2) s += "AAA=";
    return s;
}

// An 80 x 24 terminal with 10 x 25 pixel cells.
struct ImageVt : Vt {
    ImageVt() : Vt(80, 24) {
        t().width_px = 800;
        t().height_px = 600;
    }
    void transmit(std::uint32_t id, std::uint32_t w, std::uint32_t h) {
        feed("\x1b_Ga=t,q=2,i=" + std::to_string(id) + ",s=" + std::to_string(w) + ",v=" + std::to_string(h) + ";" +
             zeros64(std::size_t(w) * h * 4) + "\x1b\\");
    }
    std::string cmd(const std::string& control) {
        feed("\x1b_G" + control + "\x1b\\");
        return take();
    }
    kitty::ImageStore& store() { return t().screen().kitty_images.store; }
    std::size_t placements() { return store().placements().size(); }
    std::size_t trackedPins() { return t().screen().pages.tracked_pins.size(); }
    void at(int x, int y) { feed("\x1b[" + std::to_string(y + 1) + ";" + std::to_string(x + 1) + "H"); }
};

TEST(KittyPlacement, DisplayMovesTheCursor) {
    struct Case {
        std::uint32_t width;  // pixels; cells are 10 x 25
        std::string extra;
        std::pair<int, int> cursor;
    } cases[] = {
        {100, "", {0, 13}},      // reaches the last column: 3 lines down, column 0
        {20, "", {77, 12}},      // 2 lines down, after the image
        {20, ",C=1", {75, 10}},  // C=1 keeps the cursor
    };
    for (const auto& c : cases) {
        ImageVt vt;
        vt.transmit(1, c.width, 75);
        vt.at(75, 10);
        EXPECT_EQ(vt.cmd("a=p,i=1" + c.extra), "\x1b_Gi=1;OK\x1b\\");
        EXPECT_EQ(vt.pos(), c.cursor) << c.width << c.extra;
    }
}

TEST(KittyPlacement, TransmitAndDisplayPlacesAtTheCursor) {
    ImageVt vt;
    vt.feed("\x1b_Ga=T,i=4,s=1,v=1,C=1;" + zeros64(4) + "\x1b\\");
    EXPECT_EQ(vt.take(), "\x1b_Gi=4;OK\x1b\\");
    ASSERT_EQ(vt.placements(), 1U);
    // Without i or I the image gets an id of its own and nothing is answered.
    vt.feed("\x1b_Ga=T,s=1,v=1;" + zeros64(4) + "\x1b\\");
    EXPECT_EQ(vt.take(), "");
    EXPECT_EQ(vt.placements(), 2U);
}

TEST(KittyPlacement, InternalIdsAndReplacementReleasePins) {
    ImageVt vt;
    vt.transmit(1, 10, 25);
    const std::size_t pins = vt.trackedPins();
    vt.cmd("a=p,i=1,C=1");
    vt.cmd("a=p,i=1,C=1");
    vt.cmd("a=p,i=1,p=3,C=1");
    vt.cmd("a=p,i=1,p=3,C=1");
    using kitty::PlacementIdKind;
    const auto& map = vt.store().placements();
    EXPECT_TRUE(map.contains({1, PlacementIdKind::internal, 0}));
    EXPECT_TRUE(map.contains({1, PlacementIdKind::internal, 1}));
    EXPECT_TRUE(map.contains({1, PlacementIdKind::external, 3}));
    EXPECT_EQ(vt.placements(), 3U);
    EXPECT_EQ(vt.trackedPins(), pins + 3);  // the replaced placement's pin went back
    EXPECT_EQ(vt.store().images().at(1).placement_count, 3U);
    // Retransmitting the id drops the old placements and their pins first.
    vt.transmit(1, 10, 25);
    EXPECT_EQ(vt.placements(), 0U);
    EXPECT_EQ(vt.trackedPins(), pins);
}

TEST(KittyPlacement, ParentChecks) {
    ImageVt vt;
    for (int id = 1; id <= 12; ++id) vt.transmit(id, 10, 25);
    vt.cmd("a=p,i=5,p=1,C=1");
    vt.cmd("a=p,i=6,p=2,P=5,Q=1");
    // A chain of relative placements: (k + 1, p=3) hangs on (k, p=3).
    vt.cmd("a=p,i=1,p=3,C=1");
    for (int k = 1; k <= 9; ++k) vt.cmd("a=p,i=" + std::to_string(k + 1) + ",p=3,P=" + std::to_string(k) + ",Q=3");
    struct Case {
        std::string control, reply;
    } cases[] = {
        {"a=p,i=5,p=1,P=6,Q=2", "\x1b_Gi=5,p=1;ECYCLE: parent chain creates a cycle\x1b\\"},
        {"a=p,i=5,p=1,P=5,Q=1", "\x1b_Gi=5,p=1;EINVAL: placement cannot be its own parent\x1b\\"},
        {"a=p,i=5,P=99", "\x1b_Gi=5;ENOPARENT: parent image not found\x1b\\"},
        {"a=p,i=5,P=7,Q=9", "\x1b_Gi=5;ENOPARENT: parent placement not found\x1b\\"},
        {"a=p,i=11,U=1,P=2", "\x1b_Gi=11;EINVAL: virtual placement cannot refer to a parent\x1b\\"},
        {"a=p,i=11,P=9,Q=3", "\x1b_Gi=11;ETOODEEP: parent chain too deep\x1b\\"},  // 8 relatives up
        {"a=p,i=11,P=8,Q=3", "\x1b_Gi=11;OK\x1b\\"},                               // the 8th visited is anchored
        {"a=p,i=44", "\x1b_Gi=44;ENOENT: image not found\x1b\\"},
    };
    for (const auto& c : cases) EXPECT_EQ(vt.cmd(c.control), c.reply) << c.control;
}

TEST(KittyPlacement, DeleteSelectors) {
    // Image 1 at (0,0) 2x1 cells, image 2 at (10,3) 1x2 cells with z=5,
    // image 3 never placed.
    const auto setup = [](ImageVt& vt) {
        vt.transmit(1, 20, 25);
        vt.transmit(2, 10, 50);
        vt.transmit(3, 10, 25);
        vt.at(0, 0);
        vt.cmd("a=p,i=1,C=1");
        vt.at(10, 3);
        vt.cmd("a=p,i=2,z=5,C=1");
        vt.cmd("a=p,i=2,p=7,U=1");  // virtual: only d=i and d=R reach it
    };
    struct Case {
        std::string control;
        std::size_t placements, images;
    } cases[] = {
        {"a=d", 1, 3},
        {"a=d,d=A", 1, 2},
        {"a=d,d=i,i=2", 1, 3},
        {"a=d,d=I,i=2", 1, 2},
        {"a=d,d=I,i=2,p=9", 3, 3},
        {"a=d,d=I,i=2,p=7", 2, 3},
        {"a=d,d=p,x=2,y=1", 2, 3},
        {"a=d,d=P,x=11,y=5", 2, 3},
        {"a=d,d=p,x=0,y=1", 3, 3},
        {"a=d,d=p,x=70000,y=1", 3, 3},
        {"a=d,d=q,x=11,y=4,z=4", 3, 3},
        {"a=d,d=Q,x=11,y=4,z=5", 2, 3},
        {"a=d,d=x,x=2", 2, 3},
        {"a=d,d=y,y=5", 2, 3},
        {"a=d,d=y,y=0", 3, 3},
        {"a=d,d=z,z=5", 2, 3},
        {"a=d,d=R,x=5,y=2", 3, 3},
        {"a=d,d=R,x=2,y=5", 1, 1},
        {"a=d,d=c", 2, 3},  // the cursor is on image 2
    };
    for (const auto& c : cases) {
        ImageVt vt;
        setup(vt);
        EXPECT_EQ(vt.cmd(c.control), "");
        EXPECT_EQ(vt.placements(), c.placements) << c.control;
        EXPECT_EQ(vt.store().images().size(), c.images) << c.control;
    }
}

TEST(KittyPlacement, PlacementsFollowScrollbackAndErase) {
    ImageVt vt;
    vt.transmit(1, 10, 50);  // 1 x 2 cells
    vt.transmit(2, 10, 25);
    vt.at(0, 0);
    vt.cmd("a=p,i=1,C=1");
    for (int i = 0; i < 30; ++i) vt.feed("\n");  // the placement scrolls into the scrollback
    const auto& p = vt.store().placements().begin()->second;
    EXPECT_FALSE(vt.t().screen().pages.pinIsActive(*p.pin));
    vt.cmd("a=d,d=a");  // wholly in the scrollback: stays
    EXPECT_EQ(vt.placements(), 1U);
    // ED 2 frees every image left without a placement, placed or never.
    vt.feed("\x1b[2J");
    EXPECT_EQ(vt.placements(), 1U);
    EXPECT_TRUE(vt.store().images().contains(1));
    EXPECT_FALSE(vt.store().images().contains(2));
}

// A display looks for placements whose rows were discarded only when rows
// went since it last looked; one whose rows went since is still dropped.
TEST(KittyPlacement, ADisplayDropsPlacementsWhoseRowsWentSinceTheLastDisplay) {
    ImageVt vt;
    vt.transmit(1, 10, 25);
    vt.at(0, 0);
    vt.cmd("a=p,i=1,p=1,C=1");
    for (int i = 0; i < 30; ++i) vt.feed("\n");  // into the scrollback
    vt.cmd("a=p,i=1,p=2,C=1");
    EXPECT_EQ(vt.placements(), 2U);
    const std::size_t pins = vt.trackedPins();
    ASSERT_TRUE(vt.t().screen().pages.eraseRows(Point::history(0, 0), std::nullopt));
    vt.cmd("a=p,i=1,p=3,C=1");
    EXPECT_EQ(vt.placements(), 2U);
    EXPECT_FALSE(vt.store().placements().contains({1, kitty::PlacementIdKind::external, 1}));
    EXPECT_EQ(vt.trackedPins(), pins);  // the dropped placement's pin went back
}

// With many placements whose rows went, a display looks at a share of them and the next
// ones at the rest: pins first, then what was placed on a parent that went.
TEST(KittyPlacement, DisplaysDropManyGonePlacementsAShareAtATime) {
    ImageVt vt;
    vt.transmit(1, 10, 25);
    vt.at(0, 0);
    vt.cmd("a=p,i=1,p=1,C=1");
    vt.cmd("a=p,i=1,p=2,P=1,Q=1");  // on p=1
    std::string many;
    for (std::size_t i = 0; i < 3 * kitty::ImageStore::kPruneShare; ++i) many += "\x1b_Ga=p,i=1,C=1,q=2\x1b\\";
    vt.feed(many);
    for (int i = 0; i < 30; ++i) vt.feed("\n");  // into the scrollback
    const std::size_t pinsBefore = vt.trackedPins();
    ASSERT_TRUE(vt.t().screen().pages.eraseRows(Point::history(0, 0), std::nullopt));
    vt.at(0, 5);
    vt.cmd("a=p,i=1,p=3,C=1");
    const std::size_t afterOne = vt.placements();
    EXPECT_GT(afterOne, 3U);  // not all of them in one display
    EXPECT_LT(afterOne, 2 + 3 * kitty::ImageStore::kPruneShare);
    int displays = 1;
    for (; vt.placements() > 2 && displays < 100; ++displays) vt.cmd("a=p,i=1,p=4,C=1");
    EXPECT_GT(displays, 2);
    EXPECT_EQ(vt.placements(), 2U);
    EXPECT_TRUE(vt.store().placements().contains({1, kitty::PlacementIdKind::external, 3}));
    EXPECT_TRUE(vt.store().placements().contains({1, kitty::PlacementIdKind::external, 4}));
    EXPECT_EQ(vt.store().images().at(1).placement_count, 2U);
    EXPECT_LT(vt.trackedPins(), pinsBefore);  // every pin gone went back
    EXPECT_EQ(vt.trackedPins() + 3 * kitty::ImageStore::kPruneShare + 1, pinsBefore + 2);
}

TEST(KittyPlacement, RegionScrollCutsAndMovesPlacements) {
    // Region rows 5 to 10 (0-based).
    const auto placed = [](ImageVt& vt, int row, const std::string& extra) {
        vt.transmit(1, 10, 75);  // 1 x 3 cells
        vt.feed("\x1b[6;11r");
        vt.at(0, row);
        vt.cmd("a=p,i=1,C=1" + extra);
        return vt.store().placements().begin()->second.pin;
    };
    {
        ImageVt vt;
        placed(vt, 5, ",r=3");
        vt.feed("\x1b[S");  // SU 1
        ASSERT_EQ(vt.placements(), 1U);
        const auto& p = vt.store().placements().begin()->second;
        EXPECT_EQ(p.source_y, 25U);
        EXPECT_EQ(p.source_height, 50U);
        EXPECT_EQ(p.rows, 2U);
        EXPECT_EQ(vt.t().screen().pages.pointFromPin(PointTag::active, *p.pin)->y, 5U);
    }
    {
        ImageVt vt;
        placed(vt, 7, ",r=3");
        vt.feed("\x1b[2T");  // SD 2: one row falls below the bottom margin
        const auto& p = vt.store().placements().begin()->second;
        EXPECT_EQ(p.source_height, 50U);
        EXPECT_EQ(p.rows, 2U);
        EXPECT_EQ(vt.t().screen().pages.pointFromPin(PointTag::active, *p.pin)->y, 9U);
    }
    {
        ImageVt vt;
        placed(vt, 9, "");  // spans the bottom margin: neither moved nor cut
        vt.feed("\x1b[S");
        const auto& p = vt.store().placements().begin()->second;
        EXPECT_EQ(p.source_height, 0U);
        EXPECT_EQ(vt.t().screen().pages.pointFromPin(PointTag::active, *p.pin)->y, 9U);
    }
    {
        ImageVt vt;
        const std::size_t pins = vt.trackedPins();
        placed(vt, 5, ",r=1");
        vt.cmd("a=p,i=1,p=2,P=1,C=1");  // a relative child goes with its parent
        vt.feed("\x1b[S");
        EXPECT_EQ(vt.placements(), 0U);
        EXPECT_EQ(vt.trackedPins(), pins);
    }
}

}  // namespace
}  // namespace quorrel::testing
