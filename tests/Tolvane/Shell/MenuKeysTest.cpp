#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QtTest/QTest>
#include <algorithm>
#include <functional>
#include <map>

#include "QuorrelTerminal/KeyTranslation.h"
#include "QuorrelTerminal/TerminalKeymap.h"
#include "Tolvane/Actions/Palette.h"
#include "Tolvane/Actions/ShellActions.h"
#include "Tolvane/Actions/ShortcutsSheet.h"
#include "Tolvane/Bridge/MockCLI.h"
#include "Tolvane/Chat/ChatUnitMenu.h"
#include "Tolvane/DesignSystem/Chrome/TPopover.h"
#include "Tolvane/DesignSystem/Controls/MenuTitle.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TIconButton.h"
#include "Tolvane/DesignSystem/Controls/TMenu.h"
#include "Tolvane/DesignSystem/Surfaces/TIconMenu.h"
#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Inbox/MovesPane.h"
#include "Tolvane/Keyboard/ChordText.h"
#include "Tolvane/Setup/GuidedTour.h"
#include "Tolvane/Shell/AppWindow.h"
#include "Tolvane/Shell/MainWindow.h"
#include "Tolvane/Shell/RootView.h"
#include "Tolvane/Shell/ShellMenus.h"
#include "Tolvane/Shell/ShellToolbar.h"
#include "Tolvane/Sidebar/SidebarFilter.h"
#include "Tolvane/Sidebar/SidebarList.h"
#include "Tolvane/Sidebar/SidebarView.h"
#include "Tolvane/Store/KeysPlace.h"

namespace tolvane {
namespace {

// The application's window, with the backend calls it made.
struct MenuKeysWindow : testing::AppWindow {
    MockCLI* cli = nullptr;

    MenuKeysWindow() { cli = dynamic_cast<MockCLI*>(app->store().cli().get()); }

    // The backend commands sent since `from` whose first word is one of `words`.
    std::vector<std::string> sentSince(size_t from, const std::vector<std::string_view>& words) const {
        std::vector<std::string> out;
        const auto calls = cli->calls();
        for (size_t i = from; i < calls.size(); ++i) {
            if (calls[i].empty() || std::ranges::find(words, calls[i].front()) == words.end()) continue;
            std::string line;
            for (const auto& word : calls[i]) line += (line.empty() ? "" : " ") + word;
            out.push_back(line);
        }
        return out;
    }
    size_t callCount() const { return cli->calls().size(); }

