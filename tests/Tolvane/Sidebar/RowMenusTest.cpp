/*
 * Builds the context menus of unit and pane rows, and the text and drop handling of a dragged
 * unit, then checks the entries, their shortcuts and what their actions do. Commands reach the
 * fixture's runner after settle(); the move entries and a drop leave a sheet in the store instead.
 * Several checks pick entries by position, so the order of a menu is part of what is tested.
 */
#include <gtest/gtest.h>

#include "SidebarTestSupport.h"
#include "Tolvane/Sidebar/RowMenus.h"
#include "Tolvane/Sidebar/SidebarDrag.h"

namespace tolvane {
namespace {

using testing::SidebarFixture;
using testing::unitFrom;

std::vector<QString> titles(const std::vector<TMenuItem>& items) {
    std::vector<QString> out;
    // The shortcut follows the title after a space, so one comparison covers both, as in "Details
    // ⌘I".
    for (const auto& item : items) out.push_back(item.title + (item.key ? " " + *item.key : QString()));
    return out;
}

TEST(RowMenus, UnitHeadAndTail) {
    SidebarFixture f;
    const Unit plain = unitFrom(R"({"name":"a"})");
    EXPECT_EQ(titles(RowMenus::unitHead("mac", plain, *f.store, *f.shell, [] {})),
              (std::vector<QString>{"Open Terminal ⌘O", "Open Shell", "Send Message… ⌘⏎", "Details ⌘I",
                                    "Model & Context… ⌥⌘,", "Restart ⌃⌘R", "Rename… ⇧⌘R"}));
    const Unit refreshable = unitFrom(R"({"name":"a","caps":{"refresh":true},"move":{"id":"m1"}})");
    auto head = RowMenus::unitHead("mac", refreshable, *f.store, *f.shell, [] {});
    ASSERT_EQ(head[6].title, "Auto Nudges");
    EXPECT_FALSE(head[6].checked);
    // The unchecked toggle asks for the opposite state, hence "auto a on". It runs before entry 5,
    // and the recorded commands keep that order.
    head[6].action();
    head[5].action();
    f.settle();
    EXPECT_EQ(f.runner->commands(), (std::vector<std::string>{"auto a on", "refresh a"}));
    const auto tail = RowMenus::unitTail("mac", refreshable, *f.store);
    EXPECT_EQ(tail[0].id, "move-details");
    EXPECT_EQ(titles(tail), (std::vector<QString>{"Move Details", "Copy Name", "Host Permissions… ⌥⌘P", "Stop ⌃⌘.",
                                                  "Close to History ⌘⌫"}));
    EXPECT_TRUE(tail[3].destructive && tail[3].separatorBefore && tail[4].destructive);
}

TEST(RowMenus, MoveItemsListOtherHostsAndOpenTheSheet) {
    SidebarFixture f;
    f.frame("mac", R"({"units":[]})");
    // One host leaves nowhere to go; the second frame adds a destination. A false first argument
    // rules the move out even then.
    EXPECT_FALSE(RowMenus::canMove(true, *f.store));
    f.frame("pi", R"({"units":[],"label":"Raspberry"})");
    EXPECT_TRUE(RowMenus::canMove(true, *f.store));
    EXPECT_FALSE(RowMenus::canMove(false, *f.store));
    auto items = RowMenus::moveItems("mac", "a", *f.store);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].id, "pi");
    EXPECT_EQ(items[0].title, "Raspberry");
    items[0].action();
    EXPECT_EQ(f.store->sheet()->pendingMove(), (PendingMove{MoveSource{"mac", "a"}, "pi"}));
}

TEST(RowMenus, PaneAdoptReasons) {
    SidebarFixture f;
    const auto reasons = [&](const char* pane) {
        const auto items = RowMenus::pane("mac", *parseJSON<OtherPane>(pane), *f.store, *f.shell);
        // "on" stands for an entry with no disabled reason. Entry 1 follows in_place and entry 2
        // follows reparent; a reason in the JSON replaces the default text.
        return std::pair(items[1].disabledReason.value_or("on"), items[2].disabledReason.value_or("on"));
    };
    EXPECT_EQ(reasons(R"({"id":"%1"})"), std::pair(QString("Not adoptable in place"), QString("Not adoptable")));
    EXPECT_EQ(reasons(R"({"id":"%1","adoptable":{"in_place":false,"reparent":true,"reason":"busy"}})"),
              std::pair(QString("busy"), QString("on")));
    auto items = RowMenus::pane("mac", *parseJSON<OtherPane>(R"({"id":"%9","adoptable":{"in_place":true}})"), *f.store,
                                *f.shell);
    items[1].action();
    f.settle();
    EXPECT_EQ(f.runner->commands().back(), "adopt %9 --in-place");
    items = RowMenus::pane("mac", *parseJSON<OtherPane>(R"({"id":"-x","adoptable":{"in_place":true}})"), *f.store,
                           *f.shell);
    // The adopt of %9 is already recorded, so the check compares counts and does not expect an
    // empty list.
    const size_t before = f.runner->calls.size();
    items[1].action();
    f.settle();
    EXPECT_EQ(f.runner->calls.size(), before);  // a reference like an option never reaches the tool
}

TEST(SidebarDrag, PayloadRoundTripsAndDropsOpenTheSheet) {
    EXPECT_EQ(SidebarDrag::payload({"mac", "alpha"}), "tolvane-move\tmac\talpha");
    EXPECT_EQ(SidebarDrag::decode("tolvane-move\tmac\talpha"), (MoveSource{"mac", "alpha"}));
    // Decoding needs the right tag and exactly three tab-separated fields. An empty unit, a
    // missing or fourth field, another tag and empty text are turned down.
    for (const char* bad :
         {"tolvane-move\tmac\t", "tolvane-move\tmac", "other\tmac\ta", "tolvane-move\tmac\ta\tb", ""}) {
        EXPECT_FALSE(SidebarDrag::decode(bad)) << bad;
    }
    SidebarFixture f;
    SidebarDrag::begin(*f.store, {"mac", "alpha"});
    EXPECT_EQ(f.store->drag(), (MoveSource{"mac", "alpha"}));
    // A drop on the unit's own host opens nothing; the drop on "pi" below opens the move sheet,
    // and the drag is gone afterwards.
    SidebarDrag::drop(*f.store, {"mac", "alpha"}, "mac");
    EXPECT_FALSE(f.store->sheet());
    SidebarDrag::drop(*f.store, {"mac", "alpha"}, "pi");
    EXPECT_EQ(f.store->sheet()->kind(), AppSheet::Kind::move);
    EXPECT_FALSE(f.store->drag());
}

}  // namespace
}  // namespace tolvane
