// The main views under a listening screen reader (an in-process listener standing in for a
// client of the accessibility bus): every event names an interface that has the child it names, and
// the keyboard moving through the sidebar, the palette and a sheet is told as a reader hears it.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <set>

#include "Tolvane/Actions/ActionsTestSupport.h"
#include "Tolvane/Actions/ShortcutsSheet.h"
#include "Tolvane/DesignSystem/AccessibleEvents.h"
#include "Tolvane/DesignSystem/Controls/TField.h"
#include "Tolvane/DesignSystem/FocusChain.h"
#include "Tolvane/DesignSystem/Surfaces/Sheet.h"
#include "Tolvane/Hosts/AddHostSheet.h"
#include "Tolvane/Inbox/DecisionCard.h"
#include "Tolvane/Shell/RootView.h"
#include "Tolvane/Sidebar/SidebarFilter.h"
#include "Tolvane/Sidebar/SidebarList.h"
#include "Tolvane/Store/RowID.h"

namespace tolvane {
namespace {

void settleViews() {
    for (int i = 0; i < 6; ++i) QApplication::processEvents();
}

// What a reader hears, and what it could not ask about.
struct Heard {
    std::vector<std::string> faults;
    std::vector<QString> focused;  // the name of each focus event's element
};

Heard* readerHeard = nullptr;
QtMessageHandler readerPreviousMessages = nullptr;

std::string describeEvent(const QAccessibleEvent* event) {
    std::string text = "event " + std::to_string(int(event->type()));
    if (QObject* object = event->object()) text += std::string(" on ") + object->metaObject()->className();
    return text + " child " + std::to_string(event->child());
}

// As a reader does: the named element, its text, role and state, and the way up to the window.
void readerListen(QAccessibleEvent* event) {
    if (!readerHeard) return;
    if (event->object() && event->child() >= 0) {
        QAccessibleInterface* owner = QAccessible::queryAccessibleInterface(event->object());
        if (!owner || event->child() >= owner->childCount() || !owner->child(event->child()))
            readerHeard->faults.push_back(describeEvent(event) + ": the interface has no such child");
    }
    QAccessibleInterface* named = event->accessibleInterface();
    if (!named) return;
    const QString name = named->text(QAccessible::Name);
    (void)named->text(QAccessible::Description);
    (void)named->role();
    (void)named->state();
    (void)named->rect();
    QAccessibleInterface* up = named->parent();
    for (int depth = 0; up && depth < 64; ++depth) up = up->parent();
    if (event->type() == QAccessible::Focus) {
        readerHeard->focused.push_back(name);
        // A reader shows and says where the focus is: an element off screen is a fault.
        if (named->state().offscreen)
            readerHeard->faults.push_back("focus on " + name.toStdString() + ", which is off screen");
    }
}

void readerWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (readerHeard && message.contains(QStringLiteral("Cannot create accessible")))
        readerHeard->faults.push_back(message.toStdString());
    if (readerPreviousMessages) readerPreviousMessages(type, context, message);
}

struct Listening {
    Heard sink;
    Listening() {
        readerHeard = &sink;
        AccessibleEvents::setListener(readerListen);
        readerPreviousMessages = qInstallMessageHandler(readerWarnings);
    }
    ~Listening() {
        qInstallMessageHandler(readerPreviousMessages);
        AccessibleEvents::setListener({});
        readerHeard = nullptr;
    }
};

const char* const kReaderFleet =
    R"({"units":[{"name":"alpha"},{"name":"beta"},{"name":"gamma"},{"name":"delta"},{"name":"epsilon"},)"
    R"({"name":"zeta"},{"name":"eta"},{"name":"theta"},{"name":"iota"},{"name":"kappa"},{"name":"lambda"}]})";

// Qt keeps the first interface made for an object; one made while the list was still being
// built is a plain widget's, with far fewer children than the list has rows.
void serveAPlainInterface(SidebarList* list) {
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(QAccessible::queryAccessibleInterface(list)));
    QAccessible::registerAccessibleInterface(new QAccessibleWidget(list, QAccessible::List));
    ASSERT_LT(QAccessible::queryAccessibleInterface(list)->childCount(), 11);
}

