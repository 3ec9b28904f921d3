#pragma once

// Connects the desktop to the store once it has launched: system events, the chat's visibility
// from the main window's own state, network drops, the 5-second health tick, termination and
// reopening.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "Tolvane/Shell/MainWindow.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

class SystemEvents;
class TolvaneStore;

struct DelegateHooks {
    std::function<double()> now;                                          // seconds since 1970
    std::function<void(const std::string& reason, TolvaneStore&)> offer;  // the evacuation offer
    std::function<bool()> dumpMenu;                                       // TOLVANE_DUMP_MENU is "1"
};

class AppDelegate : public QObject {
    Q_OBJECT
public:
    AppDelegate(SystemEvents* events, DelegateHooks hooks = {}, QObject* parent = nullptr);
    ~AppDelegate() override;

    TolvaneStore* store() const { return store_; }
    void setStore(TolvaneStore* store) { store_ = store; }
    // The main window whose state decides the chat's visibility.
    void setWindow(QObject* notifier, std::function<WindowFacts()> facts);
    bool installed() const { return installed_; }

    // Connects the system events and starts the health timer; once, and only with a store.
    void install();
    void networkUpdate(bool up);
    void healthTick();
    // Shuts the store down and stops everything started by install().
    void terminate();

    const std::vector<double>& networkDrops() const { return networkDrops_; }
    QTimer& healthTimer() { return healthTimer_; }

public Q_SLOTS:
    // Reports the main window's visibility to the store.
    void updateVisibility();

Q_SIGNALS:
    void dumpMenuRequested();

private:
    double now() const;
    void offer(const std::string& reason);

    SystemEvents* events_;
    DelegateHooks hooks_;
    QPointer<TolvaneStore> store_;
    QPointer<QObject> window_;
    std::function<WindowFacts()> facts_;
    bool installed_ = false;
    bool networkWasUp_ = true;
    std::vector<double> networkDrops_;
    QTimer healthTimer_;
};

}  // namespace tolvane
