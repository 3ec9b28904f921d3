// The rows of the shortcut table, in table order.

#include <initializer_list>

#include "Tolvane/Keyboard/Shortcuts.h"

namespace tolvane {

namespace {

// A chord written as on a key cap: modifier glyphs, then the key.
std::optional<Chord> chord(const char16_t* text) {
    // A null text means no chord at all, which is different from a chord with an empty key. Rows
    // without a key pass null here, and so does each row that leaves menuChord at its default.
    if (!text) return std::nullopt;
    QString rest = QString::fromUtf16(text);
    Mods mods;
    // Strips modifier glyphs from the front until a character is not one of the four. The glyphs
    // may come in any order, because each one only sets its own flag. The emptiness test keeps
    // front() from being called on an empty string when the text holds nothing but modifiers.
    while (!rest.isEmpty()) {
        // Reading a single UTF-16 unit is enough, since each of the four modifier glyphs fits in
        // one unit.
        const char16_t c = rest.front().unicode();
        // Control, option, shift and command, in the same order in which Mods::display() writes
        // them. A row written in that order therefore comes back unchanged from Chord::text().
        if (c == u'\u2303') mods.control = true;
        else if (c == u'\u2325') mods.option = true;
        else if (c == u'\u21E7') mods.shift = true;
        else if (c == u'\u2318') mods.command = true;
        else break;
        // The glyph is removed only after it was recognised, so the character that ends the loop
        // stays in place as the start of the key.
        rest.remove(0, 1);
    }
    // Whatever is left is the key, kept whole and not checked. "⌥⇧⌘↓" gives the key "↓" with
    // option, shift and command set, while "⌘1–9" gives the three-character key "1–9", which
    // Chord::digitRange() later reads as a range.
    return Chord{rest, mods};
}

// Each value is a separate bit, so flags combine with |: B | D is 3 and sets both bindsInMenu and
// destructive. The enum is unscoped so that the combination converts to the int the Row
// constructor takes; a new flag needs the next free bit, 8.
enum Flag { B = 1, D = 2, Y = 4 };  // binds in the menu, destructive, system

// Lets a table line be written with plain literals and turns it into a Shortcut. It lives only
// while the table is being built; callers of Shortcuts::all() see the finished Shortcut values.
struct Row {
    Shortcut s;
    // Arguments after menu are optional but positional, so a row that only needs noKey must still
    // spell out 0, {} and nullptr before it. Titles go through fromUtf8 because some contain
    // characters outside ASCII, such as "…" and "–".
    Row(ShortcutID id, const char* title, const char16_t* key, ShortcutScope scope, ShortcutMenu menu, int flags = 0,
        std::initializer_list<const char16_t*> alternates = {}, const char16_t* menuChord = nullptr,
        const char* noKey = nullptr)
        : s{id, QString::fromUtf8(title), chord(key), scope, menu} {
        // Alternates stay as text and are not parsed into chords, which is why a label such as "⎋
        // closes" is allowed. Chord::match() never looks at them, so adding one here does not by
        // itself make terminalCommand() react to another key.
        for (const char16_t* a : alternates) s.alternates.push_back(QString::fromUtf16(a));
        // Being listed in a menu and binding a key there are separate choices. "Undo Last Action"
        // names the edit menu but has no B, so its item carries no key equivalent for ⌘Z.
        s.bindsInMenu = (flags & B) != 0;
        s.destructive = (flags & D) != 0;
        // Shortcuts::terminalCommand() skips rows with this flag, whatever their chord.
        s.system = (flags & Y) != 0;
        // Needed when the menu must bind another key than the row's main one: "Open Terminal" has
        // ⏎ as its chord and ⌘O as its menu chord. Shortcut::keys() does not read menuChord, so
        // such a row repeats the text among its alternates to have it shown.
        s.menuChord = chord(menuChord);
        // Left unset for rows that have a key. In the table the rows with a null key each give a
        // reason, so a new row without a chord should do the same.
        if (noKey) s.noKeyReason = QString::fromUtf8(noKey);
    }
};

}  // namespace

// Builds the table on the first call and hands out the same vector from then on. Callers may keep
// references to its rows, as find() does, because the vector is const and lives until the
// program's static objects are destroyed. Row order matters: menu() and scope() return rows in
// this order, and both find() and terminalCommand() stop at the first row that fits.
const std::vector<Shortcut>& Shortcuts::all() {
    using I = ShortcutID;
    using S = ShortcutScope;
    using M = ShortcutMenu;
    // The initialiser runs once, even if several threads make the first call together. Later calls
    // cost no parsing or allocation, which matters because terminalCommand() walks the table for
    // key events.
    static const std::vector<Shortcut> table = [] {
        // Each ShortcutID should appear once: find() needs a row for the id it is given, and a
        // second row with the same id would never be returned by it. Chords, in contrast, may
        // repeat across scopes; ⌘C belongs to the explorer, list and terminal rows, and the scope
        // tells them apart. Moving a line changes the order in which its menu and scope list it.
        const Row rows[] = {
            {I::slashOpen, "Commands at Message Start", u"/", S::slash, M::none},
            {I::slashNext, "Next Command", u"↓", S::slash, M::none},
            {I::slashPrevious, "Previous Command", u"↑", S::slash, M::none},
            {I::slashComplete, "Complete Command", u"⇥", S::slash, M::none, 0, {u"⏎"}},
            {I::slashClose, "Close Commands", u"⎋", S::slash, M::none},
            {I::chatMode, "Switch Chat / Terminal", u"⇧⌘J", S::global, M::view, B},
            {I::focusComposer, "Focus Composer", u"⇧⌘L", S::global, M::go, B},
            {I::attachFiles,
             "Attach files",
             nullptr,
             S::controls,
             M::none,
             0,
             {},
             nullptr,
             "Composer attach button; Tab then Space. Paste files or images with the standard Paste command."},
            {I::interruptTurn, "Interrupt turn", u"⌃⇧⌘.", S::chat, M::none},
            {I::takeOver,
             "Take over",
             nullptr,
             S::controls,
             M::none,
             0,
             {},
             nullptr,
             "Explicit per-session control; use Tab and Space on Take over."},
            {I::chatSend, "Send", u"⌘⏎", S::chat, M::none, 0, {u"⏎"}},
            {I::chatNewline, "New Line", u"⇧⏎", S::chat, M::none},
            {I::chatLatest, "Jump to Latest", u"⌥⇧⌘↓", S::chat, M::go, B},
            {I::chatEarlier, "Earlier History", u"⌥⇧⌘↑", S::chat, M::go, B},
            {I::toolToggle, "Expand / Collapse Tool", u"⌃⌘L", S::chat, M::view, B},
            {I::copyLastReply, "Copy Last Reply", u"⌃⇧⌘C", S::chat, M::edit, B},
            {I::sessionNext, "Next Session Chip", u"⇧⌘]", S::chat, M::go, B},
            {I::sessionPrevious, "Previous Session Chip", u"⇧⌘[", S::chat, M::go, B},
            {I::controlActivate, "Activate Focused Control", u"␣", S::controls, M::none, 0, {u"⏎"}},
            {I::controlMenu, "Navigate Open Menu", u"↓", S::controls, M::none, 0, {u"↑", u"⎋ closes"}},
            {I::tourNext, "Next Tour Step", u"⏎", S::tour, M::none, 0, {u"→"}},
            {I::tourBack, "Previous Tour Step", u"←", S::tour, M::none},
            {I::tourClose, "Close Tour", u"⎋", S::tour, M::none, 0, {u"⌘."}},
            {I::explorerOpen, "Open File or Folder", u"⌘O", S::explorer, M::none, 0, {u"⏎"}},
            {I::explorerInsert, "Insert Path in Session", u"⌘⏎", S::explorer, M::none},
            {I::explorerCopy, "Copy Path", u"⌘C", S::explorer, M::none},
            {I::explorerReveal, "Reveal in File Manager", u"⇧⌘R", S::explorer, M::none},
            {I::explorerHidden, "Show Hidden Files", u"⇧⌘.", S::explorer, M::none},
            {I::explorerOrigin, "Reveal Unit Folder", u"⌃⌘O", S::explorer, M::none},
            {I::usage,
             "Usage",
             nullptr,
             S::controls,
             M::none,
             0,
             {},
             nullptr,
             "Always available in the sidebar footer."},
            {I::findNext, "Find Next", u"⌘G", S::chat, M::edit, B},
            {I::findPrevious, "Find Previous", u"⇧⌘G", S::chat, M::edit, B},
            {I::findClose, "Close Find", u"⎋", S::find, M::none},
            {I::historySearch, "Search Conversations…", u"⇧⌘F", S::global, M::edit, B},
            {I::palette, "Search", u"⌘K", S::global, M::go, B},
            {I::shortcuts, "Keyboard Shortcuts", u"⌘/", S::global, M::help, B},
            {I::settings, "Settings…", u"⌘,", S::global, M::app, B},
            {I::new_, "New Orchestrator", u"⌘N", S::global, M::file, B},
            {I::newOrchestrator, "New Orchestrator (alt)", u"⇧⌘N", S::global, M::file, B},
            {I::newLane, "New Lane", u"⌃⌘N", S::global, M::file, B},
            {I::newAgent, "New Agent", u"⌥⌘N", S::global, M::file, B},
            {I::addHost, "Add Machine…", u"⌥⇧⌘N", S::global, M::file, B},
            {I::close, "Close", u"⌘W", S::global, M::file, B},
            {I::closeWindow, "Close Window", u"⇧⌘W", S::global, M::file, B},
            {I::copyCommand, "Copy Command", u"⇧⌘C", S::global, M::edit, B},
            {I::undoAction, "Undo Last Action", u"⌘Z", S::list, M::edit},
            {I::reconnect, "Reconnect", u"⌘R", S::global, M::view, B},
            {I::toggleTerminal, "Show Terminal", u"⌃⌘T", S::global, M::view, B},
            {I::toggleExplorer, "Show Explorer", u"⇧⌘E", S::global, M::view, B},
            {I::filter, "Find…", u"⌘F", S::global, M::go, B},
            {I::fontBigger, "Zoom In", u"⌘=", S::global, M::view, B, {u"⌘+"}},
            {I::fontSmaller, "Zoom Out", u"⌘-", S::global, M::view, B},
            {I::fontReset, "Actual Size", u"⌘0", S::global, M::view, B},
            {I::focusList, "Focus List", u"⌥⌘←", S::global, M::go, B},
            {I::focusTerminal, "Focus Terminal", u"⌥⌘→", S::global, M::go, B},
            {I::nextUnit, "Next Unit", u"⌥⌘↓", S::global, M::go, B},
            {I::previousUnit, "Previous Unit", u"⌥⌘↑", S::global, M::go, B},
            {I::unitN, "Unit 1–9", u"⌘1–9", S::global, M::go, B},
            {I::hostN, "Host 1–7", u"⌥⌘1–7", S::global, M::go, B},
            {I::nextDecision, "Next", u"⌥⌘J", S::global, M::needsYou, B},
            {I::previousDecision, "Previous", u"⌥⇧⌘J", S::global, M::needsYou, B},
            {I::acceptAll, "Accept All", u"⇧⌘A", S::global, M::needsYou, B},
            {I::escape, "Dismiss", u"⎋", S::global, M::none, 0, {u"⌘."}},
            {I::tour, "Take the Tour", u"⌘T", S::global, M::help, B},
            {I::appearance, "Appearance 1–3", u"⌃⌘1–3", S::global, M::view, B},
            {I::snoozeEvacuate, "Snooze Evacuate Offer", u"⌥⇧⌘E", S::global, M::none},
            {I::openShell,
             "Open Shell",
             nullptr,
             S::list,
             M::unit,
             B,
             {},
             nullptr,
             "Secondary unit menu action; opens a separate login shell window."},
            {I::openTerminal, "Open Terminal", u"⏎", S::list, M::unit, B, {u"⌘O"}, u"⌘O"},
            {I::sendMessage, "Send Message…", u"⌘⏎", S::list, M::unit, B},
            {I::details, "Details", u"␣", S::list, M::unit, B, {u"⌘I"}, u"⌘I"},
            {I::modelContext, "Model & Context…", u"⌥⌘,", S::list, M::unit, B},
            {I::refreshContext, "Refresh Context", u"⌥⌘R", S::list, M::unit, B},
            {I::autoNudges, "Auto Nudges", u"⌥⌘A", S::list, M::unit, B},
            {I::restart, "Restart", u"⌃⌘R", S::list, M::unit, B},
            {I::rename, "Rename…", u"⇧⌘R", S::list, M::unit, B},
            {I::move, "Move…", u"⇧⌘M", S::list, M::unit, B},
            {I::copyName, "Copy Name", u"⌘C", S::list, M::unit},
            {I::stop, "Stop", u"⌃⌘.", S::list, M::unit, B | D},
            {I::closeToHistory, "Close to History", u"⌘⌫", S::list, M::unit, B | D},
            {I::selectDown, "Select next", u"↓", S::list, M::none},
            {I::selectUp, "Select previous", u"↑", S::list, M::none},
            {I::selectFirst, "Select first", u"⌘↑", S::list, M::none},
            {I::selectLast, "Select last", u"⌘↓", S::list, M::none},
            {I::cardContext, "Collapse / expand", u"←", S::list, M::none, 0, {u"→"}},
            {I::permissions, "Permissions…", u"⌥⌘P", S::list, M::host, B},
            {I::hostModels, "Defaults…", u"⌥⇧⌘,", S::list, M::host, B},
            {I::doctor, "Doctor", u"⇧⌘D", S::list, M::host, B},
            {I::reap, "Reap Finished Lanes", u"⌥⌘⌫", S::list, M::host, B},
            {I::evacuate, "Evacuate…", u"⌥⌘E", S::list, M::host, B},
            {I::removeHost,
             "Remove…",
             nullptr,
             S::list,
             M::host,
             B | D,
             {},
             nullptr,
             "Infrequent removal; use Host menu or palette."},
            {I::rowPrimary, "Open", u"⏎", S::rows, M::none},
            {I::paneAdopt, "Adopt pane", u"⌘⏎", S::rows, M::none},
            {I::paneAdoptAs, "Adopt as orchestrator…", u"⇧⌘⏎", S::rows, M::none},
            {I::historyForget, "Forget session", u"⌘⌫", S::rows, M::none, D},
            {I::moveBringBack, "Bring back…", u"⌥⌘B", S::rows, M::none},
            {I::moveAnotherHost, "Another host…", u"⇧⌘M", S::rows, M::none},
            {I::accept, "Accept", u"⌘⏎", S::needsYou, M::needsYou},
            {I::chooseOption, "Option 1–9", u"1–9", S::needsYou, M::none},
            {I::dialogChoice, "Choose answer 1–9", u"1–9", S::dialog, M::none},
            {I::dialogNext, "Next answer", u"↓", S::dialog, M::none},
            {I::dialogPrevious, "Previous answer", u"↑", S::dialog, M::none},
            {I::dialogConfirm, "Confirm answer", u"⏎", S::dialog, M::none},
            {I::dialogComposer, "Focus composer / list", u"⎋", S::dialog, M::none},
            {I::terminalCopy, "Copy selection", u"⌘C", S::terminal, M::none},
            {I::terminalPaste, "Paste", u"⌘V", S::terminal, M::none},
            // Only while the terminal's pane asks a question; the program has the key otherwise.
            {I::terminalQuestion, "Go to the terminal's question", u"⌘Y", S::terminal, M::none},
            {I::sheetCancel, "Cancel", u"⎋", S::sheet, M::none, 0, {u"⌘."}},
            {I::sheetPrimary, "Primary action", u"⏎", S::sheet, M::none, 0, {u"⌘⏎"}},
            {I::sheetSegment, "Segment", u"⌘1–4", S::sheet, M::none},
            {I::sheetCheckAgain, "Check again", u"⌘R", S::sheet, M::none},
            {I::sheetFields, "Next field", u"⇥", S::sheet, M::none, 0, {u"⇧⇥"}},
            {I::sheetCopyReport, "Copy report", u"⌥⇧⌘C", S::sheet, M::none},
            {I::paletteMove, "Move", u"↓", S::palette, M::none, 0, {u"↑"}},
            {I::paletteJump, "Jump", u"⌘↑", S::palette, M::none, 0, {u"⌘↓"}},
            {I::paletteRun, "Run", u"⏎", S::palette, M::none},
            {I::paletteRunKeep, "Run and keep open", u"⌘⏎", S::palette, M::none},
            {I::paletteClose, "Close", u"⎋", S::palette, M::none},
            {I::settingsPane, "Pane", u"⌘1–6", S::settings, M::none},
            {I::iconPicker, "Choose icon", u"←", S::settings, M::none, 0, {u"→", u"␣"}},
            {I::runtimeSignIn,
             "Sign in",
             nullptr,
             S::controls,
             M::none,
             B,
             {},
             nullptr,
             "Infrequent account action; use Tab and Space in setup or Settings → Hosts."},
            {I::fullScreen, "Enter Full Screen", u"⌃⌘F", S::global, M::none, Y},
            {I::minimize, "Minimize", u"⌘M", S::global, M::none, Y},
            {I::hide, "Hide Tolvane", u"⌘H", S::global, M::none, Y},
            {I::quit, "Quit Tolvane (hold)", u"⌘Q", S::global, M::none, Y},
            {I::toggleSidebar, "Toggle Sidebar", u"⌃⌘S", S::global, M::none, Y},
        };
        std::vector<Shortcut> out;
        // The number of rows is known, so one allocation is enough and the vector does not move
        // its elements while it is filled.
        out.reserve(std::size(rows));
        // Only the Shortcut inside each Row is kept. It is copied, not moved, because the array is
        // const; the array and its strings' first owners go away when the lambda returns.
        for (const Row& r : rows) out.push_back(r.s);
        return out;
    }();
    // Returned by const reference, so a caller cannot alter a row for the others.
    return table;
}

}  // namespace tolvane
