#pragma once

// The main window: the root view with the toolbar and the menu bar, its title, and the facts
// the chat's visibility is computed from.

#include <QMainWindow>
#include <functional>

#include "Tolvane/Shell/RootView.h"
#include "Tolvane/Shell/ShellMenus.h"

namespace tolvane {

class LauncherBadge;
class ShellToolbar;

// Whether the chat counts as visible: the main window is shown, not minimised, exposed on
// screen, and the screen is not locked.
struct WindowFacts {
    bool shown = false;
    bool minimised = false;
    bool exposed = false;
    bool locked = false;
};
bool chatVisible(const WindowFacts& facts);

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(TolvaneStore& store, ShellState& shell, RootViewHooks rootHooks, ShellMenusHooks menuHooks,
               LauncherBadge* badge = nullptr, QWidget* parent = nullptr);

    RootView* root() const { return root_; }
    ShellMenus* menus() const { return menus_; }
    ShellToolbar* toolbar() const { return toolbar_; }
    // The window's own state now (the lock is the caller's).
    WindowFacts facts() const;
    // Shows, raises and activates the window (a second launch, the launcher).
    void bringForward();

Q_SIGNALS:
    // Shown, hidden, minimised, restored, exposed or covered.
    void visibilityMayHaveChanged();
    // The window was asked to close (its close button, Close Window): the application quits.
    void quitRequested();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void retitle();
    RootView* root_;
    ShellMenus* menus_;
    ShellToolbar* toolbar_;
    LauncherBadge* badge_;
    ShellState& shell_;
};

}  // namespace tolvane
