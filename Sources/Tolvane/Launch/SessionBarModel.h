#pragma once

// What the session bar shows of a launch and offers for it: the changeable chips, the chip
// texts, the remedy of a failed start and the host and runtime offered for a retry.

#include <optional>
#include <string>
#include <vector>

#include "Tolvane/DesignSystem/Controls/ModelDisplay.h"
#include "Tolvane/Model/Framework.h"
#include "Tolvane/Model/Models.h"
#include "Tolvane/Store/SessionLaunch.h"

namespace tolvane {

class TolvaneStore;

namespace SessionBarModel {

inline const std::vector<std::string> chipIDs = {"kind", "runtime", "host", "folder", "model"};

// The chips that can change now, in chip order.
std::vector<std::string> editableChips(const SessionLaunch& launch);
// The models the draft's host offers for its runtime.
std::vector<ModelEntry> models(const SessionLaunch& launch);
// The model id and provider the model chip shows.
std::pair<std::string, std::string> shownModel(const SessionLaunch& launch);
// What the model chip shows of the shown model: name, provider logo and tooltip.
ModelDisplay modelDisplay(const SessionLaunch& launch);
// The value a chip shows.
std::string chipValue(const SessionLaunch& launch, const std::string& id, const TolvaneStore& store);
// "Agent · Claude Code": the folded line's summary.
std::string foldedSummary(const SessionLaunch& launch);
// The remedy line of a failed start.
std::optional<std::string> failureHint(const Envelope& failure);
// Whether another host could take the launch.
bool canTake(const SessionLaunch& launch, const std::string& host, const TolvaneStore& store);
// The host offered for a retry: the first that can take the launch.
std::optional<std::string> retryHost(const SessionLaunch& launch, const TolvaneStore& store);
// "codex" for "claude", otherwise "claude".
std::string retryRuntime(const SessionLaunch& launch);
// The chip that chip cycling moves to, if any.
std::optional<std::string> cycled(const SessionLaunch& launch, const std::optional<std::string>& current, int step);
// "New agent · Claude Code · studio · ~/src/app".
std::string newSessionSummary(const SessionLaunch& launch, const TolvaneStore& store);

}  // namespace SessionBarModel
}  // namespace tolvane

namespace tolvane::SessionBarModel {

// A framework lane can start: its role is known and takes the reference.
bool validLane(const SessionLaunch& launch, const FrameworkDescribe& framework);
// The form a lane starts with: kind "lane", the reference trimmed, the first lane role when none.
CreateState laneState(const SessionLaunch& launch, const FrameworkDescribe& framework);

}  // namespace tolvane::SessionBarModel
