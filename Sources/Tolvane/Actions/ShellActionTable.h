#pragma once

// The commands as a table: one entry per command holding when it can run and what it does, kept
// in a few areas (application, conversation, lists and hosts, commands served elsewhere).
// `ShellActions::enabled` and `perform` look a command up here and nowhere else.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Tolvane/Actions/ShellActions.h"

namespace tolvane {

class ChatSession;

namespace ShellActions {

// What an enabling rule reads; every condition is computed afresh.
struct ActionQuery {
    const TolvaneStore& store;
    const ShellState& shell;

    // The sidebar list has the keys: main window key, nothing over it, and no field, terminal or
    // explorer focused.
    bool listActive() const;
    // The target is shown as a terminal and the sidebar does not have the keys.
    bool terminalFront() const;
    // No sheet, settings window or preview takes the keys.
    bool keysFree() const;
    // A terminal target that is not a pane.
    bool unitTarget() const;
    std::optional<HostUnit> unit() const;
    bool listUnit() const;
    bool listHost() const;
    bool paneSelected() const;
    ChatSession* chat() const;
};

// What a command acts on: its id (entries shared by a pair tell them apart by it), the digit of a
// ranged chord, the store and the shell state.
struct ActionRun {
    ShortcutID id;
    int n;
    TolvaneStore& store;
    ShellState& shell;

    ActionQuery query() const { return {store, shell}; }
    // The command's own rule, for commands that ask before acting.
    bool enabled() const { return ShellActions::enabled(id, store, shell); }
    std::optional<HostUnit> unit() const { return query().unit(); }
    std::optional<std::string> host() const { return currentHost(store, shell); }
    ChatSession* chat() const { return query().chat(); }
};

struct ActionEntry {
    ShortcutID id;
    bool (*enabled)(const ActionQuery&);  // none: never offered
    void (*perform)(const ActionRun&);    // none: does nothing
};

std::span<const ActionEntry> applicationActions();
std::span<const ActionEntry> conversationActions();
std::span<const ActionEntry> listActions();
// Commands offered nowhere that do nothing here: the sheet, the palette, key caps and the views
// that own their keys serve them.
std::span<const ActionEntry> servedElsewhere();

// Every area's entries in turn.
std::vector<ActionEntry> allActionEntries();
// The entry of a command; nothing when no area has one.
const ActionEntry* actionEntry(ShortcutID id);

// ---- Shared by the areas ----
inline bool always(const ActionQuery&) { return true; }
ChatSession* chatOf(const TolvaneStore& store);
// Through the copy hook when set, else the clipboard.
void copyToClipboard(const std::string& text);

}  // namespace ShellActions

}  // namespace tolvane