TEST(Accessibility, FocusIntoTheSidebarListNamesARowTheListHas) {
    testing::ActionsFixture f;
    f.frame("h", kReaderFleet);
    Listening listening;
    RootView root(*f.store, f.shell);
    root.resize(1180, 760);
    root.show();
    QApplication::setActiveWindow(&root);
    settleViews();
    SidebarList* list = root.sidebar()->list();
    QWidget* filter = root.sidebar()->filter()->field();
    // The last but one row: past the children a plain interface has.
    const size_t chosen = list->rows().size() - 2;
    ASSERT_GT(chosen, 10u);
    const QString chosenTitle = QString::fromStdString(list->rows()[chosen].title);
    const QString nextTitle = QString::fromStdString(list->rows()[chosen + 1].title);
    f.shell.activate(list->rows()[chosen].key, *f.store, false);
    settleViews();
    serveAPlainInterface(list);

    // Tab from the filter, Shift+Tab back into the list, the focus-list command, and a new
    // selection while the list has the keys.
    filter->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(filter, Qt::Key_Tab);
    settleViews();
    ASSERT_EQ(QApplication::focusWidget(), list);
    ASSERT_FALSE(listening.sink.focused.empty());
    EXPECT_EQ(listening.sink.focused.back(), chosenTitle);
    filter->setFocus(Qt::MouseFocusReason);
    list->setFocus(Qt::BacktabFocusReason);
    f.perform(ShortcutID::focusList);
    settleViews();
    QTest::keyClick(list, Qt::Key_Down);
    settleViews();
    ASSERT_FALSE(listening.sink.focused.empty());
    EXPECT_EQ(listening.sink.focused.back(), nextTitle);
    f.frame("h", R"({"units":[{"name":"lambda"},{"name":"alpha"}]})");
    settleViews();
    for (const auto& fault : listening.sink.faults) ADD_FAILURE() << fault;
}

// Home and End in a sidebar longer than its view: the row the reader hears of is on screen.
TEST(Accessibility, EndBringsTheRowIntoViewBeforeItIsHeard) {
    testing::ActionsFixture f;
    std::string fleet;
    for (int i = 0; i < 40; ++i)
        fleet += std::string(fleet.empty() ? "" : ",") + R"({"name":"unit)" + std::to_string(i) + R"("})";
    f.frame("h", R"({"units":[)" + fleet + "]}");
    Listening listening;
    RootView root(*f.store, f.shell);
    root.resize(1180, 440);
    root.show();
    QApplication::setActiveWindow(&root);
    settleViews();
    SidebarList* list = root.sidebar()->list();
    ASSERT_GT(list->verticalScrollBar()->maximum(), 0) << "the rows must not fit the view";
    list->setFocus(Qt::TabFocusReason);
    settleViews();
    for (Qt::Key key : {Qt::Key_End, Qt::Key_Home, Qt::Key_End}) {
        QTest::keyClick(list, key);
        settleViews();
    }
    ASSERT_FALSE(listening.sink.focused.empty());
    const auto& rows = list->rows();
    const auto selected = std::ranges::find_if(rows, [](const SidebarRow& row) { return row.selected; });
    ASSERT_NE(selected, rows.end());
    EXPECT_EQ(listening.sink.focused.back(), QString::fromStdString(selected->title));
    for (const auto& fault : listening.sink.faults) ADD_FAILURE() << fault;
}

// The whole window, the palette and a sheet, walked by Tab under the listener.
TEST(Accessibility, TabThroughTheMainViewsAsAReaderHearsIt) {
    testing::ActionsFixture f;
    f.frame("h", kReaderFleet);
    Listening listening;
    RootView root(*f.store, f.shell);
    root.resize(1180, 760);
    root.show();
    QApplication::setActiveWindow(&root);
    settleViews();
    root.sidebar()->filter()->field()->setFocus(Qt::MouseFocusReason);
    const auto walk = [] {
        for (int i = 0; i < 25; ++i) {
            if (QWidget* focused = QApplication::focusWidget()) QTest::keyClick(focused, Qt::Key_Tab);
            settleViews();
        }
    };
    walk();
    f.store->setPaletteOpen(true);
    settleViews();
    walk();
    f.store->setPaletteOpen(false);
    settleViews();
    f.store->setSheet(AppSheet::permissions("h"));
    settleViews();
    walk();
    f.store->setSheet(std::nullopt);
    settleViews();
    EXPECT_FALSE(listening.sink.focused.empty());
    for (const auto& fault : listening.sink.faults) ADD_FAILURE() << fault;
}

