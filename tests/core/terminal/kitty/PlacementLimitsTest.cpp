// Image placements on a whole terminal: a stream placing an image again and again holds at
// most the store's limit's worth of placements (and of pins), and a delete or an erase over
// many of them, looked over a share at a time across holds, ends as it does in one go.

#include <gtest/gtest.h>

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

// A delete or an erase over more placements than one share is looked over a share at a time,
// each hold until its meter's pause, nothing parsed meanwhile; it ends as it does in one go.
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
    for (const std::string& command : cases) {
        PlacingTerminal whole, carried;
        whole.feed(stream);
        carried.feed(stream);
        // Some rows scrolled away: their placements go on the way.
        whole.feed("\x1b[24H\n\n");
        carried.feed("\x1b[24H\n\n");
        whole.feed(command + "x");

        carried.terminal.carries_deletes = true;
        carried.feed(command);
        carried.terminal.carries_deletes = false;
        int holds = 0;
        while (carried.terminal.deletesLeft() && holds < 1000) {
            WorkMeter work;
            work.pauseAt = WorkMeter::imageCommand * 16;
            carried.terminal.work = &work;
            carried.terminal.resumeDeletes();
            carried.terminal.work = nullptr;
            ++holds;
        }
        carried.stream.handler.resumeApc();  // the command that waited for them, if any
        carried.feed("x");
        EXPECT_GT(holds, 2) << command;
        EXPECT_EQ(carried.keys(), whole.keys()) << command;
        EXPECT_EQ(carried.store().images().size(), whole.store().images().size()) << command;
        EXPECT_EQ(carried.terminal.screen().pages.tracked_pins.size(),
                  whole.terminal.screen().pages.tracked_pins.size())
            << command;
        EXPECT_EQ(carried.terminal.screen().cursor.x, whole.terminal.screen().cursor.x) << command;
    }
}

}  // namespace
}  // namespace quorrel
