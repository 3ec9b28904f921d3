#include <gtest/gtest.h>

#include <QCoroTask>
#include <QImage>
#include <QKeyEvent>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include "Tolvane/Actions/ShellActions.h"
#include "Tolvane/DesignSystem/Surfaces/Sheet.h"
#include "Tolvane/Platform/Preferences.h"
#include "Tolvane/Shell/AppDelegate.h"
#include "Tolvane/Shell/AppTestSupport.h"
#include "Tolvane/Shell/MainWindow.h"
#include "Tolvane/Shell/ShellSettingsWindow.h"
#include "Tolvane/Shell/TolvaneApp.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/StoreTestSupport.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {
namespace {

using testing::AppFixture;

TEST(Startup, LaunchesTheMockStoreAndShowsTheWorkingWindow) {
    AppFixture f;
    f.app->window().show();
    QCoro::waitFor(f.app->startup());
    EXPECT_TRUE(f.app->delegate().installed());
    EXPECT_FALSE(f.app->store().onboarding());
    EXPECT_EQ(f.app->store().hosts().size(), 3u);
    EXPECT_EQ(f.app->window().root()->contentKind(), RootContent::working);
    EXPECT_TRUE(f.app->window().windowTitle().startsWith(QStringLiteral("Needs You — Tolvane")) ||
                f.app->window().windowTitle().contains(QStringLiteral("Needs You — Tolvane")));
    const QImage grab = f.app->window().grab().toImage();
    EXPECT_EQ(grab.size(), f.app->window().size());
    EXPECT_GE(grab.width(), 700);
    // The delegate is installed once, however often the start-up task runs.
    QCoro::waitFor(f.app->startup());
    EXPECT_TRUE(f.app->delegate().installed());
}

// The first keys at start are on the sidebar's filter: placed before the window shows, so that
// activating it announces that field.
TEST(Startup, TheFirstKeysAreOnTheFilter) {
    AppFixture f;
    f.app->start();
    QCoro::waitFor(f.app->startup());
    QWidget* first = f.app->window().focusWidget();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->accessibleName(), QStringLiteral("Filter"));
    EXPECT_TRUE(first->isVisible());
}

TEST(Startup, SheetsGoToTheSettingsWindowOnlyWhileItIsOpen) {
    AppFixture f;
    f.app->window().show();
    QCoro::waitFor(f.app->startup());
    TolvaneStore& store = f.app->store();
    store.setSheet(AppSheet::addHost());
    EXPECT_TRUE(f.app->window().root()->presentedSheet());
    store.setSettingsOpen(true);
    ShellSettingsWindow& settings = ShellSettingsWindow::shared();
    EXPECT_TRUE(settings.isVisible());
    EXPECT_FALSE(f.app->window().root()->presentedSheet());
    EXPECT_TRUE(settings.presentedSheet());
    EXPECT_EQ(settings.width(), 720);
    ASSERT_TRUE(settings.sheetStage()->sheet());
    EXPECT_EQ(settings.sheetStage()->sheet()->frameWidth(), 480);
    const int generation = settings.contentGeneration();
    settings.show(store);  // already visible: only fronted
    EXPECT_EQ(settings.contentGeneration(), generation);
    settings.close();
    EXPECT_FALSE(store.settingsOpen());
    EXPECT_FALSE(settings.presentedSheet());
    EXPECT_TRUE(f.app->window().root()->presentedSheet());
    store.setSettingsOpen(true);
    EXPECT_EQ(settings.contentGeneration(), generation + 1);
    store.setSettingsOpen(false);
    EXPECT_FALSE(settings.isVisible());
    EXPECT_GE(settings.height(), 480);
    EXPECT_LE(settings.height(), 800);
}

// Nothing on this desktop shows an application without a window: closing the main window, by
// its close button or by Close Window, quits as Quit does.
TEST(Startup, ClosingTheMainWindowQuits) {
    for (const bool command : {false, true}) {
        AppFixture f;
        f.app->window().show();
        QCoro::waitFor(f.app->startup());
        QTimer::singleShot(0, qApp, [&] {
            if (command) ShellActions::perform(ShortcutID::closeWindow, f.app->store(), f.shell, 0);
            else f.app->window().close();
        });
        // Only a failure reaches this: the quit ends the loop first.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
        guard.start(5000);
        EXPECT_EQ(QCoreApplication::exec(), 0) << command;
        EXPECT_TRUE(f.app->window().isVisible()) << "the quit, not the close, ends the window";
    }
}

