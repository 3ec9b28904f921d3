/*
 * Opens the permissions sheet through the shell's routing and checks that its widgets follow the
 * model. The test changes the model directly and settles the fixture before it reads the rows, the
 * confirmation field and the primary button again.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TRadioRow.h"
#include "Tolvane/Hosts/PermissionsSheet.h"
#include "Tolvane/Shell/SheetRouting.h"
#include "Tolvane/Store/StoreTestSupport.h"

namespace tolvane {
namespace {

TEST(PermissionsSheet, RoutedSheetRendersAndShowsTheConfirmationWhenRaising) {
    testing::StoreFixture f;
    f.launch();
    f.frame("box-a", R"({"id":"box-a","permissions":{"mode":"auto"}})");
    // The sheet opens on auto and later moves to unattended, so both previews need an answer
    // before it is built.
    for (const char* to : {"auto", "unattended"}) {
        f.runner->replies[std::string("host set box-a --permissions ") + to + " --apply next-restart --dry-run"] =
            testing::ok(testing::json(R"({"from":"auto","affected_units":["api"]})"));
    }
    std::unique_ptr<TSheet> view(appSheetView(AppSheet::permissions("box-a"), *f.store));
    auto* sheet = dynamic_cast<PermissionsSheet*>(view.get());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title().toStdString(), "Permissions · box-a");
    sheet->resize(560, 640);
    sheet->show();
    f.settle();
    ASSERT_EQ(sheet->modeRows().size(), 3u);
    // Rows run from the lowest mode to the highest, which puts auto at 1 and unattended at 2.
    EXPECT_TRUE(sheet->modeRows()[1]->selected());
    // Staying on auto is no raise, so the field does not exist yet, and with nothing to change the
    // button is off.
    EXPECT_EQ(sheet->confirmField(), nullptr);
    EXPECT_FALSE(sheet->actions()->primaryButton()->isEnabled());

    sheet->model().select(PermissionMode::unattended);
    f.settle();
    ASSERT_NE(sheet->confirmField(), nullptr);
    // The disabled button gives the model's reason in its tooltip.
    EXPECT_EQ(sheet->actions()->primaryButton()->toolTip().contains(QStringLiteral("Type box-a to confirm")), true);
    sheet->model().setTyped("box-a");
    f.settle();
    EXPECT_TRUE(sheet->actions()->primaryButton()->isEnabled());
    EXPECT_TRUE(sheet->modeRows()[2]->selected());
    const QImage image = sheet->grab().toImage();
    EXPECT_FALSE(image.isNull());
    EXPECT_GT(image.width(), 0);
}

}  // namespace
}  // namespace tolvane
