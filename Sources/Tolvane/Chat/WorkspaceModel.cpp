/*
 * Chooses the pane for a target and condenses what its conversation depends on into plain strings.
 * Terminal mode is settled first, then the unit is looked up, and a target without a unit falls
 * back to chat. The functions only read the store and keep no state, so a holder of an earlier
 * string can detect a change by comparing.
 */
#include "Tolvane/Chat/WorkspaceModel.h"

#include "Tolvane/Chat/ChatNoticesModel.h"
#include "Tolvane/Chat/ChatPaneModel.h"
#include "Tolvane/Store/TolvaneStore.h"
#include "Tolvane/Store/UnitRoles.h"

namespace tolvane::WorkspaceModel {

// A target with no stored choice counts as chat mode.
bool terminalMode(const TolvaneStore& store, const TermTarget& term) {
    if (term.isPane()) return true;
    const auto& modes = store.terminalModes();
    const auto it = modes.find(term.id());
    return it != modes.end() && it->second;
}

WorkspacePane pane(const TolvaneStore& store, const TermTarget& term) {
    if (terminalMode(store, term)) return WorkspacePane::terminal;
    const auto unit = ChatPaneModel::unit(store, term);
    // Has to precede the lane checks, which dereference the unit. A history hit also wins over a
    // lane, so the hit is shown in the chat.
    if (!unit || store.historyHit()) return WorkspacePane::chat;
    if (UnitRoles::isCommand(*unit)) return WorkspacePane::lane;
    if (ChatNoticesModel::finished(unit) && UnitRoles::isProgrammatic(*unit)) return WorkspacePane::lane;
    return WorkspacePane::chat;
}

std::string awaitingIdentity(const TolvaneStore& store, const TermTarget& term) {
    const auto& sessions = store.sessions();
    const auto it = sessions.find(term.id());
    if (it == sessions.end() || !it->second || !it->second->awaitingSince) return {};
    const auto unit = ChatPaneModel::unit(store, term);
    const std::string activity = unit ? unit->activity.value_or("") : "";
    const std::string session = unit ? unit->session_id.value_or("") : "";
    // With neither activity nor session this is "||", which still differs from the empty text of a
    // target that awaits nothing.
    return "|" + activity + "|" + session;
}

std::string conversationIdentity(const TolvaneStore& store, const TermTarget& term) {
    std::string id = term.id() + "|";
    id += terminalMode(store, term) ? "true|" : "false|";
    id += store.chatVisible() ? "true|" : "false|";
    id += std::to_string(store.termGeneration()) + "|";
    if (const auto& hit = store.historyHit()) {
        id += hit->host + "|" + hit->unit + "|" + hit->session_id + "|" + hit->event_id;
    }
    id += "|";
    const auto unit = ChatPaneModel::unit(store, term);
    id += unit && UnitRoles::isCommand(*unit) ? "true" : "false";
    // Target "t1" in chat mode, chat visible, generation 3, with no hit and no command unit gives
    // "t1|false|true|3||false"; awaiting with activity "busy" and session "s1" appends "|busy|s1".
    return id + awaitingIdentity(store, term);
}

std::optional<std::string> dialogIdentity(const TolvaneStore& store, const TermTarget& term) {
    const auto unit = ChatPaneModel::unit(store, term);
    if (!unit || !unit->blocked) return std::nullopt;
    return unit->blocked->fingerprint;
}

}  // namespace tolvane::WorkspaceModel
