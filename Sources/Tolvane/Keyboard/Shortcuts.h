#pragma once

// The one table of the application's commands: identifiers, titles, chords, scopes and menus,
// the chords' matching against key events, and the lookups every menu, key hint and palette reads.

#include <QString>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "Tolvane/Keyboard/KeyEvent.h"

namespace tolvane {

// Every command, in declaration order; the raw value is the case name (`new_` is "new").
enum class ShortcutID {
    chatMode,
    palette,
    shortcuts,
    settings,
    new_,
    newOrchestrator,
    newLane,
    newAgent,
    addHost,
    reconnect,
    close,
    closeWindow,
    toggleTerminal,
    toggleExplorer,
    findNext,
    findPrevious,
    findClose,
    historySearch,
    filter,
    focusList,
    focusTerminal,
    unitN,
    hostN,
    nextUnit,
    previousUnit,
    nextDecision,
    previousDecision,
    acceptAll,
    copyCommand,
    fontBigger,
    fontSmaller,
    fontReset,
    escape,
    undoAction,
    tour,
    appearance,
    snoozeEvacuate,
    takeOver,
    attachFiles,
    focusComposer,
    interruptTurn,
    chatSend,
    chatNewline,
    chatLatest,
    chatEarlier,
    toolToggle,
    copyLastReply,
    sessionNext,
    sessionPrevious,
    slashOpen,
    slashNext,
    slashPrevious,
    slashComplete,
    slashClose,
    explorerOpen,
    explorerInsert,
    explorerCopy,
    explorerReveal,
    explorerHidden,
    explorerOrigin,
    usage,
    controlActivate,
    controlMenu,
    tourNext,
    tourBack,
    tourClose,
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
    selectDown,
    selectUp,
    selectFirst,
    selectLast,
    cardContext,
    permissions,
    hostModels,
    doctor,
    reap,
    evacuate,
    removeHost,
    rowPrimary,
    paneAdopt,
    paneAdoptAs,
    historyForget,
    moveBringBack,
    moveAnotherHost,
    accept,
    chooseOption,
    dialogChoice,
    dialogNext,
    dialogPrevious,
    dialogConfirm,
    dialogComposer,
    terminalCopy,
    terminalPaste,
    sheetCancel,
    sheetPrimary,
    sheetSegment,
    sheetCheckAgain,
    sheetFields,
    sheetCopyReport,
    paletteMove,
    paletteJump,
    paletteRun,
    paletteRunKeep,
    paletteClose,
    settingsPane,
    iconPicker,
    runtimeSignIn,
    fullScreen,
    minimize,
    hide,
    quit,
    toggleSidebar,
    terminalQuestion,
};
inline constexpr int shortcutIDCount = 125;

// The case name of an identifier, and back (nothing for an unknown name).
QString rawValue(ShortcutID id);
std::optional<ShortcutID> shortcutID(const QString& raw);
// Every identifier in declaration order.
std::span<const ShortcutID> allShortcutIDs();

// Where a chord applies.
enum class ShortcutScope {
    global,
    chat,
    find,
    slash,
    list,
    rows,
    needsYou,
    dialog,
    terminal,
    sheet,
    palette,
    settings,
    controls,
    tour,
    explorer,
};
QString title(ShortcutScope scope);
std::span<const ShortcutScope> allShortcutScopes();

// The menu a command is listed in; `none` keeps it out of the menu bar.
enum class ShortcutMenu { app, file, edit, unit, host, needsYou, go, view, help, none };
QString title(ShortcutMenu menu);

struct Mods {
    // From the bits control 1, option 2, shift 4, command 8.
    static Mods bits(int bits) { return {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0}; }
    // From key-event flags; bits other than the four modifiers are ignored.
    static Mods fromFlags(unsigned flags);
    bool control = false;
    bool option = false;
    bool shift = false;
    bool command = false;
    int raw() const { return (control ? 1 : 0) | (option ? 2 : 0) | (shift ? 4 : 0) | (command ? 8 : 0); }
    bool empty() const { return raw() == 0; }
    // ⌃ ⌥ ⇧ ⌘ in that order, each only when held.
    QString display() const;
    bool operator==(const Mods&) const = default;
};

struct Chord {
    QString key;  // an upper-case letter, a character, a special-key glyph or a digit range "1–9"
    Mods mods;

    // The chord as shown: the modifiers, then the key.
    QString text() const { return mods.display() + key; }
    // Nothing when the event is not this chord; else the digit of a ranged chord, 0 otherwise.
    std::optional<int> match(const KeyEvent& event) const;
    // The closed digit range of a ranged key.
    std::optional<std::pair<int, int>> digitRange() const;
    // The menu key: a special key's name ("return", "up arrow" ...) or one lower-cased character.
    std::optional<QString> keyEquivalent() const;
    // The key code of a special-key glyph.
    static std::optional<int> code(const QString& glyph);
    bool operator==(const Chord&) const = default;
};

struct Shortcut {
    ShortcutID id;
    QString title;
    std::optional<Chord> chord;
    ShortcutScope scope = ShortcutScope::global;
    ShortcutMenu menu = ShortcutMenu::none;
    std::vector<QString> alternates;  // further key labels, display only
    bool bindsInMenu = false;         // the menu item carries a key equivalent
    std::optional<Chord> menuChord;   // what the menu binds instead of `chord`
    bool destructive = false;
    bool system = false;     // served by the platform's standard items; never routed
    bool reference = false;  // listed for reference only
    std::optional<QString> noKeyReason;

    // The chord's text (when there is one) followed by the alternates.
    std::vector<QString> keys() const;
    bool operator==(const Shortcut&) const = default;
};

struct Shortcuts {
    static const std::vector<Shortcut>& all();
    static const Shortcut& find(ShortcutID id);
    static std::vector<Shortcut> menu(ShortcutMenu menu);
    static std::vector<Shortcut> scope(ShortcutScope scope);
    // The label of the n-th item of a ranged command (⌘3), or nothing.
    static std::optional<QString> digitKey(ShortcutID id, int n);
    // The chord text of a row, or nothing when it has none.
    static std::optional<QString> keyText(ShortcutID id);
    // What the key router still runs while the terminal has the keys.
    static bool isTerminalAppAction(ShortcutID id);
    static std::span<const ShortcutID> terminalAppActions();
    // The command a focused terminal hands to the app for a key, with the matched n: one of the
    // terminal app actions. Control+Shift stands for ⌘, so a key is first its ⌘ chord and only
    // then its ⇧⌘ one (Control+Shift+W is Close, never Close Window). Nothing for ⌘., the
    // terminal's own copy and paste, and every other key: those are the program's.
    static std::optional<std::pair<ShortcutID, int>> terminalCommand(const KeyEvent& event);
    // The conversation commands, in the order the router tries them.
    static std::span<const ShortcutID> chatCommands();
};

}  // namespace tolvane