// A held Ctrl+W closes the Settings window, and its repeats, which then reach the main window,
// close nothing more: only a fresh press closes the main window, which quits. After the focus
// moved, the platform may deliver the repeats unmarked, each as a release and a press at the
// same instant.
TEST(Startup, AHeldCtrlWNeverGoesOnToQuit) {
    for (const bool marked : {true, false}) {
        SCOPED_TRACE(marked ? "repeats marked" : "repeats unmarked");
        AppFixture f;
        MainWindow& main = f.app->window();
        main.show();
        QCoro::waitFor(f.app->startup());
        QSignalSpy quits(&main, &MainWindow::quitRequested);
        TolvaneStore& store = f.app->store();
        store.setSettingsOpen(true);
        ShellSettingsWindow& settings = ShellSettingsWindow::shared();
        ASSERT_TRUE(settings.isVisible());
        const auto keyTo = [](QWidget& window, QEvent::Type type, bool repeat, quint64 at) {
            QApplication::setActiveWindow(&window);
            QCoreApplication::processEvents();
            QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
            QKeyEvent key(type, Qt::Key_W, Qt::ControlModifier, QString(), repeat);
            key.setTimestamp(at);
            QApplication::sendEvent(focus, &key);
        };
        keyTo(settings, QEvent::KeyPress, false, 1000);
        EXPECT_FALSE(settings.isVisible());
        EXPECT_FALSE(store.settingsOpen());
        for (quint64 at : {1500, 1540, 1580}) {
            keyTo(main, QEvent::KeyRelease, marked, at);
            keyTo(main, QEvent::KeyPress, marked, at);
        }
        EXPECT_EQ(quits.count(), 0);
        keyTo(main, QEvent::KeyRelease, false, 1700);
        keyTo(main, QEvent::KeyPress, false, 2400);
        EXPECT_EQ(quits.count(), 1);
    }
}

// Closing Settings gives the keys back to the main window, its focused control with them, also
// where nothing else would activate it (no window manager).
TEST(SettingsWindow, ClosingItGivesTheKeysBackToTheMainWindow) {
    AppFixture f;
    MainWindow& main = f.app->window();
    main.show();
    QCoro::waitFor(f.app->startup());
    TolvaneStore& store = f.app->store();
    store.setSettingsOpen(true);
    ShellSettingsWindow& settings = ShellSettingsWindow::shared();
    ASSERT_TRUE(settings.isVisible());
    QApplication::setActiveWindow(&settings);
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), &settings);
    store.setSettingsOpen(false);  // Escape
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_FALSE(settings.isVisible());
    EXPECT_EQ(QApplication::activeWindow(), &main);
    EXPECT_TRUE(QApplication::focusWidget()) << "the keys are on something";
}

TEST(SettingsWindow, KeepsItsFrameWhenHiddenAndWhenTheAppQuits) {
    constexpr std::string_view key = "TolvaneSettings";
    Preferences& defaults = Preferences::standard();
    const auto kept = defaults.string(key);
    testing::StoreFixture f;
    ShellSettingsWindow window;
    const auto frameText = [&] {
        const QRect g = window.geometry();
        return QStringLiteral("%1 %2 %3 %4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height()).toStdString();
    };
    // Ordered out (Escape, the tour, the settings command), not closed.
    window.show(*f.store);
    window.move(40, 50);
    defaults.remove(key);
    window.orderOut();
    EXPECT_EQ(defaults.string(key), frameText());
    // Quitting while it is open.
    window.show(*f.store);
    window.move(90, 70);
    defaults.remove(key);
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(defaults.string(key), frameText());
    window.orderOut();
    if (kept) defaults.set(key, *kept);
    else defaults.remove(key);
}

}  // namespace
}  // namespace tolvane
