#pragma once

// The desktop's system events the application reacts to (sleep and wake, screen lock, screens
// going dark, network reachability, power), behind one interface that tests drive.

#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <optional>

namespace tolvane {

struct PowerState {
    bool onBattery = false;
    std::optional<double> level;  // percent, when known
};

class SystemEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SystemEvents() override = default;
    // Reads the power sources now; mains and no level when nothing can be read.
    virtual PowerState powerState() const = 0;
    virtual bool screenLocked() const = 0;
    // The will-sleep handling has run: the system may suspend now.
    virtual void sleepHandled() {}
    // Starts delivering events.
    virtual void start() {}

Q_SIGNALS:
    void willSleep();
    void didWake();
    void lockChanged(bool locked);
    void networkChanged(bool up);
    // The displays went dark (blanked by the screensaver or powered down).
    void screensAsleep();
};

// Whether the displays are dark, from the screensaver's state and the compositor's display power
// mode; says when they have just gone dark.
class ScreenSleep {
public:
    // Each returns true exactly when the displays go from lit to dark.
    bool saverActive(bool active);
    bool powerSaveMode(int mode);  // 0 is on; standby, suspend and off are dark
    bool asleep() const { return saver_ || powerSave_; }

private:
    bool change(bool& field, bool value);
    bool saver_ = false;
    bool powerSave_ = false;
};

// logind's PrepareForSleep (holding a delay lock so the offer runs before suspend), the
// screensaver's ActiveChanged (lock, and screens blanked), the compositor's display power mode
// where it publishes one (GNOME's PowerSaveMode), UPower's battery, and the network's reachability.
class DBusSystemEvents final : public SystemEvents {
    Q_OBJECT
public:
    explicit DBusSystemEvents(QObject* parent = nullptr);
    PowerState powerState() const override;
    bool screenLocked() const override { return locked_; }
    void sleepHandled() override;
    void start() override;

private Q_SLOTS:
    void prepareForSleep(bool start);
    void activeChanged(bool active);
    void displayPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&);

private:
    void takeDelayLock();
    QDBusUnixFileDescriptor delayLock_;
    bool locked_ = false;
    ScreenSleep screens_;
};

}  // namespace tolvane
