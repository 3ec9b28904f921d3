// The settings window's frame and panes: the rail and pane keys, values that go through the
// user defaults and back, the providers' commands and secret, the framework settings, the
// about texts, the login entry, and grabs of each pane on the offscreen platform.
#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest/QTest>
#include <fstream>

#include "Tolvane/DesignSystem/Controls/KeyCap.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TField.h"
#include "Tolvane/DesignSystem/Controls/TIconButton.h"
#include "Tolvane/DesignSystem/Controls/TPopup.h"
#include "Tolvane/DesignSystem/Controls/TSettingsRow.h"
#include "Tolvane/DesignSystem/Controls/TStepper.h"
#include "Tolvane/DesignSystem/Controls/TSwitch.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Painting.h"
#include "Tolvane/DesignSystem/Surfaces/Pickers/AppIconPicker.h"
#include "Tolvane/DesignSystem/Surfaces/Pickers/ThemePicker.h"
#include "Tolvane/DesignSystem/TType.h"
#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Hosts/HostsSettings.h"
#include "Tolvane/Models/DefaultsSettings.h"
#include "Tolvane/Platform/LoginItem.h"
#include "Tolvane/Settings/AboutPane.h"
#include "Tolvane/Settings/AppearanceSettings.h"
#include "Tolvane/Settings/FrameworkSettings.h"
#include "Tolvane/Settings/GeneralSettings.h"
#include "Tolvane/Settings/ProvidersSettings.h"
#include "Tolvane/Settings/SettingsView.h"
#include "Tolvane/Setup/CheckList.h"
#include "Tolvane/Setup/GuidedTour.h"
#include "Tolvane/Setup/TourStage.h"
#include "Tolvane/Store/StoreTestSupport.h"
#include "support/FakeTool.h"