    // The shown unit's terminal, once it is shown.
    QWidget* shownTerminal() {
        for (int i = 0; i < 50; ++i) {
            for (QWidget* w : main.findChildren<QWidget*>()) {
                if (w->inherits("tolvane::TolvaneQuorrelView") && w->isVisible()) return w;
            }
            QTest::qWait(20);
        }
        return nullptr;
    }
    // Opens the selected unit's terminal and returns it once shown.
    QWidget* openTerminal() {
        ShellActions::perform(ShortcutID::openTerminal, app->store(), shell, 0);
        return shownTerminal();
    }
};

const std::vector<std::string_view> kActing = {"dialog", "answer", "attach", "show", "send"};

// Every key of an open menu is the menu's: the arrows walk it and Return chooses, while the
// sidebar selection, the page, the current card and the terminal behind stay as they were.
TEST(MenuKeys, AnOpenMenuTakesEveryKey) {
    MenuKeysWindow f;
    ASSERT_TRUE(f.cli);

    // Needs You: the toolbar's "New session kind" menu, opened with Space.
    f.select("page:needs-you");
    auto* kind = f.find<TIconMenu>(QStringLiteral("kindMenu"));
    ASSERT_TRUE(kind);
    if (!f.focus(kind)) GTEST_SKIP() << "the platform gave the button no focus";
    const auto selected = f.shell.panel().id();
    const size_t before = f.callCount();
    f.press(Qt::Key_Space);
    ASSERT_TRUE(kind->menu());
    ASSERT_EQ(QApplication::activePopupWidget(), kind->menu());
    for (int i = 0; i < 6; ++i) {
        f.press(Qt::Key_Down);
        EXPECT_EQ(f.shell.panel().id(), selected) << "Down " << i + 1;
        ASSERT_EQ(QApplication::activePopupWidget(), kind->menu()) << "Down " << i + 1;
    }
    ASSERT_TRUE(kind->menu()->activeAction());
    EXPECT_TRUE(kind->menu()->activeAction()->text().startsWith(QStringLiteral("Lane")));
    f.press(Qt::Key_Return);
    EXPECT_FALSE(QApplication::activePopupWidget());
    ASSERT_TRUE(f.app->store().pendingSession());
    EXPECT_EQ(f.app->store().pendingSession()->state.kind, "lane");
    EXPECT_EQ(f.sentSince(before, kActing), std::vector<std::string>{});
}

// Lane chosen from "New session kind" opens the new lane's composer, and the keys go there: what
// is typed next is the lane's first words, not lost on the toolbar.
TEST(MenuKeys, ChoosingLaneGivesTheKeysToTheNewLane) {
    MenuKeysWindow f;
    f.select("page:needs-you");
    auto* kind = f.find<TIconMenu>(QStringLiteral("kindMenu"));
    ASSERT_TRUE(kind);
    if (!f.focus(kind)) GTEST_SKIP() << "the platform gave the button no focus";
    f.press(Qt::Key_Space);
    ASSERT_EQ(QApplication::activePopupWidget(), kind->menu());
    while (!kind->menu()->activeAction() || !kind->menu()->activeAction()->text().startsWith(QStringLiteral("Lane")))
        f.press(Qt::Key_Down);
    f.press(Qt::Key_Return);
    ASSERT_TRUE(f.app->store().pendingSession());
    QWidget* focused = QApplication::focusWidget();
    ASSERT_TRUE(focused);
    EXPECT_TRUE(focused->isVisible());
    EXPECT_FALSE(f.main.findChild<ShellToolbar*>()->isAncestorOf(focused))
        << focused->metaObject()->className() << " " << focused->objectName().toStdString();
    f.type("fix");
    EXPECT_EQ(f.app->store().pendingSession()->text, "fix");
}

TEST(MenuKeys, EscapeClosesOnlyTheMenuAndTheKeysGoBack) {
    MenuKeysWindow f;
    f.select("page:needs-you");
    auto* kind = f.find<TIconMenu>(QStringLiteral("kindMenu"));
    ASSERT_TRUE(kind);
    if (!f.focus(kind)) GTEST_SKIP() << "the platform gave the button no focus";
    const auto selected = f.shell.panel().id();
    f.press(Qt::Key_Space);
    ASSERT_TRUE(QApplication::activePopupWidget());
    f.press(Qt::Key_Down);
    f.press(Qt::Key_Escape);
    EXPECT_FALSE(QApplication::activePopupWidget());
    EXPECT_EQ(f.shell.panel().id(), selected) << "Escape closed the menu, not the selection";
    EXPECT_EQ(QApplication::focusWidget(), kind);
    EXPECT_FALSE(f.app->store().pendingSession());
}

// The Moves page's "Move options" menu of a frozen move: the arrows walk it and Return chooses
// Bring Back within it; nothing behind it moves.
TEST(MenuKeys, TheMoveOptionsMenuChoosesItsOwnEntry) {
    MenuKeysWindow f;
    f.select("page:moves");
    auto* pane = f.main.findChild<MovesPane*>();
    ASSERT_TRUE(pane);
    TIconMenu* options = nullptr;
    for (auto* menu : pane->findChildren<TIconMenu*>()) {
        if (menu->isVisible() && menu->accessibleName().startsWith(QStringLiteral("Move options"))) options = menu;
    }
    ASSERT_TRUE(options) << "a frozen move has its options";
    if (!f.focus(options)) GTEST_SKIP() << "the platform gave the button no focus";
    const auto selected = f.shell.panel().id();
    const size_t before = f.callCount();
    f.press(Qt::Key_Space);
    ASSERT_TRUE(options->menu());
    ASSERT_EQ(QApplication::activePopupWidget(), options->menu());
    f.press(Qt::Key_Down);
    f.press(Qt::Key_Down);
    EXPECT_EQ(f.shell.panel().id(), selected);
    EXPECT_FALSE(f.app->store().terminal()) << "the page stayed; no unit's chat opened";
    // The style may light the disabled Details too: the arrows go back to Bring Back.
    for (int i = 0; i < 2 && !options->menu()->activeAction()->text().startsWith(QStringLiteral("Bring Back")); ++i)
        f.press(Qt::Key_Up);
    f.press(Qt::Key_Return);
    EXPECT_FALSE(QApplication::activePopupWidget());
    EXPECT_TRUE(pane->rollbackSheet()) << "Bring Back opened";
    EXPECT_EQ(f.sentSince(before, kActing), std::vector<std::string>{});
    // One Escape closes it, as it does the window's sheets; the selection behind stays.
    f.press(Qt::Key_Escape);
    f.settle();
    EXPECT_FALSE(pane->rollbackSheet()) << "one Escape closes Bring back";
    EXPECT_EQ(f.shell.panel().id(), selected);
}

// The tour's invitation goes with Escape while the filter has the keys (as at start), and
// leaves the Tab order with it.
TEST(MenuKeys, EscapeAnswersTheTourInvitationFromTheFilter) {
    MenuKeysWindow f;
    QLineEdit* field = f.main.root()->sidebar()->filter()->field();
    GuidedTour::shared().setInvitation(true);
    f.settle();
    QWidget* invitation = f.find<QWidget>(QStringLiteral("tourInvitation"));
    ASSERT_TRUE(invitation);
    if (!f.focus(field)) GTEST_SKIP() << "the platform gave the field no focus";
    f.press(Qt::Key_Escape);
    EXPECT_FALSE(GuidedTour::shared().invitation());
    EXPECT_FALSE(f.find<QWidget>(QStringLiteral("tourInvitation")));
    EXPECT_EQ(QApplication::focusWidget(), field);
    GuidedTour::shared().setInvitation(false);
}

// The shortcuts sheet lays itself out once it is shown and then rests: nothing asks its
// controls again while it stays open.
TEST(MenuKeys, TheShortcutsSheetRestsOnceShown) {
    MenuKeysWindow f;
    f.app->store().setSheet(AppSheet::shortcuts());
    for (int i = 0; i < 4; ++i) f.settle();
    auto* sheet = f.main.findChild<ShortcutsSheet*>();
    ASSERT_TRUE(sheet && sheet->isVisible());
    struct Layouts : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::LayoutRequest) ++count;
            return false;
        }
    } layouts;
    sheet->installEventFilter(&layouts);
    for (int i = 0; i < 10; ++i) f.settle();
    sheet->removeEventFilter(&layouts);
    EXPECT_EQ(layouts.count, 0) << "the sheet keeps laying itself out";
    f.app->store().setSheet(std::nullopt);
}

// The toolbar's Unit actions popover walks its own rows with Up and Down, and Return presses
// the row reached; the sidebar's selection stays on the unit.
TEST(MenuKeys, TheUnitActionsPopoverWalksItsRows) {
    MenuKeysWindow f;
    f.select("unit:studio:build-auth");
    auto* unitMenu = f.find<ChatUnitMenu>(QStringLiteral("unitMenu"));
    ASSERT_TRUE(unitMenu);
    if (!f.focus(unitMenu->button())) GTEST_SKIP() << "the platform gave the button no focus";
    const auto selected = f.shell.panel().id();
    f.press(Qt::Key_Space);
    ASSERT_TRUE(unitMenu->actionsOpen());
    auto* popover = qobject_cast<TPopover*>(QApplication::activePopupWidget());
    ASSERT_TRUE(popover);
    auto* menu = qobject_cast<TMenu*>(popover->content());
    ASSERT_TRUE(menu);
    const auto rows = menu->rows();
    ASSERT_GE(rows.size(), 2u);
    f.press(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), rows[0]);
    f.press(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), rows[1]);
    f.press(Qt::Key_Up);
    f.press(Qt::Key_Down);
    ASSERT_EQ(QApplication::focusWidget(), rows[1]);
    EXPECT_EQ(rows[1]->item().title, QStringLiteral("Details"));
    EXPECT_EQ(f.shell.panel().id(), selected);
    f.press(Qt::Key_Return);
    EXPECT_FALSE(unitMenu->actionsOpen());
    EXPECT_TRUE(unitMenu->detailsOpen());
    EXPECT_EQ(f.shell.panel().id(), selected);
}

