// The sidebar list drawn from the sidebar row's look: the selected row's focus ring and its
// increased-contrast outline, the disclosure buttons, the permission mark's tooltip, and the
// rows as assistive technology reads them.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

#include "SidebarTestSupport.h"
#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/Controls/TFocus.h"
#include "Tolvane/Sidebar/SidebarDisclosure.h"
#include "Tolvane/Sidebar/SidebarList.h"
#include "Tolvane/Sidebar/SidebarView.h"

namespace tolvane {
namespace {

// Two hosts: "mac" with a parent unit and its child, in auto-review whose change has not
// reached the host; "pi" with one unit in the default mode.
struct SidebarListFixture : testing::SidebarFixture {
    // Destroyed before the store and shell of the base fixture, since members of a derived type go
    // first; the view was built on both.
    std::unique_ptr<SidebarView> view;
    SidebarListFixture() {
        frame("mac", R"({"units":[{"name":"alpha","activity":"idle"},
                                  {"name":"beta","activity":"working","parent":"alpha"}],
                          "permissions":{"mode":"auto","policy_stale":true}})");
        frame("pi", R"({"units":[{"name":"gamma","activity":"idle"}]})");
        // Built after the frames are in, then shown and settled, so a test starts from a filled
        // list. The isVisible() check on a button needs the shown window.
        view = std::make_unique<SidebarView>(*store, *shell);
        view->resize(280, 600);
        view->show();
        settle();
    }
    SidebarList* list() const { return view->list(); }
    // An index is good until the rows change, so tests look it up again after a change. A row that
    // is not listed gives -1.
    int index(const std::string& id) const { return list()->indexOfID(id); }
    // The grabbed image covers the whole view, so a point of the list's viewport is first moved
    // into the view's coordinates. It is then used as an image pixel, which fits a device pixel
    // ratio of 1.
    QColor pixel(const QImage& image, QPoint viewportPoint) const {
        return image.pixelColor(list()->viewport()->mapTo(view.get(), viewportPoint));
    }
    void select(const std::string& key) {
        shell->activate(key, *store, false);
        settle();
    }
};

bool sidebarColorNear(const QColor& a, const QColor& b) {
    // The three channel differences are added up: 10, 8 and 6 make 24 and still pass, while 25
    // does not. Alpha is left out.
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= 24;
}

TEST(SidebarList, TheSelectedRowShowsItsRingOnlyWhileTheListHoldsTheKeys) {
    SidebarListFixture f;
    f.select("unit:mac:alpha");
    // A widget has focus only while its window is the active one, so this comes before the focus
    // checks. The keyboard flag is a separate condition for the ring and is switched off again at
    // the end of the test.
    QApplication::setActiveWindow(f.view.get());
    f.list()->setFocus();
    TFocus::keyboard(true);
    ASSERT_TRUE(f.list()->hasFocus());
    EXPECT_TRUE(f.list()->ringShown());
    const QRect row = f.list()->partsOf(f.index("unit:mac:alpha")).row;
    // Three pixels above the row, because the ring is drawn outside the row's rectangle.
    const QPoint aboveRow(row.center().x(), row.top() - 3);
    EXPECT_TRUE(sidebarColorNear(f.pixel(f.view->grab().toImage(), aboveRow), tokenColor(P::TokenName::accent)));

    // The terminal or a text field holding the keys takes the ring away; so does the pointer.
    f.shell->setTerminalFocused(true);
    EXPECT_FALSE(f.list()->ringShown());
    EXPECT_FALSE(sidebarColorNear(f.pixel(f.view->grab().toImage(), aboveRow), tokenColor(P::TokenName::accent)));
    // Each flag is cleared before the next is set, so the missing ring has one cause at a time.
    f.shell->setTerminalFocused(false);
    f.shell->setFieldFocused(true);
    EXPECT_FALSE(f.list()->ringShown());
    f.shell->setFieldFocused(false);
    TFocus::keyboard(false);
    EXPECT_FALSE(f.list()->ringShown());
}

TEST(SidebarList, IncreasedContrastOutlinesOnlyTheSelectedRow) {
    SidebarListFixture f;
    f.select("unit:mac:alpha");
    const QRect selected = f.list()->partsOf(f.index("unit:mac:alpha")).row;
    const QRect other = f.list()->partsOf(f.index("unit:pi:gamma")).row;
    const QPoint selectedEdge(selected.center().x(), selected.top());
    const QPoint otherEdge(other.center().x(), other.top());
    const QImage plain = f.view->grab().toImage();
    // The variable is the sole change between the two pictures. It is removed before the checks so
    // that it cannot reach later tests.
    qputenv("TOLVANE_PREVIEW_CONTRAST", "high");
    const QImage contrast = f.view->grab().toImage();
    qunsetenv("TOLVANE_PREVIEW_CONTRAST");
    EXPECT_NE(f.pixel(plain, selectedEdge), f.pixel(contrast, selectedEdge));
    EXPECT_EQ(f.pixel(plain, otherEdge), f.pixel(contrast, otherEdge));
}