namespace tolvane {
namespace {

using testing::json;
using testing::ok;

// Handling one event can post more, so a single round is not enough. processEvents() called
// outside a running event loop leaves deferred deletes waiting, so they are sent by hand; without
// that, replaced widgets would still turn up in findChildren().
void settle() {
    for (int i = 0; i < 6; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Gives a null string when there is no such label, so a missing label fails a comparison with real
// text instead of crashing.
QString textOf(QWidget* root, const char* name) {
    auto* t = root->findChild<TText*>(QString::fromLatin1(name));
    return t ? t->text() : QString();
}

// Grabs a view at the settings width and checks it drew something.
void expectGrab(QWidget& view, int height = 560) {
    // The view has to be shown and settled before the grab, so that its layout is final. The scan
    // samples a pixel in every seventh row and column and stops at the first one that differs from
    // the pixel at (2, 2); one difference is enough to pass.
    view.resize(720, height);
    view.show();
    settle();
    const QImage image = view.grab().toImage();
    EXPECT_EQ(image.width(), 720);
    bool varied = false;
    const QColor first = image.pixelColor(2, 2);
    for (int y = 0; y < image.height() && !varied; y += 7)
        for (int x = 0; x < image.width() && !varied; x += 7) varied = image.pixelColor(x, y) != first;
    EXPECT_TRUE(varied);
}

// The closures keep the raw pointers, so the caller's flag and list must outlive the pane that
// gets this platform.
GeneralPlatform quietPlatform(bool* login, std::vector<bool>* sets) {
    GeneralPlatform p;
    p.setup.canHostServer = [] { return true; };
    p.setup.appPath = [] { return std::string("/opt/Tolvane/bin/Tolvane"); };
    p.loginAllowed = [] { return true; };
    p.loginEnabled = [login] { return *login; };
    p.setLogin = [login, sets](bool on) -> std::expected<void, std::string> {
        // The request is recorded before it is answered, so a test can see a refused one too.
        // Turning on is refused and leaves the flag alone; turning off succeeds and clears it.
        sets->push_back(on);
        if (on) return std::unexpected("autostart folder is read-only");
        *login = on;
        return {};
    };
    return p;
}

TEST(SettingsFrame, PaneKeysRailAndUnknownTabs) {
    testing::StoreFixture f;
    SettingsView view(*f.store);
    view.resize(720, 560);
    EXPECT_EQ(view.rail()->width(), 180);
    // choose() counts from 1 as the shortcuts do, so choose(3) must store panes[2]. The jumps go
    // both ways through the rail.
    for (int n : {3, 6, 1}) {
        view.choose(n);
        EXPECT_EQ(f.store->settingsTab(), SettingsView::panes[size_t(n - 1)]);
    }
    // A name that is not in the rail falls back to the About pane, but the heading keeps the
    // stored name and no row is marked.
    f.store->setSettingsTab("Bogus");
    settle();
    EXPECT_EQ(view.paneKind(), "About");
    EXPECT_EQ(textOf(&view, "settingsHeading"), "Bogus");
    EXPECT_TRUE(std::none_of(view.railRows().begin(), view.railRows().end(), [](RailRow* r) { return r->selected(); }));
    f.store->setSettingsTab("Appearance");
    settle();
    EXPECT_TRUE(view.railRows()[1]->selected());
    EXPECT_EQ(view.railRows()[0]->toolTip(), QStringLiteral("General  Ctrl+1"));
}

TEST(SettingsFrame, RailRowsFollowTheZoomWhileTheRailStays) {
    testing::StoreFixture f;
    SettingsView view(*f.store);
    const int before = ZoomState::shared().level();
    ZoomState::shared().set(4);
    // Level 4 is 140%, which makes 44.8 out of a row height of 32; the hint rounds it to a whole
    // 45.
    EXPECT_EQ(view.railRows()[0]->sizeHint().height(), 45);  // 44.8
    EXPECT_EQ(view.rail()->width(), 180);
    // The zoom is shared by the whole process, so it is put back; otherwise the tests that run
    // later would measure at level 4.
    ZoomState::shared().set(before);
}

// A pane taller than the window scrolls: at the default size, and at the smallest and largest
// zoom, no control is squeezed below its own height.
TEST(SettingsFrame, PanesScrollInsteadOfSqueezingTheirControls) {
    testing::StoreFixture f;
    f.store->setInventory(*json(R"([{"id":"mac","local":true}])").decode<std::vector<InventoryHost>>());
    // Two providers with long addresses give the Providers pane enough rows to be taller than the
    // window, which the scroll bar check below relies on.
    f.runner->replies["providers ls"] = ok(json(R"({"providers":[
        {"id":"openrouter","name":"OpenRouter","base_url":"https://openrouter.ai/api/v1","key_present":true,
         "models":[{"id":"anthropic/claude"},{"id":"openai/gpt"}]},
        {"id":"local","name":"Local","base_url":"http://127.0.0.1:8080/v1"}]})"));
    f.store->setWrittenFiles({"/home/ada/.config/systemd/user/tolvane-tmux.service"});
    const int level = ZoomState::shared().level();
    for (int zoom : {0, -2, 4}) {
        ZoomState::shared().set(zoom);
        for (const char* tab : SettingsView::panes) {
            SCOPED_TRACE(::testing::Message() << tab << " at zoom " << zoom);
            f.store->setSettingsTab(tab);
            // The hosts pane is handed in as a factory, and the widget it makes belongs to the
            // parent it is given.
            SettingsParts parts;
            parts.hostsPane = [](TolvaneStore& s, QWidget* p) { return new HostsSettings(s, p); };
            SettingsView view(*f.store, parts);
            view.resize(720, 560);
            view.show();
            settle();
            QScrollArea* scroll = nullptr;
            // Walks up from the pane to the nearest scroll area around it. The loop ends either
            // there or at the top with null, which the ASSERT catches.
            for (QWidget* w = view.pane(); w && !scroll; w = w->parentWidget()) scroll = qobject_cast<QScrollArea*>(w);
            ASSERT_TRUE(scroll);
            int controls = 0;
            for (TControl* c : view.pane()->findChildren<TControl*>()) {
                // Controls hidden inside the pane have no laid-out height worth comparing. The
                // question is asked relative to the view, so it does not depend on the state of
                // the window itself.
                if (!c->isVisibleTo(&view)) continue;
                ++controls;
                EXPECT_GE(c->height(), c->sizeHint().height())
                    << c->metaObject()->className() << " " << c->accessibleName().toStdString();
            }
            // Without this the height check would pass on a pane in which no control was found at
            // all.
            EXPECT_GT(controls, 0);
            // This pane alone is required to overflow, and at level -2 as well, where the rows are
            // lowest; whether the others overflow is left open.
            if (std::string_view(tab) == "Providers") {
                EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the pane scrolls";
            }
        }
    }
    ZoomState::shared().set(level);
}

// The rail shows the keys as a Linux user presses them: a hovered row's cap reads Ctrl+2, not ⌘2.
TEST(SettingsFrame, RailKeyCapsReadAsLinuxKeys) {
    testing::StoreFixture f;
    SettingsView view(*f.store);
    view.resize(720, 560);
    view.show();
    settle();
    RailRow* row = view.railRows()[1];
    const QImage calm = row->grab().toImage();
    // No pointer moves in this test, so the row is told directly that the mouse came in. Delivery
    // is immediate, and hover() can be read on the next line.
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QApplication::sendEvent(row, &enter);
    ASSERT_TRUE(row->hover());
    const QImage hovered = row->grab().toImage();
    // The cap's extent: the columns right of the title, clear of the rounded corners, that differ
    // from the hover fill.
    const QColor fill = hovered.pixelColor(hovered.width() - 4, hovered.height() / 2);
    // Proves that the sampled pixel carries the hover fill and not the calm background. The scan
    // below counts whatever differs from this colour, so a wrong sample would make the whole row
    // look like a cap.
    ASSERT_NE(fill, calm.pixelColor(hovered.width() - 4, hovered.height() / 2));
    // The start values are the wrong way round on purpose, so the first differing pixel sets both
    // ends. If none is found, the width below comes out negative and the check fails.
    int left = hovered.width();
    int right = -1;
    // The title starts 12 points in, scaled by the zoom, and runs for its own text width. The 2
    // extra pixels keep the soft edge of its last letter out of the scan.
    const int titleEnd =
        int(12 * z() + QFontMetricsF(textStyle(TType::body, z()).font).horizontalAdvance(row->title())) + 2;
    // Only the middle half of the height is scanned, and the last 8 columns are left out, so the
    // row's rounded corners cannot count as part of the cap.
    for (int x = titleEnd; x < hovered.width() - 8; ++x)
        for (int y = hovered.height() / 4; y < hovered.height() * 3 / 4; ++y) {
            if (hovered.pixelColor(x, y) == fill) continue;
            left = std::min(left, x);
            right = std::max(right, x);
        }
    const QFontMetricsF words(textStyle(TType::captionMedium, z()).font);
    // The cap must be at least as wide as its words in the caption font. That is a lower bound, so
    // padding around the words does not matter, but a shorter key text would come out too narrow.
    EXPECT_GE(right - left + 1, words.horizontalAdvance(QStringLiteral("Ctrl+2")));
    EXPECT_EQ(row->toolTip(), QStringLiteral("Appearance  Ctrl+2"));
}

// A hovered row, selected or not, reads its whole title at every zoom: where the cap would cut
// it (the rail does not grow with the zoom), the cap gives way.
TEST(SettingsFrame, HoveredRailRowsKeepTheirWholeTitle) {
    testing::StoreFixture f;
    const int level = ZoomState::shared().level();
    for (const int zoom : {0, 4}) {
        ZoomState::shared().set(zoom);
        // The view is built after the zoom is set, so each round lays out its rows afresh at that
        // level.
        SettingsView view(*f.store);
        view.resize(720, 560);
        view.show();
        settle();
        for (RailRow* row : view.railRows()) {
            SCOPED_TRACE(::testing::Message() << row->title().toStdString() << " at zoom " << zoom);
            // A row's title is also the key of its tab, so this selects the very row that is
            // hovered next. Both states together are checked for the title.
            f.store->setSettingsTab(row->title().toStdString());
            QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
            QApplication::sendEvent(row, &enter);
            ASSERT_TRUE(row->hover() && row->selected());
            EXPECT_EQ(row->shownTitle(), row->title());
            // At level 4 the cap may or may not fit, depending on the title, so its presence is
            // required at level 0 only.
            if (zoom == 0) {
                EXPECT_TRUE(row->capShown()) << "the cap shows where there is room";
            }
            // Ends the hover before the next row gets its own enter event, so that one row at a
            // time is hovered.
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(row, &leave);
        }
    }
    ZoomState::shared().set(level);
}

// Ctrl+W and Escape close the window the settings fill; a held Ctrl+W closes it once, Escape
// taken by an open popup stays there, and a settings view inside a larger window closes nothing.
// The controls Tab can stop at in a pane, top to bottom and left to right as drawn.
std::vector<QWidget*> paneStops(QWidget* pane) {
    std::vector<QWidget*> stops;
    for (QWidget* w : pane->findChildren<QWidget*>()) {
        // A widget with a focus proxy passes the focus on to another widget, which is in the list
        // in its own right; counting both would expect one stop too many. Hidden and disabled
        // widgets are skipped because Tab skips them.
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(pane->window()) && w->isEnabled() && !w->focusProxy())
            stops.push_back(w);
    }
    // Controls sit in different parents, so their own positions cannot be compared; mapping to the
    // pane gives them one origin.
    const auto at = [pane](QWidget* w) { return w->mapTo(pane, QPoint(0, 0)); };
    std::ranges::stable_sort(stops, [&](QWidget* a, QWidget* b) {
        const QPoint pa = at(a), pb = at(b);
        // One line: controls whose tops lie within a few points of each other.
        if (std::abs(pa.y() - pb.y()) > 6) return pa.y() < pb.y();
        return pa.x() < pb.x();
    });
    return stops;
}

// Every control of every pane is reached by Tab from the rail, in screen order, while frames
// keep coming (one of them changing what the General pane shows): a pane rebuilt for a frame
// keeps the keys on the control they were on.
TEST(SettingsFrame, TabReachesEveryControlOfEveryPaneInScreenOrder) {
    testing::StoreFixture f;
    // Marks "mac" as the local host, the one whose server state the General pane shows, so the
    // frames sent for "mac" below change that pane.
    f.store->setInventory(*json(R"([{"id":"mac","local":true}])").decode<std::vector<InventoryHost>>());
    f.frame("mac", R"({"tmux":{"server":{"hosted_by":"cli"}}})");
    QWidget window;
    auto* box = new QVBoxLayout(&window);
    auto* view = new SettingsView(*f.store, {}, &window);
    box->addWidget(view);
    window.resize(720, 2400);  // every control on screen at once
    window.show();
    // The focus is real only in the active window; without this the hasFocus() check below would
    // fail.
    QApplication::setActiveWindow(&window);
    for (int n = 1; n <= int(SettingsView::panes.size()); ++n) {
        SCOPED_TRACE(SettingsView::panes[size_t(n - 1)]);
        view->choose(n);
        settle();
        // Sent after the pane is built, so the list of wanted stops is taken from a pane that has
        // already lived through one frame.
        f.frame("mac", R"({"tmux":{"server":{"hosted_by":"app"}}})");  // panes that follow frames rebuild
        settle();
        // By name and class: a pane rebuilt for a frame makes its controls anew.
        const auto named = [](QWidget* w) {
            return (w->accessibleName() + " " + w->metaObject()->className()).toStdString();
        };
        std::vector<std::string> wantedNames, reachedNames;
        for (QWidget* w : paneStops(view->pane())) wantedNames.push_back(named(w));
        if (wantedNames.empty()) continue;  // a pane this build leaves out shows only its note
        RailRow* last = view->railRows().back();
        // The last row of the rail is the stop just before the pane, so the next Tab should enter
        // the pane at its first control.
        last->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(last->hasFocus());
        // The four spare presses leave room for a stop that was not expected, which then shows up
        // in the comparison, and the bound ends the loop if the focus never leaves the pane.
        for (size_t i = 0; i < wantedNames.size() + 4; ++i) {
            ASSERT_TRUE(QApplication::focusWidget()) << "the keys went nowhere at stop " << i;
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            // Frames keep coming while the user walks: one that changes what a pane shows too.
            f.frame("mac", i % 4 == 3 ? R"({"tmux":{"server":{"hosted_by":"cli"}}})"
                                      : R"({"tmux":{"server":{"hosted_by":"app"}}})");
            // The frame comes after the key press, so a rebuild hits the control that has just got
            // the focus. With i % 4 == 3 the host changes at i = 3 and changes back at i = 4, so
            // both directions are covered.
            settle();
            QWidget* now = QApplication::focusWidget();
            const bool inPane = now && view->pane()->isAncestorOf(now);
            if (inPane) reachedNames.push_back(named(now));
            else if (!reachedNames.empty()) break;  // out of the pane again: one walk through it
        }
        // The whole lists are compared, so a skipped stop, a repeated one and a wrong order each
        // fail.
        EXPECT_EQ(reachedNames, wantedNames);
    }
}

// A choice in a popup button and a flipped switch leave the keys on the control the pane built
// anew for the new value; they never pass through the rail on the way, so the next Space acts
// on the same control, not on a page of the rail.
TEST(SettingsFrame, AChoiceOrASwitchKeepsTheKeysOnItsControl) {
    testing::StoreFixture f;
    f.launch();
    f.runner->replies["config get"] =
        ok(json(R"({"config":{"models":{"claude":{"default":{"model":"m","effort":"high"}}}}})"));
    f.runner->replies["models defaults"] = ok(json(R"({"role_runtimes":{"orchestrator":"claude"}})"));
    f.runner->replies["models ls --all"] =
        ok(json(R"({"hosts":[{"id":"local","runtimes":{"claude":{"models":[{"id":"m"},{"id":"n"}]}}}]})"));
    QWidget window;
    auto* box = new QVBoxLayout(&window);
    auto* view = new SettingsView(*f.store, {}, &window);
    box->addWidget(view);
    window.resize(720, 2400);
    window.show();
    QApplication::setActiveWindow(&window);
    // Collects the class of each widget of this window that gets the focus outside the pane. The
    // popup menu is a window of its own, so its focus is not counted.
    std::vector<std::string> passed;
    QObject::connect(qApp, &QApplication::focusChanged, &window, [&](QWidget*, QWidget* now) {
        if (now && now->window() == &window && !view->pane()->isAncestorOf(now))
            passed.push_back(now->metaObject()->className());
    });
    // The argument is a null pointer that serves only to name the type to look for. The visible
    // control is looked up each time, since a rebuild replaces the old ones.
    const auto shown = [&]<class W>(W*) {
        for (W* w : view->pane()->findChildren<W*>())
            if (w->isVisible()) return w;
        return static_cast<W*>(nullptr);
    };

    view->choose(3);
    settle();
    TPopupField* popup = shown(static_cast<TPopupField*>(nullptr));
    ASSERT_TRUE(popup);
    // The name is copied now because the choice may rebuild the control, after which the pointer
    // must not be used.
    const QString name = popup->accessibleName();
    popup->setFocus(Qt::TabFocusReason);
    // Cleared after the focus was set by hand, so the list holds just the moves that the choice
    // itself causes.
    passed.clear();
    QTest::keyClick(popup, Qt::Key_Space);
    settle();
    // The open menu is a separate popup widget, so the following keys are sent to it and not to
    // the button.
    QWidget* menu = QApplication::activePopupWidget();
    ASSERT_TRUE(menu);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    settle();
    // The focus is read anew and its type checked first; the ASSERT also covers a lost focus,
    // since the cast of null is null.
    ASSERT_TRUE(qobject_cast<TPopupField*>(QApplication::focusWidget()));
    EXPECT_EQ(QApplication::focusWidget()->accessibleName(), name);
    EXPECT_EQ(passed, std::vector<std::string>{});

    view->choose(1);
    settle();
    // The same check for a switch, which changes its value in place without a menu: one Space,
    // then the focus must be on a switch of the same name.
    TSwitch* flip = shown(static_cast<TSwitch*>(nullptr));
    ASSERT_TRUE(flip);
    const QString flipName = flip->accessibleName();
    flip->setFocus(Qt::TabFocusReason);
    passed.clear();
    QTest::keyClick(flip, Qt::Key_Space);
    settle();
    ASSERT_TRUE(qobject_cast<TSwitch*>(QApplication::focusWidget()));
    EXPECT_EQ(QApplication::focusWidget()->accessibleName(), flipName);
    EXPECT_EQ(passed, std::vector<std::string>{});
}

TEST(SettingsFrame, CtrlWAndEscapeCloseTheWindowTheSettingsFill) {
    testing::StoreFixture f;
    QWidget window;
    auto* box = new QVBoxLayout(&window);
    auto* view = new SettingsView(*f.store, {}, &window);
    box->addWidget(view);
    window.resize(720, 560);
    // Closing only hides this window, so each case can show it again and start from the same
    // focus.
    const auto front = [&] {
        window.show();
        QApplication::setActiveWindow(&window);
        view->railRows()[0]->setFocus();
        settle();
        return view->railRows()[0];
    };
    struct Press {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        // Marks the press as an auto-repeat, the kind that a held key sends.
        bool repeat;
        bool closes;
    };
    for (const Press& press :
         {Press{Qt::Key_W, Qt::ControlModifier, false, true}, Press{Qt::Key_Escape, Qt::NoModifier, false, true},
          Press{Qt::Key_W, Qt::ControlModifier, true, false}}) {
        SCOPED_TRACE(::testing::Message() << press.key << " repeat " << press.repeat);
        QWidget* focus = front();
        // simulateEvent() is used because keyClick() cannot set the repeat flag. Only the press is
        // sent, so the close has to happen on the press.
        QTest::simulateEvent(focus, true, press.key, press.mods, QString(), press.repeat);
        EXPECT_EQ(window.isVisible(), !press.closes);
    }

    // A sheet over the window goes first.
    f.store->setSheet(AppSheet::addHost());
    // The same keys that closed the window above now take away just the sheet: the store's sheet
    // is empty afterwards and the window is still shown.
    QTest::simulateEvent(front(), true, Qt::Key_W, Qt::ControlModifier, QString(), false);
    EXPECT_FALSE(f.store->sheet());
    EXPECT_TRUE(window.isVisible());

    f.store->setSettingsTab("Providers");
    settle();
    front();
    auto* chooser = view->pane()->findChild<TPopupField*>();
    ASSERT_TRUE(chooser);
    // Space opens the chooser's menu. The Escape below goes to that menu, and it must not travel
    // on to the window.
    QTest::keyClick(chooser, Qt::Key_Space);
    settle();
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_TRUE(popup);
    QTest::keyClick(popup, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(QApplication::activePopupWidget());
    EXPECT_TRUE(window.isVisible()) << "Escape closed the menu only";

    QWidget outer;
    // Here a plain holder widget stands between the view and the outer window, whereas above the
    // window itself was the view's parent. That difference decides whether Escape may close.
    auto* column = new QVBoxLayout(new QWidget(&outer));
    auto* inner = new SettingsView(*f.store, {}, column->parentWidget());
    column->addWidget(inner);
    outer.resize(720, 560);
    outer.show();
    QApplication::setActiveWindow(&outer);
    inner->railRows()[0]->setFocus();
    settle();
    QTest::simulateEvent(inner->railRows()[0], true, Qt::Key_Escape, Qt::NoModifier, QString(), false);
    EXPECT_TRUE(outer.isVisible()) << "not the settings' own window";
}

// A theme change while the window is open repaints its backgrounds in the new theme at once.
TEST(SettingsFrame, BackgroundsFollowAThemeChangeAtOnce) {
    // The theme is shared by the whole process, and so is the application palette, so both are
    // remembered here and put back at the end.
    ThemeState& themes = ThemeState::shared();
    const std::string before = themes.selection();
    const QPalette appBefore = QApplication::palette();
    // Starting in the dark theme makes the first round of the loop, which picks the light one, a
    // real change.
    themes.choose(ThemeState::defaultDarkID);
    testing::StoreFixture f;
    f.store->setSettingsTab("Appearance");
    SettingsView view(*f.store);
    view.resize(720, 560);
    view.show();
    settle();
    // Below the rail's rows, and in the detail column's bottom-left corner below the pane.
    const QPoint rail(90, 550);
    const QPoint detail(190, 555);
    for (std::string_view id : {ThemeState::defaultLightID, ThemeState::defaultDarkID}) {
        SCOPED_TRACE(std::string(id));
        themes.choose(id);
        // There is no settle() between the choice and the grab, so the backgrounds have to follow
        // within the call to choose(). The expected colours are looked up after the choice and so
        // belong to the new theme.
        const QImage shot = view.grab().toImage();
        EXPECT_EQ(shot.pixelColor(rail), tokenColor(P::TokenName::sidebar));
        EXPECT_EQ(shot.pixelColor(detail), tokenColor(P::TokenName::canvas));
    }
    // The theme goes back first and the palette second, so a palette set by the theme choice
    // cannot replace the remembered one.
    themes.choose(before);
    QApplication::setPalette(appBefore);
}

TEST(SettingsFrame, TourStageAtTheSettingsStop) {
    testing::StoreFixture f;
    f.store->setOnboarding(std::nullopt);
    // The tour is shared too. It is reset before and after, so neither a tour left by another test
    // nor this one's stop leaks across.
    GuidedTour::shared().reset();
    SettingsView view(*f.store);
    EXPECT_FALSE(view.tourStage());
    f.store->setSettingsTab("Appearance");
    view.resize(720, 560);
    view.show();
    // The view is already on Appearance when the tour starts at stop 5, so the stage has to appear
    // in a view that is open, without a rebuild by the test.
    GuidedTour::shared().start(*f.store, 5);
    auto* stage = qobject_cast<TourStage*>(view.tourStage());
    ASSERT_TRUE(stage && stage->card());
    // The stop spotlights the "Sync with OS" row it talks about and leaves it uncovered.
    auto* picker = view.findChild<ThemePicker*>();
    ASSERT_TRUE(picker);
    QCoreApplication::processEvents();
    // The switch sits deep inside the pane, so its corner is mapped to the view before it is
    // compared with the hole and the card.
    const QRect sync(picker->syncSwitch()->mapTo(&view, QPoint()), picker->syncSwitch()->size());
    EXPECT_TRUE(stage->hole().contains(QRectF(sync))) << stage->hole().y() << " " << sync.y();
    // The limit keeps the hole to about one row; a spotlight around the whole picker would contain
    // the switch as well and pass the check above.
    EXPECT_LT(stage->hole().height(), 80);
    EXPECT_FALSE(stage->card()->geometry().intersects(sync));
    // Stepping to a stop outside the settings must take the stage out of the view again.
    GuidedTour::shared().go(4, *f.store);
    EXPECT_FALSE(view.tourStage());
    GuidedTour::shared().reset();
}

TEST(GeneralPane, DefaultsRoundTripAndTmuxHosting) {
    testing::StoreFixture f;
    MemoryPreferences defaults;
    // Stored before the pane is built, so the override field can be checked for showing a value it
    // did not write itself.
    defaults.set("cliPath", std::string("/opt/x/tolvane"));
    bool login = false;
    std::vector<bool> sets;
    GeneralSettings pane(*f.store, defaults, quietPlatform(&login, &sets));
    // Nothing is stored for this key yet, so the switch shows the default, which is on. The first
    // toggle therefore writes false.
    EXPECT_TRUE(pane.holdSwitch()->isOn());
    pane.holdSwitch()->toggle();
    EXPECT_EQ(defaults.boolean("holdToQuit"), false);
    settle();
    EXPECT_FALSE(pane.holdSwitch()->isOn());
    // The override field is looked up only after the advanced part is open, and the ASSERT guards
    // the reads that follow.
    pane.setAdvanced(true);
    ASSERT_TRUE(pane.overrideField());
    EXPECT_EQ(pane.overrideField()->text(), "/opt/x/tolvane");
    pane.overrideField()->setText("/usr/local/bin/tolvane");
    // The text reaches the defaults on the change itself, with no save step.
    EXPECT_EQ(defaults.string("cliPath"), "/usr/local/bin/tolvane");

    // A refused login change leaves the switch on what the system holds.
    pane.loginSwitch()->toggle();
    settle();
    // Exactly one request to turn on went out. The platform refused it, so its flag stayed false,
    // and the pane reads that flag back instead of trusting its own switch.
    EXPECT_EQ(sets, std::vector<bool>{true});
    EXPECT_FALSE(pane.login());
    EXPECT_FALSE(pane.loginSwitch()->isOn());
    ASSERT_TRUE(f.store->toast());
    EXPECT_TRUE(f.store->toast()->error);

    pane.tmuxSwitch()->toggle();
    settle();
    // The path after --app is the one that the platform's appPath returns, not a path found at run
    // time.
    EXPECT_EQ(f.runner->commands().back(), "server rehost app --app /opt/Tolvane/bin/Tolvane");
    settle();
    EXPECT_FALSE(pane.tmuxSwitch()->isOn()) << "the switch waits for the status feed";
}

TEST(GeneralPane, TmuxStatusTexts) {
    // The second argument separates two kinds of silence: with no server state, false means
    // nothing has come in yet and true means the host reports but says nothing of the server.
    EXPECT_EQ(GeneralSettings::tmuxStatus(std::nullopt, false), "waiting for status");
    EXPECT_EQ(GeneralSettings::tmuxStatus(std::nullopt, true), "not reporting");
    TmuxServer cli;
    cli.hosted_by = "cli";
    // A pending change adds its note after the host text and does not replace it.
    cli.rehost_pending = true;
    EXPECT_EQ(GeneralSettings::tmuxStatus(cli, true), "hosted by the CLI · switches when the server next starts");
    TmuxServer app;
    app.hosted_by = "app";
    EXPECT_EQ(GeneralSettings::tmuxStatus(app, true), "hosted by Tolvane");
    // A server entry with no host named in it is a third state, different from having no entry.
    EXPECT_EQ(GeneralSettings::tmuxStatus(TmuxServer{}, true), "not running");

    testing::StoreFixture f;
    f.store->setInventory(*json(R"([{"id":"mac","local":true}])").decode<std::vector<InventoryHost>>());
    f.frame("mac", R"({"id":"mac","tmux":{"server":{"hosted_by":"app"}}})");
    // The frame was stored under "mac", and the inventory marks that host as local, which is how
    // the lookup finds it.
    EXPECT_EQ(GeneralSettings::localServer(*f.store)->hosted_by, "app");
}

TEST(AppearancePane, ZoomAndIconRoundTrip) {
    const std::vector<QString> texts{"80%", "90%", "100%", "110%", "120%", "130%", "140%"};
    // The levels run from -2 to 4 in steps of 10%, so level -2 is index 0 and level 4 is index 6.
    for (int level = -2; level <= 4; ++level) EXPECT_EQ(AppearanceSettings::zoomText(level), texts[size_t(level + 2)]);
    // A level past the end takes the text of the nearest one, here that of level 4.
    EXPECT_EQ(AppearanceSettings::zoomText(9), "140%");
    EXPECT_EQ(AppearanceSettings::reduceMotionText(true), "On · from System");

    MemoryPreferences defaults;
    AppearanceSettings pane(defaults);
    const int before = ZoomState::shared().level();
    // The zoom is changed behind the pane's back, and the stepper has to follow it without being
    // told.
    ZoomState::shared().set(-1);
    EXPECT_EQ(pane.zoomStepper()->value(), -1);
    // And back: the stepper's buttons set the zoom, within -2...4.
    pane.zoomStepper()->plusButton()->accessiblePress();
    // The stepper stood at -1, so one press on plus gives 0, which reads as 100%.
    EXPECT_EQ(ZoomState::shared().level(), 0);
    EXPECT_EQ(pane.zoomStepper()->valueText()->text(), "100%");
    ZoomState::shared().set(4);
    pane.zoomStepper()->plusButton()->accessiblePress();
    // At the upper end the press changes nothing; the same is checked for minus at -2.
    EXPECT_EQ(ZoomState::shared().level(), 4);
    ZoomState::shared().set(-2);
    pane.zoomStepper()->minusButton()->accessiblePress();
    EXPECT_EQ(ZoomState::shared().level(), -2);
    ZoomState::shared().set(before);
    auto* picker = pane.findChild<AppIconPicker*>();
    ASSERT_TRUE(picker);
}

TEST(ProvidersPane, KeyTravelsOnStandardInputOnly) {
    testing::StoreFixture f;
    f.store->setInventory(*json(R"([{"id":"mac","local":true}])").decode<std::vector<InventoryHost>>());
    ProvidersSettings pane(*f.store);
    pane.show();
    settle();
    // The pane picks its host from the inventory, and the first call it made on being shown was
    // run against that host.
    EXPECT_EQ(pane.host(), "mac");
    ASSERT_FALSE(f.runner->calls.empty());
    EXPECT_EQ(f.runner->calls[0].host, "mac");
    pane.idField()->setText("endpoint");
    pane.nameField()->setText("My endpoint");
    pane.urlField()->setText("https://api.example.com/v1");
    // With id, name and address filled in, the missing key alone keeps the button off.
    EXPECT_FALSE(pane.saveButton()->isEnabled());
    pane.keyField()->setText("sk-secret");
    // Blanks are trimmed and empty entries dropped, so this text gives the two models a and b,
    // each with its own --model below.
    pane.modelsField()->setText(" a , b ,, ");
    EXPECT_TRUE(pane.saveButton()->isEnabled());
    // Drops the calls made while the pane loaded, so calls[0] is the save itself.
    f.runner->calls.clear();
    pane.save();
    settle();
    ASSERT_FALSE(f.runner->calls.empty());
    // The host travels as the words --host mac, and the call's own host stays empty. The key is in
    // none of these words; it shows up in the runner's inputs alone, once.
    const std::vector<std::string> expected{
        "providers",  "add",       "endpoint", "--name",  "My endpoint", "--base-url", "https://api.example.com/v1",
        "--wire-api", "responses", "--stdin",  "--model", "a",           "--model",    "b",
        "--host",     "mac"};
    EXPECT_EQ(f.runner->calls[0].words, expected);
    EXPECT_FALSE(f.runner->calls[0].host);
    EXPECT_EQ(f.runner->inputs, std::vector<std::string>{"sk-secret"});
    EXPECT_FALSE(pane.command().contains("sk-secret"));
    // The key is wiped after a save while the id stays, so the user can go on with the same
    // provider. Hiding the pane wipes a typed key as well.
    EXPECT_TRUE(pane.keyField()->text().isEmpty());
    EXPECT_EQ(pane.message(), "Provider saved");
    EXPECT_EQ(pane.idField()->text(), "endpoint");

    pane.keyField()->setText("sk-again");
    pane.hide();
    EXPECT_TRUE(pane.keyField()->text().isEmpty());
}

TEST(ProvidersPane, RowCommandsAndTheirShownLines) {
    testing::StoreFixture f;
    f.store->setInventory(*json(R"([{"id":"box","local":true}])").decode<std::vector<InventoryHost>>());
    f.runner->replies["providers ls"] =
        ok(json(R"({"providers":[{"id":"p1","base_url":"https://x","models":[{"id":"m1"}]},{"name":"Nameless"}]})"));
    f.runner->replies["providers test p1"] = testing::failure("unreachable", "no route", "check the URL");
    ProvidersSettings pane(*f.store);
    pane.show();
    settle();
    // The second entry has a name but no id, and it is still kept in the list.
    ASSERT_EQ(pane.providers().size(), 2u);
    f.runner->calls.clear();
    // Here the host is set on the call and not among its words, yet the line shown for copying
    // must still carry --host box.
    pane.perform({"providers", "test", "p1"}, "Connection succeeded", false);
    settle();
    EXPECT_EQ(f.runner->calls[0].host, "box");
    ASSERT_TRUE(pane.failure());
    // The copyable line names the host it ran against.
    EXPECT_EQ(pane.command(), "tolvane providers test p1 --host box");
    f.runner->calls.clear();
    // Removing takes two presses with the same id: the first sends nothing, the second runs the
    // command.
    pane.remove("p1");
    EXPECT_TRUE(f.runner->calls.empty()) << "the first press only arms";
    pane.remove("p1");
    settle();
    ASSERT_FALSE(f.runner->calls.empty());
    EXPECT_EQ(testing::joined(f.runner->calls[0].words), "providers rm p1 --host box");
    EXPECT_FALSE(f.runner->calls[0].host);
    EXPECT_EQ(pane.message(), "Provider removed");
    EXPECT_EQ(ProvidersSettings::modelIDs("a,b"), ProvidersSettings::modelIDs(" a , b "));
    EXPECT_TRUE(ProvidersSettings::modelIDs(" , ,\t").empty());
}

TEST(ProvidersPane, NoHostMeansNoHostAnywhere) {
    testing::StoreFixture f;
    ProvidersSettings pane(*f.store);
    pane.show();
    settle();
    // Without an inventory the host is empty, and it must then be left out altogether: no host on
    // the call and no --host word without a value.
    EXPECT_EQ(pane.host(), "");
    EXPECT_FALSE(f.runner->calls[0].host);
    f.runner->calls.clear();
    pane.perform({"providers", "rm", "p"}, "Provider removed", true);
    settle();
    EXPECT_EQ(testing::joined(f.runner->calls[0].words), "providers rm p");
}

TEST(FrameworkPane, SeedsKindsAndSaves) {
    auto setting = [](std::string_view text) { return *json(text).decode<FrameworkSetting>(); };
    // The text comes from the value if there is one, then from the default, and is empty if both
    // are missing. A whole number loses its fraction, so 5.0 becomes "5".
    EXPECT_EQ(FrameworkSettingRow::seed(setting(R"({"key":"a","value":"true"})")), "true");
    EXPECT_EQ(FrameworkSettingRow::seed(setting(R"({"key":"a","value":5.0})")), "5");
    EXPECT_EQ(FrameworkSettingRow::seed(setting(R"({"key":"a","default":false})")), "false");
    EXPECT_EQ(FrameworkSettingRow::seed(setting(R"({"key":"a"})")), "");
    // The type bool wins over a list of choices. For other types the mere presence of the list
    // decides, even an empty one, and the type is matched by case, so "Bool" ends up as plain
    // text.
    EXPECT_EQ(FrameworkSettingRow::kind(setting(R"({"type":"bool","enum":["x"]})")), FrameworkSettingRow::Kind::toggle);
    EXPECT_EQ(FrameworkSettingRow::kind(setting(R"({"type":"number","enum":[]})")), FrameworkSettingRow::Kind::choice);
    EXPECT_EQ(FrameworkSettingRow::kind(setting(R"({"type":"Bool"})")), FrameworkSettingRow::Kind::text);

    testing::StoreFixture f;
    FrameworkSettingRow number(*f.store, setting(R"({"key":"depth","type":"number","value":1})"));
    // A negative number looks like an option on a command line; the two dashes in front of the
    // value in the expected command keep it a value.
    number.setValue("-5");
    number.save();
    FrameworkSettingRow empty(*f.store, setting(R"({"key":"note"})"));
    empty.save();
    // Without a key there is nothing to name in the command, so saving must send none; the
    // expected list below has two entries for three saves.
    FrameworkSettingRow keyless(*f.store, setting(R"({"type":"number"})"));
    keyless.save();
    settle();
    std::vector<std::string> saves;
    // The rows may cause other commands as well, so the saves are picked out by their first words.
    for (const std::string& c : f.runner->commands()) {
        if (c.starts_with("framework settings")) saves.push_back(c);
    }
    EXPECT_EQ(saves, (std::vector<std::string>{"framework settings depth -- -5", "framework settings note -- "}));

    // With nothing installed the list still has an entry, so front() is valid and the chooser has
    // something to show.
    EXPECT_EQ(FrameworkSettings::entries({}, {}).front().name, "none");
    EXPECT_EQ(FrameworkSettings::subtitle(*json(R"({"version":"1.2","source":"git"})").decode<FrameworkEntry>()),
              "1.2 · git");
    f.runner->replies["framework validate"] = ok(json(R"({"checks":[{"id":"x","level":"fail"}]})"));
    FrameworkSettings section(*f.store, {}, true);
    // waitFor() runs the event loop until the coroutine is done, so the checks can be read on the
    // next line.
    QCoro::waitFor(section.validate());
    ASSERT_TRUE(section.checks());
    EXPECT_EQ(section.checks()->size(), 1u);
}

// The argument must be a JSON array, as it is pasted in as the value of settings. The identity
// stays the same in each description, so the tests change the settings and nothing else.
FrameworkDescribe frameworkWith(std::string_view settings) {
    return *json(R"({"identity":"lanes@1","settings":)" + std::string(settings) + "}").decode<FrameworkDescribe>();
}

// The section's setting rows as shown, top to bottom.
std::vector<FrameworkSettingRow*> shownFrameworkRows(FrameworkSettings& section) {
    // Rows that were dropped are deleted later through the event loop; settling first keeps them
    // out of the list.
    settle();
    std::vector<FrameworkSettingRow*> rows;
    for (auto* row : section.findChildren<FrameworkSettingRow*>()) {
        // isVisible() needs the section itself to be shown, so callers show it first.
        if (row->isVisible()) rows.push_back(row);
    }
    // findChildren() follows the order of the child list, which says nothing about the layout once
    // rows are moved or reused. The position in the section gives the order a user sees.
    std::ranges::sort(rows, {}, [&](QWidget* row) { return row->mapTo(&section, QPoint()).y(); });
    return rows;
}

TEST(FrameworkPane, ValidateKeepsTheTypedTextAndFocus) {
    testing::StoreFixture f;
    f.store->setFramework(frameworkWith(R"([{"key":"note","value":"old"}])"));
    // The store reloads the description after validating; the stored value moved meanwhile.
    f.runner->replies["framework describe"] =
        ok(json(R"({"identity":"lanes@1","settings":[{"key":"note","value":"new"}]})"));
    f.runner->replies["framework validate"] = ok(json(R"({"checks":[{"id":"x","level":"fail"}]})"));
    FrameworkSettings section(*f.store, {}, true);
    section.show();
    section.activateWindow();
    settle();
    // The pointer is kept so that the same widget can be recognised later: a new field filled with
    // the old text would still lose the cursor and the selection.
    QLineEdit* edit = section.findChild<TField*>()->lineEdit();
    edit->setFocus();
    edit->setText("typed, not saved");
    // The second round runs with a list of checks already on screen, which shows that the new list
    // replaces the old one.
    for (int i = 0; i < 2; ++i) {
        QCoro::waitFor(section.validate());
        settle();
    }
    // The store did take the new value, so the field keeps its text in spite of a changed setting
    // and not because nothing was reloaded.
    EXPECT_EQ(f.store->framework().settings->front().value, json(R"("new")"));
    QLineEdit* shown = section.findChild<TField*>()->lineEdit();
    EXPECT_EQ(shown, edit);
    EXPECT_EQ(shown->text(), "typed, not saved");
    EXPECT_TRUE(shown->hasFocus());
    EXPECT_EQ(section.findChildren<CheckList*>().size(), 1);
    EXPECT_FALSE(section.validating());
}

TEST(FrameworkPane, SavingOneSettingKeepsTheTextTypedInAnother) {
    testing::StoreFixture f;
    f.store->setFramework(frameworkWith(R"([{"key":"note","value":"old"},{"key":"fast","type":"bool"}])"));
    f.runner->replies["framework describe"] = ok(json(
        R"({"identity":"lanes@1","settings":[{"key":"note","value":"old"},{"key":"fast","type":"bool","value":true}]})"));
    FrameworkSettings section(*f.store, {}, true);
    section.show();
    settle();
    QLineEdit* edit = section.findChild<TField*>()->lineEdit();
    edit->setText("typed, not saved");
    // The switch has no stored value and starts off, so the toggle saves true.
    section.findChild<TSwitch*>()->toggle();
    settle();
    const auto commands = f.runner->commands();
    // One save and one reload, in that order: the reload has to come second to bring back the
    // value just saved.
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0], "framework settings fast -- true");
    EXPECT_EQ(commands[1], "framework describe");
    EXPECT_EQ(f.store->framework().settings->back().value, json("true"));
    QLineEdit* shown = section.findChild<TField*>()->lineEdit();
    EXPECT_EQ(shown, edit);
    EXPECT_EQ(shown->text(), "typed, not saved");
    const auto rows = shownFrameworkRows(section);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->value(), "typed, not saved");
    EXPECT_EQ(rows[1]->value(), "true");
}

TEST(FrameworkPane, RowsFollowTheKeysOfEachReload) {
    struct Case {
        const char* before;
        const char* after;
        std::vector<std::string> shown;  // keys, top to bottom
        std::vector<std::string> kept;   // keys whose row (and its text) survives
    };
    // In the first case "a" goes, "b" keeps its row with the typed text, and "c" is new and shows
    // its seed. The second case swaps the order and changes the stored value of "b", and both rows
    // must still survive.
    const Case cases[] = {
        {R"([{"key":"a"},{"key":"b"}])", R"([{"key":"b"},{"key":"c","value":"seed"}])", {"b", "c"}, {"b"}},
        {R"([{"key":"a"},{"key":"b"}])", R"([{"key":"b","value":"2"},{"key":"a"}])", {"b", "a"}, {"a", "b"}},
        {R"([{"key":"a"}])", "[]", {}, {}},
        {"[]", R"([{"key":"a","value":"seed"}])", {"a"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
        testing::StoreFixture f;
        f.store->setFramework(frameworkWith(c.before));
        FrameworkSettings section(*f.store, {}, true);
        section.show();
        // A QPointer turns null when its row is deleted, so the map can be asked later whether an
        // old row is really gone.
        std::map<std::string, QPointer<FrameworkSettingRow>> before;
        for (auto* row : shownFrameworkRows(section)) {
            // The typed text marks the old rows; a row built anew would show its seed instead.
            row->setValue("typed");
            before[*row->item().key] = row;
        }
        f.store->setFramework(frameworkWith(c.after));
        std::vector<std::string> shown;
        for (auto* row : shownFrameworkRows(section)) {
            const std::string key = *row->item().key;
            shown.push_back(key);
            const bool kept = std::ranges::find(c.kept, key) != c.kept.end();
            const auto old = before.find(key);
            // Compares the widget itself as well as its text below, so a rebuilt row with copied
            // text does not pass as kept.
            EXPECT_EQ(old != before.end() && old->second == row, kept) << key;
            EXPECT_EQ(row->value(), kept ? "typed" : "seed") << key;
        }
        EXPECT_EQ(shown, c.shown);
        for (const auto& [key, row] : before) {
            if (std::ranges::find(c.shown, key) == c.shown.end()) {
                EXPECT_FALSE(row) << key;
            }
        }
        const auto texts = section.findChildren<TText*>();
        const auto none = std::ranges::find(texts, QStringLiteral("None for this framework"), &TText::text);
        ASSERT_NE(none, texts.end());
        // The note stays among the children all the time, and just its visibility changes with the
        // number of rows.
        EXPECT_EQ((*none)->isVisible(), c.shown.empty());
    }
}

TEST(FrameworkPane, SitsInsideTheDefaultsOverrides) {
    testing::StoreFixture f;
    f.store->setSettingsTab("Defaults");
    // The overrides are opened in the store before the view is built, so the section has to be
    // there from the start.
    f.store->setSettingsOverridesOpen(true);
    SettingsView view(*f.store);
    settle();
    auto* pane = view.findChild<DefaultsSettings*>();
    ASSERT_TRUE(pane);
    auto* section = pane->findChild<FrameworkSettings*>();
    ASSERT_TRUE(section);
    EXPECT_EQ(pane->frameworkSection(), section);
    // The section must lie in the part that folds away with the disclosure, not merely somewhere
    // in the same pane.
    EXPECT_TRUE(pane->findChild<TDisclosure*>()->content()->isAncestorOf(section));
}

TEST(AboutPaneTest, VersionsAndShippedTexts) {
    BundleInfo bare;
    // Without version entries the line falls back to a development name and a dash.
    EXPECT_EQ(AboutPane::versionLine(bare), "Tolvane Development · CLI —");
    bare.info["CFBundleShortVersionString"] = "1.4";
    bare.info["TolvaneCLIVersion"] = "1.2.0";
    EXPECT_EQ(AboutPane::versionLine(bare), "Tolvane 1.4 · CLI 1.2.0");
    // A version passed in wins over the one in the bundle, 1.3.0 over 1.2.0.
    EXPECT_EQ(AboutPane::versionLine(bare, "1.3.0"), "Tolvane 1.4 · CLI 1.3.0");
    QTemporaryDir dir;
    // The stream is a temporary, so the file is written out and closed at the end of the
    // statement, before it is read.
    std::ofstream(dir.filePath("Terminal-Licenses.txt").toStdString()) << "MIT licence";
    // These bytes are not valid UTF-8, so the document counts as unreadable and the text that
    // points to the file is given instead.
    std::ofstream(dir.filePath("THIRD_PARTY_NOTICES.txt").toStdString()) << "\xff\xfe broken";
    const std::string folder = dir.path().toStdString();
    EXPECT_EQ(AboutDocuments::text(AboutDocument::licenses, folder), "MIT licence");
    EXPECT_EQ(AboutDocuments::text(AboutDocument::notices, folder), "See app/Resources/THIRD_PARTY_NOTICES.txt");
    EXPECT_EQ(AboutDocuments::text(AboutDocument::notices, ""), "See app/Resources/THIRD_PARTY_NOTICES.txt");
    AboutPane pane(nullptr, bare, {}, folder);
    pane.open(AboutDocument::licenses);
    EXPECT_EQ(pane.document(), AboutDocument::licenses);
    pane.close();
    EXPECT_FALSE(pane.document());
}

// About and General name the same backend version: the one the running tool reports, also
// when the application carries no tool of its own, and also after it changes.
TEST(AboutPaneTest, BackendVersionAgreesWithGeneral) {
    testing::StoreFixture f;
    f.store->setCliVersion("1.2.0");
    MemoryPreferences defaults;
    bool login = false;
    std::vector<bool> sets;
    const BundleInfo carriesNone;
    AboutPane about(f.store.get(), carriesNone);
    // General is built anew on each call and so reads the current version, while the About pane
    // stays the same object and has to follow the change by itself.
    const auto generalVersion = [&] {
        GeneralSettings general(*f.store, defaults, quietPlatform(&login, &sets));
        auto* text = general.findChild<TText*>(QStringLiteral("cliVersionText"));
        return text ? text->text() : QString();
    };
    EXPECT_EQ(about.versionText()->text(), "Tolvane Development · CLI " + generalVersion());
    EXPECT_EQ(generalVersion(), "1.2.0");
    f.store->setCliVersion("1.3.0");
    EXPECT_EQ(about.versionText()->text(), "Tolvane Development · CLI " + generalVersion());
}

TEST(LoginItemTest, AutostartEntryIsWrittenAndRemoved) {
    QTemporaryDir dir;
    // Both variables are set, and the home folder does not exist, so the entry can be written only
    // if the XDG folder wins.
    const Environment env{{"XDG_CONFIG_HOME", dir.path().toStdString()}, {"HOME", "/nonexistent"}};
    // Two layers of escaping add up. Quoting puts one backslash before a quote, a dollar sign or a
    // backslash, and the desktop file's string rule then doubles each backslash, so a single one
    // ends up as four. A percent sign is doubled, as it would otherwise start a field code.
    EXPECT_EQ(LoginItem::quoteExec(R"(/opt/my "app"/$x\y%)"), R"("/opt/my \\"app\\"/\\$x\\\\y%%")");
    ASSERT_TRUE(LoginItem::set(env, "local.tolvane.app", "/opt/Tolvane/bin/Tolvane", true));
    EXPECT_TRUE(LoginItem::enabled(env, "local.tolvane.app"));
    const std::string text = testing::readFile(LoginItem::file(env, "local.tolvane.app"));
    EXPECT_NE(text.find("Exec=\"/opt/Tolvane/bin/Tolvane\"\n"), std::string::npos);
    // A relative XDG_CONFIG_HOME is ignored, as the base directory rules ask, and the folder falls
    // back to .config under the home folder.
    EXPECT_EQ(LoginItem::folder({{"XDG_CONFIG_HOME", "relative"}, {"HOME", "/home/ada"}}),
              "/home/ada/.config/autostart");
    // Removing the entry needs no program path, just the same id that it was written under.
    ASSERT_TRUE(LoginItem::set(env, "local.tolvane.app", "", false));
    EXPECT_FALSE(LoginItem::enabled(env, "local.tolvane.app"));
}

TEST(SettingsGrabs, EveryPaneDraws) {
    testing::StoreFixture f;
    f.store->setWrittenFiles({"/home/ada/.config/systemd/user/tolvane-tmux.service"});
    for (const char* tab : SettingsView::panes) {
        f.store->setSettingsTab(tab);
        // A new view for each tab means that each pane is drawn as the first one of its window,
        // not switched to from another.
        SettingsView view(*f.store);
        expectGrab(view);
        EXPECT_EQ(view.paneKind(), QString::fromLatin1(tab)) << tab;
    }
}

}  // namespace
}  // namespace tolvane
