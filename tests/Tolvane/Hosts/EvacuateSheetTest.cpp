/*
 * Checks how an evacuation is planned with a dry run and then sent for real. The model requests a
 * plan for its current options, counts the units that have somewhere to go and derives the button
 * label from that count. Changing an option requests a new plan, and only the reply to the latest
 * request may take effect. The fake runner can hold replies back and release them later, which
 * lets a test choose the order in which they arrive.
 */
#include <gtest/gtest.h>

#include "Tolvane/Hosts/EvacuateSheet.h"
#include "Tolvane/Shell/SheetRouting.h"
#include "Tolvane/Store/StoreTestSupport.h"

namespace tolvane {
namespace {

using testing::failure;
using testing::json;
using testing::ok;

// The dry run for the model's initial options, used as the key for held and canned replies; it has
// to match the command word for word.
const std::string evacIdle = "evacuate mac --when idle --dry-run";

TEST(EvacuateModel, OpeningPlansOnceAndLateRepliesForOldOptionsAreDropped) {
    testing::StoreFixture f;
    f.launch();
    EvacuateModel model(*f.store, "mac");
    EXPECT_EQ(model.primaryLabel(), "Evacuate 0 units");
    EXPECT_EQ(model.disabledReason(), "Nothing can move");
    // Both idle commands are held, so their requests stay open while the options change.
    f.runner->held = {evacIdle, "evacuate mac --when idle --include-orchestrators --dry-run"};
    model.startLoad();
    EXPECT_EQ(f.runner->commands(), std::vector<std::string>{evacIdle});
    EXPECT_TRUE(model.loading());
    // Changing the option sends its own request, which is held as well. Two requests are now
    // pending.
    model.setInclude(true);
    f.runner->replies["evacuate mac --when now --include-orchestrators --dry-run"] =
        ok(json(R"({"plan":[{"unit":"api","to":"box-b"},{"unit":"web"},{"to":"gpu","reason":"x"}]})"));
    model.setWhen("now");
    EXPECT_FALSE(model.loading());
    // A unit counts as moving when its item has a target. "api" and the item bound for gpu have
    // one, the latter even with a reason, while "web" has none: 2 of 3.
    EXPECT_EQ(model.moving(), 2);
    // The outdated replies arrive last, newer one first, with empty plans. Accepting either would
    // drop the count from 2 to 0.
    f.runner->release("evacuate mac --when idle --include-orchestrators --dry-run", ok(json(R"({"plan":[]})")));
    f.runner->release(evacIdle, ok(json(R"({"plan":[]})")));
    EXPECT_EQ(model.moving(), 2);
    EXPECT_EQ(model.items()[1].reason, std::nullopt);
    EXPECT_EQ(model.primaryLabel(), "Evacuate 2 units");

    ASSERT_TRUE(model.confirm());
    ASSERT_EQ(f.runner->detached.size(), 1u);
    // The real command keeps the chosen options, drops --dry-run and adds --operator. It is sent
    // detached, so the model does not wait for a reply.
    EXPECT_EQ(f.runner->detached[0].first,
              (std::vector<std::string>{"evacuate", "mac", "--when", "now", "--include-orchestrators", "--operator"}));
}

// "units" is read only when "plan" is absent: in the second row an empty plan wins over a filled
// "units". In the third, only "a" has a target, so 3 items give 1 moving. Data that is not an
// object gives an empty plan.
TEST(EvacuateModel, PlanItemsAndCounts) {
    struct Case {
        const char* data;
        int items;
        int moving;
        const char* label;
    };
    const Case cases[] = {
        {R"({"units":[{"unit":"a","to":"b"}]})", 1, 1, "Evacuate 1 unit"},
        {R"({"units":[{"unit":"a","to":"b"}],"plan":[]})", 0, 0, "Evacuate 0 units"},
        {R"({"plan":[{"unit":"a","to":"b"},{"unit":"b"},{"unit":"c","reason":"busy"}]})", 3, 1, "Evacuate 1 unit"},
        {R"("not a plan")", 0, 0, "Evacuate 0 units"},
    };
    for (const Case& c : cases) {
        testing::StoreFixture f;
        f.launch();
        EvacuateModel model(*f.store, "mac");
        f.runner->replies[evacIdle] = ok(json(c.data));
        QCoro::waitFor(model.load());
        EXPECT_EQ(int(model.items().size()), c.items) << c.data;
        EXPECT_EQ(model.moving(), c.moving) << c.data;
        EXPECT_EQ(model.primaryLabel(), c.label) << c.data;
    }
}

TEST(EvacuateModel, AFailedDryRunEmptiesThePlanAndShowsItsCommand) {
    testing::StoreFixture f;
    f.launch();
    EvacuateModel model(*f.store, "mac");
    // The failure has no message of its own, so the model's fallback appears below.
    f.runner->replies[evacIdle] = failure("no_targets", "", "Add a machine");
    QCoro::waitFor(model.load());
    EXPECT_FALSE(model.loading());
    EXPECT_EQ(model.moving(), 0);
    EXPECT_EQ(model.errorMessage(), "Could not plan the evacuation");
    EXPECT_EQ(model.errorCommand(), "tolvane evacuate mac --when idle --dry-run --json");
    // With nothing to move, confirm() refuses and sends nothing.
    EXPECT_FALSE(model.confirm());
    EXPECT_TRUE(f.runner->detached.empty());
}

TEST(EvacuateSheet, RendersThePlanRows) {
    testing::StoreFixture f;
    f.launch();
    // The second item has neither unit nor target. Its row shows "?" for the name and the reason
    // it stays, and the button counts only the first.
    f.runner->replies[evacIdle] = ok(json(R"({"plan":[{"unit":"api","to":"box-b"},{"reason":"full"}]})"));
    std::unique_ptr<TSheet> view(appSheetView(AppSheet::evacuate("mac"), *f.store));
    auto* sheet = dynamic_cast<EvacuateSheet*>(view.get());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), QStringLiteral("Evacuate mac"));
    sheet->resize(480, 560);
    sheet->show();
    f.settle();
    EXPECT_EQ(sheet->actions()->primaryButton()->label(), QStringLiteral("Evacuate 1 unit"));
    EXPECT_TRUE(sheet->actions()->primaryButton()->isEnabled());
    QStringList texts;
    for (const TText* text : sheet->findChildren<TText*>()) texts << text->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("→ box-b")));
    EXPECT_TRUE(texts.contains(QStringLiteral("?")));
    EXPECT_TRUE(texts.contains(QStringLiteral("· stays: full")));
    EXPECT_FALSE(sheet->grab().toImage().isNull());
}

}  // namespace
}  // namespace tolvane