// Alt gives the menu bar the keys: Right walks it, Down opens the menu under it, Escape closes
// that menu and then lets the bar go, and the keys are the list's again.
TEST(MenuKeys, TheMenuBarWalksWithTheArrowsAfterAlt) {
    MenuKeysWindow f;
    f.select("unit:studio:build-auth");
    QMenuBar* bar = f.main.menuBar();
    auto* list = f.main.root()->sidebar()->list();
    if (!f.focus(list)) GTEST_SKIP() << "the platform gave the list no focus";
    const auto selected = f.shell.panel().id();
    const size_t before = f.callCount();
    f.press(Qt::Key_Alt, Qt::AltModifier);
    if (QApplication::focusWidget() != bar) GTEST_SKIP() << "the style walks no menu bar with Alt";
    ASSERT_TRUE(bar->activeAction());
    EXPECT_EQ(bar->activeAction()->text(), QStringLiteral("Tolvane"));
    f.press(Qt::Key_Right);
    ASSERT_TRUE(bar->activeAction());
    EXPECT_EQ(bar->activeAction()->text(), QStringLiteral("File"));
    f.press(Qt::Key_Down);
    EXPECT_EQ(QApplication::activePopupWidget(), f.main.menus()->menu(QStringLiteral("File")));
    EXPECT_EQ(f.shell.panel().id(), selected);
    f.press(Qt::Key_Escape);
    EXPECT_FALSE(QApplication::activePopupWidget());
    EXPECT_EQ(QApplication::focusWidget(), bar) << "back on the bar";
    f.press(Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), list);
    EXPECT_EQ(f.shell.panel().id(), selected);
    EXPECT_EQ(f.sentSince(before, kActing), std::vector<std::string>{});
    f.press(Qt::Key_Down);
    EXPECT_NE(f.shell.panel().id(), selected) << "the list has the keys again";
}

// A menu of the bar opened with the pointer and closed with Escape leaves the keys where they
// were, whole: the next keys all reach the field, and the Edit commands act on it.
TEST(MenuKeys, AfterAMenuOfTheBarClosesTheKeysReachTheFieldWhole) {
    MenuKeysWindow f;
    QLineEdit* field = f.main.root()->sidebar()->filter()->field();
    if (!f.focus(field)) GTEST_SKIP() << "the platform gave the field no focus";
    QMenuBar* bar = f.main.menuBar();
    QMenu* edit = f.main.menus()->menu(QStringLiteral("Edit"));
    ASSERT_TRUE(edit);
    const auto openEdit = [&] {
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(edit->menuAction()).center());
        f.settle();
    };
    const auto entry = [&](const QString& title) -> QAction* {
        for (QAction* a : edit->actions()) {
            if (a->text().section(u'\t', 0, 0).remove(QLatin1Char('&')) == title) return a;
        }
        return nullptr;
    };
    openEdit();
    ASSERT_EQ(QApplication::activePopupWidget(), edit);
    f.press(Qt::Key_Escape);
    EXPECT_FALSE(QApplication::activePopupWidget());
    EXPECT_FALSE(bar->hasFocus()) << "the bar let the keys go";
    EXPECT_FALSE(bar->activeAction());
    EXPECT_EQ(QApplication::focusWidget(), field);
    f.type("echo FOCUS-42");
    EXPECT_EQ(field->text(), QStringLiteral("echo FOCUS-42"));

    openEdit();
    ASSERT_EQ(QApplication::activePopupWidget(), edit);
    for (const char* title : {"Copy", "Paste", "Select All"}) {
        QAction* a = entry(QString::fromUtf8(title));
        ASSERT_TRUE(a) << title;
        EXPECT_TRUE(a->isEnabled()) << title;
    }
    f.press(Qt::Key_Escape);

    // With the bar walked from the keyboard, the Edit commands still act on the field.
    f.press(Qt::Key_Alt, Qt::AltModifier);
    if (QApplication::focusWidget() != bar) GTEST_SKIP() << "the style walks no menu bar with Alt";
    EXPECT_TRUE(entry(QStringLiteral("Select All"))->isEnabled());
    entry(QStringLiteral("Select All"))->trigger();
    EXPECT_EQ(field->selectedText(), QStringLiteral("echo FOCUS-42"));
    f.press(Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), field);
}