// What a reader says as a widget takes the focus: the focus event names the widget itself; a
// list or table names its current item.
QString spokenName(QWidget* widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    if (!iface) return {};
    if (QAccessibleInterface* child = qobject_cast<QAbstractItemView*>(widget) ? iface->focusChild() : nullptr;
        child && child != iface) {
        const QString name = child->text(QAccessible::Name);
        if (!name.trimmed().isEmpty()) return name;
    }
    return iface->text(QAccessible::Name);
}

// Every focus stop Tab reaches has a name a reader can say: the panes, the chat's controls, the
// palette, and the sheets with fields and segmented choices.
TEST(Accessibility, EveryFocusStopHasAName) {
    testing::ActionsFixture f;
    f.frame("h", R"({"units":[{"name":"alpha","session_id":"s1","runtime":"claude","dir":"/w"},{"name":"beta"}],
                     "decisions":[{"id":"d1","question":"Ship it?","options":["Yes","No"]}]})");
    Listening listening;
    RootView root(*f.store, f.shell);
    root.resize(1180, 760);
    root.show();
    QApplication::setActiveWindow(&root);
    settleViews();
    std::set<std::string> unnamed;
    // What the reader heard for each focus event since the last look, as it heard it.
    size_t heardUpTo = 0;
    const auto heard = [&](const std::string& where, QWidget* focused) {
        for (; heardUpTo < listening.sink.focused.size(); ++heardUpTo) {
            if (listening.sink.focused[heardUpTo].trimmed().isEmpty()) {
                unnamed.insert(where + " (heard): " +
                               (focused ? std::string(focused->metaObject()->className()) + " " +
                                              focused->objectName().toStdString()
                                        : std::string("nothing focused")));
            }
        }
    };
    const auto walk = [&](const std::string& where) {
        for (int i = 0; i < 30; ++i) {
            QWidget* focused = QApplication::focusWidget();
            heard(where, focused);
            if (!focused) break;
            if (spokenName(focused).trimmed().isEmpty()) {
                unnamed.insert(where + ": " + focused->metaObject()->className() + " " +
                               focused->objectName().toStdString() + " in " +
                               (focused->parentWidget() ? focused->parentWidget()->metaObject()->className() : ""));
            }
            QTest::keyClick(focused, Qt::Key_Tab);
            settleViews();
        }
    };
    // The first stop at start, before any key.
    if (QWidget* first = QApplication::focusWidget()) {
        heard("start", first);
        if (spokenName(first).trimmed().isEmpty())
            unnamed.insert("start: " + std::string(first->metaObject()->className()) + " " +
                           first->objectName().toStdString());
    }
    root.sidebar()->filter()->field()->setFocus(Qt::TabFocusReason);
    walk("needs you");
    f.shell.activate(RowID::unit("h", "alpha").key(), *f.store, false);
    settleViews();
    root.sidebar()->filter()->field()->setFocus(Qt::TabFocusReason);
    walk("chat");
    f.store->setPaletteOpen(true);
    settleViews();
    walk("palette");
    f.store->setPaletteOpen(false);
    settleViews();
    Unit alpha;
    alpha.name = "alpha";
    for (const auto& [name, sheet] :
         std::vector<std::pair<std::string, AppSheet>>{{"rename", AppSheet::rename("h", alpha)},
                                                       {"add machine", AppSheet::addHost()},
                                                       {"search", AppSheet::historySearch()},
                                                       {"models", AppSheet::models("h", alpha)},
                                                       {"evacuate", AppSheet::evacuate("h")},
                                                       {"shortcuts", AppSheet::shortcuts()}}) {
        f.store->setSheet(sheet);
        settleViews();
        walk(name);
        f.store->setSheet(std::nullopt);
        settleViews();
    }
    f.store->beginNew("lane", "", std::nullopt);
    settleViews();
    root.sidebar()->filter()->field()->setFocus(Qt::TabFocusReason);
    walk("new lane");
    for (const auto& stop : unnamed) ADD_FAILURE() << "no name: " << stop;
}

