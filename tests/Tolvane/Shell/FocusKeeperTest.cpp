// The main window never leaves the keys on nothing: a routed key that replaces the pane the focus
// was in, or a focused control deleted, puts them on a control that is shown and named, and a key
// that arrives before that goes there too.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "Tolvane/Chat/ChatUnitMenu.h"
#include "Tolvane/Chat/TranscriptList.h"
#include "Tolvane/DesignSystem/Chrome/TPopover.h"
#include "Tolvane/DesignSystem/Surfaces/TIconMenu.h"
#include "Tolvane/Shell/AppWindow.h"
#include "Tolvane/Shell/RootView.h"
#include "Tolvane/Shell/ShellToolbar.h"
#include "Tolvane/Sidebar/SidebarList.h"
#include "Tolvane/Sidebar/SidebarView.h"

namespace tolvane {
namespace {

// The focus is on a control the user can see and a reader can name: the application's, or, while
// no window is active, the window's, which a key reaching it goes to.
::testing::AssertionResult onANamedShownControl(const QWidget& window) {
    QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : window.focusWidget();
    if (!focused) return ::testing::AssertionFailure() << "nothing has the focus";
    const std::string what =
        std::string(focused->metaObject()->className()) + " " + focused->objectName().toStdString();
    if (!focused->isVisible()) return ::testing::AssertionFailure() << what << " is not shown";
    if (focused->accessibleName().trimmed().isEmpty()) return ::testing::AssertionFailure() << what << " has no name";
    return ::testing::AssertionSuccess();
}

TranscriptList* shownTranscript(testing::AppWindow& f) {
    for (auto* list : f.main.findChildren<TranscriptList*>()) {
        if (list->isVisible()) return list;
    }
    return nullptr;
}

// Down in a transcript with no card selects the next unit, as the key table says; the pane the
// focus was in goes with the old unit, and the keys land on the new one's controls.
TEST(FocusKeeper, DownInATranscriptSelectsTheNextUnitAndKeepsTheKeys) {
    testing::AppWindow f;
    f.select("unit:box-a:fix-flaky");
    TranscriptList* transcript = shownTranscript(f);
    ASSERT_TRUE(transcript);
    if (!f.focus(transcript)) GTEST_SKIP() << "the platform gave the transcript no focus";
    const auto before = f.shell.panel().id();
    f.press(Qt::Key_Down);
    for (int i = 0; i < 4; ++i) f.settle();
    EXPECT_NE(f.shell.panel().id(), before);
    EXPECT_TRUE(onANamedShownControl(f.main));
}

// A focused control deleted leaves the keys on nothing only until the next turns; a key typed at
// once is not lost but goes where they are placed.
TEST(FocusKeeper, AKeyThatFindsTheFocusOnNothingGoesWhereItIsPlaced) {
    testing::AppWindow f;
    f.select("unit:box-a:fix-flaky");
    auto* doomed = new QLineEdit(f.main.centralWidget());
    doomed->setAccessibleName(QStringLiteral("Doomed"));
    doomed->show();
    if (!f.focus(doomed)) GTEST_SKIP() << "the platform gave the field no focus";
    delete doomed;
    ASSERT_FALSE(QApplication::focusWidget());
    QTest::keyClick(f.main.windowHandle(), Qt::Key_X);
    f.settle();
    ASSERT_TRUE(onANamedShownControl(f.main));
    auto* field = qobject_cast<QPlainTextEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(field);
    EXPECT_EQ(field->toPlainText(), QStringLiteral("x"));

    field->clearFocus();
    f.settle();
    EXPECT_TRUE(onANamedShownControl(f.main)) << "cleared and left alone";
}

// A field made anew in the place of the one with the keys (same class and name) takes them back
// with the text, the caret and the selection the user left; one of another name does not.
TEST(FocusKeeper, AFieldMadeAnewGetsTheKeysBackWithItsTextAndSelection) {
    testing::AppWindow f;
    f.select("unit:box-a:fix-flaky");
    auto field = [&f](const QString& name) {
        auto* edit = new QLineEdit(f.main.centralWidget());
        edit->setAccessibleName(name);
        edit->show();
        return edit;
    };
    QLineEdit* first = field(QStringLiteral("Name"));
    if (!f.focus(first)) GTEST_SKIP() << "the platform gave the field no focus";
    f.type("renamed");
    first->setSelection(2, 3);
    delete first;
    QLineEdit* other = field(QStringLiteral("Other"));
    QLineEdit* again = field(QStringLiteral("Name"));
    again->setText(QStringLiteral("build-auth"));
    f.settle();
    EXPECT_EQ(QApplication::focusWidget(), again);
    EXPECT_EQ(again->text(), QStringLiteral("renamed"));
    EXPECT_EQ(again->selectedText(), QStringLiteral("nam"));
    EXPECT_TRUE(other->text().isEmpty());
    f.type("X");
    EXPECT_EQ(again->text(), QStringLiteral("reXed"));
    delete other;
    delete again;
    f.settle();
}

// The toolbar built anew while one of its controls has the keys gives them to that control's
// successor, not to the unnamed group it stands in (the New chooser).
TEST(FocusKeeper, TheToolbarBuiltAnewGivesTheKeysToTheSameControl) {
    testing::AppWindow f;
    f.select("page:needs-you");
    auto* kind = f.find<TIconMenu>(QStringLiteral("kindMenu"));
    ASSERT_TRUE(kind);
    if (!f.focus(kind)) GTEST_SKIP() << "the platform gave the button no focus";
    f.main.findChild<ShellToolbar*>()->rebuild();
    QWidget* focused = QApplication::focusWidget();
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->objectName(), QStringLiteral("kindMenu")) << focused->metaObject()->className();
    f.settle();
    EXPECT_TRUE(onANamedShownControl(f.main));
}

// The details of a unit without a session have no control: the popover itself takes the keys,
// named by the unit it shows.
TEST(FocusKeeper, TheDetailsOfAUnitWithoutASessionAreNamed) {
    testing::AppWindow f;
    f.select("unit:studio:lint-fix");
    auto* list = f.main.root()->sidebar()->list();
    if (!f.focus(list)) GTEST_SKIP() << "the platform gave the list no focus";
    f.press(Qt::Key_I, Qt::ControlModifier);
    auto* popover = qobject_cast<TPopover*>(QApplication::activePopupWidget());
    ASSERT_TRUE(popover);
    EXPECT_TRUE(onANamedShownControl(f.main));
    EXPECT_EQ(QApplication::focusWidget()->accessibleName(), QStringLiteral("lint-fix"));
    f.press(Qt::Key_Escape);
}

}  // namespace
}  // namespace tolvane