// Each way of moving an open menu of the bar to another title, opened with the pointer. Once
// Escape closes it, no menu is shown and the bar lights nothing: every key is the field's.
TEST(MenuKeys, AMenuMovedToAnotherTitleGivesTheKeysBackWhenItCloses) {
    MenuKeysWindow f;
    QLineEdit* field = f.main.root()->sidebar()->filter()->field();
    if (!f.focus(field)) GTEST_SKIP() << "the platform gave the field no focus";
    QMenuBar* bar = f.main.menuBar();
    QMenu* edit = f.main.menus()->menu(QStringLiteral("Edit"));
    QMenu* unit = f.main.menus()->menu(QStringLiteral("Unit"));
    ASSERT_TRUE(edit && unit);
    const auto centre = [&](QMenu* m) { return bar->actionGeometry(m->menuAction()).center(); };
    struct Move {
        const char* how;
        std::function<void()> move;
        QMenu* lands;
    };
    const Move moves[] = {
        {"the pointer onto Unit",
         [&] {
             // Through the window, as the platform sends it: the open menu has the pointer and
             // hands a move over the bar on to the bar.
             QTest::mouseMove(f.main.windowHandle(), bar->mapTo(&f.main, centre(edit)));
             QTest::mouseMove(f.main.windowHandle(), bar->mapTo(&f.main, centre(unit)));
             f.settle();
         },
         unit},
        {"Right", [&] { f.press(Qt::Key_Right); }, f.main.menus()->menu(QStringLiteral("View"))},
        {"Left", [&] { f.press(Qt::Key_Left); }, f.main.menus()->menu(QStringLiteral("File"))},
        {"Left twice", [&] { f.press(Qt::Key_Left), f.press(Qt::Key_Left); },
         f.main.menus()->menu(QStringLiteral("Tolvane"))},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.how);
        field->clear();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, centre(edit));
        f.settle();
        ASSERT_EQ(QApplication::activePopupWidget(), edit);
        m.move();
        ASSERT_EQ(QApplication::activePopupWidget(), m.lands);
        f.press(Qt::Key_Escape);
        EXPECT_FALSE(QApplication::activePopupWidget());
        EXPECT_EQ(QApplication::focusWidget(), field);
        EXPECT_FALSE(bar->activeAction()) << "the bar lights nothing and holds nothing";
        const size_t before = f.callCount();
        f.type("git status");
        f.press(Qt::Key_Return);
        EXPECT_EQ(field->text(), QStringLiteral("git status"));
        EXPECT_FALSE(QApplication::activePopupWidget());
        EXPECT_EQ(f.sentSince(before, kActing), std::vector<std::string>{});
        f.press(Qt::Key_Escape);
    }
}

// The number of pixels of the title's box drawn in the highlight colour.
int litPixels(QMenuBar* bar, QAction* title) {
    const QImage shot = bar->grab(bar->actionGeometry(title)).toImage();
    const QRgb lit = bar->palette().color(QPalette::Highlight).rgb();
    int n = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) n += (shot.pixel(x, y) & 0xffffff) == (lit & 0xffffff);
    }
    return n;
}

// While the bar holds the keys it shows which title has them; Escape gives them back and the
// title is plain again. The same when the keys reached the bar from a menu moved with Right.
TEST(MenuKeys, TheBarShowsTheTitleThatHoldsTheKeys) {
    MenuKeysWindow f;
    QLineEdit* field = f.main.root()->sidebar()->filter()->field();
    if (!f.focus(field)) GTEST_SKIP() << "the platform gave the field no focus";
    QMenuBar* bar = f.main.menuBar();
    f.press(Qt::Key_Alt, Qt::AltModifier);
    if (QApplication::focusWidget() != bar) GTEST_SKIP() << "the style walks no menu bar with Alt";
    ASSERT_TRUE(bar->activeAction());
    QAction* first = bar->activeAction();
    const int area = bar->actionGeometry(first).width() * bar->actionGeometry(first).height();
    EXPECT_GT(litPixels(bar, first), area / 4) << "Alt lights the first title";
    f.press(Qt::Key_Right);
    ASSERT_TRUE(bar->activeAction());
    EXPECT_NE(bar->activeAction(), first);
    EXPECT_GT(litPixels(bar, bar->activeAction()), area / 4);
    EXPECT_EQ(litPixels(bar, first), 0);
    // Down opens the menu; Right moves it; Escape closes it and the bar keeps the keys, lit.
    f.press(Qt::Key_Down);
    ASSERT_TRUE(QApplication::activePopupWidget());
    f.press(Qt::Key_Right);
    QAction* moved = bar->activeAction();
    ASSERT_TRUE(moved);
    f.press(Qt::Key_Escape);
    EXPECT_FALSE(QApplication::activePopupWidget());
    EXPECT_EQ(QApplication::focusWidget(), bar);
    EXPECT_EQ(bar->activeAction(), moved);
    EXPECT_GT(litPixels(bar, moved), area / 4);
    f.press(Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_FALSE(bar->activeAction());
    EXPECT_EQ(litPixels(bar, moved), 0);
    f.type("ok");
    EXPECT_EQ(field->text(), QStringLiteral("ok"));
}

// Alt engages the bar however often a popover of the toolbar opened and closed before, and Escape
// gives the keys back to the list.
TEST(MenuKeys, AltEngagesTheBarAfterPopoversClosed) {
    MenuKeysWindow f;
    f.select("unit:studio:build-auth");
    auto* unitMenu = f.find<ChatUnitMenu>(QStringLiteral("unitMenu"));
    ASSERT_TRUE(unitMenu);
    QMenuBar* bar = f.main.menuBar();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        if (!f.focus(unitMenu->button())) GTEST_SKIP() << "the platform gave the button no focus";
        f.press(Qt::Key_Space);
        ASSERT_TRUE(unitMenu->actionsOpen());
        f.press(Qt::Key_Escape);
        ASSERT_FALSE(unitMenu->actionsOpen());
        QWidget* had = QApplication::focusWidget();
        f.press(Qt::Key_Alt, Qt::AltModifier);
        ASSERT_EQ(QApplication::focusWidget(), bar);
        EXPECT_TRUE(bar->activeAction());
        f.press(Qt::Key_Escape);
        EXPECT_EQ(QApplication::focusWidget(), had);
        EXPECT_FALSE(bar->activeAction());
    }
}

