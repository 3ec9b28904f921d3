// The keys after a choice in a popup button or an icon menu, chosen by keys through the real
// menu: the screen that builds the control anew for the new value gives the focus to the new
// control, never to the next one in the window; a choice that opens a field keeps it there.

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "ControlsFixture.h"
#include "Tolvane/DesignSystem/Controls/TPopup.h"
#include "Tolvane/DesignSystem/Surfaces/TIconMenu.h"

namespace tolvane {

using namespace tolvane::testing;

namespace {

// How the screen answers a choice.
enum class Rebuild { hideThenDelete, deleteOnly, deferred, opensField, savedLater };

// A button before the popup and one after it: either is where Qt's chain would send the focus.
class ChoiceScreen : public QWidget {
public:
    explicit ChoiceScreen(Rebuild how) : how_(how) {
        auto* box = new QVBoxLayout(this);
        box->addWidget(new QPushButton(QStringLiteral("General"), this));
        holder_ = new QWidget(this);
        new QVBoxLayout(holder_);
        box->addWidget(holder_);
        field_ = new QLineEdit(this);
        field_->setAccessibleName(QStringLiteral("Context"));
        box->addWidget(field_);
        fill();
    }
    TPopup* popup() const { return holder_->findChild<TPopup*>(); }
    QLineEdit* field() const { return field_; }
    QString value;
    // The save of a `savedLater` choice ends: the popup is built anew, enabled again.
    void saved() {
        saving_ = false;
        rebuild();
    }

private:
    void rebuild() {
        QPointer<TPopup> old = popup();
        holder_->layout()->removeWidget(old);
        if (how_ != Rebuild::deleteOnly) old->hide();
        old->deleteLater();
        fill();
    }
    void fill() {
        auto* popup =
            new TPopup({.label = QStringLiteral("Model"),
                        .value = value.isEmpty() ? QStringLiteral("a") : value,
                        .items = {menuItem("a", [this] { choose("a"); }), menuItem("b", [this] { choose("b"); })}},
                       holder_);
        popup->setEnabled(!saving_);
        holder_->layout()->addWidget(popup);
    }
    void choose(const QString& id) {
        value = id;
        if (how_ == Rebuild::opensField) {
            field_->setFocus(Qt::OtherFocusReason);
            return;
        }
        saving_ = how_ == Rebuild::savedLater;
        if (how_ == Rebuild::deferred) QTimer::singleShot(0, this, [this] { rebuild(); });
        else rebuild();
    }
    Rebuild how_;
    bool saving_ = false;
    QWidget* holder_;
    QLineEdit* field_;
};

void settle() {
    for (int i = 0; i < 6; ++i) QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

// Opens the focused control's menu with Space and picks its second entry with Down, Return.
void chooseSecondByKeys(QWidget* control) {
    QTest::keyClick(control, Qt::Key_Space);
    settle();  // as a desktop does, the menu's window shows before the next key
    QWidget* menu = QApplication::activePopupWidget();
    ASSERT_TRUE(menu);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    settle();
}

class ChoiceFocusTest : public ControlsTest {};

}  // namespace

TEST_F(ChoiceFocusTest, TheKeysStayOnThePopupItsChoiceBuiltAnew) {
    for (Rebuild how : {Rebuild::hideThenDelete, Rebuild::deleteOnly, Rebuild::deferred}) {
        ChoiceScreen screen(how);
        screen.show();
        QApplication::setActiveWindow(&screen);
        screen.popup()->field()->setFocus(Qt::TabFocusReason);
        chooseSecondByKeys(screen.popup()->field());
        ASSERT_EQ(screen.value, "b") << int(how);
        EXPECT_EQ(screen.popup()->options().value, "b");
        EXPECT_EQ(QApplication::focusWidget(), screen.popup()->field()) << int(how);
        // The next Space opens the new popup's menu, not some other control.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        settle();
        EXPECT_TRUE(qobject_cast<QMenu*>(QApplication::activePopupWidget())) << int(how);
        if (QWidget* menu = QApplication::activePopupWidget()) QTest::keyClick(menu, Qt::Key_Escape);
        settle();
        EXPECT_EQ(QApplication::focusWidget(), screen.popup()->field()) << int(how);
    }
}

// A choice saved before its control takes keys again: the control is built anew disabled, and
// once the save ends, enabled; the keys wait for it rather than fall to nothing.
TEST_F(ChoiceFocusTest, TheKeysWaitForAPopupDisabledWhileItsChoiceIsSaved) {
    ChoiceScreen screen(Rebuild::savedLater);
    screen.show();
    QApplication::setActiveWindow(&screen);
    screen.popup()->field()->setFocus(Qt::TabFocusReason);
    chooseSecondByKeys(screen.popup()->field());
    ASSERT_EQ(screen.value, "b");
    ASSERT_FALSE(screen.popup()->isEnabled());
    EXPECT_NE(QApplication::focusWidget(), screen.field()) << "passed along the chain";
    screen.saved();
    settle();
    EXPECT_EQ(QApplication::focusWidget(), screen.popup()->field());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    settle();
    EXPECT_TRUE(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
    if (QWidget* menu = QApplication::activePopupWidget()) QTest::keyClick(menu, Qt::Key_Escape);
    settle();
}

TEST_F(ChoiceFocusTest, AChoiceThatOpensAFieldKeepsTheFocusThere) {
    ChoiceScreen screen(Rebuild::opensField);
    screen.show();
    QApplication::setActiveWindow(&screen);
    screen.popup()->field()->setFocus(Qt::TabFocusReason);
    chooseSecondByKeys(screen.popup()->field());
    EXPECT_EQ(QApplication::focusWidget(), screen.field());
}

// The hold ends with the next key: a control hidden later, for a reason of its own, is not
// brought back.
TEST_F(ChoiceFocusTest, TheHoldEndsWithTheUsersNextKey) {
    ChoiceScreen screen(Rebuild::opensField);
    screen.show();
    QApplication::setActiveWindow(&screen);
    TPopup* popup = screen.popup();
    popup->field()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(popup->field(), Qt::Key_Space);
    settle();
    ASSERT_TRUE(QApplication::activePopupWidget());
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    settle();
    ASSERT_EQ(QApplication::focusWidget(), popup->field());
    QTest::keyClick(popup->field(), Qt::Key_A);
    popup->hide();
    settle();
    EXPECT_NE(QApplication::focusWidget(), popup->field());
    EXPECT_FALSE(popup->field()->hasFocus());
}

TEST_F(ChoiceFocusTest, AnIconMenuRebuiltByItsChoiceKeepsTheKeys) {
    QWidget screen;
    auto* box = new QVBoxLayout(&screen);
    box->addWidget(new QPushButton(QStringLiteral("Before"), &screen));
    auto* holder = new QWidget(&screen);
    auto* inner = new QVBoxLayout(holder);
    box->addWidget(holder);
    box->addWidget(new QPushButton(QStringLiteral("After"), &screen));
    int chosen = 0;
    std::function<void()> fill;
    fill = [&] {
        inner->addWidget(new TIconMenu(
            Glyph::chevronDown, 28, QStringLiteral("New session kind"),
            [&](QMenu& menu) {
                menu.addAction(QStringLiteral("One"));
                menu.addAction(QStringLiteral("Two"), &menu, [&] {
                    ++chosen;
                    QWidget* old = holder->findChild<TIconMenu*>();
                    inner->removeWidget(old);
                    old->hide();
                    old->deleteLater();
                    fill();
                });
            },
            holder));
    };
    fill();
    screen.show();
    QApplication::setActiveWindow(&screen);
    holder->findChild<TIconMenu*>()->setFocus(Qt::TabFocusReason);
    chooseSecondByKeys(holder->findChild<TIconMenu*>());
    ASSERT_EQ(chosen, 1);
    EXPECT_EQ(QApplication::focusWidget(), holder->findChild<TIconMenu*>());
}

}  // namespace tolvane
