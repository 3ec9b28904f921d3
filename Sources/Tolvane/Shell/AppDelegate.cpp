/*
 * Turns desktop events into calls on the store: waking, visibility, health updates and evacuation
 * offers. setStore() must come before install(), which does nothing without a store, while
 * setWindow() may come on either side of it. From then on the system signals, the window's
 * notifier and a repeating timer drive the handlers, which reach the store only while it still
 * exists.
 */
#include "Tolvane/Shell/AppDelegate.h"

#include <QDateTime>
#include <algorithm>

#include "Tolvane/Hosts/PowerWatch.h"
#include "Tolvane/Shell/SystemEvents.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

AppDelegate::AppDelegate(SystemEvents* events, DelegateHooks hooks, QObject* parent)
    : QObject(parent), events_(events), hooks_(std::move(hooks)) {
    healthTimer_.setInterval(5000);
    connect(&healthTimer_, &QTimer::timeout, this, &AppDelegate::healthTick);
}

AppDelegate::~AppDelegate() = default;

double AppDelegate::now() const {
    if (hooks_.now) return hooks_.now();
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

void AppDelegate::offer(const std::string& reason) {
    // store_ is a QPointer and reads null once the store is destroyed, so a late event ends here.
    if (!store_) return;
    if (hooks_.offer) hooks_.offer(reason, *store_);
    else PowerWatch::offer(reason, *store_);
}

void AppDelegate::setWindow(QObject* notifier, std::function<WindowFacts()> facts) {
    window_ = notifier;
    facts_ = std::move(facts);
    // Before install() the notifier is only remembered and install() connects it; afterwards it
    // has to be connected here.
    if (installed_ && notifier) {
        connect(notifier, SIGNAL(visibilityMayHaveChanged()), this, SLOT(updateVisibility()));
    }
}

void AppDelegate::install() {
    if (installed_ || !store_) return;
    installed_ = true;
    if (hooks_.dumpMenu && hooks_.dumpMenu()) {
        QTimer::singleShot(500, this, [this] { Q_EMIT dumpMenuRequested(); });
    }
    if (events_) {
        connect(events_, &SystemEvents::didWake, this, [this] {
            if (store_) store_->wake();
        });
        connect(events_, &SystemEvents::willSleep, this, [this] {
            offer("This computer is going to sleep");
            // Comes after the offer, because sleepHandled() is what lets a delayed suspend go on.
            if (events_) events_->sleepHandled();
        });
        connect(events_, &SystemEvents::lockChanged, this, [this] { updateVisibility(); });
        connect(events_, &SystemEvents::screensAsleep, this, [this] {
            if (events_ && events_->powerState().onBattery) offer("Display sleeping on battery");
        });
        connect(events_, &SystemEvents::networkChanged, this, &AppDelegate::networkUpdate);
        events_->start();
    }
    if (window_) connect(window_, SIGNAL(visibilityMayHaveChanged()), this, SLOT(updateVisibility()));
    healthTimer_.start();
}

void AppDelegate::updateVisibility() {
    if (!store_) return;
    WindowFacts facts = facts_ ? facts_() : WindowFacts{};
    facts.locked = events_ && events_->screenLocked();
    store_->visibility(chatVisible(facts), facts.locked);
}

void AppDelegate::networkUpdate(bool up) {
    // Only a change from up to down counts, so repeated down reports add nothing.
    if (networkWasUp_ && !up) {
        const double t = now();
        // Drops that are 600 seconds old leave the list: with drops at 0, 300 and 600, the one at
        // 0 goes and two remain.
        std::erase_if(networkDrops_, [t](double d) { return t - d >= 600; });
        networkDrops_.push_back(t);
        if (EvacuateOfferPolicy::network(networkDrops_, t)) offer("Network dropped three times");
    }
    networkWasUp_ = up;
}

void AppDelegate::healthTick() {
    if (!store_) return;
    if (events_) {
        const PowerState power = events_->powerState();
        // An unknown level makes no offer. The test runs on every tick, and nothing here remembers
        // an earlier offer.
        if (power.onBattery && power.level && *power.level <= 15) offer("Battery at 15% or less");
    }
    store_->updateHealth(now());
}

void AppDelegate::terminate() {
    if (store_) store_->shutdown();
    healthTimer_.stop();
}

}  // namespace tolvane

#include "moc_AppDelegate.cpp"