// With a unit's terminal focused, every key the View menu and the shortcuts sheet's Zoom and
// Terminal groups list does what they say: the zoom keys as listed, the app's Ctrl chords with
// Shift added, and the Super+Ctrl chords as listed.
TEST(MenuKeys, TheViewKeysWorkWithTheTerminalFocused) {
    MenuKeysWindow f;
    f.select("unit:studio:build-auth");
    ShellActions::perform(ShortcutID::openTerminal, f.app->store(), f.shell, 0);
    const auto terminal = [&]() -> QWidget* {
        for (QWidget* w : f.main.findChildren<QWidget*>()) {
            if (w->inherits("tolvane::TolvaneQuorrelView") && w->isVisible()) return w;
        }
        return nullptr;
    };
    const auto focusTerminal = [&] {
        for (int i = 0; i < 50 && !terminal(); ++i) QTest::qWait(20);
        QWidget* view = terminal();
        return view && f.focus(view) && (f.shell.refreshFocus(), f.shell.terminalFocused());
    };
    if (!focusTerminal()) GTEST_SKIP() << "no terminal took the focus";
    ZoomState& zoom = ZoomState::shared();
    ThemeState& theme = ThemeState::shared();
    const Appearance appearance = currentAppearance(theme);
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, ctrlShift = Qt::ControlModifier | Qt::ShiftModifier,
                                superCtrl = Qt::ControlModifier | Qt::MetaModifier;
    struct Case {
        const char* listed;
        int key;
        Qt::KeyboardModifiers mods;
        std::function<void()> before;
        std::function<bool()> done;
    };
    const Case cases[] = {
        {"Zoom In Ctrl+=", Qt::Key_Equal, ctrl, [&] { zoom.set(0); }, [&] { return zoom.level() == 1; }},
        {"Zoom In Ctrl++", Qt::Key_Plus, ctrlShift, [&] { zoom.set(0); }, [&] { return zoom.level() == 1; }},
        {"Zoom Out Ctrl+-", Qt::Key_Minus, ctrl, [&] { zoom.set(0); }, [&] { return zoom.level() == -1; }},
        {"Actual Size Ctrl+0", Qt::Key_0, ctrl, [&] { zoom.set(2); }, [&] { return zoom.level() == 0; }},
        {"Appearance Super+Ctrl+2", Qt::Key_2, superCtrl, [&] { setCurrentAppearance(Appearance::system, theme); },
         [&] { return currentAppearance(theme) == Appearance::light; }},
        {"Appearance Super+Ctrl+3", Qt::Key_3, superCtrl, [&] { setCurrentAppearance(Appearance::system, theme); },
         [&] { return currentAppearance(theme) == Appearance::dark; }},
        {"Show Explorer Ctrl+Shift+E", Qt::Key_E, ctrlShift, [&] { f.app->store().setExplorerOpen(false); },
         [&] { return f.app->store().explorerOpen(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listed);
        c.before();
        ASSERT_TRUE(focusTerminal());
        f.press(c.key, c.mods);
        EXPECT_TRUE(c.done());
    }
    // These leave the terminal: the chat shows, or the terminal closes.
    ASSERT_TRUE(focusTerminal());
    const auto shown = f.app->store().terminal();
    ASSERT_TRUE(shown);
    f.press(Qt::Key_J, ctrlShift);
    EXPECT_TRUE(f.app->store().terminalModes().contains(shown->id()) && !f.app->store().terminalModes().at(shown->id()))
        << "Switch Chat / Terminal Ctrl+Shift+J";
    zoom.set(0);
    setCurrentAppearance(appearance, theme);
    f.app->store().setExplorerOpen(false);
}

// The keys a menu shows for its entries, by title, as it draws them when it opens.
std::map<QString, QString> shownKeys(MenuKeysWindow& f, QMenu* menu) {
    menu->popup(f.main.mapToGlobal(QPoint(40, 40)));
    f.settle();
    std::map<QString, QString> out;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator() || a->menu()) continue;
        const qsizetype tab = a->text().indexOf(u'\t');
        out[shownTitle(a->text().left(tab))] = tab < 0 ? menuKeyText(a->shortcut()) : a->text().mid(tab + 1);
    }
    menu->hide();
    f.settle();
    return out;
}

