/*
 * Checks the menu bar against the store and shell state it is built from: titles, keys, enabled
 * states and the entries made at run time. Most checks read a text dump with one line per entry,
 * made of its path, a tab, its keys, a tab and its state. The tests change the store or shell
 * first and then call refresh() for titles and states, or rebuildGo() and rebuildMoveTo() for the
 * lists of units and hosts.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTextStream>
#include <QVBoxLayout>

#include "Tolvane/Shell/ShellMenus.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/StoreTestSupport.h"

namespace tolvane {
namespace {

// Members are built in the order written, after the store in the base class. The menus use the
// store, the shell state and the bar, so they come last and are destroyed first.
struct MenuFixture : testing::StoreFixture {
    MemoryPreferences shellDefaults;
    ShellState shell{shellDefaults, [] { return Environment{}; }};
    QMenuBar bar;
    ShellMenus menus{*store, shell, &bar};

    // Gives the raw action texts, in which a literal ampersand is still escaped, unlike in the
    // dump.
    QStringList titles(const QString& menu) const {
        QStringList out;
        for (QAction* a : menus.menu(menu)->actions()) {
            if (!a->isSeparator()) out << a->text();
        }
        return out;
    }
    QString dump() {
        QString text;
        QTextStream out(&text);
        dumpMenu(&bar, out);
        return text;
    }
};

// Builds a host's frame with units u0 to u(count-1): 2 gives
// {"units":[{"name":"u0"},{"name":"u1"}]}, and 0 an empty list.
std::string unitsFrame(int count) {
    std::string units;
    for (int i = 0; i < count; ++i) units += (i ? "," : "") + std::string(R"({"name":"u)") + std::to_string(i) + "\"}";
    return R"({"units":[)" + units + "]}";
}

TEST(ShellMenus, KeyEquivalentsFollowTheTable) {
    MenuFixture f;
    const QString dump = f.dump();
    // An entry without keys has two tabs in a row. The strings end at the second tab, before the
    // state, so an entry matches whether it is enabled or not.
    for (const char* line :
         {"File › New Orchestrator\tCtrl+N\t", "Unit › Open Terminal\tCtrl+O\t", "Unit › Details\tCtrl+I\t",
          "Needs You › Accept\t\t", "Unit › Copy Name\t\t", "Edit › Undo\tCtrl+Z\t",
          "View › Appearance › Dark\tSuper+Ctrl+3\t", "Host › Remove…\t\t", "Go › Focus List\tCtrl+Alt+Left\t",
          "Unit › Close to History\tCtrl+Backspace\t", "Help › Tolvane Help\t\t"}) {
        EXPECT_TRUE(dump.contains(QString::fromUtf8(line))) << line;
    }
    EXPECT_FALSE(dump.contains(QStringLiteral("DUPLICATE")));
}

TEST(ShellMenus, DumpReportsDuplicateKeysWithBothPaths) {
    QMenuBar bar;
    QMenu* file = bar.addMenu(QStringLiteral("File"));
    // The same chord is set here and on B in the submenu, so the search for duplicates must cross
    // menus. B is also disabled, which must not exempt it.
    file->addAction(QStringLiteral("A"))->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    file->addAction(QStringLiteral("Bare"))->setShortcut(QKeySequence());
    file->addSeparator();
    QMenu* sub = file->addMenu(QStringLiteral("More"));
    QAction* b = sub->addAction(QStringLiteral("B"));
    b->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    b->setEnabled(false);
    QString text;
    QTextStream out(&text);
    // The return value is the number of duplicates. The separator and the submenu's own title
    // write no line, while the entry without keys does.
    EXPECT_EQ(dumpMenu(&bar, out), 1);
    EXPECT_EQ(text.toStdString(),
              "File › A\tCtrl+Shift+N\t\nFile › Bare\t\t\nFile › More › B\tCtrl+Shift+N\tdisabled\n"
              "DUPLICATE\tCtrl+Shift+N: File › A and File › More › B\n");
    QString none;
    QTextStream empty(&none);
    EXPECT_EQ(dumpMenu(nullptr, empty), 0);
    EXPECT_TRUE(none.isEmpty());
}

TEST(ShellMenus, MenuKeyTextNamesTheKeysALinuxUserPresses) {
    EXPECT_EQ(menuKeyText(QKeySequence(Qt::CTRL | Qt::Key_Return)).toStdString(), "Ctrl+Return");
    // The modifiers are flags and carry no order of their own. The text puts Super before Ctrl,
    // and Ctrl before Alt.
    EXPECT_EQ(menuKeyText(QKeySequence(Qt::META | Qt::CTRL | Qt::Key_Period)).toStdString(), "Super+Ctrl+.");
    EXPECT_EQ(menuKeyText(QKeySequence(Qt::ALT | Qt::CTRL | Qt::Key_Backspace)).toStdString(), "Ctrl+Alt+Backspace");
    EXPECT_EQ(menuKeyText(QKeySequence()).toStdString(), "");
    // A chord that names a range of keys is no single shortcut, so there is no key sequence for
    // it.
    EXPECT_FALSE(menuKey(Chord{QStringLiteral("1–9"), Mods::bits(8)}));
}

TEST(ShellMenus, GoListsAreCappedAndTheHostSectionNeedsTwoHosts) {
    MenuFixture f;
    f.frame("h1", unitsFrame(12));
    // Together with h1 this makes eight hosts, one more than the section numbers: Ctrl+Alt+7 is
    // there and Ctrl+Alt+8 is not.
    for (int i = 2; i <= 8; ++i) f.frame("h" + std::to_string(i), "{}");
    f.menus.rebuildGo();
    const QString dump = f.dump();
    // The sidebar's order: u0, u1, u10, u11, u2 ... so the ninth is u6.
    EXPECT_TRUE(dump.contains(QStringLiteral("Go › u6\tCtrl+9\t")));
    EXPECT_FALSE(dump.contains(QStringLiteral("Go › u7\t")));
    EXPECT_TRUE(dump.contains(QStringLiteral("Ctrl+Alt+7\t")));
    EXPECT_FALSE(dump.contains(QStringLiteral("Ctrl+Alt+8")));

    MenuFixture one;
    one.frame("solo", "{}");
    one.menus.rebuildGo();
    // With a single host nothing follows the unit commands, so the last title is Previous Unit.
    EXPECT_EQ(one.titles(QStringLiteral("Go")).last().toStdString(), "Previous Unit");
}

// The numbered entries are made again only when their titles change, not on every frame.
TEST(ShellMenus, GoEntriesStayWhileTheirTitlesDo) {
    MenuFixture f;
    f.frame("h1", R"({"units":[{"name":"u0","activity":"idle"},{"name":"u1"}]})");
    f.frame("h2", "{}");
    f.menus.rebuildGo();
    // The lists hold pointers, so they compare equal only if the very same actions are still
    // there. Entries made again with equal titles would fail.
    const QList<QAction*> before = f.menus.menu(QStringLiteral("Go"))->actions();
    f.frame("h1", R"({"units":[{"name":"u0","activity":"working"},{"name":"u1"}]})");
    f.menus.rebuildGo();
    EXPECT_EQ(f.menus.menu(QStringLiteral("Go"))->actions(), before);

    f.frame("h1", R"({"units":[{"name":"u0"},{"name":"u1"},{"name":"u2"}]})");
    f.menus.rebuildGo();
    EXPECT_TRUE(f.dump().contains(QStringLiteral("Go › u2\tCtrl+3\t")));
}

// "&" in our titles and in the backend's names is shown as written, in the menus and the dump.
TEST(ShellMenus, AmpersandsAreShownNotTakenAsMnemonics) {
    MenuFixture f;
    f.frame("h1", R"({"units":[{"name":"r&d"}]})");
    f.menus.rebuildGo();
    const QString dump = f.dump();
    EXPECT_TRUE(dump.contains(QStringLiteral("Unit › Model & Context\u2026\t"))) << dump.toStdString();
    EXPECT_TRUE(dump.contains(QStringLiteral("Go › r&d\tCtrl+1\t"))) << dump.toStdString();
    for (const char* menu : {"Unit", "Go"}) {
        // An escaped ampersand gives no mnemonic. In a bare "r&d", Qt would take Alt+D as one and
        // hide the ampersand.
        for (const QString& title : f.titles(QString::fromUtf8(menu)))
            EXPECT_TRUE(QKeySequence::mnemonic(title).isEmpty()) << title.toStdString();
    }
}

TEST(ShellMenus, MoveToListsOtherHostsAndActsOnTheUnitSelectedWhenChosen) {
    MenuFixture f;
    f.frame("a", "{}");
    f.frame("b", unitsFrame(2));
    f.frame("c", "{}");
    f.shell.setSelection(RowID::unit("b", "u0"));
    f.menus.refresh();
    f.menus.rebuildMoveTo();
    QStringList hosts;
    for (QAction* a : f.menus.moveToMenu()->actions()) hosts << a->text();
    // Three hosts are known and the selected unit is on b, so a and c remain. The last entry is
    // therefore c, the target expected below.
    EXPECT_EQ(hosts.size(), 2);
    EXPECT_TRUE(f.menus.moveToMenu()->isEnabled());
    // The selection changes after the menu was built: the move takes the unit selected now.
    f.shell.setSelection(RowID::unit("b", "u1"));
    f.menus.moveToMenu()->actions().last()->trigger();
    ASSERT_TRUE(f.store->sheet());
    EXPECT_EQ(f.store->sheet()->pendingMove()->source.name, "u1");
    EXPECT_EQ(f.store->sheet()->pendingMove()->to, "c");

    f.shell.setSelection(std::nullopt);
    f.menus.refresh();
    EXPECT_FALSE(f.menus.moveToMenu()->isEnabled());
}

TEST(ShellMenus, TitlesFollowTheStore) {
    MenuFixture f;
    EXPECT_EQ(f.menus.undoAction()->text().toStdString(), "Undo");
    EXPECT_EQ(f.menus.action(ShortcutID::toggleTerminal)->text().toStdString(), "Show Terminal");
    int undone = 0;
    Toast t;
    t.message = "Closed";
    // Captures a local by reference, so the store must not run it after this test's scope has
    // ended.
    t.undo = [&] { ++undone; };
    t.undoLabel = "Reopen api";
    f.store->setToast(t);
    f.store->setTerminal(TermTarget{"h", "api", "api", false});
    f.store->setExplorerOpen(true);
    f.menus.refresh();
    EXPECT_EQ(f.menus.undoAction()->text().toStdString(), "Reopen api");
    EXPECT_EQ(f.menus.action(ShortcutID::toggleTerminal)->text().toStdString(), "Hide Terminal");
    EXPECT_EQ(f.menus.action(ShortcutID::toggleExplorer)->text().toStdString(), "Hide Explorer");
    // Undo runs the toast's callback once and takes the toast away, so the same step can't be
    // undone twice.
    f.menus.undoAction()->trigger();
    EXPECT_EQ(undone, 1);
    EXPECT_FALSE(f.store->toast());
}

TEST(ShellMenus, EditCommandsTheFocusedViewCannotDoAreOffSoItsKeysPassOn) {
    MenuFixture f;
    QWidget window;
    auto* field = new QLineEdit(&window);
    auto* button = new QPushButton(QStringLiteral("plain"), &window);  // no redo, cut, copy or paste
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(field);
    layout->addWidget(button);
    window.show();
    QApplication::setActiveWindow(&window);
    // text() returns a copy, so removing the ampersands leaves the action alone. A title that
    // isn't found is reported as a failure, because the false returned for it would satisfy the
    // checks made for the button.
    auto enabled = [&](const char* title) {
        for (QAction* a : f.menus.menu(QStringLiteral("Edit"))->actions())
            if (a->text().remove(QLatin1Char('&')) == QLatin1String(title)) return a->isEnabled();
        ADD_FAILURE() << title;
        return false;
    };
    // The field is empty and still all five commands are on: what counts is what the view can do,
    // not what it holds. The menus aren't refreshed by hand here, so they have to follow the focus
    // by themselves.
    field->setFocus();
    for (const char* title : {"Redo", "Cut", "Copy", "Paste", "Select All"}) EXPECT_TRUE(enabled(title)) << title;
    button->setFocus();
    for (const char* title : {"Redo", "Cut", "Copy", "Paste", "Select All"}) EXPECT_FALSE(enabled(title)) << title;
}

TEST(ShellMenus, ThemeMenuStartsWithSync) {
    MenuFixture f;
    QMenu* theme = nullptr;
    for (QAction* a : f.menus.menu(QStringLiteral("View"))->actions()) {
        if (a->text() == QLatin1String("Theme")) theme = a->menu();
    }
    ASSERT_TRUE(theme);
    const auto actions = theme->actions();
    EXPECT_EQ(actions[0]->text().toStdString(), "Sync with OS");
    EXPECT_TRUE(actions[1]->isSeparator());
    // The count includes the sync entry and the separator, which leaves ten entries after them.
    EXPECT_EQ(actions.size(), 12);
}

}  // namespace
}  // namespace tolvane
