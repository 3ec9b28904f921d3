/*
 * Drives the explorer pane, its drop tip and its toggle through a fake store and a real temporary
 * folder, reading back rows, expansion, menus, painted pixels and accessible text. The fixture
 * writes the folder tree and announces two units, one inside that home and one outside it; opening
 * a unit in the store is what moves the pane. Folder listings arrive in the background, so tests
 * that look at rows first wait in `listed`. The drop tip's launch flag is static and outlives each
 * fixture, which is why its tests reset it.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "../Store/LaunchTestSupport.h"
#include "Tolvane/Workspace/ExplorerDropTip.h"
#include "Tolvane/Workspace/ExplorerPane.h"
#include "Tolvane/Workspace/ExplorerToggle.h"

namespace tolvane {
namespace {

using namespace tolvane::testing;

// A small home on disk: `src/app/main.cpp` and `notes.txt`. Unit "web" lives in `src/app`, unit
// "sys" in `/usr`, so opening one or the other puts the pane's target below or outside home.
struct ExplorerFixture : LaunchFixture {
    QTemporaryDir dir;
    // Initialised from `dir`, so it must stay declared after it: members are built in declaration
    // order.
    std::string home = dir.path().toStdString();
    MemoryPreferences defaults;

    ExplorerFixture() {
        std::filesystem::create_directories(home + "/src/app");
        std::ofstream(home + "/src/app/main.cpp") << "int main() {}";
        std::ofstream(home + "/notes.txt") << "x";
        frame("mac", R"({"units":[{"name":"web","dir":")" + home + R"(/src/app"},{"name":"sys","dir":"/usr"}]})");
    }

    // Lets the background listings land.
    void listed(ExplorerPane& pane, size_t rows) {
        QEventLoop loop;
        // `loop` is also the context object, so the connection ends with it and a later listing
        // cannot call into a dead loop.
        QObject::connect(&pane.listings(), &ExplorerListings::changed, &loop, [&] {
            if (pane.rows().size() >= rows) loop.quit();
        });
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);  // a bound; the listings end it
        // When the rows are already in, no further `changed` need come, and waiting would run to
        // the ten-second bound. On a timeout the helper just returns, and the caller's own
        // expectations report the shortage.
        if (pane.rows().size() < rows) loop.exec();
    }
};

TEST(ExplorerPane, RevealsTheUnitFolderBelowHome) {
    ExplorerFixture f;
    f.store->openTerminal("mac", "web");
    ExplorerPane pane(*f.store, nullptr, nullptr, f.home, &f.defaults);
    pane.resize(280, 400);
    EXPECT_EQ(pane.root(), f.home);
    // Only the folders between the root and the unit's folder are opened: `src` is, while
    // `src/app` is selected but stays closed, and the root itself is not in the set.
    EXPECT_EQ(pane.expanded(), (std::set<std::string>{f.home + "/src"}));
    // Three rows are due: `src`, `src/app` and `notes.txt`. `main.cpp` is missing because
    // `src/app` is closed.
    f.listed(pane, 3);
    // Each pair is a path and its depth below the root. By name `notes.txt` would come before
    // `src`, so this order also pins folders ahead of files.
    std::vector<std::pair<std::string, int>> expected = {
        {f.home + "/src", 0}, {f.home + "/src/app", 1}, {f.home + "/notes.txt", 0}};
    EXPECT_EQ(pane.rows(), expected);
    EXPECT_EQ(pane.selection(), (std::vector<std::string>{f.home + "/src/app"}));

    const auto menu = pane.items({f.home + "/src/app"}, f.home + "/src/app");
    EXPECT_EQ(
        menu,
        (std::vector<ExplorerMenuItem>{
            {"Insert Path in Session"}, {"New Agent Here\u2026"}, {"Reveal in File Manager", true}, {"Copy Path"}}));
    // The second entry depends on the kind of row: a folder offers a new agent there, a file
    // offers to open it.
    EXPECT_EQ(pane.items({f.home + "/notes.txt"}, f.home + "/notes.txt")[1].title, "Open");

    // Inserting the selection into the chat view attaches it.
    pane.insertSelection();
    f.settle();
    EXPECT_EQ(f.chat->attached, (std::vector<std::vector<std::string>>{{f.home + "/src/app"}}));

    const QImage grab = pane.grab().toImage();
    EXPECT_FALSE(grab.isNull());
    // The picture is written out only when the environment variable names a folder; the test's
    // result does not depend on it.
    if (const char* out = std::getenv("TOLVANE_GRAB_DIR")) grab.save(QString::fromUtf8(out) + "/explorer.png");

    // Another unit outside home: the root becomes "/".
    f.store->openTerminal("mac", "sys");
    EXPECT_EQ(pane.root(), "/");
    f.store->closeTerminal();
    EXPECT_EQ(pane.root(), f.home);
    EXPECT_TRUE(pane.items({}, "").empty());
}

TEST(ExplorerPane, CollapsingKeepsDescendantsExpanded) {
    ExplorerFixture f;
    f.store->openTerminal("mac", "web");
    ExplorerPane pane(*f.store, nullptr, nullptr, f.home, &f.defaults);
    // Revealing the unit left `src/app` closed, so this toggle opens it and the next one closes
    // only its parent. The set goes from {src} to {src, src/app} to {src/app}; opening `src` again
    // brings `main.cpp` back without a further toggle.
    pane.toggle(f.home + "/src/app");
    pane.toggle(f.home + "/src");
    EXPECT_EQ(pane.expanded(), (std::set<std::string>{f.home + "/src/app"}));
    pane.toggle(f.home + "/src");
    f.listed(pane, 4);
    EXPECT_EQ(pane.rows().size(), 4u);  // src, app, main.cpp, notes.txt
}

// Folders show their arrow, children sit indented under them, and a single click on the arrow
// or Right opens a folder (Left closes it, then goes up).
TEST(ExplorerPane, FoldersShowAnArrowThatOpensOnOneClickAndWithTheArrowKeys) {
    ExplorerFixture f;
    f.store->openTerminal("mac", "web");
    ExplorerPane pane(*f.store, nullptr, nullptr, f.home, &f.defaults);
    pane.resize(280, 400);
    pane.show();
    f.listed(pane, 3);
    QListWidget* list = pane.list();
    // Looks a row up by the path stored in its item data, since row numbers shift as folders open
    // and close. Gives null when the path has no row.
    const auto rowOf = [&](const std::string& path) {
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(Qt::UserRole + 1).toString().toStdString() == path) return list->item(i);
        return static_cast<QListWidgetItem*>(nullptr);
    };
    // The arrow's column is drawn only for folders: a file leaves it empty.
    const QImage shot = list->viewport()->grab().toImage();
    const auto inked = [&](QListWidgetItem* item, int left) {
        const QRect r = list->visualItemRect(item);
        // Sampled at x = 6, left of the first arrow column, from the same row. A selected row has
        // its own fill, which therefore does not count as ink.
        const QColor background = shot.pixelColor(6, r.center().y());  // the row's own fill
        for (int x = left; x < left + 12; ++x)
            for (int y = r.top() + 4; y < r.bottom() - 4; ++y)
                if (shot.pixelColor(x, y) != background) return true;
        return false;
    };
    ASSERT_TRUE(rowOf(f.home + "/src") && rowOf(f.home + "/notes.txt") && rowOf(f.home + "/src/app"));
    EXPECT_TRUE(inked(rowOf(f.home + "/src"), 8));
    EXPECT_FALSE(inked(rowOf(f.home + "/notes.txt"), 8));
    EXPECT_FALSE(inked(rowOf(f.home + "/src/app"), 8));  // indented one step
    // One indent step is 16 pixels: the arrow column scanned from 8 to 19 at the top level is
    // scanned from 24 to 35 for a child.
    EXPECT_TRUE(inked(rowOf(f.home + "/src/app"), 24));

    const auto click = [&](QPoint at) {
        for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            // Sent to the viewport, because an item view receives its mouse events there and row
            // rectangles are in viewport coordinates; keys go to the list itself.
            QApplication::sendEvent(list->viewport(), &event);
        }
    };
    const auto key = [&](Qt::Key code) {
        QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier);
        QApplication::sendEvent(list, &event);
    };
    // One click on the arrow of the open "src" closes it; Right opens it again, Left closes it.
    const QRect src = list->visualItemRect(rowOf(f.home + "/src"));
    // x = 14 falls inside the top-level arrow column. `src` is the first row, so the rectangle
    // taken here still fits after the rows below it change.
    click(QPoint(14, src.center().y()));
    EXPECT_FALSE(pane.expanded().contains(f.home + "/src"));
    EXPECT_EQ(list->currentItem()->data(Qt::UserRole + 1).toString().toStdString(), f.home + "/src");
    key(Qt::Key_Right);
    EXPECT_TRUE(pane.expanded().contains(f.home + "/src"));
    key(Qt::Key_Left);
    EXPECT_FALSE(pane.expanded().contains(f.home + "/src"));
    // A click on the name only selects.
    click(QPoint(120, src.center().y()));
    EXPECT_FALSE(pane.expanded().contains(f.home + "/src"));

    // As in an outline, Left on a closed child goes up to its folder; there it closes the folder,
    // and on a closed top-level folder it stays.
    const auto current = [&] { return list->currentItem()->data(Qt::UserRole + 1).toString().toStdString(); };
    key(Qt::Key_Right);
    // The child row must be back before it can be made current.
    f.listed(pane, 3);
    list->setCurrentItem(rowOf(f.home + "/src/app"));
    key(Qt::Key_Left);
    EXPECT_EQ(current(), f.home + "/src");
    EXPECT_TRUE(pane.expanded().contains(f.home + "/src"));
    key(Qt::Key_Left);
    EXPECT_FALSE(pane.expanded().contains(f.home + "/src"));
    key(Qt::Key_Left);
    EXPECT_EQ(current(), f.home + "/src");
}

TEST(ExplorerDropTip, CountedOnlyOnceItComesOnScreen) {
    ExplorerFixture f;
    // An earlier test in the same process may have shown a pane and set this flag, and then
    // nothing would be counted here.
    ExplorerDropTip::countedThisLaunch = false;
    ExplorerPane pane(*f.store, nullptr, nullptr, f.home, &f.defaults);
    pane.resize(280, 400);
    // The explorer stays closed while the operator moves between units.
    f.store->openTerminal("mac", "web");
    f.store->openTerminal("mac", "sys");
    f.settle();
    // The key is absent, not zero: changing units while the pane is hidden writes nothing.
    EXPECT_FALSE(f.defaults.contains("explorerDropTipLaunches"));
    pane.show();
    EXPECT_EQ(f.defaults.integer("explorerDropTipLaunches"), 1);
    pane.hide();
    pane.show();
    // Still 1, as showing the pane again within one launch does not count twice.
    EXPECT_EQ(f.defaults.integer("explorerDropTipLaunches"), 1);
    ExplorerDropTip::countedThisLaunch = false;
}

TEST(ExplorerDropTip, RetiresInTheFourthLaunch) {
    struct Case {
        int before, after;
        bool shown, retired;
    };
    // Starting from 2, the launch counts to 3 and still shows the tip; starting from 3, it counts
    // to 4, hides the tip and stores the retirement.
    for (const auto& c : std::vector<Case>{{0, 1, true, false}, {2, 3, true, false}, {3, 4, false, true}}) {
        ExplorerFixture f;
        f.defaults.set("explorerDropTipLaunches", std::int64_t(c.before));
        // Clearing the flag stands for a new launch; without it only the first case would be
        // counted.
        ExplorerDropTip::countedThisLaunch = false;
        f.store->openTerminal("mac", "web");
        ExplorerPane pane(*f.store, nullptr, nullptr, f.home, &f.defaults);
        pane.show();
        EXPECT_EQ(f.defaults.integer("explorerDropTipLaunches"), c.after) << c.before;
        EXPECT_EQ(pane.dropTip()->isVisible(), c.shown) << c.before;
        EXPECT_EQ(f.defaults.boolean("explorerDropTipRetired").value_or(false), c.retired) << c.before;
    }
    ExplorerDropTip::countedThisLaunch = false;
}

TEST(ExplorerDropTip, NamesTheCurrentTarget) {
    ExplorerFixture f;
    f.frame("far", R"({"units":[{"name":"remote","dir":"/srv"}]})");
    ExplorerPane pane(*f.store, nullptr, nullptr, f.home, &f.defaults);
    const std::vector<std::pair<std::pair<std::string, std::string>, std::string>> cases = {
        {{"mac", "web"}, "They're added to web."},
        {{"mac", "sys"}, "They're added to sys."},
        {{"far", "remote"}, "They're added to remote on Far box."}};
    // One pane serves all the cases, so the text has to follow the store. Only the unit on "far"
    // has its host's name added.
    for (const auto& [target, detail] : cases) {
        f.store->openTerminal(target.first, target.second);
        EXPECT_EQ(pane.dropTip()->detail().toStdString(), detail);
    }
}

TEST(ExplorerToggle, ReadsAsShowOrHideWithTheExplorersState) {
    LaunchFixture f;
    ExplorerToggle toggle(*f.store);
    struct Case {
        bool open;
        const char* name;
        const char* value;
    };
    // The closed state comes twice, so the change back from open is checked as well as the change
    // to it.
    for (const auto& c : std::vector<Case>{{false, "Show Explorer", "Collapsed"},
                                           {true, "Hide Explorer", "Expanded"},
                                           {false, "Show Explorer", "Collapsed"}}) {
        f.store->setExplorerOpen(c.open);
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(&toggle);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->text(QAccessible::Name).toStdString(), c.name);
        EXPECT_EQ(read->text(QAccessible::Value).toStdString(), c.value);
        EXPECT_EQ(toggle.active(), c.open);
    }
}

}  // namespace
}  // namespace tolvane