// With a unit's terminal focused, the View menu shows each entry's key as it works there, and
// that key pressed in the terminal runs the entry; with the list focused it shows the app's keys.
TEST(MenuKeys, TheViewMenuShowsTheKeysThatWorkWhereTheFocusIs) {
    MenuKeysWindow f;
    TolvaneStore& store = f.app->store();
    f.select("unit:studio:build-auth");
    ShellActions::perform(ShortcutID::openTerminal, store, f.shell, 0);
    const auto terminal = [&]() -> QWidget* {
        for (QWidget* w : f.main.findChildren<QWidget*>()) {
            if (w->inherits("tolvane::TolvaneQuorrelView") && w->isVisible()) return w;
        }
        return nullptr;
    };
    const auto focusTerminal = [&] {
        if (!store.terminal()) ShellActions::perform(ShortcutID::openTerminal, store, f.shell, 0);
        if (const auto t = store.terminal();
            t && store.terminalModes().contains(t->id()) && !store.terminalModes().at(t->id()))
            ShellActions::perform(ShortcutID::chatMode, store, f.shell, 0);
        f.settle();
        for (int i = 0; i < 50 && !terminal(); ++i) QTest::qWait(20);
        QWidget* view = terminal();
        return view && f.focus(view) && (f.shell.refreshFocus(), f.shell.terminalFocused());
    };
    if (!focusTerminal()) GTEST_SKIP() << "no terminal took the focus";
    QMenu* view = f.main.menus()->menu(QStringLiteral("View"));
    QMenu* appearanceMenu = nullptr;
    for (QAction* a : view->actions()) {
        if (a->menu() && shownTitle(a->text()) == QStringLiteral("Appearance")) appearanceMenu = a->menu();
    }
    ASSERT_TRUE(appearanceMenu);
    std::map<QString, QString> shown = shownKeys(f, view);
    shown.merge(shownKeys(f, appearanceMenu));
    EXPECT_EQ(shown[QStringLiteral("Reconnect")], QStringLiteral("Ctrl+Shift+R"));
    EXPECT_EQ(shown[QStringLiteral("Zoom In")], QStringLiteral("Ctrl+="));
    // Elsewhere too: the terminal's own copy takes its Shift chord, and an entry it keeps the keys
    // of shows none.
    EXPECT_EQ(shownKeys(f, f.main.menus()->menu(QStringLiteral("Edit")))[QStringLiteral("Copy")],
              QStringLiteral("Ctrl+Shift+C"));
    EXPECT_EQ(shownKeys(f, f.main.menus()->menu(QStringLiteral("Window")))[QStringLiteral("Minimize")], QString());
    ASSERT_TRUE(focusTerminal());

    ZoomState& zoom = ZoomState::shared();
    ThemeState& theme = ThemeState::shared();
    const Appearance appearance = currentAppearance(theme);
    const auto mode = [&] {
        const auto t = store.terminal();
        return t && (!store.terminalModes().contains(t->id()) || store.terminalModes().at(t->id()));
    };
    int generation = 0;
    struct Case {
        const char* title;
        std::function<void()> before;
        std::function<bool()> done;
    };
    const Case cases[] = {
        {"Zoom In", [&] { zoom.set(0); }, [&] { return zoom.level() == 1; }},
        {"Zoom Out", [&] { zoom.set(0); }, [&] { return zoom.level() == -1; }},
        {"Actual Size", [&] { zoom.set(2); }, [&] { return zoom.level() == 0; }},
        {"System", [&] { setCurrentAppearance(Appearance::dark, theme); },
         [&] { return currentAppearance(theme) == Appearance::system; }},
        {"Light", [&] { setCurrentAppearance(Appearance::system, theme); },
         [&] { return currentAppearance(theme) == Appearance::light; }},
        {"Dark", [&] { setCurrentAppearance(Appearance::system, theme); },
         [&] { return currentAppearance(theme) == Appearance::dark; }},
        {"Show Explorer", [&] { store.setExplorerOpen(false); }, [&] { return store.explorerOpen(); }},
        {"Reconnect", [&] { generation = store.termGeneration(); },
         [&] { return store.termGeneration() == generation + 1; }},
        {"Switch Chat / Terminal", [] {}, [&] { return !mode(); }},
        {"Hide Terminal", [] {}, [&] { return !store.terminal(); }},
    };
    // Every entry the terminal can run by a key is in the table.
    for (QMenu* menu : {view, appearanceMenu}) {
        for (QAction* a : menu->actions()) {
            const QString title = shownTitle(a->text().section(u'\t', 0, 0));
            if (!a->menu() && !a->shortcut().isEmpty() && a->isEnabled()) {
                EXPECT_TRUE(std::ranges::any_of(cases, [&](const Case& c) {
                    return title == QString::fromUtf8(c.title);
                })) << title.toStdString();
            }
        }
    }

    for (const Case& c : cases) {
        const QString title = QString::fromUtf8(c.title);
        SCOPED_TRACE(c.title);
        ASSERT_TRUE(focusTerminal());
        ASSERT_TRUE(shown.contains(title));
        QString label = shown[title];
        const QKeySequence key =
            QKeySequence::fromString(label.replace(QStringLiteral("Super"), QStringLiteral("Meta")));
        ASSERT_EQ(key.count(), 1) << shown[title].toStdString();
        c.before();
        f.press(key[0].key(), key[0].keyboardModifiers());
        EXPECT_TRUE(c.done()) << shown[title].toStdString();
    }
    // With the list focused the app's own keys show.
    ASSERT_TRUE(f.focus(f.main.findChild<SidebarList*>()));
    shown = shownKeys(f, view);
    EXPECT_EQ(shown[QStringLiteral("Reconnect")], QStringLiteral("Ctrl+R"));
    for (QAction* a : view->actions()) {
        if (!a->isSeparator() && !a->menu() && !a->shortcut().isEmpty()) {
            EXPECT_EQ(a->text().section(u'\t', 1), menuKeyText(a->shortcut())) << a->text().toStdString();
        }
    }
    // A reader hears each entry with the keys it shows.
    QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(view);
    ASSERT_TRUE(heard);
    QStringList names;
    for (int i = 0; i < heard->childCount(); ++i) names << heard->child(i)->text(QAccessible::Name);
    EXPECT_TRUE(names.contains(QStringLiteral("Reconnect\tCtrl+R"))) << names.join(u'|').toStdString();
    zoom.set(0);
    setCurrentAppearance(appearance, theme);
    store.setExplorerOpen(false);
}

// A key pressed on a US keyboard as the X server delivers it: the key's code, and Shift already
// applied to the key (Shift+/ is "?", Shift+1 is "!").
struct USKeyboard {
    std::shared_ptr<const quorrel::view::TerminalKeymap> keymap = quorrel::view::TerminalKeymap::fromNames("us");
    KeyCharacterReader before = keyCharacterReader();

    USKeyboard() {
        setKeyCharacterReader([map = keymap](const QKeyEvent& e) -> char32_t {
            return e.nativeScanCode() ? quorrel::view::unshiftedCodepointOf(e, map.get()) : 0;
        });
    }
    ~USKeyboard() { setKeyCharacterReader(before); }

    char32_t symbol(quint32 code, int level) const {
        const xkb_keysym_t* syms = nullptr;
        const int n = xkb_keymap_key_get_syms_by_level(keymap->get(), code, 0, level, &syms);
        return n > 0 ? quorrel::view::keysymCodepoint(syms[0]) : 0;
    }
    // The press of a chord (Ctrl+Shift+/): the key that types its character, Shift added when
    // only the shifted level has it (Ctrl++).
    std::unique_ptr<QKeyEvent> press(QKeyCombination chord, QEvent::Type type) const {
        Qt::KeyboardModifiers mods = chord.keyboardModifiers();
        static const std::map<int, quint32> named = {{Qt::Key_Left, 113}, {Qt::Key_Right, 114}, {Qt::Key_Up, 111},
                                                     {Qt::Key_Down, 116}, {Qt::Key_Return, 36}, {Qt::Key_Backspace, 22},
                                                     {Qt::Key_Escape, 9}, {Qt::Key_Space, 65}};
        if (const auto n = named.find(int(chord.key())); n != named.end())
            return std::make_unique<QKeyEvent>(type, n->first, mods, n->second, 0, 0);
        const char32_t wanted = QChar::toLower(char32_t(chord.key()));
        for (int level = 0; level < 2; ++level) {
            for (quint32 code = 9; code < 70; ++code) {
                if (symbol(code, level) != wanted) continue;
                if (level == 1) mods |= Qt::ShiftModifier;
                const char32_t typed = symbol(code, mods.testFlag(Qt::ShiftModifier) ? 1 : 0);
                const int key = int(QChar::toUpper(typed));
                return std::make_unique<QKeyEvent>(type, key, mods, code, 0, mods.testFlag(Qt::ShiftModifier) ? 1 : 0,
                                                   QString::fromUcs4(&typed, 1));
            }
        }
        return nullptr;
    }
};

