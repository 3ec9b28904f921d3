// The root view on the offscreen platform: the sidebar requests of the shell actions.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>

#include "Tolvane/Actions/ActionsTestSupport.h"
#include "Tolvane/Shell/RootView.h"
#include "Tolvane/Sidebar/SidebarFilter.h"
#include "Tolvane/Sidebar/SidebarList.h"

namespace tolvane {
namespace {

void settleRoot() {
    for (int i = 0; i < 6; ++i) QApplication::processEvents();
}

struct SidebarRequestCase {
    const char* name;
    ShortcutID id;
    bool filterTakesKeys;  // else the list does
};

class RootViewSidebarRequests : public ::testing::TestWithParam<SidebarRequestCase> {};

TEST_P(RootViewSidebarRequests, ShowTheSidebarAndHandItTheKeys) {
    const auto& c = GetParam();
    testing::ActionsFixture f;
    RootView root(*f.store, f.shell);
    root.resize(1000, 700);
    root.show();
    QApplication::setActiveWindow(&root);
    settleRoot();
    ASSERT_TRUE(root.sidebar());
    f.shell.setColumns(NavigationSplitViewVisibility::detailOnly);
    EXPECT_FALSE(root.sidebar()->isVisible());

    f.perform(c.id);
    settleRoot();
    EXPECT_EQ(f.shell.columns(), NavigationSplitViewVisibility::all);
    EXPECT_TRUE(root.sidebar()->isVisible());
    QWidget* expected = c.filterTakesKeys ? static_cast<QWidget*>(root.sidebar()->filter()->field())
                                          : static_cast<QWidget*>(root.sidebar()->list());
    EXPECT_EQ(QApplication::focusWidget(), expected);
    EXPECT_EQ(f.shell.filterFocused(), c.filterTakesKeys);
}

INSTANTIATE_TEST_SUITE_P(Posts, RootViewSidebarRequests,
                         ::testing::Values(SidebarRequestCase{"filter", ShortcutID::filter, true},
                                           SidebarRequestCase{"list", ShortcutID::focusList, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tolvane
