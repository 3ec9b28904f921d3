/*
 * Listens on the system and session buses and to Qt's network information, and turns what it hears
 * into the SystemEvents signals. Sleep follows a cycle: a delay lock is taken at start, held while
 * willSleep is handled, released by sleepHandled(), and taken again on resume. Power state is not
 * tracked but read from UPower on each request. A source that is not available leaves its signals
 * silent, and the others still work.
 */
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QNetworkInformation>
#include <QVariantMap>
#include <cmath>

#include "Tolvane/Shell/SystemEvents.h"

namespace tolvane {

namespace {

const QString login1 = QStringLiteral("org.freedesktop.login1");
const QString login1Path = QStringLiteral("/org/freedesktop/login1");
const QString login1Manager = QStringLiteral("org.freedesktop.login1.Manager");
const QString upower = QStringLiteral("org.freedesktop.UPower");
const QString mutterDisplay = QStringLiteral("org.gnome.Mutter.DisplayConfig");

// Reads one property and waits for the reply. An invalid QVariant means the service or the
// property could not be read, so callers test isValid() before they trust a false or a zero.
QVariant busProperty(const QString& service, const QString& path, const QString& interface, const QString& name) {
    QDBusInterface props(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                         QDBusConnection::systemBus());
    if (!props.isValid()) return {};
    QDBusReply<QDBusVariant> reply = props.call(QStringLiteral("Get"), interface, name);
    return reply.isValid() ? reply.value().variant() : QVariant();
}

}  // namespace

DBusSystemEvents::DBusSystemEvents(QObject* parent) : SystemEvents(parent) {}

void DBusSystemEvents::start() {
    QDBusConnection system = QDBusConnection::systemBus();
    if (system.isConnected()) {
        system.connect(login1, login1Path, login1Manager, QStringLiteral("PrepareForSleep"), this,
                       SLOT(prepareForSleep(bool)));
        // logind waits only for locks that exist before it announces the sleep, so the first one
        // is taken now and not when the signal arrives.
        takeDelayLock();
    }
    QDBusConnection session = QDBusConnection::sessionBus();
    if (session.isConnected()) {
        session.connect(QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("ActiveChanged"), this,
                        SLOT(activeChanged(bool)));
        // Only GNOME publishes the displays' power state; elsewhere the screensaver stands in.
        session.connect(mutterDisplay, QStringLiteral("/org/gnome/Mutter/DisplayConfig"),
                        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"), this,
                        SLOT(displayPropertiesChanged(QString, QVariantMap, QStringList)));
    }
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        QNetworkInformation* info = QNetworkInformation::instance();
        connect(info, &QNetworkInformation::reachabilityChanged, this, [this](QNetworkInformation::Reachability r) {
            // Only Online counts as up; a link that reaches just the local network or site is
            // reported as down.
            Q_EMIT networkChanged(r == QNetworkInformation::Reachability::Online);
        });
    }
}

// Asks logind for a file descriptor that holds back a suspend for as long as it stays open.
// Keeping it in delayLock_ keeps it open. When the call fails, nothing new is stored and the
// suspend is not delayed by this call.
void DBusSystemEvents::takeDelayLock() {
    QDBusInterface manager(login1, login1Path, login1Manager, QDBusConnection::systemBus());
    if (!manager.isValid()) return;
    QDBusReply<QDBusUnixFileDescriptor> reply =
        manager.call(QStringLiteral("Inhibit"), QStringLiteral("sleep"), QStringLiteral("Tolvane"),
                     QStringLiteral("Offering to move units off this machine"), QStringLiteral("delay"));
    if (reply.isValid()) delayLock_ = reply.value();
}

// logind sends true before the machine sleeps and false after it resumes.
void DBusSystemEvents::prepareForSleep(bool start) {
    if (start) {
        Q_EMIT willSleep();
    } else {
        // The earlier lock was given up for the sleep that just ended, so the next one needs a new
        // lock.
        takeDelayLock();
        Q_EMIT didWake();
    }
}

// The listener must call this once it has dealt with willSleep; until then the suspend waits, up
// to logind's own time limit.
void DBusSystemEvents::sleepHandled() {
    // Closing the descriptor lets the suspend go on.
    delayLock_ = QDBusUnixFileDescriptor();
}

void DBusSystemEvents::activeChanged(bool active) {
    // Set before the signal goes out, so the field is already current when the slots run.
    locked_ = active;
    Q_EMIT lockChanged(active);
    if (screens_.saverActive(active)) Q_EMIT screensAsleep();
}

void DBusSystemEvents::displayPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                                const QStringList&) {
    const auto mode = changed.find(QStringLiteral("PowerSaveMode"));
    // PropertiesChanged is sent for other properties too; a message without a new PowerSaveMode
    // value is ignored.
    if (interface != mutterDisplay || mode == changed.end()) return;
    if (screens_.powerSaveMode(mode->toInt())) Q_EMIT screensAsleep();
}

// Returns true only when this change takes asleep() from false to true. Setting the same value
// twice returns false the second time, so screensAsleep is not repeated.
bool ScreenSleep::change(bool& field, bool value) {
    const bool before = asleep();
    field = value;
    return !before && asleep();
}

bool ScreenSleep::saverActive(bool active) { return change(saver_, active); }
// Mode 0 means the displays are on; every other mode counts as power saving.
bool ScreenSleep::powerSaveMode(int mode) { return change(powerSave_, mode != 0); }

// Each property is a separate bus call that waits for its answer: one without UPower, three with
// it. The health tick and the display-sleep handler both come through here.
PowerState DBusSystemEvents::powerState() const {
    PowerState state;
    const QVariant onBattery =
        busProperty(upower, QStringLiteral("/org/freedesktop/UPower"), upower, QStringLiteral("OnBattery"));
    // Without UPower the default state is returned, with no level filled in.
    if (!onBattery.isValid()) return state;
    state.onBattery = onBattery.toBool();
    // UPower's combined device, which stands for the machine's batteries as a whole, so single
    // batteries need not be added up. Without a battery present the level stays unset.
    const QString device = QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice");
    const QString deviceInterface = QStringLiteral("org.freedesktop.UPower.Device");
    const QVariant present = busProperty(upower, device, deviceInterface, QStringLiteral("IsPresent"));
    const QVariant level = busProperty(upower, device, deviceInterface, QStringLiteral("Percentage"));
    // Whole percent, truncated: 15.9 % is at 15 % for the low-battery offer.
    if (present.toBool() && level.isValid()) state.level = std::trunc(level.toDouble());
    return state;
}

}  // namespace tolvane