// Counts the keys that reach a widget.
struct KeysThatArrive : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) ++count;
        return false;
    }
};

// The commands run since it was made, none of them really run.
struct Performed {
    std::vector<std::pair<ShortcutID, int>> runs;
    Performed() {
        ShellActions::hooks().performInstead = [this](ShortcutID id, int n) {
            runs.emplace_back(id, n);
            return true;
        };
    }
    ~Performed() { ShellActions::hooks().performInstead = nullptr; }
    std::optional<std::pair<ShortcutID, int>> take() {
        if (runs.size() != 1) return (runs.clear(), std::nullopt);
        const auto out = runs.front();
        runs.clear();
        return out;
    }
};

// The key each entry of a menu shows, as the menu draws it when it opens.
std::map<QAction*, QString> shownByEntry(MenuKeysWindow& f, QMenu* menu) {
    menu->popup(f.main.mapToGlobal(QPoint(40, 40)));
    f.settle();
    std::map<QAction*, QString> out;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator() || a->menu()) continue;
        const qsizetype tab = a->text().indexOf(u'\t');
        out[a] = tab < 0 ? menuKeyText(a->shortcut()) : a->text().mid(tab + 1);
    }
    menu->hide();
    f.settle();
    return out;
}

// Every entry of the menus, with its path.
void entriesOf(QMenu* menu, const QString& path, std::vector<std::pair<QString, QAction*>>& out) {
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) continue;
        const QString title = path + QStringLiteral(" › ") + shownTitle(a->text().section(u'\t', 0, 0));
        if (a->menu()) entriesOf(a->menu(), title, out);
        else out.emplace_back(title, a);
    }
}

// With a unit's terminal focused, every key a menu of the bar shows, and every key of the
// shortcuts sheet's Terminal and Zoom groups, pressed as the X server delivers it, runs the entry
// it is shown on and never reaches the terminal's program; no key is shown on two entries.
TEST(MenuKeys, EveryKeyShownWithTheTerminalFocusedRunsItsEntryThere) {
    MenuKeysWindow f;
    TolvaneStore& store = f.app->store();
    f.select("unit:studio:build-auth");
    QWidget* view = f.openTerminal();
    if (!view || !f.focus(view) || (f.shell.refreshFocus(), !f.shell.terminalFocused()))
        GTEST_SKIP() << "no terminal took the focus";
    const USKeyboard us;
    ASSERT_TRUE(us.keymap);

    // What each entry shows and runs, read with the terminal focused.
    struct Entry {
        QString path;
        QString shown;
        std::optional<std::pair<ShortcutID, int>> runs;
    };
    std::vector<Entry> entries;
    std::map<QString, QString> shownOn;
    for (QAction* title : f.main.menuBar()->actions()) {
        if (!title->menu()) continue;
        std::vector<std::pair<QString, QAction*>> all;
        entriesOf(title->menu(), shownTitle(title->text()), all);
        std::map<QAction*, QString> shown = shownByEntry(f, title->menu());
        for (QAction* a : title->menu()->actions()) {
            if (a->menu()) shown.merge(shownByEntry(f, a->menu()));
        }
        ASSERT_EQ(QApplication::focusWidget(), view);
        for (const auto& [path, a] : all) {
            const QString key = shown[a];
            if (key.isEmpty()) continue;
            EXPECT_FALSE(shownOn.contains(key))
                << key.toStdString() << " on " << shownOn[key].toStdString() << " and " << path.toStdString();
            shownOn[key] = path;
            // What choosing it runs; Copy, Paste and Quit run no command of the table.
            if (!a->property("tolvaneCommand").isValid()) continue;
            Performed chosen;
            const bool was = a->isEnabled();
            a->setEnabled(true);
            a->trigger();
            a->setEnabled(was);
            entries.push_back({path, key, chosen.take()});
        }
    }
    // The shortcuts sheet opened from the terminal: every app-wide row's keys (the rows of a named
    // surface, a sheet or the palette, apply there).
    ASSERT_EQ(KeysPlace::shared().now(), KeysAt::terminal);
    for (const auto& group : ShortcutsSheet::groups(QString())) {
        for (const Shortcut& row : group.rows) {
            const bool appWide = row.scope == ShortcutScope::global || row.menu != ShortcutMenu::none;
            if (row.scope == ShortcutScope::terminal || row.id == ShortcutID::quit) continue;
            if (!appWide && group.id != QLatin1String("Terminal")) continue;
            for (const QString& key : ShortcutsSheet::keys(group, row, KeysPlace::shared().now())) {
                if (const auto chord = chordKey(key))
                    entries.push_back({QStringLiteral("Sheet › ") + group.id + QStringLiteral(" › ") + row.title,
                                       chordLabel(*chord), std::pair{row.id, 0}});
            }
        }
    }
    // The toolbar's hints, as their tooltips name them; Stop shows no key cap there.
    const std::pair<const char*, ShortcutID> hinted[] = {{"searchButton", ShortcutID::palette},
                                                         {"newButton", ShortcutID::new_},
                                                         {"unitSwitch", ShortcutID::chatMode},
                                                         {"explorerToggle", ShortcutID::toggleExplorer}};
    for (const auto& [name, id] : hinted) {
        QWidget* control = f.find<QWidget>(QString::fromLatin1(name));
        ASSERT_TRUE(control) << name;
        const QString tip = control->toolTip();
        const qsizetype gap = tip.lastIndexOf(QStringLiteral("  "));
        ASSERT_GT(gap, 0) << name << " names its key: " << tip.toStdString();
        entries.push_back({QStringLiteral("Toolbar › ") + QLatin1String(name), tip.mid(gap + 2), std::pair{id, 0}});
    }
    auto* stop = f.find<TButton>(QStringLiteral("stopButton"));
    ASSERT_TRUE(stop);
    EXPECT_FALSE(stop->key()) << "Stop shows " << stop->key().value_or(QString()).toStdString();
    // The tour's stops name the keys as they work here.
    const QString paletteTitle = GuidedTour::shown(2, KeysAt::terminal).title;
    entries.push_back(
        {QStringLiteral("Tour › ") + paletteTitle, paletteTitle.section(u' ', -1), std::pair{ShortcutID::palette, 0}});
    const QString detailsText = GuidedTour::shown(4, KeysAt::terminal).text;
    EXPECT_TRUE(detailsText.startsWith(QStringLiteral("Details shows"))) << detailsText.toStdString();
    const qsizetype open = detailsText.indexOf(QStringLiteral("Explorer ("));
    ASSERT_GE(open, 0) << detailsText.toStdString();
    const qsizetype close = detailsText.indexOf(u')', open);
    entries.push_back({QStringLiteral("Tour › Explorer"), detailsText.mid(open + 10, close - open - 10),
                       std::pair{ShortcutID::toggleExplorer, 0}});
    for (const char* expected : {"Edit › Search Conversations…", "Help › Keyboard Shortcuts", "View › Reconnect",
                                 "File › Close", "File › New Agent"}) {
        EXPECT_TRUE(std::ranges::any_of(entries, [&](const Entry& e) { return e.path == QString::fromUtf8(expected); }))
            << expected << " shows a key";
    }
    EXPECT_TRUE(std::ranges::any_of(entries, [](const Entry& e) { return e.shown == QStringLiteral("Ctrl+Shift+1"); }))
        << "Go › unit 1 shows Ctrl+Shift+1";

    // The palette opened from the terminal: each key it shows runs a command there.
    std::vector<QString> paletteKeys;
    for (const PaletteCommand& c : Palette::commands(store)) {
        if (!c.key) continue;
        const auto chord = chordKey(*c.key);
        ASSERT_TRUE(chord || c.key->contains(u'–')) << c.title.toStdString() << " shows " << c.key->toStdString();
        if (chord) paletteKeys.push_back(chordLabel(*chord));
    }
    EXPECT_GE(paletteKeys.size(), 5u);

    KeysThatArrive arrive;
    view->installEventFilter(&arrive);
    Performed pressed;
    const auto pressInTerminal = [&](QString label) {
        const QKeySequence seq =
            QKeySequence::fromString(label.replace(QStringLiteral("Super"), QStringLiteral("Meta")));
        ASSERT_EQ(seq.count(), 1);
        auto override = us.press(seq[0], QEvent::ShortcutOverride);
        auto down = us.press(seq[0], QEvent::KeyPress);
        ASSERT_TRUE(override && down);
        override->ignore();
        QApplication::sendEvent(view, override.get());
        EXPECT_TRUE(override->isAccepted()) << "no menu shortcut takes the key";
        QApplication::sendEvent(view, down.get());
        f.settle();
    };
    for (const QString& key : paletteKeys) {
        SCOPED_TRACE("Palette " + key.toStdString());
        ASSERT_EQ(QApplication::focusWidget(), view);
        pressInTerminal(key);
        EXPECT_TRUE(pressed.take()) << "a command runs";
        EXPECT_EQ(arrive.count, 0) << "the program got the key";
        arrive.count = 0;
    }
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.path.toStdString() + " " + e.shown.toStdString());
        ASSERT_TRUE(e.runs) << "choosing the entry runs a command";
        ASSERT_EQ(QApplication::focusWidget(), view);
        pressInTerminal(e.shown);
        EXPECT_EQ(pressed.take(), e.runs);
        EXPECT_EQ(arrive.count, 0) << "the program got the key";
        arrive.count = 0;
    }
    view->removeEventFilter(&arrive);
}

