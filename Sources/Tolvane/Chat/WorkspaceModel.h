#pragma once

// How the detail area chooses the pane of the selected target, and the identity texts that
// say when the workspace must close and reopen the conversation.

#include <optional>
#include <string>

#include "Tolvane/Model/Unit.h"
#include "Tolvane/Store/TermTarget.h"

namespace tolvane {

class TolvaneStore;

enum class WorkspacePane { terminal, lane, chat };

namespace WorkspaceModel {

// A raw pane is always its terminal; otherwise the stored Chat/Terminal choice.
bool terminalMode(const TolvaneStore& store, const TermTarget& term);
WorkspacePane pane(const TolvaneStore& store, const TermTarget& term);
// While the target's launch awaits its first reply: "|activity|session".
std::string awaitingIdentity(const TolvaneStore& store, const TermTarget& term);
// Changes exactly when the conversation must be closed and opened again.
std::string conversationIdentity(const TolvaneStore& store, const TermTarget& term);
// The fingerprint of the unit's blocking dialog, if any.
std::optional<std::string> dialogIdentity(const TolvaneStore& store, const TermTarget& term);

}  // namespace WorkspaceModel
}  // namespace tolvane
