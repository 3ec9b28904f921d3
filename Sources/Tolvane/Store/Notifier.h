#pragma once

#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Tolvane/Model/HostStatus.h"
#include "Tolvane/Store/NotificationLedger.h"

namespace tolvane {

// The application's notification authorisation, labelled as the settings show it.
enum class NotificationState { notAsked, allowed, denied, provisional };
std::string_view rawValue(NotificationState state);
std::optional<NotificationState> notificationState(std::string_view raw);

// What the system says about the application's notifications.
enum class AuthorizationStatus { notDetermined, denied, authorized, provisional, ephemeral };
NotificationState stateFor(AuthorizationStatus status);

enum class NotificationLevel { quiet, normal, urgent };

// The desktop's notification service. Answers arrive on the main thread, now or later.
class NotificationCenter {
public:
    virtual ~NotificationCenter() = default;
    virtual void settings(std::function<void(AuthorizationStatus)> answer) = 0;
    virtual void requestAuthorization(std::function<void()> done) = 0;
    // Shows one notification at once; `done` gets the error text of a failed delivery.
    virtual void add(const std::string& id, const std::string& title, const std::string& body, NotificationLevel level,
                     std::function<void(std::optional<std::string> error)> done) = 0;
    // Opens the desktop's notification settings of this application, where it has any.
    virtual void openSettings() {}

    // Set by the notifier: a click on the notification with this identifier.
    std::function<void(const std::string& id)> onClick;
};

// Turns host frames, silent hosts, finished lanes and application events into user
// notifications, each announced once (remembered across restarts in the ledger file), and
// routes a click to the unit or decision concerned.
class Notifier : public QObject {
    Q_OBJECT
public:
    using Log = std::function<void(std::string_view)>;

    // `path` absent: the ledger lives in memory. No center or not `enabled`: nothing is
    // ever shown and no center is contacted.
    Notifier(std::optional<std::string> path, bool enabled, std::shared_ptr<NotificationCenter> center = nullptr,
             Log log = {}, QObject* parent = nullptr);
    ~Notifier() override;

    NotificationState state() const { return state_; }
    const NotificationLedger& ledger() const { return ledger_; }
    const std::optional<std::string>& path() const { return path_; }
    bool gateOpen() const { return enabled_ && center_; }

    void checkAuthorization();
    void requestAuthorization();
    void openSystemSettings();

    // Applies the notification rules to one frame of `host`. `focus` gets the unit a click
    // leads to (none for the host itself); `decisionFocus` a decision id.
    void consume(const std::string& host, const HostStatus& frame,
                 std::function<void(std::optional<std::string>)> focus, std::function<void(std::string)> decisionFocus);
    // `seconds` since the host last reported; 0 while it reports.
    void unreachable(const std::string& host, double seconds);
    // A one-shot event of another part, announced once while its key stays in the ledger.
    void appEvent(const std::string& key, const std::string& title, const std::string& body);

    // A click on the notification `id`.
    void clicked(const std::string& id);
    // Returns once every ledger write queued so far is on disk.
    void flush();

    // The text of a lane's start time inside its key.
    static std::string startText(std::optional<double> started);

Q_SIGNALS:
    void stateChanged();

private:
    void post(const std::string& id, const std::string& title, const std::string& body, NotificationLevel level);
    void setState(NotificationState state);
    void save();

    NotificationState state_ = NotificationState::notAsked;
    NotificationLedger ledger_;
    const std::optional<std::string> path_;
    const bool enabled_;
    std::map<std::string, std::function<void()>> focus_;
    bool asked_ = false;
    std::shared_ptr<NotificationCenter> center_;
    Log log_;
    QThreadPool persistence_;  // one thread: writes run in the order they were queued
};

}  // namespace tolvane