// The toolbar's key caps and tooltips follow the keys, in place: with the terminal focused Stop
// shows no cap (its chord would reach the program) and the others their Shift chords; back in
// the list, and in the composer, the app's own.
TEST(MenuKeys, TheToolbarsKeysFollowTheKeys) {
    MenuKeysWindow f;
    TolvaneStore& store = f.app->store();
    f.select("unit:studio:build-auth");
    QWidget* view = f.openTerminal();
    if (!view || !f.focus(view)) GTEST_SKIP() << "no terminal took the focus";
    auto* stop = f.find<TButton>(QStringLiteral("stopButton"));
    QWidget* search = f.find<QWidget>(QStringLiteral("searchButton"));
    QWidget* newButton = f.find<QWidget>(QStringLiteral("newButton"));
    ASSERT_TRUE(stop && search && newButton);
    const QPointer<TButton> same(stop);
    const auto tip = [](QWidget* w) { return w->toolTip().section(QStringLiteral("  "), -1).toStdString(); };

    EXPECT_FALSE(stop->key());
    EXPECT_EQ(tip(search), "Ctrl+Shift+K");
    EXPECT_EQ(tip(newButton), "Ctrl+Shift+N");

    ASSERT_TRUE(f.focus(f.main.findChild<SidebarList*>()));
    ASSERT_TRUE(same) << "the toolbar was made anew";
    EXPECT_EQ(stop->key(), QStringLiteral("⌃⌘."));
    EXPECT_EQ(tip(search), "Ctrl+K");
    EXPECT_EQ(tip(newButton), "Ctrl+N");

    ASSERT_TRUE(f.focus(view));
    EXPECT_FALSE(stop->key()) << "the cap goes again";

    // The chat's composer: a text field, where the app's chords still run.
    ShellActions::perform(ShortcutID::chatMode, store, f.shell, 0);
    f.settle();
    QWidget* composer = nullptr;
    for (auto* w : f.main.findChildren<QPlainTextEdit*>()) {
        if (w->isVisible() && w->isEnabled()) composer = w;
    }
    if (!composer || !f.focus(composer)) GTEST_SKIP() << "no composer took the focus";
    EXPECT_EQ(KeysPlace::shared().now(), KeysAt::field);
    EXPECT_EQ(tip(f.find<QWidget>(QStringLiteral("searchButton"))), "Ctrl+K");
    EXPECT_EQ(tip(f.find<QWidget>(QStringLiteral("newButton"))), "Ctrl+N");
}

}  // namespace
}  // namespace tolvane
