/*
 * Keeps the machine from sleeping by asking logind for an inhibitor lock over the system bus and
 * holding the descriptor it returns. take() reports whether the lock is held, and release() gives
 * it up. A failure is returned as false, with the reason going to the log sink.
 */
#include "Tolvane/Platform/SleepInhibitor.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>

namespace tolvane {

namespace {

// Holding the descriptor that logind hands out is holding the lock; closing it lets go.
class LogindSleepInhibitor final : public SleepInhibitor {
public:
    explicit LogindSleepInhibitor(LogSink log) : log_(std::move(log)) {}

    bool take() override {
        // Repeated calls share one lock, so they are not counted and a single release() ends them
        // all.
        if (lock_.isValid()) return true;
        QDBusConnection system = QDBusConnection::systemBus();
        if (!system.isConnected()) return unavailable("no system bus");
        QDBusInterface manager(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                               QStringLiteral("org.freedesktop.login1.Manager"), system);
        if (!manager.isValid()) return unavailable("logind is not running");
        QDBusReply<QDBusUnixFileDescriptor> reply =
            manager.call(QStringLiteral("Inhibit"), QStringLiteral("sleep"), QStringLiteral("Tolvane move in progress"),
                         QStringLiteral("moving a unit"), QStringLiteral("block"));
        if (!reply.isValid()) return unavailable(reply.error().message().toStdString());
        lock_ = reply.value();
        return lock_.isValid();
    }

    // Assigning an empty descriptor closes the held one, and does no harm when none is held.
    void release() override { lock_ = QDBusUnixFileDescriptor(); }

private:
    // Logs only the first failure of this object, so repeated attempts do not fill the log.
    bool unavailable(const std::string& why) {
        if (!logged_ && log_) log_("Tolvane: cannot keep this machine awake during moves: " + why);
        logged_ = true;
        return false;
    }

    LogSink log_;
    QDBusUnixFileDescriptor lock_;
    bool logged_ = false;
};

}  // namespace

std::shared_ptr<SleepInhibitor> logindSleepInhibitor(LogSink log) {
    return std::make_shared<LogindSleepInhibitor>(std::move(log));
}

}  // namespace tolvane