// A sheet opens with the keys on its first field, not on its body.
TEST(Accessibility, ASheetOpensOnItsFirstField) {
    testing::ActionsFixture f;
    f.frame("h", R"({"units":[{"name":"alpha"}]})");
    RootView root(*f.store, f.shell);
    root.resize(1180, 760);
    root.show();
    QApplication::setActiveWindow(&root);
    settleViews();
    f.store->setSheet(AppSheet::addHost());
    settleViews();
    auto* sheet = root.findChild<AddHostSheet*>();
    ASSERT_TRUE(sheet && sheet->idField());
    // With the manual fields folded away, the field a machine's name is typed into.
    QWidget* focused = QApplication::focusWidget();
    ASSERT_TRUE(focused);
    auto* hint = sheet->findChild<TField*>(QStringLiteral("hint"));
    ASSERT_TRUE(hint);
    EXPECT_EQ(focused, hint->lineEdit());
    EXPECT_EQ(spokenName(focused), "Which machine?");
    f.store->setSheet(std::nullopt);
    settleViews();
}

// What a reader hears of an element itself: its name and description, not its children's.
QString ownName(QObject* object) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// The containers the keys pass through are named too: the Moves and History tables, each Moves
// row control by the unit it acts on, a decision card and its reply field with its box and row,
// and a sheet, which a reader hears as a dialog with what it is about.
TEST(Accessibility, ContainersAndSheetsSayWhatTheyAre) {
    testing::ActionsFixture f;
    f.frame("h", R"({"units":[{"name":"alpha"}],
                     "decisions":[{"id":"d1","question":"Ship it?","options":["Yes","No"]}],
                     "moves":[{"id":"m1","state":"frozen","unit":"h:alpha","from":"h","to":"g"}],
                     "history":[{"id":"s1","name":"planner","closed":1}]})");
    RootView root(*f.store, f.shell);
    root.resize(1180, 760);
    root.show();
    QApplication::setActiveWindow(&root);
    settleViews();

    auto* card = root.findChild<DecisionCard*>();
    ASSERT_TRUE(card);
    EXPECT_EQ(ownName(card), "Ship it?");
    card->openReply();
    settleViews();
    ASSERT_TRUE(card->replyField());
    EXPECT_EQ(QApplication::focusWidget(), card->replyField()->lineEdit());
    for (QWidget* part :
         {static_cast<QWidget*>(card->replyField()->lineEdit()), static_cast<QWidget*>(card->replyField()->box())})
        EXPECT_EQ(ownName(part), QStringLiteral("Answer\u2026"));
    EXPECT_EQ(ownName(card->replyField()->parentWidget()), "Reply");

    for (const auto& [page, table] : std::vector<std::pair<SidebarPage, QString>>{{SidebarPage::moves, "Moves"},
                                                                                  {SidebarPage::history, "History"}}) {
        f.shell.activate(RowID::page(page).key(), *f.store, false);
        settleViews();
        QTableWidget* shown = nullptr;
        for (auto* t : root.findChildren<QTableWidget*>())
            if (t->isVisible()) shown = t;
        ASSERT_TRUE(shown) << table.toStdString();
        EXPECT_EQ(ownName(shown), table);
        if (page != SidebarPage::moves) continue;
        QStringList names;
        for (QWidget* w : shown->cellWidget(0, shown->columnCount() - 1)->findChildren<QWidget*>())
            if (w->focusPolicy() != Qt::NoFocus) names << ownName(w);
        EXPECT_EQ(names, (QStringList{"Retry alpha", "Move options for alpha"}));
    }

    f.store->setSheet(AppSheet::shortcuts());
    settleViews();
    auto* sheet = root.findChild<ShortcutsSheet*>();
    ASSERT_TRUE(sheet);
    QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(sheet);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->role(), QAccessible::Dialog);
    EXPECT_EQ(dialog->text(QAccessible::Name), "Keyboard shortcuts");
    EXPECT_TRUE(dialog->text(QAccessible::Description).startsWith("Shortcuts apply to the named surface."));
    f.store->setSheet(std::nullopt);
    settleViews();
}

}  // namespace
}  // namespace tolvane
