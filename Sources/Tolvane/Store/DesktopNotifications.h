#pragma once

#include <QObject>
#include <map>
#include <memory>
#include <string>

#include "Tolvane/Store/Notifier.h"

namespace tolvane {

// User notifications through the desktop's org.freedesktop.Notifications service. The
// service has no permission model: a running service counts as allowed, none as not asked.
class DesktopNotifications final : public QObject, public NotificationCenter {
    Q_OBJECT
public:
    explicit DesktopNotifications(QObject* parent = nullptr);

    void settings(std::function<void(AuthorizationStatus)> answer) override;
    void requestAuthorization(std::function<void()> done) override;
    void add(const std::string& id, const std::string& title, const std::string& body, NotificationLevel level,
             std::function<void(std::optional<std::string> error)> done) override;

private Q_SLOTS:
    void actionInvoked(uint id, const QString& action);

private:
    bool connected_ = false;
    std::map<std::string, uint> shown_;  // our identifier -> the service's, for replacing
};

}  // namespace tolvane
