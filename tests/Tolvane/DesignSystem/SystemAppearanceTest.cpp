/*
 * Checks how PortalAppearance turns a desktop portal's settings into a dark flag and a contrast
 * flag. Unwrapping and the disconnected case need no bus; the other two cases start a private
 * dbus-daemon, with a fake portal on one connection and a PortalAppearance on another. The first
 * values come from replies to method calls, a later one from a SettingChanged signal that the test
 * sends itself. The fake runs on its own thread because the test thread turns no event loop while
 * the first values are read.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <atomic>
#include <memory>

#include "Tolvane/Platform/SystemAppearance.h"

namespace tolvane {

TEST(PortalAppearance, SettingValuesUnwrapVariants) {
    const QVariant one = QVariant::fromValue(1u);
    const QVariant wrapped = QVariant::fromValue(QDBusVariant(one));
    const QVariant twice = QVariant::fromValue(QDBusVariant(wrapped));
    EXPECT_EQ(PortalAppearance::settingValue(one), 1u);
    EXPECT_EQ(PortalAppearance::settingValue(wrapped), 1u);
    EXPECT_EQ(PortalAppearance::settingValue(twice), 1u);
    EXPECT_EQ(PortalAppearance::settingValue(QVariant::fromValue(2u)), 2u);
    // The held type counts, not whether it converts: QVariant could turn the text "1" into 1, yet
    // it is refused, as is a signed -1.
    EXPECT_EQ(PortalAppearance::settingValue(QVariant(QStringLiteral("1"))), std::nullopt);
    EXPECT_EQ(PortalAppearance::settingValue(QVariant(-1)), std::nullopt);
    EXPECT_EQ(PortalAppearance::settingValue(QVariant()), std::nullopt);
}

TEST(PortalAppearance, WithoutABusItIsLightAndNormal) {
    PortalAppearance portal(QDBusConnection(QStringLiteral("not-connected")));
    EXPECT_FALSE(portal.prefersDark());
    EXPECT_FALSE(portal.increaseContrast());
}

namespace {

// A desktop portal's settings on a private bus, served from its own thread.
class FakePortal : public QDBusVirtualObject {
public:
    FakePortal(bool oldPortal, std::uint32_t scheme, std::uint32_t contrast)
        : oldPortal_(oldPortal), scheme_(scheme), contrast_(contrast) {}

    QString introspect(const QString&) const override { return {}; }

    // The second argument is the key; the first is not looked at. A key other than color-scheme
    // gets the contrast value. Returning true tells Qt D-Bus that the call has been answered here,
    // the error reply included.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString key = message.arguments().value(1).toString();
        const QVariant value = QVariant::fromValue(key == QLatin1String("color-scheme") ? scheme_ : contrast_);
        // With oldPortal_ set, ReadOne ends in the error reply, so the client gets a value only by
        // calling Read.
        if (message.member() == QLatin1String("ReadOne") && !oldPortal_) {
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
        } else if (message.member() == QLatin1String("Read")) {
            // Old portals wrap the value twice.
            connection.send(
                message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(value))))));
        } else {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                                     QStringLiteral("no such method")));
        }
        return true;
    }

private:
    bool oldPortal_;
    std::uint32_t scheme_;
    // Stays 0 when the test later signals 1, so a client that read the value again instead of
    // taking it from the signal would still report normal contrast.
    std::uint32_t contrast_;
};

struct PrivateBus {
    QProcess daemon;
    QString address;

    bool start() {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (program.isEmpty()) return false;
        // --nofork keeps the daemon a direct child, so terminate() in the destructor reaches it;
        // --print-address writes the address to the output that is read below.
        daemon.start(program,
                     {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!daemon.waitForStarted(5000) || !daemon.waitForReadyRead(5000)) return false;
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        return !address.isEmpty();
    }
    ~PrivateBus() {
        daemon.terminate();
        daemon.waitForFinished(5000);
    }
};

void runPortalCase(bool oldPortal) {
    PrivateBus bus;
    if (!bus.start()) GTEST_SKIP() << "no dbus-daemon";

    QThread serverThread;
    serverThread.start();
    const QString serverName = QStringLiteral("portal-server-%1").arg(oldPortal);
    const QString clientName = QStringLiteral("portal-client-%1").arg(oldPortal);
    auto portal = std::make_unique<FakePortal>(oldPortal, 1u, 0u);
    // Qt D-Bus hands calls to the thread the object lives in, so the move comes before
    // registration.
    portal->moveToThread(&serverThread);
    {
        QDBusConnection server = QDBusConnection::connectToBus(bus.address, serverName);
        ASSERT_TRUE(server.isConnected());
        ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
        ASSERT_TRUE(server.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), portal.get()));

        QDBusConnection client = QDBusConnection::connectToBus(bus.address, clientName);
        ASSERT_TRUE(client.isConnected());
        {
            PortalAppearance appearance(client);
            EXPECT_TRUE(appearance.prefersDark());
            EXPECT_FALSE(appearance.increaseContrast());

            std::atomic<int> changes = 0;
            QObject::connect(&appearance, &SystemAppearance::changed, [&] { ++changes; });
            QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                             QStringLiteral("org.freedesktop.portal.Settings"),
                                                             QStringLiteral("SettingChanged"));
            signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("contrast")
                   << QVariant::fromValue(QDBusVariant(QVariant::fromValue(1u)));
            ASSERT_TRUE(server.send(signal));
            const QDeadlineTimer deadline(10000);
            while (changes == 0 && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            EXPECT_EQ(changes, 1);
            EXPECT_TRUE(appearance.increaseContrast());
            EXPECT_TRUE(appearance.prefersDark());
        }
        server.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    }
    // The inner block has ended, so no local copy of either connection is left to keep the link
    // open once its name is dropped.
    QDBusConnection::disconnectFromBus(serverName);
    QDBusConnection::disconnectFromBus(clientName);
    // The thread has to be finished before the locals go: portal is deleted from this thread, and
    // a QThread must not be destroyed while it runs.
    serverThread.quit();
    serverThread.wait();
}

}  // namespace

TEST(PortalAppearance, ReadsAndFollowsThePortal) { runPortalCase(false); }

TEST(PortalAppearance, FallsBackToReadOnOldPortals) { runPortalCase(true); }

}  // namespace tolvane
