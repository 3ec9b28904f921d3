#pragma once

// The keyboard subsystem's shortcut table, as far as the controls use it: the row of the
// chord that activates the focused control, and the display of a modifier set.

#include <QString>
#include <optional>
#include <vector>

namespace tolvane {

// The application's commands. The rows below are the least table the menus, sheets and
// toasts need; the keyboard layer completes it.
enum class ShortcutID {
    controlActivate,
    settings,
    new_,
    newAgent,
    newOrchestrator,
    newLane,
    addHost,
    close,
    closeWindow,
    undoAction,
    copyCommand,
    copyLastReply,
    findNext,
    findPrevious,
    historySearch,
    appearance,
    chatMode,
    toolToggle,
    toggleTerminal,
    toggleExplorer,
    reconnect,
    fontBigger,
    fontSmaller,
    fontReset,
    openTerminal,
    openShell,
    sendMessage,
    details,
    modelContext,
    refreshContext,
    autoNudges,
    restart,
    rename,
    move,
    copyName,
    stop,
    closeToHistory,
    permissions,
    hostModels,
    doctor,
    reap,
    evacuate,
    removeHost,
    accept,
    acceptAll,
    nextDecision,
    previousDecision,
    palette,
    filter,
    focusList,
    focusTerminal,
    focusComposer,
    chatLatest,
    chatEarlier,
    sessionNext,
    sessionPrevious,
    nextUnit,
    previousUnit,
    unitN,
    hostN,
    shortcuts,
    tour,
    usage,
    sheetCancel,
    sheetPrimary,
    sheetCopyReport,
};

// The menu a command appears in; `none` keeps it out of the menu bar.
enum class ShortcutMenu { none, app, file, edit, view, unit, host, needsYou, go, help };

struct Mods {
    // From the bits control 1, option 2, shift 4, command 8.
    static Mods bits(int bits) { return {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0}; }
    bool control = false;
    bool option = false;
    bool shift = false;
    bool command = false;
    // ⌃ ⌥ ⇧ ⌘ in that order, each only when held.
    QString display() const;
};

struct Chord {
    QString key;
    Mods mods;
    // The chord as shown: the modifiers, then the key.
    QString text() const { return mods.display() + key; }
};

struct Shortcut {
    ShortcutID id;
    QString title;
    std::optional<Chord> chord;
    std::optional<Chord> alternate;
    ShortcutMenu menu = ShortcutMenu::none;
    bool bindsInMenu = false;        // the chord is also the menu item's key equivalent
    std::optional<Chord> menuChord;  // a different chord for the menu
};

struct Shortcuts {
    static const std::vector<Shortcut>& all();
    static const Shortcut& find(ShortcutID id);
    // The chord text of a row, or nothing when it has none.
    static std::optional<QString> keyText(ShortcutID id);
};

}  // namespace tolvane
