/*
 * Covers the path from a list of checks to what the user reads and copies, and from an AppSheet
 * value to the view that shows it. Summary and report are tested as plain text first, then through
 * a ChecksSheet bound to a store. The routing tests look at the data routeSheet() hands to a view,
 * and at the end at the widgets appSheetView() builds.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include "Tolvane/Setup/CheckList.h"
#include "Tolvane/Shell/ChecksSheet.h"
#include "Tolvane/Shell/SheetRouting.h"
#include "Tolvane/Store/StoreTestSupport.h"

namespace tolvane {
namespace {

// Level comes first and status second; many cases leave the level out to show that the status is
// then used in its place.
Check check(std::optional<std::string> level, std::optional<std::string> status = std::nullopt,
            std::optional<std::string> title = std::nullopt) {
    Check c;
    c.level = std::move(level);
    c.status = std::move(status);
    c.title = std::move(title);
    return c;
}

// In the first case two levels read "fail" in different letter case, and the third check has no
// level but the status "Wait", which counts as a warning: 2 failed, 1 warning. Checks that neither
// fail nor warn count as passed, even one with no level or status, and an empty list passes with a
// count of 0.
TEST(ChecksSummary, CountsFailuresAndWarningsCaseInsensitively) {
    const struct {
        std::vector<Check> checks;
        const char* summary;
    } cases[] = {
        {{check("FAIL"), check("fail"), check(std::nullopt, "Wait")}, "2 failed · 1 warning"},
        {{check("warn"), check("WARN"), check(std::nullopt, "wait")}, "3 warnings"},
        {{check("fail"), check("ok")}, "1 failed"},
        {{}, "All 0 checks passed"},
        {{check(std::nullopt)}, "All 1 check passed"},
        {{check("ok"), check("info")}, "All 2 checks passed"},
    };
    for (const auto& c : cases) EXPECT_EQ(ChecksSummary::summary(c.checks).toStdString(), c.summary);
}

// Each check gives one line, its parts joined by two spaces. The bare check still gives INFO, and
// the third takes WARN from its status. Its empty detail is dropped like an absent one, so no
// spaces trail after "slow disk".
TEST(ChecksSummary, ReportLinesLeaveOutAbsentAndEmptyItems) {
    Check failing = check("fail", std::nullopt, "tmux missing");
    failing.remedy = "apt install tmux";
    Check bare;
    Check byMessage = check(std::nullopt, "warn");
    byMessage.message = "slow disk";
    byMessage.detail = "";
    EXPECT_EQ(ChecksSummary::report({failing, bare, byMessage}).toStdString(),
              "FAIL  tmux missing  apt install tmux\nINFO\nWARN  slow disk");
    EXPECT_EQ(ChecksSummary::report({}).toStdString(), "");
}

TEST(ChecksSheet, CopyReportPutsTheReportOnTheClipboardAndDoneCloses) {
    testing::StoreFixture f;
    // The store has to hold a sheet first, or the last check, that cancel() clears it, would pass
    // without proving anything.
    f.store->setSheet(AppSheet::checks({check("fail", std::nullopt, "x")}));
    ChecksSheet sheet({check("fail", std::nullopt, "x")}, *f.store);
    EXPECT_EQ(sheet.title().toStdString(), "Doctor");
    EXPECT_EQ(sheet.options().subtitle->toStdString(), "1 failed");
    auto* list = sheet.findChild<CheckList*>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->rows().size(), 1u);
    sheet.copyReport();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "FAIL  x");
    ASSERT_NE(sheet.doneButton(), nullptr);
    sheet.cancel();
    EXPECT_FALSE(f.store->sheet());
}

// Two records share the id "box", and the earlier one wins. For an id the inventory lacks, the
// route still carries a record, with the id set and no label, so hostRecord can be read in both
// cases.
TEST(SheetRouting, RemoveHostTakesTheFirstInventoryRecordOrOneWithOnlyTheID) {
    testing::StoreFixture f;
    InventoryHost first, second;
    first.id = "box";
    first.label = "First";
    second.id = "box";
    second.label = "Second";
    f.store->setInventory({first, second});
    const auto known = routeSheet(AppSheet::removeHost("box"), *f.store);
    EXPECT_EQ(known.view, SheetView::removeHost);
    EXPECT_EQ(known.hostRecord->label, "First");
    const auto unknown = routeSheet(AppSheet::removeHost("ghost"), *f.store);
    EXPECT_EQ(unknown.hostRecord->id, "ghost");
    EXPECT_FALSE(unknown.hostRecord->label);
}

TEST(SheetRouting, PermissionChanges) {
    const struct {
        std::optional<std::string> current;
        PermissionMode mode;
        std::optional<std::string> previous;
    } cases[] = {
        {std::nullopt, PermissionMode::ask, std::nullopt},
        {"auto", PermissionMode::auto_, "auto"},
        {"unattended", PermissionMode::unattended, "unattended"},
        // An unrecognised mode is never offered back as the mode to return to.
        {"yolo", PermissionMode::ask, std::nullopt},
    };
    // A missing mode and an unrecognised one both become ask with nothing to return to; a known
    // mode is kept and is also its own previous.
    for (const auto& c : cases) {
        const PermissionChange change = permissionChange("h", c.current);
        EXPECT_EQ(change.mode, c.mode);
        EXPECT_EQ(change.apply, "next-restart");
        EXPECT_EQ(change.typed, "");
        EXPECT_EQ(change.previous, c.previous) << c.current.value_or("-");
    }
    // The second argument becomes the mode. The third becomes previous only if it is a known mode;
    // when absent or unrecognised, as with "yolo", previous falls back to the second, here "auto".
    EXPECT_EQ(permissionUndoChange("h", "auto", std::nullopt).previous, "auto");
    EXPECT_EQ(permissionUndoChange("h", "auto", std::nullopt).mode, PermissionMode::auto_);
    EXPECT_EQ(permissionUndoChange("h", "auto", "unattended").previous, "unattended");
    EXPECT_EQ(permissionUndoChange("h", "auto", "yolo").previous, "auto");
}

TEST(SheetRouting, UnitSheetsAndFixedInputs) {
    testing::StoreFixture f;
    Unit unit;
    unit.name = "api";
    const auto send = routeSheet(AppSheet::send("h", unit), *f.store);
    const auto rename = routeSheet(AppSheet::rename("h", unit), *f.store);
    EXPECT_EQ(send.view, SheetView::unitText);
    EXPECT_EQ(rename.view, SheetView::unitText);
    // Send and rename share one view, so this flag is all that tells them apart here.
    EXPECT_FALSE(send.rename);
    EXPECT_TRUE(rename.rename);
    EXPECT_EQ(routeSheet(AppSheet::shortcuts(), *f.store).initialFilter, "");
    const auto permissions = routeSheet(AppSheet::permissions("h"), *f.store);
    EXPECT_EQ(permissions.change->mode, PermissionMode::ask);
    EXPECT_FALSE(permissions.change->previous);
    // The test takes ownership of the sheet, which is freed at the end of the scope.
    std::unique_ptr<TSheet> view(appSheetView(AppSheet::checks({}), *f.store));
    EXPECT_NE(dynamic_cast<ChecksSheet*>(view.get()), nullptr);
    std::unique_ptr<TSheet> other(appSheetView(AppSheet::addHost(), *f.store));
    EXPECT_EQ(other->title().toStdString(), "Add a machine");
}

}  // namespace
}  // namespace tolvane
