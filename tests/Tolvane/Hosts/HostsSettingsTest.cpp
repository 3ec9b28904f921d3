/*
 * Checks the machine settings pane, its table rows and the removal sheet against a store fixture
 * whose runner records commands instead of reaching a machine. The pane tests put machines in the
 * inventory first, build the pane from that store and then find the cells by object name. The menu
 * and the removal sheet are also built directly from one inventory entry. Where a busy or closing
 * state matters, the command is held before the action starts and released once that state has
 * been checked.
 */
#include <gtest/gtest.h>

#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TChip.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Surfaces/Sheet.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Hosts/HostTableRow.h"
#include "Tolvane/Hosts/HostsSettings.h"
#include "Tolvane/Hosts/RemoveHostSheet.h"
#include "Tolvane/Store/StoreTestSupport.h"

namespace tolvane {
namespace {

using testing::json;
using testing::ok;

// Every field is optional, and one left out stays unset rather than empty, so a test can describe
// a machine with no label, no ssh name or even no id.
InventoryHost hostEntry(std::optional<std::string> id, std::optional<std::string> label = std::nullopt,
                        std::optional<std::string> ssh = std::nullopt, std::optional<bool> local = std::nullopt) {
    InventoryHost host;
    host.id = std::move(id);
    host.label = std::move(label);
    host.ssh = std::move(ssh);
    host.local = local;
    return host;
}

// A cell that isn't there reads as a null string, so comparing it with real text fails the check
// instead of crashing. The row itself must exist, as it is used without a test.
QString hostCellText(const HostTableRow* row, const char* name) {
    const auto* text = row->findChild<TText*>(QString::fromLatin1(name));
    return text ? text->text() : QString();
}

// At the Settings window's width the local machine's name and its chip both read whole, at
// the small zooms as at the default one.
TEST(HostsSettings, TheLocalNameAndItsChipReadWhole) {
    testing::StoreFixture f;
    f.launch();
    f.store->setInventory({hostEntry("studio", "Studio", std::nullopt, true)});
    auto& zoom = ZoomState::shared();
    // The zoom level is shared beyond this test, so the level found here is set again after the
    // loop.
    const int before = zoom.level();
    for (const int level : {-2, -1, 0}) {
        zoom.set(level);
        // A new pane is built after each zoom change, so its sizes all come from that level.
        HostsSettings pane(*f.store);
        pane.resize(500, 600);
        pane.show();
        f.settle();
        const auto* name = pane.row("studio")->findChild<TText*>(QStringLiteral("name"));
        const auto* chip = pane.row("studio")->findChild<TChip*>(QStringLiteral("thisMac"));
        ASSERT_TRUE(name && chip) << level;
        // One line holding exactly the name means it was neither wrapped nor cut short at the
        // width the layout gave it.
        EXPECT_EQ(name->lines(name->width()), QStringList{QStringLiteral("Studio")}) << level;
        EXPECT_EQ(chip->shownText(), chip->text()) << level;
        // QRect::right() is the last pixel inside the name, hence the + 1. With the name at x 10
        // and 50 wide, right() is 59, and at a scale of 1 the chip starts at 59 + 1 + 6 = 66. The
        // gap is cut to a whole number after scaling.
        EXPECT_EQ(chip->x(), name->geometry().right() + 1 + int(6 * z())) << level;  // beside the name
    }
    zoom.set(before);
}

TEST(HostsSettings, WithoutIdentifiedMachinesOnlyTheEmptyStateShows) {
    testing::StoreFixture f;
    f.launch();
    // An entry with a label but no id doesn't count as a machine, so the pane still treats the
    // inventory as empty.
    f.store->setInventory({hostEntry(std::nullopt, "ghost")});
    HostsSettings pane(*f.store);
    EXPECT_TRUE(pane.empty());
    EXPECT_NE(pane.findChild<QWidget*>(QStringLiteral("noMachines")), nullptr);
    EXPECT_EQ(pane.findChild<TButton*>(QStringLiteral("add")), nullptr);
    // The empty state brings its own button, which opens the same sheet for adding a host; the
    // regular "add" button must not appear beside it.
    pane.findChild<QWidget*>(QStringLiteral("noMachines"))->findChild<TButton*>()->accessiblePress();
    EXPECT_EQ(f.store->sheet()->id(), AppSheet::addHost().id());
}

TEST(HostsSettings, RowsShowNameSshStatusAndVersion) {
    testing::StoreFixture f;
    f.launch();
    // Each machine stands for another state: "mac" is local and reports, "box-b" has a label but
    // sends no frame, "gpu" reports itself unreachable and "old" has nothing but an id.
    f.store->setInventory({hostEntry("mac", std::nullopt, std::nullopt, true), hostEntry("box-b", "Box B", "box"),
                           hostEntry("gpu", "gpu", "gpu-ssh"), hostEntry("old")});
    f.frame("mac", R"({"id":"mac","version":"1.4.0"})");
    f.frame("gpu", R"({"id":"gpu","reachable":false})");
    HostsSettings pane(*f.store);
    pane.resize(640, 800);
    pane.show();
    f.settle();

    const HostTableRow* mac = pane.row("mac");
    ASSERT_NE(mac, nullptr);
    EXPECT_NE(mac->findChild<QWidget*>(QStringLiteral("thisMac")), nullptr);
    // Without a label the name falls back to the id, and a missing ssh name shows as a dash.
    EXPECT_EQ(hostCellText(mac, "name"), QStringLiteral("mac"));
    EXPECT_EQ(hostCellText(mac, "ssh"), QStringLiteral("—"));
    EXPECT_EQ(hostCellText(mac, "version"), QStringLiteral("1.4.0"));
    EXPECT_EQ(hostCellText(mac, "statusWord"), QStringLiteral("reporting"));

    const HostTableRow* box = pane.row("box-b");
    EXPECT_EQ(box->findChild<QWidget*>(QStringLiteral("thisMac")), nullptr);
    // The tooltip joins label and id when they differ. For "gpu" the two are equal, so it is given
    // once.
    EXPECT_EQ(box->findChild<TText*>(QStringLiteral("name"))->toolTip(), QStringLiteral("Box B · box-b"));
    EXPECT_EQ(hostCellText(box, "statusWord"), QStringLiteral("not reporting"));
    EXPECT_EQ(hostCellText(box, "version"), QStringLiteral("—"));
    EXPECT_EQ(pane.row("gpu")->findChild<TText*>(QStringLiteral("name"))->toolTip(), QStringLiteral("gpu"));
    EXPECT_EQ(hostCellText(pane.row("gpu"), "statusWord"), QStringLiteral("unreachable"));

    // The status is worked out from the store at each call, so it can be asked for again after the
    // feed changes, without rebuilding the pane.
    const HostRowStatus down = hostRowStatus(*f.store, "gpu");
    EXPECT_TRUE(down.ring);
    EXPECT_EQ(down.color, P::TokenName::badFg);
    EXPECT_EQ(hostRowStatus(*f.store, "box-b").dot, P::TokenName::text4);
    // Losing the feed makes a machine that was reporting "stale": its last frame is still held but
    // no longer counts as current.
    Q_EMIT f.feed().upChanged(false);
    EXPECT_EQ(hostRowStatus(*f.store, "mac").word, QStringLiteral("stale"));
    // The slots row exists even for a machine that has sent no frame.
    EXPECT_NE(pane.slotsRow("old"), nullptr);
    EXPECT_FALSE(pane.grab().toImage().isNull());
}

TEST(HostsSettings, MenuEntriesProtectThisMachine) {
    testing::StoreFixture f;
    f.launch();
    // The flag after the host says whether its doctor run is under way. The checks below go by
    // position: permissions, deploy, doctor, remove.
    const auto local = HostTableRow::items(*f.store, hostEntry("mac", std::nullopt, std::nullopt, true), false, {}, {});
    ASSERT_EQ(local.size(), 4u);
    EXPECT_EQ(local[0].title, QStringLiteral("Permissions…"));
    EXPECT_FALSE(local[0].disabledReason);
    EXPECT_EQ(local[1].disabledReason, QStringLiteral("This computer runs the app's own CLI"));
    EXPECT_FALSE(local[2].disabledReason);
    EXPECT_EQ(local[3].disabledReason, QStringLiteral("This computer cannot be removed"));
    EXPECT_TRUE(local[3].destructive && local[3].separatorBefore);

    // A running doctor disables its own entry and leaves deploy free, so the two don't wait for
    // each other.
    const auto busy = HostTableRow::items(*f.store, hostEntry("box-b"), true, {}, {});
    EXPECT_EQ(busy[2].disabledReason, QStringLiteral("Running…"));
    EXPECT_FALSE(busy[1].disabledReason);
    busy[1].action();
    f.settle();
    // front() also shows that no other command ran before the deploy.
    EXPECT_EQ(f.runner->commands().front(), "host deploy box-b");
    busy[0].action();
    EXPECT_EQ(f.store->sheet()->id(), AppSheet::permissions("box-b").id());
}

TEST(HostsSettings, DoctorOpensTheChecksEvenWithoutData) {
    testing::StoreFixture f;
    f.launch();
    f.store->setInventory({hostEntry("box-b")});
    HostsSettings pane(*f.store);
    // The hold must be in place before the run starts; otherwise the reply could arrive before the
    // busy state is looked at.
    f.runner->held.insert("doctor");
    // The task begins running at the call, so the busy id is already set on the next line. It is
    // kept in a variable to be awaited after the release.
    QCoro::Task<void> run = pane.doctor("box-b");
    EXPECT_EQ(pane.doctorBusy(), "box-b");
    EXPECT_EQ(pane.row("box-b")->items()[2].disabledReason, QStringLiteral("Running…"));
    EXPECT_EQ(f.runner->calls.front().host, "box-b");
    // Even a failed run ends the busy state and opens the checks sheet, here with an empty list.
    f.runner->release("doctor", testing::failure("unreachable"));
    QCoro::waitFor(std::move(run));
    EXPECT_FALSE(pane.doctorBusy());
    ASSERT_TRUE(f.store->sheet());
    EXPECT_EQ(f.store->sheet()->kind(), AppSheet::Kind::checks);
    EXPECT_TRUE(f.store->sheet()->checkList().empty());
}

TEST(RemoveHostSheet, NamesTheLabelSendsRemovalAndClosesAtOnce) {
    testing::StoreFixture f;
    f.launch();
    // Both sheets below count into this one variable; the callback captures it by reference.
    int dismissed = 0;
    RemoveHostSheet sheet(hostEntry("box-b", "Box B"), *f.store, [&] { ++dismissed; });
    EXPECT_EQ(sheet.title(), QStringLiteral("Remove Box B?"));
    const auto texts = sheet.findChildren<TText*>();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const TText* t) {
        return t->text() == QStringLiteral("Stops showing box-b · units keep running");
    }));
    // With the reply held, the count of 1 right after confirm() proves that the sheet closes
    // without waiting for the command to finish.
    f.runner->held.insert("host rm box-b --force");
    sheet.confirm();
    EXPECT_EQ(dismissed, 1);
    f.settle();
    EXPECT_EQ(f.runner->commands(), std::vector<std::string>{"host rm box-b --force"});
    f.runner->release("host rm box-b --force", ok());

    RemoveHostSheet local(hostEntry("mac", std::nullopt, std::nullopt, true), *f.store, [&] { ++dismissed; });
    EXPECT_EQ(local.title(), QStringLiteral("Remove mac?"));
    EXPECT_FALSE(local.actions()->primaryButton()->isEnabled());
    // Calling confirm() directly goes round the disabled button. The command count stays at 1, so
    // the sheet itself also refuses to remove the local machine.
    local.confirm();
    EXPECT_EQ(f.runner->commands().size(), 1u);
}

}  // namespace
}  // namespace tolvane
