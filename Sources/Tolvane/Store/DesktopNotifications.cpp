/*
 * Sends notifications over the session bus and routes clicks on them back to the application. add
 * makes an asynchronous Notify call, and its reply stores the service's number under the caller's
 * identifier. That map serves two purposes: a later add with the same identifier replaces the
 * earlier notification, and an incoming action is translated back for onClick.
 */
#include "Tolvane/Store/DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace tolvane {

namespace {

// Used as the bus name and also as the interface name in the calls below.
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");

bool serviceRunning() {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    return bus.interface()->isServiceRegistered(service).value();
}

}  // namespace

DesktopNotifications::DesktopNotifications(QObject* parent) : QObject(parent) {
    // This string-based connection finds the slot by its signature at run time, so a change to the
    // parameters of actionInvoked must be repeated here.
    connected_ = QDBusConnection::sessionBus().connect(service, objectPath, service, QStringLiteral("ActionInvoked"),
                                                       this, SLOT(actionInvoked(uint, QString)));
}

void DesktopNotifications::settings(std::function<void(AuthorizationStatus)> answer) {
    answer(serviceRunning() ? AuthorizationStatus::authorized : AuthorizationStatus::notDetermined);
}

// There is nothing to ask for, so done is called before this returns.
void DesktopNotifications::requestAuthorization(std::function<void()> done) { done(); }

void DesktopNotifications::add(const std::string& id, const std::string& title, const std::string& body,
                               NotificationLevel level, std::function<void(std::optional<std::string> error)> done) {
    QVariantMap hints;
    // The notification specification defines urgency as a byte: 0 low, 1 normal, 2 critical. The
    // explicit uchar keeps that type on the bus, where a plain int would be sent as a 32-bit
    // integer.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(level == NotificationLevel::urgent  ? 2
                                                                       : level == NotificationLevel::quiet ? 0
                                                                                                           : 1));
    if (level == NotificationLevel::quiet) hints.insert(QStringLiteral("suppress-sound"), true);
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("tolvane"));
    const auto previous = shown_.find(id);
    // Zero asks the service for a new notification; any other number names the one to replace.
    const uint replaces = previous == shown_.end() ? 0 : previous->second;

    QDBusMessage call = QDBusMessage::createMethodCall(service, objectPath, service, QStringLiteral("Notify"));
    // Arguments follow the fixed order of Notify: application name, number to replace, icon,
    // summary, body, actions, hints, timeout. Actions are pairs of key and label, and "default" is
    // the key tested in actionInvoked. A timeout of -1 leaves the expiry to the service.
    call << QStringLiteral("Tolvane") << replaces << QString() << QString::fromStdString(title)
         << QString::fromStdString(body) << QStringList{QStringLiteral("default"), QStringLiteral("Open")} << hints
         << -1;
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    // Passing this as context drops the callback if the object is destroyed before the reply
    // arrives.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, id, done](QDBusPendingCallWatcher* finished) {
        QDBusPendingReply<uint> reply = *finished;
        finished->deleteLater();
        // On an error shown_ keeps its previous entry, and done receives the message.
        if (reply.isError()) {
            done(reply.error().message().toStdString());
            return;
        }
        shown_[id] = reply.value();
        done(std::nullopt);
    });
}

void DesktopNotifications::actionInvoked(uint id, const QString& action) {
    if (action != QStringLiteral("default") || !onClick) return;
    // The map is keyed by our identifiers, so the service's number has to be searched for. Numbers
    // not found here are ignored.
    for (const auto& [ours, theirs] : shown_) {
        if (theirs == id) {
            onClick(ours);
            return;
        }
    }
}

}  // namespace tolvane

#include "moc_DesktopNotifications.cpp"
