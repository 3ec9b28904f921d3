/*
 * Works the main window with key presses and checks what opens, where it opens and where the
 * keyboard is afterwards. The tests build a window, select a page or unit by its id, focus a
 * widget and press keys, then read the outcome from the active popup, the clipboard, the store or
 * the shell state. Where the platform refuses the first focus a test is skipped, since its keys
 * would reach nothing. The clipboard is shared by all tests in the process, so it is cleared
 * before a copy is checked.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QTableWidget>
#include <QtTest/QTest>

#include "Tolvane/Chat/ChatUnitMenu.h"
#include "Tolvane/DesignSystem/Chrome/TPopover.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TIconButton.h"
#include "Tolvane/DesignSystem/Controls/TMenu.h"
#include "Tolvane/Inbox/MovesPane.h"
#include "Tolvane/Shell/AppWindow.h"
#include "Tolvane/Shell/MainWindow.h"
#include "Tolvane/Shell/RootView.h"
#include "Tolvane/Sidebar/SidebarList.h"
#include "Tolvane/Sidebar/SidebarView.h"
#include "Tolvane/Store/AppSheet.h"

namespace tolvane {
namespace {

using KeyedWindow = testing::AppWindow;

// Whether a popup opened at `row` (global): just below or just above it, not somewhere else.
bool besideRow(const QRect& popup, const QRect& row) {
    const bool below = std::abs(popup.top() - row.bottom()) <= 8;
    const bool above = std::abs(popup.bottom() - row.top()) <= 8;
    return (below || above) && popup.left() >= row.left() - 8 && popup.left() <= row.right();
}

QRect globalRect(QWidget* widget, const QRect& local) { return {widget->mapToGlobal(local.topLeft()), local.size()}; }

// The toolbar's unit menu › Details and Ctrl+I open the unit's details panel, the sidebar row's,
// with the unit's values and its first control holding the keys.
TEST(UnitDetailsPopover, TheToolbarMenuAndCtrlIShowTheUnitsDetails) {
    KeyedWindow f;
    f.select("unit:studio:review-api");
    auto* unitMenu = f.find<ChatUnitMenu>(QStringLiteral("unitMenu"));
    ASSERT_TRUE(unitMenu);
    auto* list = f.main.root()->sidebar()->list();
    // Run for both ways of opening the panel, with the trace telling which one failed. It ends by
    // closing the panel, so the second way starts from a closed one and can't pass on what the
    // first left open.
    const auto shownDetails = [&](const char* how) {
        SCOPED_TRACE(how);
        ASSERT_TRUE(unitMenu->detailsOpen());
        auto* popover = qobject_cast<TPopover*>(QApplication::activePopupWidget());
        ASSERT_TRUE(popover);
        QStringList texts;
        for (auto* label : popover->findChildren<QLabel*>()) texts << label->text();
        const QString all = texts.join(QLatin1Char('\n'));
        // "Started " stops before the time, which is not fixed. Of the long id a prefix is looked
        // for in the labels, and the whole of it is checked through the copy button below.
        for (const char* value : {"review-api", "claude-sonnet-4-5", "Started ", "/Users/dev/src/app", "a3d9"})
            EXPECT_TRUE(all.contains(QString::fromUtf8(value))) << value << " in\n" << all.toStdString();
        EXPECT_TRUE(popover->findChild<QProgressBar*>(QStringLiteral("context")));
        auto* copy = popover->findChild<TButton*>(QStringLiteral("copy"));
        ASSERT_TRUE(copy);
        EXPECT_EQ(QApplication::focusWidget(), copy) << "the first control has the keys";
        // The first run leaves the same id on the clipboard, so without this the second would pass
        // even if its button copied nothing.
        QGuiApplication::clipboard()->clear();
        f.press(Qt::Key_Space);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("a3d9e4b2-1c07-48f5-8e2d-9b6f0c4a7e15"));
        f.press(Qt::Key_Escape);
        EXPECT_FALSE(unitMenu->detailsOpen());
        EXPECT_FALSE(QApplication::activePopupWidget());
    };

    if (!f.focus(unitMenu->button())) GTEST_SKIP() << "the platform gave the button no focus";
    f.press(Qt::Key_Space);
    ASSERT_TRUE(unitMenu->actionsOpen());
    // Two steps down must reach Details. An entry put above it changes the count, and
    // shownDetails() then fails at its first check.
    f.press(Qt::Key_Down);
    f.press(Qt::Key_Down);
    f.press(Qt::Key_Return);
    shownDetails("the menu's Details");

    ASSERT_TRUE(f.focus(list));
    f.press(Qt::Key_I, Qt::ControlModifier);
    shownDetails("Ctrl+I");
}

// The Menu key and Shift+F10 open the selected sidebar row's menu at the row, whatever the
// pointer does; it is walked and closed by keys as any menu, and the keys come back to the list.
TEST(RowMenusByKeys, TheSidebarRowMenuOpensAtTheSelectedRow) {
    KeyedWindow f;
    f.select("unit:studio:review-api");
    auto* list = f.main.root()->sidebar()->list();
    if (!f.focus(list)) GTEST_SKIP() << "the platform gave the list no focus";
    const int index = list->indexOf("unit:studio:review-api");
    ASSERT_GE(index, 0);
    // The first pair fixes the element type, which lets the second be written as plain braces.
    for (const auto& [key, mods] : {std::pair{Qt::Key_Menu, Qt::NoModifier}, {Qt::Key_F10, Qt::ShiftModifier}}) {
        SCOPED_TRACE(key == Qt::Key_Menu ? "Menu" : "Shift+F10");
        f.press(key, mods);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        // The row's rectangle is in the viewport's coordinates, so it is mapped from the viewport
        // and not from the list, whose frame would shift it.
        EXPECT_TRUE(besideRow(menu->geometry(), globalRect(list->viewport(), list->partsOf(index).row)))
            << "menu at " << menu->geometry().top() << ", row at " << list->partsOf(index).row.top();
        QStringList walked;
        // Walks until Copy Name is active. The limit of 40 turns a missing entry into a failed
        // check below instead of an endless loop, and activeAction() is tested first because it is
        // null until an entry is active.
        for (int i = 0; i < 40 && !(menu->activeAction() && menu->activeAction()->text() == "Copy Name"); ++i) {
            f.press(Qt::Key_Down);
            if (menu->activeAction()) walked << menu->activeAction()->text();
        }
        EXPECT_TRUE(walked.contains(QStringLiteral("Open Shell"))) << walked.join(", ").toStdString();
        ASSERT_TRUE(menu->activeAction());
        ASSERT_EQ(menu->activeAction()->text(), QStringLiteral("Copy Name"));
        // One round leaves by Escape and the other by choosing the entry, so both ways out are
        // held to the same checks on the popup, the focus and the selected unit.
        if (key == Qt::Key_Menu) {
            f.press(Qt::Key_Escape);
        } else {
            QGuiApplication::clipboard()->clear();
            f.press(Qt::Key_Return);
            // The copied name is the host and the unit, without the "unit:" that starts the row's
            // id.
            EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("studio:review-api"));
        }
        EXPECT_FALSE(QApplication::activePopupWidget());
        EXPECT_EQ(QApplication::focusWidget(), list);
        EXPECT_EQ(f.shell.panel().id(), "unit:studio:review-api");
    }
}

// The same keys on the Moves table open the selected row's menu at the row; the arrows walk
// its entries, Escape closes it and Return chooses.
TEST(RowMenusByKeys, TheMovesRowMenuOpensAtTheSelectedRow) {
    KeyedWindow f;
    f.select("page:moves");
    auto* pane = f.main.findChild<MovesPane*>();
    ASSERT_TRUE(pane);
    QTableWidget* table = pane->table();
    ASSERT_GE(table->rowCount(), 2);
    if (!f.focus(table)) GTEST_SKIP() << "the platform gave the table no focus";
    f.press(Qt::Key_Down);
    f.press(Qt::Key_Down);
    const int row = table->currentRow();
    // A row after the first is needed: a menu opened at the top of the table would otherwise look
    // right.
    ASSERT_GE(row, 1);
    // This is the rectangle of the row's first cell, so besideRow() also demands that the popup
    // starts within that column.
    const QRect rowRect = globalRect(table->viewport(), table->visualRect(table->model()->index(row, 0)));
    // The order matters. The Return round leaves a sheet open in the store, and the Escape round
    // checks that there is none, so Escape has to come first.
    for (const auto& [key, mods] : {std::pair{Qt::Key_Menu, Qt::NoModifier}, {Qt::Key_F10, Qt::ShiftModifier}}) {
        SCOPED_TRACE(key == Qt::Key_Menu ? "Menu" : "Shift+F10");
        f.press(key, mods);
        auto* popover = qobject_cast<TPopover*>(QApplication::activePopupWidget());
        ASSERT_TRUE(popover);
        EXPECT_TRUE(besideRow(popover->geometry(), rowRect))
            << "menu at " << popover->geometry().top() << ", row at " << rowRect.top();
        auto* menu = qobject_cast<TMenu*>(popover->content());
        ASSERT_TRUE(menu);
        const auto rows = menu->rows();
        ASSERT_FALSE(rows.empty());
        ASSERT_EQ(rows.front()->item().title, QStringLiteral("Details"));
        // The first Down goes to the first entry, so the menu opens without having stepped past
        // it.
        f.press(Qt::Key_Down);
        EXPECT_EQ(QApplication::focusWidget(), rows.front());
        if (key == Qt::Key_Menu) {
            f.press(Qt::Key_Escape);
            EXPECT_FALSE(f.app->store().sheet());
            EXPECT_EQ(QApplication::focusWidget(), table);
        } else {
            f.press(Qt::Key_Return);
            ASSERT_TRUE(f.app->store().sheet());
            EXPECT_EQ(f.app->store().sheet()->kind(), AppSheet::Kind::details);
        }
        EXPECT_FALSE(QApplication::activePopupWidget());
        EXPECT_EQ(table->currentRow(), row);
    }
}

// Closing the shown unit to History (Ctrl+Backspace in the list) shows the History page, where
// the unit now is, rather than the page visited before the unit was opened.
TEST(CloseToHistory, TheShownUnitGivesWayToTheHistoryPage) {
    KeyedWindow f;
    // Moves is visited first to make the two outcomes differ: going back would show Moves, while
    // closing to History must show the History page.
    f.select("page:moves");
    f.select("unit:studio:review-api");
    ASSERT_TRUE(f.app->store().terminal());
    auto* list = f.main.root()->sidebar()->list();
    if (!f.focus(list)) GTEST_SKIP() << "the platform gave the list no focus";
    f.press(Qt::Key_Backspace, Qt::ControlModifier);
    // Closing takes a number of event rounds that isn't fixed. The loop stops as soon as the
    // terminal is gone, and after 20 rounds the assertion below reports the failure.
    for (int i = 0; i < 20 && f.app->store().terminal(); ++i) f.settle();
    ASSERT_FALSE(f.app->store().terminal());
    EXPECT_EQ(f.shell.page(), SidebarPage::history);
    EXPECT_EQ(f.shell.shownKey(f.app->store()), "page:history");
    EXPECT_EQ(f.shell.panel().id(), "page:history");
    auto* moves = f.main.findChild<MovesPane*>();
    // The pane may have been deleted or merely hidden, and either will do.
    EXPECT_FALSE(moves && moves->isVisible());
}

}  // namespace
}  // namespace tolvane
