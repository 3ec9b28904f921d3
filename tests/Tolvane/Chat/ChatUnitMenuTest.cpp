// The unit menu and its details follow the unit's frames while they are open.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include "Tolvane/Chat/ChatTestSupport.h"
#include "Tolvane/Chat/ChatUnitMenu.h"
#include "Tolvane/Chat/UnitWorkspace.h"
#include "Tolvane/DesignSystem/Chrome/TPopover.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TIconButton.h"
#include "Tolvane/DesignSystem/Controls/TMenu.h"
#include "Tolvane/Store/ShellState.h"

namespace tolvane {
namespace {

using testing::pump;

struct FollowingUnitMenu : ::testing::Test, testing::ChatFixture {
    ShellState& shell = ShellState::shared();
    std::unique_ptr<ChatUnitMenu> menu;

    FollowingUnitMenu() {
        frame("b", R"({"units":[]})");
        unitFrame(R"("activity":"working")");
        menu = std::make_unique<ChatUnitMenu>(target, *store->unit("h", "u"), *store, shell);
        testing::show(*menu, 40, 40);
    }
    // A frame of host h whose unit u has these fields.
    void unitFrame(const std::string& fields) {
        frame("h", R"({"units":[{"name":"u","runtime":"claude",)" + fields + "}]}");
        pump();
    }
    TPopover* popover() const { return menu->button()->findChild<TPopover*>(); }
    TMenu* list() const { return popover() ? qobject_cast<TMenu*>(popover()->content()) : nullptr; }
    QStringList titles() const {
        QStringList out;
        if (list())
            for (auto* row : list()->rows()) out << row->item().title + (row->isEnabled() ? "" : " (off)");
        return out;
    }
    TMenuRow* row(const QString& title) const {
        for (auto* row : list()->rows())
            if (row->item().title == title) return row;
        return nullptr;
    }
    QString details() const {
        QStringList texts;
        for (auto* label : popover()->content()->findChildren<QLabel*>()) texts << label->text();
        return texts.join(u'\n');
    }
};

const QStringList withMove{"Show Explorer", "Details", "Restart", "Move to b", "Stop", "Close to History"};
const QStringList withoutMove{"Show Explorer", "Details", "Restart", "Stop", "Close to History"};

// Frames that change nothing in the menu keep its rows and the highlighted row; a stopped unit
// loses its move entries at once, and the highlight stays on its entry.
TEST_F(FollowingUnitMenu, TheOpenMenuFollowsTheFramesAndKeepsItsHighlight) {
    store->setExplorerOpen(false);
    menu->setActionsOpen(true);
    pump();
    ASSERT_TRUE(list());
    EXPECT_EQ(titles(), withMove);
    const auto rows = list()->rows();
    row("Restart")->setFocus();
    unitFrame(R"("activity":"working","model":"opus","last_message":"hi")");
    EXPECT_EQ(list()->rows(), rows) << "the same rows";
    EXPECT_EQ(QApplication::focusWidget(), row("Restart"));

    unitFrame(R"("activity":"stopped")");
    EXPECT_EQ(titles(), withoutMove);
    ASSERT_TRUE(row("Restart"));
    EXPECT_EQ(QApplication::focusWidget(), row("Restart")) << "the highlight stays on its entry";

    // The focused entry goes: the popover holds the keys, no other entry lit.
    unitFrame(R"("activity":"working")");
    ASSERT_EQ(titles(), withMove);
    row("Move to b")->setFocus();
    unitFrame(R"("activity":"stopped")");
    EXPECT_EQ(titles(), withoutMove);
    EXPECT_EQ(QApplication::focusWidget(), popover());
    EXPECT_TRUE(menu->actionsOpen());

    // The explorer entry follows the store.
    store->setExplorerOpen(true);
    pump();
    EXPECT_EQ(titles().front(), QStringLiteral("Hide Explorer"));
}

// With the pointer over the menu nothing moves under it: an entry that goes stays, disabled, and
// the rows are laid out anew once the pointer leaves.
TEST_F(FollowingUnitMenu, RowsUnderThePointerStayUntilItLeaves) {
    menu->setActionsOpen(true);
    pump();
    ASSERT_TRUE(list());
    TMenuRow* moveRow = row("Move to b");
    ASSERT_TRUE(moveRow);
    const QPoint stopAt = row("Stop")->mapTo(popover(), QPoint());
    QTest::mouseMove(moveRow, moveRow->rect().center());
    pump();
    if (!list()->underMouse()) GTEST_SKIP() << "the platform tracks no pointer";
    unitFrame(R"("activity":"stopped")");
    EXPECT_EQ(titles(),
              (QStringList{"Show Explorer", "Details", "Restart", "Move to b (off)", "Stop", "Close to History"}));
    EXPECT_EQ(row("Stop")->mapTo(popover(), QPoint()), stopAt);
    QTest::mouseClick(moveRow, Qt::LeftButton);
    pump();
    EXPECT_FALSE(store->sheet()) << "the entry that went does nothing";
    QTest::mouseMove(menu.get(), QPoint(1, 1));
    QEvent leave(QEvent::Leave);
    if (list()->underMouse()) QApplication::sendEvent(list(), &leave);
    pump();
    EXPECT_EQ(titles(), withoutMove);
}

// The details show the latest frame: a new model, a session id that arrives with its Copy, a
// context bar. A frame that changes only texts changes them in place (the focus and "Copied"
// stay on the same Copy); one that adds a row builds the panel anew, Copy keeping the keys and
// "Copied" while the id is the same.
TEST_F(FollowingUnitMenu, TheOpenDetailsFollowTheFrames) {
    menu->setDetailsOpen(true);
    pump();
    ASSERT_TRUE(popover());
    EXPECT_FALSE(popover()->content()->findChild<TButton*>(QStringLiteral("copy")));

    unitFrame(R"("activity":"working","model":"opus-4","session_id":"s-9")");
    EXPECT_TRUE(details().contains(QStringLiteral("opus-4"))) << details().toStdString();
    EXPECT_TRUE(details().contains(QStringLiteral("s-9")));
    auto* copy = popover()->content()->findChild<TButton*>(QStringLiteral("copy"));
    ASSERT_TRUE(copy) << "the id that arrived gets its Copy";
    copy->setFocus();
    QTest::keyClick(copy, Qt::Key_Space);
    pump();
    EXPECT_EQ(copy->label(), QStringLiteral("Copied"));

    QWidget* shown = popover()->content();
    for (const char* fields : {R"("activity":"working","model":"opus-4","session_id":"s-9","last_message":"hi")",
                               R"("activity":"working","model":"sonnet-4-5","session_id":"s-9")"}) {
        SCOPED_TRACE(fields);
        unitFrame(fields);
        EXPECT_EQ(popover()->content(), shown) << "changed in place";
        EXPECT_EQ(QApplication::focusWidget(), copy);
        EXPECT_EQ(copy->label(), QStringLiteral("Copied"));
    }
    EXPECT_TRUE(details().contains(QStringLiteral("sonnet-4-5")));
    EXPECT_FALSE(details().contains(QStringLiteral("opus-4")));

    unitFrame(R"("activity":"working","model":"sonnet-4-5","session_id":"s-9","ctx_tokens":5000,"ctx_limit":10000,
                 "caps":{"refresh":true})");
    ASSERT_NE(popover()->content(), shown);
    EXPECT_TRUE(popover()->content()->findChild<QProgressBar*>(QStringLiteral("context")));
    auto* again = popover()->content()->findChild<TButton*>(QStringLiteral("copy"));
    ASSERT_TRUE(again);
    EXPECT_EQ(QApplication::focusWidget(), again) << "the keys stay on Copy";
    EXPECT_EQ(again->label(), QStringLiteral("Copied"));

    unitFrame(R"("activity":"working","model":"sonnet-4-5","session_id":"s-10")");
    auto* third = popover()->content()->findChild<TButton*>(QStringLiteral("copy"));
    ASSERT_TRUE(third);
    EXPECT_EQ(third->label(), QStringLiteral("Copy")) << "another id is not copied yet";
    EXPECT_EQ(QApplication::focusWidget(), third);
    EXPECT_TRUE(menu->detailsOpen());
}

// Frames without a session id take Copy out of the open details for a while: the popover holds
// the keys meanwhile and Copy takes them back with the id, so the next Space copies it and the
// details stay open.
TEST_F(FollowingUnitMenu, CopyTakesTheKeysBackAfterFramesWithoutASessionID) {
    unitFrame(R"("activity":"working","session_id":"s-9")");
    menu->setDetailsOpen(true);
    pump();
    auto copy = [this] { return popover()->content()->findChild<TButton*>(QStringLiteral("copy")); };
    ASSERT_TRUE(copy());
    copy()->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), copy());
    for (const char* fields : {R"("activity":"working")", R"("activity":"working","model":"opus")"}) {
        unitFrame(fields);
        pump();
        EXPECT_FALSE(copy());
        EXPECT_EQ(QApplication::focusWidget(), popover());
    }
    unitFrame(R"("activity":"working","session_id":"s-9")");
    pump();
    ASSERT_TRUE(copy());
    EXPECT_EQ(QApplication::focusWidget(), copy());
    QTest::keyClick(copy(), Qt::Key_Space);
    pump();
    EXPECT_TRUE(menu->detailsOpen());
    EXPECT_EQ(copy()->label(), QStringLiteral("Copied"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("s-9"));
    menu->setDetailsOpen(false);
}

// A stopped unit working again brings its composer back; the composer takes nothing from the
// open details, which keep the keys.
TEST_F(FollowingUnitMenu, AComposerThatComesBackLeavesTheKeysInTheOpenDetails) {
    open();
    ShellState::shared().setTerminalAutofocus(true);
    WorkspaceHost host(*store, new QWidget, WorkspacePanes{});
    testing::show(host, 900, 700);
    QApplication::setActiveWindow(&host);
    unitFrame(R"("activity":"working","session_id":"s-9")");
    menu->setDetailsOpen(true);
    pump();
    auto* copy = popover()->content()->findChild<TButton*>(QStringLiteral("copy"));
    ASSERT_TRUE(copy);
    ASSERT_EQ(QApplication::focusWidget(), copy);
    for (const char* activity : {"stopped", "working"}) {
        SCOPED_TRACE(activity);
        unitFrame(std::string(R"("session_id":"s-9","activity":")") + activity + "\"");
        pump();
        EXPECT_TRUE(popover()->isAncestorOf(QApplication::focusWidget()));
    }
    menu->setDetailsOpen(false);
    ShellState::shared().setTerminalAutofocus(false);
}

}  // namespace
}  // namespace tolvane
