#pragma once

// The application: the one store, the main window with its root view, toolbar and menus, the
// delegate, and the start-up task that launches the store.

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <memory>

#include "Tolvane/Platform/ProcessEnvironment.h"
#include "Tolvane/Shell/MainWindow.h"
#include "Tolvane/Shell/SystemEvents.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

class HeldKeyWatch;
class KeyRouter;
class ShellState;

class AppDelegate;
class LauncherBadge;
class Preferences;
class ShellState;
class SingleInstance;

class TolvaneApp : public QObject {
    Q_OBJECT
public:
    struct Parts {
        Environment env;
        Preferences* preferences = nullptr;       // default: the standard user defaults
        std::shared_ptr<CLIRunner> runner;        // default: the store chooses
        std::unique_ptr<SystemEvents> events;     // default: the desktop's, over D-Bus
        std::unique_ptr<StorePlatform> platform;  // default: the store's own
        ShellState* shell = nullptr;              // default: the shared window state
    };
    explicit TolvaneApp(Parts parts, QObject* parent = nullptr);
    ~TolvaneApp() override;

    TolvaneStore& store() const { return *store_; }
    MainWindow& window() const { return *window_; }
    AppDelegate& delegate() const { return *delegate_; }

    // Shows the main window and runs the start-up task.
    void start();
    QCoro::Task<void> startup();
    // The one quit path: shuts the store down, then ends the event loop.
    void quit();
    // A second launch asked for the window.
    void reopen();

private:
    Environment env_;
    // The shell actions' and hold-to-quit's ties to the settings window, power watch and quit.
    void wireActions();

    std::unique_ptr<SystemEvents> events_;
    QPointer<KeyRouter> router_;
    QPointer<HeldKeyWatch> heldKeys_;
    ShellState* shell_ = nullptr;
    std::unique_ptr<TolvaneStore> store_;
    std::shared_ptr<LauncherBadge> badge_;
    AppDelegate* delegate_ = nullptr;
    QPointer<MainWindow> window_;
    bool quitting_ = false;
};

}  // namespace tolvane
