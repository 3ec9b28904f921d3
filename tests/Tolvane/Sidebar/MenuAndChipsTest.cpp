/*
 * Checks the menu of a host and the status chips of a unit by building them from short JSON and
 * reading the results back. The menu tests run entries by position and then look at the store's
 * sheet or settings, or at the commands the fixture's runner recorded. Actions that run a command
 * need settle() before the check, while the others are checked straight after the call. The chip
 * tests pass the time in as a number, so age limits are tested without a running clock.
 */
#include <gtest/gtest.h>

#include "SidebarTestSupport.h"
#include "Tolvane/Sidebar/HostMenu.h"
#include "Tolvane/Sidebar/MovePhase.h"
#include "Tolvane/Sidebar/UnitChips.h"

namespace tolvane {
namespace {

using testing::failure;
using testing::json;
using testing::ok;
using testing::SidebarFixture;
using testing::unitFrom;

TEST(HostMenu, EntriesKeysAndTheLocalMachine) {
    SidebarFixture f;
    f.store->setInventory(
        {*parseJSON<InventoryHost>(R"({"id":"mac","local":true})"), *parseJSON<InventoryHost>(R"({"id":"pi"})")});
    const auto items = HostMenu::items("mac", *f.store);
    std::vector<QString> titles, keys;
    for (const auto& item : items) {
        titles.push_back(item.title);
        // The dash stands for an entry without a shortcut, so the two lists keep the same length.
        keys.push_back(item.key.value_or("-"));
        EXPECT_EQ(item.id, item.title);
        EXPECT_EQ(item.separatorBefore, item.title == "Evacuate…");
        EXPECT_EQ(item.destructive, item.title == "Remove Host…");
    }
    EXPECT_EQ(titles, (std::vector<QString>{"Permissions…", "Defaults…", "Doctor", "Reap Finished Lanes", "Evacuate…",
                                            "Remove Host…"}));
    EXPECT_EQ(keys, (std::vector<QString>{"⌥⌘P", "⌥⇧⌘,", "⇧⌘D", "⌥⌘⌫", "⌥⌘E", "-"}));
    EXPECT_EQ(items.back().disabledReason, QStringLiteral("This computer cannot be removed"));
    EXPECT_FALSE(HostMenu::items("pi", *f.store).back().disabledReason);
    // A host the inventory does not list keeps its remove entry enabled; the block applies to the
    // host marked local.
    EXPECT_FALSE(HostMenu::items("frames-only", *f.store).back().disabledReason);
}

TEST(HostMenu, ActionsOpenSheetsSettingsAndRunCommands) {
    SidebarFixture f;
    auto items = HostMenu::items("pi", *f.store);
    // Positions follow the order checked in the test above: 0 permissions, 1 defaults, 3 reap, 4
    // evacuate, 5 remove. A new entry in between shifts these indexes.
    items[0].action();
    EXPECT_EQ(f.store->sheet()->kind(), AppSheet::Kind::permissions);
    items[1].action();
    EXPECT_EQ(f.store->settingsModelHost(), "pi");
    EXPECT_EQ(f.store->settingsTab(), "Defaults");
    EXPECT_TRUE(f.store->settingsOpen());
    items[3].action();
    f.settle();
    EXPECT_EQ(f.runner->calls.back().words, std::vector<std::string>{"reap"});
    EXPECT_EQ(f.runner->calls.back().host, "pi");
    items[4].action();
    EXPECT_EQ(f.store->sheet()->id(), AppSheet::evacuate("pi").id());
    items[5].action();
    EXPECT_EQ(f.store->sheet()->id(), AppSheet::removeHost("pi").id());
}

TEST(HostMenu, DoctorOpensTheChecksSheetWhateverTheOutcome) {
    SidebarFixture f;
    f.runner->replies["doctor"] = ok(json(R"({"verdict":"warn","checks":[{"id":"tmux","level":"warn"}]})"));
    HostMenu::items("pi", *f.store)[2].action();
    f.settle();
    ASSERT_EQ(f.store->sheet()->kind(), AppSheet::Kind::checks);
    EXPECT_EQ(f.store->sheet()->checkList().size(), 1u);
    // Without this, the sheet left by the first run would satisfy the kind check of the second.
    f.store->setSheet(std::nullopt);
    f.runner->replies["doctor"] = failure("unreachable", "Host down");
    HostMenu::items("pi", *f.store)[2].action();
    f.settle();
    ASSERT_EQ(f.store->sheet()->kind(), AppSheet::Kind::checks);
    EXPECT_TRUE(f.store->sheet()->checkList().empty());
}

std::vector<std::string> chipTexts(const std::string& json, double now = 1000) {
    std::vector<std::string> out;
    for (const auto& chip : UnitChips::items(unitFrom(json), now)) {
        // Indexed by the tone's integer value, so this order has to match the enum; a tone added
        // or moved there must be mirrored here.
        const char* tone[] = {"ok", "warn", "bad", "info", "neutral"};
        out.push_back(chip.text.toStdString() + "/" + tone[static_cast<int>(chip.tone)]);
    }
    return out;
}

TEST(UnitChips, ChipsInOrderWithTheirTones) {
    // Some pairs mark limits. At the default time 1000, a move at 401 is 599 seconds old and gives
    // a chip, while one at 400 is 600 seconds old and gives none. A tone must match exactly, so
    // "ok " with its space falls back to neutral, and a chip without text is dropped.
    const struct {
        const char* unit;
        std::vector<std::string> chips;
    } cases[] = {
        {"{}", {}},
        {R"({"framework":{"chips":[{"text":"a","tone":"neutral"},{"text":"b","tone":"ok "},{"text":"c"},{"tone":"bad"},
             {"text":"d","tone":"bad"}]}})",
         {"a/neutral", "b/neutral", "c/neutral", "d/bad"}},
        {R"({"permissions":{"exceeds_host":true}})", {}},
        {R"({"permissions":{"matches_host":false,"exceeds_host":true,"degraded":{"x":"y"}}})", {"exceeds host/warn"}},
        {R"({"permissions":{"matches_host":false,"mode":"unattended"}})", {"full access · restarts at idle/warn"}},
        {R"({"permissions":{"matches_host":false,"degraded":{"claude":"no sandbox"}}})", {"degraded/warn"}},
        {R"({"pending":{"model":"x"},"model_warning":"old model"})", {"model change at idle/info", "old model/warn"}},
        {R"({"pending":{}})", {}},
        {R"({"move":{"role":"dest","peer":"a","phase":"transfer"}})", {"from a · copying/warn"}},
        {R"({"move":{"role":"source","peer":"b","state":"frozen"}})", {"→ b · moving/bad"}},
        {R"({"moved_from":"pi","moved_at":401})", {"from pi/neutral"}},
        {R"({"moved_from":"pi","moved_at":400})", {}},
        {R"({"moved_from":"pi"})", {}},
        {R"({"move_notes":["kept worktree","x"]})", {"kept worktree/info", "x/info"}},
    };
    for (const auto& c : cases) EXPECT_EQ(chipTexts(c.unit), c.chips) << c.unit;
}

TEST(UnitChips, HintsOfMovesAndArrivals) {
    auto chips = UnitChips::items(unitFrom(R"({"move":{"id":"m1","phase":"quiesce"}})"), 0);
    EXPECT_EQ(chips[0].hint, QStringLiteral("Move m1 · waiting for idle"));
    // An error takes the hint's place when a move carries both.
    chips = UnitChips::items(unitFrom(R"({"move":{"hint":"h","error":"e"}})"), 0);
    EXPECT_EQ(chips[0].hint, QStringLiteral("e"));
    // 1000 - 880 is 120 seconds, shown as 2m.
    chips = UnitChips::items(unitFrom(R"({"moved_from":"pi","moved_at":880})"), 1000);
    EXPECT_EQ(chips[0].hint, QStringLiteral("Arrived here 2m ago"));
    // The lookup is case-sensitive and returns an unknown phase as it came: "transfer" becomes
    // "copying", "Transfer" stays.
    EXPECT_EQ(MovePhase::label("Transfer"), "Transfer");
    EXPECT_EQ(MovePhase::label("go"), "handing over");
}

}  // namespace
}  // namespace tolvane
