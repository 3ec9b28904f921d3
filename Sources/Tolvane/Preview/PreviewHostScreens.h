#pragma once

// Preview screens of the host, move, permission, sign-in and provider views, over the mock
// backend's fixtures.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "Tolvane/Hosts/PermissionMode.h"
#include "Tolvane/Preview/PreviewSteps.h"

namespace tolvane::PreviewWindow::PreviewHostScreens {

// The host the permission screens show: the first host, or for "permissions-unattended" the
// first host whose policy is on "unattended" when there is one; "studio" without hosts.
std::string permissionHost(const TolvaneStore& store, bool unattended);
// The change the permission sheet opens with: the host's own mode ("ask" when absent or
// unknown), applied at the next restart.
PermissionChange permissionChange(const TolvaneStore& store, const std::string& host);

// The sign-in family's step: both runtimes of "box-a" take the state of their fixture file.
void applySignIn(TolvaneStore& store, const std::string& member);

// Adds the host, move, permission and provider screens to the step table.
void addSteps(std::map<std::string, Step, std::less<>>& steps);

// The "sign-in-" family, else nothing.
std::optional<Step> familyStep(std::string_view prefix, std::string_view member);

}  // namespace tolvane::PreviewWindow::PreviewHostScreens