TEST(SidebarList, ChevronsAreFocusableButtonsNamedForTheirGroup) {
    SidebarListFixture f;
    SidebarDisclosure* host = f.list()->disclosureAt(f.index("host:mac"));
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(host->isVisible());
    EXPECT_EQ(host->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(host->toolTip(), "Collapse mac");
    EXPECT_EQ(f.list()->disclosureAt(f.index("unit:pi:gamma")), nullptr);  // no children, no button

    // The parent unit's button opens its children from the keyboard.
    SidebarDisclosure* parent = f.list()->disclosureAt(f.index("unit:mac:alpha"));
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(parent->accessibleName(), "Expand alpha");
    EXPECT_EQ(f.index("unit:mac:beta"), -1);
    QTest::keyClick(parent, Qt::Key_Right);
    f.settle();
    // Expansion is stored under host:name, without the "unit:" that the row's id carries.
    EXPECT_TRUE(f.shell->expandedParents().contains("mac:alpha"));
    EXPECT_GE(f.index("unit:mac:beta"), 0);
    EXPECT_EQ(f.list()->disclosureAt(f.index("unit:mac:alpha"))->accessibleName(), "Collapse alpha");

    // A click on the host's button closes the host; the button then offers to open it.
    QTest::mouseClick(f.list()->disclosureAt(f.index("host:mac")), Qt::LeftButton);
    f.settle();
    EXPECT_TRUE(f.shell->collapsedHosts().contains("mac"));
    EXPECT_EQ(f.index("unit:mac:alpha"), -1);
    EXPECT_EQ(f.list()->disclosureAt(f.index("host:mac"))->toolTip(), "Expand mac");
}

TEST(SidebarList, TheHostsPermissionNoteIsItsMarksTooltip) {
    SidebarListFixture f;
    const int header = f.index("host:mac");
    const SidebarList::Parts parts = f.list()->partsOf(header);
    ASSERT_FALSE(parts.mark.isEmpty());
    // The mark follows the host's name, before the disclosure button.
    EXPECT_LT(parts.mark.left(), parts.title.right() + 12);
    EXPECT_LT(parts.mark.right(), parts.chevron.left());
    // A tooltip event sent to the viewport takes the place of hovering; the text is then read from
    // the one tooltip the application shares. That is also why it is hidden at the end.
    const auto tipAt = [&](QPoint at) {
        QHelpEvent help(QEvent::ToolTip, at, f.list()->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(f.list()->viewport(), &help);
        return QToolTip::text();
    };
    EXPECT_EQ(tipAt(parts.mark.center().toPoint()), "mac hasn't received the change yet (unreachable)");
    // Ten pixels in from the left edge the point is off the mark, so the row's own text answers,
    // starting with the host's name.
    EXPECT_TRUE(
        tipAt(QPoint(parts.row.left() + 10, parts.row.center().y())).startsWith("mac\nPermissions: Auto-review"));
    QToolTip::hideText();
}

TEST(SidebarList, RowsAndButtonsSpeakToAssistiveTechnology) {
    SidebarListFixture f;
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(f.list());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    const int rows = static_cast<int>(f.list()->rows().size());
    ASSERT_GT(list->childCount(), rows);  // the rows, then the disclosure buttons
    // Going down by index and back up by parent must agree for rows and buttons alike, or
    // assistive technology would land on another item.
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface* child = list->child(i);
        ASSERT_NE(child, nullptr) << i;
        EXPECT_EQ(list->indexOfChild(child), i);
        EXPECT_EQ(child->parent(), list) << i;
    }

    struct Case {
        std::string id;
        QAccessible::Role role;
        QString name;
        // The row's number as text: "0" for the page's count, "1" for alpha's one child, and empty
        // for a host.
        QString value;
    };
    for (const Case& c : {Case{"page:needs-you", QAccessible::ListItem, "Needs You", "0"},
                          Case{"host:mac", QAccessible::Heading, "mac, Auto-review", ""},
                          Case{"host:pi", QAccessible::Heading, "pi, Asks first", ""},
                          Case{"unit:mac:alpha", QAccessible::ListItem, "alpha", "1"}}) {
        // Rows come first among the children, so a row's index in the list is also its child
        // index.
        QAccessibleInterface* row = list->child(f.index(c.id));
        EXPECT_EQ(row->role(), c.role) << c.id;
        EXPECT_EQ(row->text(QAccessible::Name), c.name) << c.id;
        EXPECT_EQ(row->text(QAccessible::Value), c.value) << c.id;
    }
    QAccessibleInterface* mac = list->child(f.index("host:mac"));
    EXPECT_TRUE(mac->text(QAccessible::Description).startsWith("mac hasn't received the change yet"));
    EXPECT_TRUE(mac->state().expanded);

    QAccessibleInterface* alpha = list->child(f.index("unit:mac:alpha"));
    EXPECT_TRUE(alpha->state().selectable);
    EXPECT_FALSE(alpha->state().selected);
    EXPECT_TRUE(alpha->state().collapsed);
    const QRect alphaRect = alpha->rect();
    // rect() and childAt() both work in screen coordinates, so the point needs no mapping.
    EXPECT_EQ(list->childAt(alphaRect.left() + 4, alphaRect.center().y()), alpha);
    // A press through the accessibility interface has to do what activating the row does: the
    // panel changes and the row becomes selected.
    alpha->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    f.settle();
    EXPECT_EQ(f.shell->panel().id(), "unit:mac:alpha");
    EXPECT_TRUE(list->child(f.index("unit:mac:alpha"))->state().selected);

    QStringList buttons;
    for (int i = rows; i < list->childCount(); ++i) buttons << list->child(i)->text(QAccessible::Name);
    // Buttons follow the order of their rows. beta is hidden under the closed alpha and gamma has
    // no children, so three remain.
    EXPECT_EQ(buttons, (QStringList{"Collapse mac", "Expand alpha", "Collapse pi"}));
}

}  // namespace
}  // namespace tolvane
