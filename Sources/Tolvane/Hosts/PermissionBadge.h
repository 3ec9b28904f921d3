#pragma once

// The small clickable badge that shows a host's permission mode, with what it means in the
// tooltip and a warning dot while the host has not received a change.

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "Tolvane/Model/HostHealth.h"

namespace tolvane {

class TPill;

namespace PermissionBadgeText {
// Why the mode is not fully in force: the host is unreachable, or runtimes are degraded.
std::optional<std::string> staleReason(const std::string& host, const std::optional<HostPermissions>& permissions);
std::string tooltip(const std::string& host, const std::optional<HostPermissions>& permissions, bool actionable);
std::string accessibleLabel(const std::string& host, const std::optional<HostPermissions>& permissions);
}  // namespace PermissionBadgeText

class PermissionBadge : public QWidget {
    Q_OBJECT
public:
    PermissionBadge(std::string host, std::optional<HostPermissions> permissions, std::function<void()> action,
                    QWidget* parent = nullptr);
    TPill* pill() const { return pill_; }

private:
    TPill* pill_;
};

}  // namespace tolvane
