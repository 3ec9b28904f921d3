#include "Tolvane/Keyboard/Shortcuts.h"

#include <algorithm>

namespace tolvane {

QString Mods::display() const {
    QString out;
    if (control) out += QChar(0x2303);
    if (option) out += QChar(0x2325);
    if (shift) out += QChar(0x21E7);
    if (command) out += QChar(0x2318);
    return out;
}

namespace {

Chord ch(int bits, const char16_t* key) { return Chord{QString::fromUtf16(key), Mods::bits(bits)}; }

// Command rows: id, title, menu, chord, whether the chord binds in the menu, menu chord.
Shortcut row(ShortcutID id, const char* title, ShortcutMenu menu, std::optional<Chord> chord, bool binds = true,
             std::optional<Chord> menuChord = std::nullopt, std::optional<Chord> alternate = std::nullopt) {
    return Shortcut{id,    QString::fromUtf8(title), std::move(chord), std::move(alternate), menu,
                    binds, std::move(menuChord)};
}

constexpr int C = 1, O = 2, S = 4, M = 8;  // control, option, shift, command

}  // namespace

const std::vector<Shortcut>& Shortcuts::all() {
    using I = ShortcutID;
    using U = ShortcutMenu;
    static const std::vector<Shortcut> table = {
        {ShortcutID::controlActivate, QStringLiteral("Activate Focused Control"), Chord{QString(QChar(0x2423)), {}},
         Chord{QString(QChar(0x23CE)), {}}},
        row(I::settings, "Settings…", U::app, ch(M, u",")),
        row(I::new_, "New Orchestrator", U::file, ch(M, u"N")),
        row(I::newAgent, "New Agent", U::file, ch(O | M, u"N")),
        row(I::newOrchestrator, "New Orchestrator (alt)", U::file, ch(S | M, u"N")),
        row(I::newLane, "New Lane", U::file, ch(C | M, u"N")),
        row(I::addHost, "Add Machine…", U::file, ch(O | S | M, u"N")),
        row(I::close, "Close", U::file, ch(M, u"W")),
        row(I::closeWindow, "Close Window", U::file, ch(S | M, u"W")),
        row(I::undoAction, "Undo Last Action", U::edit, ch(M, u"Z"), false),
        row(I::copyCommand, "Copy Command", U::edit, ch(S | M, u"C")),
        row(I::copyLastReply, "Copy Last Reply", U::edit, ch(C | S | M, u"C")),
        row(I::findNext, "Find Next", U::edit, ch(M, u"G")),
        row(I::findPrevious, "Find Previous", U::edit, ch(S | M, u"G")),
        row(I::historySearch, "Search Conversations…", U::edit, ch(S | M, u"F")),
        row(I::appearance, "Appearance", U::view, ch(C | M, u"1–3")),
        row(I::chatMode, "Switch Chat / Terminal", U::view, ch(S | M, u"J")),
        row(I::toolToggle, "Expand / Collapse Tool", U::view, ch(C | M, u"L")),
        row(I::toggleTerminal, "Show Terminal", U::view, ch(C | M, u"T")),
        row(I::toggleExplorer, "Show Explorer", U::view, ch(S | M, u"E")),
        row(I::reconnect, "Reconnect", U::view, ch(M, u"R")),
        row(I::fontBigger, "Zoom In", U::view, ch(M, u"=")),
        row(I::fontSmaller, "Zoom Out", U::view, ch(M, u"-")),
        row(I::fontReset, "Actual Size", U::view, ch(M, u"0")),
        row(I::openTerminal, "Open Terminal", U::unit, ch(0, u"⏎"), true, ch(M, u"O")),
        row(I::openShell, "Open Shell", U::unit, std::nullopt),
        row(I::sendMessage, "Send Message…", U::unit, ch(M, u"⏎")),
        row(I::details, "Details", U::unit, ch(0, u"␣"), true, ch(M, u"I")),
        row(I::modelContext, "Model & Context…", U::unit, ch(O | M, u",")),
        row(I::refreshContext, "Refresh Context", U::unit, ch(O | M, u"R")),
        row(I::autoNudges, "Auto Nudges", U::unit, ch(O | M, u"A")),
        row(I::restart, "Restart", U::unit, ch(C | M, u"R")),
        row(I::rename, "Rename…", U::unit, ch(S | M, u"R")),
        row(I::move, "Move…", U::unit, ch(S | M, u"M")),
        row(I::copyName, "Copy Name", U::unit, ch(M, u"C"), false),
        row(I::stop, "Stop", U::unit, ch(C | M, u".")),
        row(I::closeToHistory, "Close to History", U::unit, ch(M, u"⌫")),
        row(I::permissions, "Permissions…", U::host, ch(O | M, u"P")),
        row(I::hostModels, "Defaults…", U::host, ch(O | S | M, u",")),
        row(I::doctor, "Doctor", U::host, ch(S | M, u"D")),
        row(I::reap, "Reap Finished Lanes", U::host, ch(O | M, u"⌫")),
        row(I::evacuate, "Evacuate…", U::host, ch(O | M, u"E")),
        row(I::removeHost, "Remove…", U::host, std::nullopt),
        row(I::accept, "Accept", U::needsYou, ch(M, u"⏎"), false),
        row(I::acceptAll, "Accept All", U::needsYou, ch(S | M, u"A")),
        row(I::nextDecision, "Next", U::needsYou, ch(O | M, u"J")),
        row(I::previousDecision, "Previous", U::needsYou, ch(O | S | M, u"J")),
        row(I::palette, "Search", U::go, ch(M, u"K")),
        row(I::filter, "Find…", U::go, ch(M, u"F")),
        row(I::focusList, "Focus List", U::go, ch(O | M, u"←")),
        row(I::focusTerminal, "Focus Terminal", U::go, ch(O | M, u"→")),
        row(I::focusComposer, "Focus Composer", U::go, ch(S | M, u"L")),
        row(I::chatLatest, "Jump to Latest", U::go, ch(O | S | M, u"↓")),
        row(I::chatEarlier, "Earlier History", U::go, ch(O | S | M, u"↑")),
        row(I::sessionNext, "Next Session Chip", U::go, ch(S | M, u"]")),
        row(I::sessionPrevious, "Previous Session Chip", U::go, ch(S | M, u"[")),
        row(I::nextUnit, "Next Unit", U::go, ch(O | M, u"↓")),
        row(I::previousUnit, "Previous Unit", U::go, ch(O | M, u"↑")),
        row(I::unitN, "Go to Unit", U::go, ch(M, u"1–9")),
        row(I::hostN, "Go to Host", U::go, ch(O | M, u"1–7")),
        row(I::shortcuts, "Keyboard Shortcuts", U::help, ch(M, u"/")),
        row(I::tour, "Take the Tour", U::help, ch(M, u"T")),
        row(I::usage, "Usage", U::none, std::nullopt),
        row(I::sheetCancel, "Cancel Sheet", U::none, ch(0, u"⎋"), false, std::nullopt, ch(M, u".")),
        row(I::sheetPrimary, "Confirm Sheet", U::none, ch(0, u"⏎"), false, std::nullopt, ch(M, u"⏎")),
        row(I::sheetCopyReport, "Copy Report", U::none, ch(O | S | M, u"C"), false),
    };
    return table;
}

const Shortcut& Shortcuts::find(ShortcutID id) {
    const auto& table = all();
    return *std::find_if(table.begin(), table.end(), [id](const Shortcut& s) { return s.id == id; });
}

std::optional<QString> Shortcuts::keyText(ShortcutID id) {
    const Shortcut& row = find(id);
    if (!row.chord) return std::nullopt;
    return row.chord->text();
}

}  // namespace tolvane
