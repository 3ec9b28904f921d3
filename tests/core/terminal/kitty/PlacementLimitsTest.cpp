// Image placements on a whole terminal: a stream placing an image again and again holds at
// most the store's limit's worth of placements (and of pins), and a delete or an erase over
// many of them, looked over a share at a time across holds, ends as it does in one go.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory_resource>
#include <set>
#include <string>
#include <string_view>
#include <tuple>

#include "terminal/WorkMeter.h"
#include "terminal/parser/Stream.h"
#include "terminal/screen/Terminal.h"

namespace quorrel {
namespace {

struct PlacingTerminal {
    Terminal terminal;
    Stream<TerminalStreamHandler> stream{std::pmr::get_default_resource()};

    PlacingTerminal() {
        Terminal::Options o;
        o.cols = 80;
        o.rows = 24;
        EXPECT_TRUE(terminal.init({}, std::pmr::get_default_resource(), o));
        terminal.width_px = 800;
        terminal.height_px = 480;
        stream.handler.terminal = &terminal;
    }
    void feed(std::string_view b) { stream.nextSlice({reinterpret_cast<const std::uint8_t*>(b.data()), b.size()}); }
    kitty::ImageStore& store() { return terminal.screen().kitty_images.store; }
    std::set<std::tuple<std::uint32_t, int, std::uint32_t>> keys() {
        std::set<std::tuple<std::uint32_t, int, std::uint32_t>> out;
        for (const auto& [key, _] : store().placements()) out.emplace(key.image_id, int(key.kind), key.placement_id);
        return out;
    }
};

// Placements of image 1 (and, every seventh, of image 2 with z=3) at cycling cells of the screen.
std::string placements(std::size_t count) {
    std::string s = "\x1b_Ga=t,f=24,s=1,v=1,i=1,q=2;/wAA\x1b\\\x1b_Ga=t,f=24,s=1,v=1,i=2,q=2;/wAA\x1b\\";
    for (std::size_t i = 0; i < count; ++i)
        s += "\x1b[" + std::to_string(i % 24 + 1) + ";" + std::to_string(i / 24 % 80 + 1) + "H" +
             (i % 7 == 0 ? "\x1b_Ga=p,i=2,z=3,C=1,q=2\x1b\\" : "\x1b_Ga=p,i=1,C=1,q=2\x1b\\");
    return s;
}

TEST(PlacementLimits, AStreamOfPlacementsHoldsTheLimitsWorth) {
    PlacingTerminal t;
    t.terminal.screen().kitty_images.setLimit(1000 * kitty::ImageStore::kPlacementBytes);
    const std::size_t limit = t.store().placementLimit();
    ASSERT_EQ(limit, 1000U);
    const std::size_t pinsBefore = t.terminal.screen().pages.tracked_pins.size();
    t.feed(placements(5000));
    EXPECT_EQ(t.store().placements().size(), limit);
    EXPECT_EQ(t.terminal.screen().pages.tracked_pins.size(), pinsBefore + limit) << "the pins of those gone went too";
    // The newest are kept: internal ids of the last thousand placements.
    std::size_t below = 0;
    for (const auto& [image, kind, id] : t.keys()) below += id < 4000 ? 1 : 0;
    EXPECT_EQ(below, 0U);
}

// What a command over placements leaves when it runs in one go, and when it runs with its
// work carried (each hold until its meter's pause, nothing parsed meanwhile): the same. The
// setup runs in one go on both; with `eraseHistory`, the scrollback's rows then go without a
// prune, as a full scrollback drops them.
struct CarriedCase {
    std::string setup;
    std::string command;
    bool eraseHistory = false;
    std::uint64_t limit = 0;  // the store's, when set
};

void expectCarriedAsWhole(const std::string& stream, const CarriedCase& c) {
    PlacingTerminal whole, carried;
    for (PlacingTerminal* t : {&whole, &carried}) {
        if (c.limit) t->terminal.screen().kitty_images.setLimit(c.limit);
        t->feed(stream);
        t->feed(c.setup);
        if (c.eraseHistory) {
            ASSERT_TRUE(t->terminal.screen().pages.eraseRows(Point::history(0, 0), std::nullopt));
        }
    }
    whole.feed(c.command + "x\x1b[r");

    carried.terminal.carries_deletes = true;
    carried.feed(c.command);
    int holds = 0;
    for (bool waited = true; waited;) {
        while (carried.terminal.deletesLeft() && holds < 1000) {
            WorkMeter work;
            work.pauseAt = WorkMeter::imageCommand * 16;
            carried.terminal.work = &work;
            carried.terminal.resumeDeletes();
            carried.terminal.work = nullptr;
            ++holds;
        }
        // The command that waited for them, if any, which may leave work of its own.
        waited = carried.stream.handler.apcWaiting();
        carried.stream.handler.resumeApc();
    }
    carried.terminal.carries_deletes = false;
    carried.feed("x\x1b[r");
    const std::string name = (c.setup + " | " + c.command).substr(0, 80);
    EXPECT_GT(holds, 2) << name;
    EXPECT_EQ(carried.keys(), whole.keys()) << name;
    EXPECT_EQ(carried.store().images().size(), whole.store().images().size()) << name;
    EXPECT_EQ(carried.terminal.screen().pages.tracked_pins.size(), whole.terminal.screen().pages.tracked_pins.size())
        << name;
    EXPECT_EQ(carried.terminal.screen().cursor.x, whole.terminal.screen().cursor.x) << name;
}

// A delete or an erase over more placements than one share is looked over a share at a time.
TEST(PlacementLimits, ADeleteOverManyPlacementsIsCarriedOverHolds) {
    const std::string cases[] = {
        "\x1b_Ga=d,d=A\x1b\\",
        "\x1b_Ga=d,d=a\x1b\\",
        "\x1b_Ga=d,d=i,i=2\x1b\\",
        "\x1b_Ga=d,d=I,i=1\x1b\\",
        "\x1b_Ga=d,d=z,z=3\x1b\\",
        "\x1b_Ga=d,d=R,x=1,y=1\x1b\\",
        "\x1b_Ga=d,d=y,y=5\x1b\\",
        "\x1b_Ga=d,d=x,x=2\x1b\\",
        "\x1b[2J",
        "\x1b_Ga=d,d=p,x=1,y=1\x1b\\",
        "\x1b_Ga=d,d=N,I=0\x1b\\",
        // A transmission replacing image 1 takes its placements out first.
        "\x1b_Ga=t,f=24,s=1,v=1,i=1;/wAA\x1b\\",
    };
    const std::string stream = placements(3 * kitty::ImageStore::kDeleteShare);
    // Some rows scrolled away: their placements go on the way.
    for (const std::string& command : cases) expectCarriedAsWhole(stream, {"\x1b[24H\n\n", command});
    // An image that needs the room of both placed images (a full table of them) evicts them.
    const std::uint64_t limit = 3'000'000;
    ASSERT_LT(limit / kitty::ImageStore::kPlacementBytes, 3 * kitty::ImageStore::kDeleteShare);
    expectCarriedAsWhole(
        stream,
        {"", "\x1b_Ga=T,f=24,s=1000,v=1000,i=3,C=1,q=2;" + std::string(4'000'000, 'A') + "\x1b\\", false, limit});
}

// Image 2 placed on one placement of image 1 (p=7, on the first row) again and again, with a
// chain two deep below it, among placements of image 1.
std::string placementsOnAParent(std::size_t count) {
    std::string s =
        "\x1b_Ga=t,f=24,s=1,v=1,i=1,q=2;/wAA\x1b\\\x1b_Ga=t,f=24,s=1,v=1,i=2,q=2;/wAA\x1b\\"
        "\x1b[H\x1b_Ga=p,i=1,p=7,C=1,q=2\x1b\\\x1b_Ga=p,i=2,p=9,P=1,Q=7,C=1,q=2\x1b\\";
    for (std::size_t i = 0; i < count; ++i)
        s += "\x1b[" + std::to_string(i % 24 + 1) + ";" + std::to_string(i / 24 % 80 + 1) + "H" +
             (i % 3 == 0   ? "\x1b_Ga=p,i=2,P=1,Q=7,C=1,q=2\x1b\\"
              : i % 3 == 1 ? "\x1b_Ga=p,i=1,P=2,Q=9,C=1,q=2\x1b\\"
                           : "\x1b_Ga=p,i=1,C=1,q=2\x1b\\");
    return s;
}

// The prune before a placement on a parent, the purge of the placements whose parent went
// after a delete or a region's scroll, an erased scrollback's prune and what a reset frees go
// over holds too.
TEST(PlacementLimits, PrunesAndPurgesOverManyPlacementsAreCarriedOverHolds) {
    const CarriedCase cases[] = {
        {"", "\x1b_Ga=d,d=i,i=1,p=7\x1b\\"},
        {"", "\x1b_Ga=d,d=I,i=1,p=7\x1b\\"},
        {"", "\x1b_Ga=d,d=I,i=1\x1b\\"},
        {"", "\x1b_Ga=d,d=y,y=1\x1b\\"},
        {"\x1b[24H" + std::string(24, '\n'), "\x1b[3J"},
        {"\x1b[24H" + std::string(24, '\n'), "\x1b_Ga=p,i=2,P=1,C=1,q=2\x1b\\", true},
        {"\x1b[24H" + std::string(24, '\n'), "\x1b_Ga=d,d=i,i=2,p=9\x1b\\", true},
        // The first row leaves the region with the parent.
        {"\x1b[1;20r\x1b[20H", "\n"},
        {"\x1b[1;20r", "\x1b[S"},
        {"\x1b[1;20r", "\x1b[3S"},
        // A reset leaves the placements' pins to go back over holds.
        {"",
         "\x1b"
         "c"},
    };
    const std::string stream = placementsOnAParent(3 * kitty::ImageStore::kDeleteShare);
    for (const CarriedCase& c : cases) expectCarriedAsWhole(stream, c);
}

// Placements on a parent named by its image alone over a full table, each dropping the oldest
// (its parent among them), with the prunes they wait for carried: once a prune took the last
// placement on a parent none is left due, so no command looks over the whole table in one go.
TEST(PlacementLimits, PlacementsOnAParentOverAFullTableNeverPruneItInOneGo) {
    PlacingTerminal t;
    const std::size_t table = 3 * kitty::ImageStore::kDeleteShare;
    t.terminal.screen().kitty_images.setLimit(std::uint64_t(table) * kitty::ImageStore::kPlacementBytes);
    t.feed(placements(table + 10));
    ASSERT_EQ(t.store().placements().size(), t.store().placementLimit());
    t.terminal.carries_deletes = true;
    std::uint64_t most = 0;
    for (int i = 0; i < 12; ++i) {
        probeWork = 0;
        t.feed("\x1b[" + std::to_string(1 + i) + "H\x1b_Ga=p,i=2,P=1,C=1,q=2\x1b\\");
        std::uint64_t work = probeWork;
        for (int holds = 0; t.terminal.deletesLeft() && holds < 1000; ++holds) {
            WorkMeter meter;
            meter.pauseAt = WorkMeter::imageCommand * 16;
            t.terminal.work = &meter;
            t.terminal.resumeDeletes();
            t.terminal.work = nullptr;
        }
        probeWork = 0;
        t.stream.handler.resumeApc();
        most = std::max(most, work + probeWork);
        EXPECT_FALSE(t.stream.handler.apcWaiting());
    }
    t.terminal.carries_deletes = false;
    EXPECT_LE(most, kitty::ImageStore::kPruneShare * kitty::ImageStore::kPlacementLooked)
        << "a command pruned the whole table";
}

}  // namespace
}  // namespace quorrel
