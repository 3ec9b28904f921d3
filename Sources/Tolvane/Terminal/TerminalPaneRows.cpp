/*
 * Turns store and chat state into what the terminal pane shows. Two of the functions are plain
 * lookups that answer with nothing when a condition fails; the third is a coroutine that may add a
 * launch record to the store.
 */
#include "Tolvane/Terminal/TerminalPaneRows.h"

#include <algorithm>

#include "Tolvane/Bridge/CLIArgs.h"
#include "Tolvane/Bridge/Shell.h"
#include "Tolvane/Conversation/ChatSession.h"
#include "Tolvane/Model/Unit.h"
#include "Tolvane/Platform/QtText.h"
#include "Tolvane/Store/TolvaneStore.h"
#include "Tolvane/Store/UnitAdoption.h"

namespace tolvane {

std::optional<TerminalSignIn> terminalSignIn(const TolvaneStore& store, const TermTarget& term) {
    const auto frame = store.frames().find(term.host);
    if (frame == store.frames().end() || !frame->second.units) return std::nullopt;
    const auto& units = *frame->second.units;
    const auto unit = std::find_if(units.begin(), units.end(), [&](const Unit& u) { return u.name == term.target; });
    // The order matters: each test makes the next dereference valid, and the return below relies
    // on blocked and runtime both being set.
    if (unit == units.end() || !unit->blocked || unit->blocked->kind != "login" || !unit->runtime) return std::nullopt;
    return TerminalSignIn{*unit->runtime,
                          {.target = term.target,
                           .loginBlocked = true,
                           .blockedSince = unit->blocked->since,
                           .blockedFingerprint = unit->blocked->fingerprint}};
}

std::optional<ErrorBlockContent> terminalSendFailure(const ChatSession& chat, const TermTarget& term) {
    if (chat.failedSendTargetID() != term.id() || !chat.sendFailure()) return std::nullopt;
    const auto& error = chat.sendFailure()->error;
    ErrorBlockContent content;
    // Message and hint fall back separately, so an error with a message but no hint still gets the
    // standard hint.
    content.message = error && error->message ? q(*error->message) : QStringLiteral("Command was not sent");
    content.hint =
        error && error->hint ? q(*error->hint) : QStringLiteral("Return to Chat to edit or retry the preserved draft.");
    content.command = q("tolvane " + Shell::join(CLIArgs::full(chat.failedSendCommand(), term.host)));
    return content;
}

// The target is taken by value because the coroutine can outlive the caller's argument; the store
// is a reference and must still exist when it resumes.
QCoro::Task<void> adoptTerminalUnit(TolvaneStore& store, TermTarget term) {
    if (store.sessions().contains(term.id())) co_return;
    const auto units = store.units();
    const auto match = std::find_if(units.begin(), units.end(), [&](const auto& pair) {
        return pair.first == term.host && displayName(pair.second) == term.target;
    });
    if (match == units.end()) co_return;
    co_await adoptUnit(store, term, match->second);
}

}  // namespace tolvane
