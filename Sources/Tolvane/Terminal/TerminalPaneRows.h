// What the agent terminal pane shows around its terminal, worked out from the store: the
// runtime sign-in of a unit stuck on a login, the failure of a chat message meant for this
// target, and the launch record a running unit is adopted into.
#pragma once

#include <QCoroTask>
#include <optional>
#include <string>

#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"
#include "Tolvane/Hosts/RuntimeSignInView.h"
#include "Tolvane/Store/TermTarget.h"

namespace tolvane {

class ChatSession;
class TolvaneStore;
struct Unit;

struct TerminalSignIn {
    std::string runtime;
    RuntimeSignInRowOptions options;
};

// The first unit of the host's frame named like the target decides: blocked on "login" with
// a known runtime gives its sign-in, anything else none.
std::optional<TerminalSignIn> terminalSignIn(const TolvaneStore& store, const TermTarget& term);

// The failed chat send recorded for exactly this target, as an error block without retry.
std::optional<ErrorBlockContent> terminalSendFailure(const ChatSession& chat, const TermTarget& term);

// Gives a running unit a launch record (marked submitted) when it has none, then fills in the
// host's model roster. An existing record is never replaced.
QCoro::Task<void> adoptTerminalUnit(TolvaneStore& store, TermTarget term);

}  // namespace tolvane
