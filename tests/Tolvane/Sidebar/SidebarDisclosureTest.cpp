// The sidebar's disclosure button: its help text and the arrow keys it answers.
#include <gtest/gtest.h>

#include <QKeyEvent>

#include "Tolvane/Sidebar/SidebarDisclosure.h"

namespace tolvane {
namespace {

TEST(SidebarDisclosure, ArrowsActOnlyTowardTheOtherStateAndStopEitherWay) {
    struct Case {
        bool open;
        Qt::Key key;
        // How often the callback should run for one key press: 0 when the arrow points toward the
        // state the button is already in.
        int toggles;
    };
    for (const Case c : {Case{true, Qt::Key_Left, 1}, Case{true, Qt::Key_Right, 0}, Case{false, Qt::Key_Right, 1},
                         Case{false, Qt::Key_Left, 0}}) {
        int toggles = 0;
        SidebarDisclosure disclosure(c.open, QStringLiteral("studio"), [&] { ++toggles; });
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
        // A new event starts out accepted. Ignoring it first means the check below passes only if
        // the button accepts the key itself.
        press.ignore();
        QCoreApplication::sendEvent(&disclosure, &press);
        EXPECT_EQ(toggles, c.toggles) << c.open << " " << c.key;
        EXPECT_TRUE(press.isAccepted()) << "the arrow goes no further";
    }
    SidebarDisclosure disclosure(true, QStringLiteral("studio"), [] {});
    EXPECT_EQ(disclosure.toolTip(), "Collapse studio");
    // The state is set from outside here; the spoken name follows it without a key press.
    disclosure.setOpen(false);
    EXPECT_EQ(disclosure.accessibleName(), "Expand studio");
    EXPECT_EQ(disclosure.sizeHint().width(), 20);
}

}  // namespace
}  // namespace tolvane
