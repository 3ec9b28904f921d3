/*
 * Answers questions about the shortcut table: which command a key event means, which rows belong
 * to a menu or scope, and how a chord is written. The rows come from Shortcuts::all(), and the
 * lookups read them in table order. Chord::match() is the core of the routing: it compares
 * modifiers first, then a key code, a digit or a character, and terminalCommand() applies it row
 * by row. Names and titles sit in arrays indexed by enum value, so those arrays and the enums in
 * the header must change together.
 */
#include "Tolvane/Keyboard/Shortcuts.h"

#include <QStringList>
#include <algorithm>
#include <array>

namespace tolvane {

namespace {

// Indexed by ShortcutID, so the order must be exactly that of the enum. Too many names fail to
// compile, but too few leave null pointers at the end, and a swapped pair gives wrong names with
// no error.
constexpr std::array<const char*, shortcutIDCount> rawNames = {
    "chatMode",
    "palette",
    "shortcuts",
    "settings",
    "new",
    "newOrchestrator",
    "newLane",
    "newAgent",
    "addHost",
    "reconnect",
    "close",
    "closeWindow",
    "toggleTerminal",
    "toggleExplorer",
    "findNext",
    "findPrevious",
    "findClose",
    "historySearch",
    "filter",
    "focusList",
    "focusTerminal",
    "unitN",
    "hostN",
    "nextUnit",
    "previousUnit",
    "nextDecision",
    "previousDecision",
    "acceptAll",
    "copyCommand",
    "fontBigger",
    "fontSmaller",
    "fontReset",
    "escape",
    "undoAction",
    "tour",
    "appearance",
    "snoozeEvacuate",
    "takeOver",
    "attachFiles",
    "focusComposer",
    "interruptTurn",
    "chatSend",
    "chatNewline",
    "chatLatest",
    "chatEarlier",
    "toolToggle",
    "copyLastReply",
    "sessionNext",
    "sessionPrevious",
    "slashOpen",
    "slashNext",
    "slashPrevious",
    "slashComplete",
    "slashClose",
    "explorerOpen",
    "explorerInsert",
    "explorerCopy",
    "explorerReveal",
    "explorerHidden",
    "explorerOrigin",
    "usage",
    "controlActivate",
    "controlMenu",
    "tourNext",
    "tourBack",
    "tourClose",
    "openTerminal",
    "openShell",
    "sendMessage",
    "details",
    "modelContext",
    "refreshContext",
    "autoNudges",
    "restart",
    "rename",
    "move",
    "copyName",
    "stop",
    "closeToHistory",
    "selectDown",
    "selectUp",
    "selectFirst",
    "selectLast",
    "cardContext",
    "permissions",
    "hostModels",
    "doctor",
    "reap",
    "evacuate",
    "removeHost",
    "rowPrimary",
    "paneAdopt",
    "paneAdoptAs",
    "historyForget",
    "moveBringBack",
    "moveAnotherHost",
    "accept",
    "chooseOption",
    "dialogChoice",
    "dialogNext",
    "dialogPrevious",
    "dialogConfirm",
    "dialogComposer",
    "terminalCopy",
    "terminalPaste",
    "sheetCancel",
    "sheetPrimary",
    "sheetSegment",
    "sheetCheckAgain",
    "sheetFields",
    "sheetCopyReport",
    "paletteMove",
    "paletteJump",
    "paletteRun",
    "paletteRunKeep",
    "paletteClose",
    "settingsPane",
    "iconPicker",
    "runtimeSignIn",
    "fullScreen",
    "minimize",
    "hide",
    "quit",
    "toggleSidebar",
    "terminalQuestion",
};

// Casting the index works because the enum sets no explicit values and so runs from 0 without
// gaps. The array is static, which keeps the span from allShortcutIDs() valid after the call.
const std::array<ShortcutID, shortcutIDCount>& idList() {
    static const auto ids = [] {
        std::array<ShortcutID, shortcutIDCount> out{};
        for (int i = 0; i < shortcutIDCount; ++i) out[size_t(i)] = ShortcutID(i);
        return out;
    }();
    return ids;
}

// Ties a glyph used in the table to the code a key event reports and to the name a menu uses for
// that key.
struct Special {
    char16_t glyph;
    int code;
    const char* equivalent;
};
constexpr std::array<Special, 9> specials = {{
    {u'\u23CE', KeyCode::returnKey, "return"},
    {u'\u232B', KeyCode::backspace, "delete"},
    {u'\u238B', KeyCode::escape, "escape"},
    {u'\u2191', KeyCode::up, "up arrow"},
    {u'\u2193', KeyCode::down, "down arrow"},
    {u'\u2190', KeyCode::left, "left arrow"},
    {u'\u2192', KeyCode::right, "right arrow"},
    {u'\u2423', KeyCode::space, "space"},
    {u'\u21E5', KeyCode::tab, "tab"},
}};

const Special* special(const QString& key) {
    // Digit ranges such as "1–9" and empty keys stop here, which also makes front() valid below.
    if (key.size() != 1) return nullptr;
    for (const Special& s : specials) {
        if (key.front() == QChar(s.glyph)) return &s;
    }
    return nullptr;
}

// The shifted partner of the punctuation keys whose chord works with or without Shift.
QChar shiftedPartner(QChar key) {
    // With Shift held, an event may carry the shifted character. For ⇧⌘. the table has "." but the
    // event may say ">", and this mapping lets match() accept both. A null QChar means the key has
    // no partner.
    switch (key.unicode()) {
    case u'.': return u'>';
    case u',': return u'<';
    case u'[': return u'{';
    case u']': return u'}';
    case u'=': return u'+';
    case u'-': return u'_';
    default: return QChar();
    }
}

}  // namespace

QString rawValue(ShortcutID id) { return QString::fromLatin1(rawNames[size_t(id)]); }

// Linear search with an exact, case-sensitive comparison, the inverse of rawValue(): "new" gives
// new_, while "New" gives nothing.
std::optional<ShortcutID> shortcutID(const QString& raw) {
    for (int i = 0; i < shortcutIDCount; ++i) {
        if (raw == QLatin1String(rawNames[size_t(i)])) return ShortcutID(i);
    }
    return std::nullopt;
}

std::span<const ShortcutID> allShortcutIDs() { return idList(); }

QString title(ShortcutScope scope) {
    // Indexed by the scope's enum value, so a scope added in the middle of the enum needs its
    // title at the same position.
    static constexpr std::array<const char*, 15> titles = {"General",
                                                           "Conversation",
                                                           "Conversation find",
                                                           "Composer commands",
                                                           "List",
                                                           "Panes & history",
                                                           "Needs you",
                                                           "Dialog choices",
                                                           "Terminal",
                                                           "Sheets",
                                                           "Palette",
                                                           "Settings",
                                                           "Controls",
                                                           "Tour",
                                                           "Explorer"};
    return QString::fromUtf8(titles[size_t(scope)]);
}

std::span<const ShortcutScope> allShortcutScopes() {
    using S = ShortcutScope;
    static constexpr std::array<S, 15> scopes = {S::global,  S::chat,     S::find,     S::slash,    S::list,
                                                 S::rows,    S::needsYou, S::dialog,   S::terminal, S::sheet,
                                                 S::palette, S::settings, S::controls, S::tour,     S::explorer};
    return scopes;
}

QString title(ShortcutMenu menu) {
    // The last, empty title belongs to ShortcutMenu::none and keeps the index in range for it.
    static constexpr std::array<const char*, 10> titles = {"Tolvane",   "File", "Edit", "Unit", "Host",
                                                           "Needs You", "Go",   "View", "Help", ""};
    return QString::fromUtf8(titles[size_t(menu)]);
}

Mods Mods::fromFlags(unsigned flags) {
    return {(flags & KeyFlags::control) != 0, (flags & KeyFlags::option) != 0, (flags & KeyFlags::shift) != 0,
            (flags & KeyFlags::command) != 0};
}

QString Mods::display() const {
    QString out;
    if (control) out += QChar(0x2303);
    if (option) out += QChar(0x2325);
    if (shift) out += QChar(0x21E7);
    if (command) out += QChar(0x2318);
    return out;
}

std::optional<int> Chord::code(const QString& glyph) {
    if (const Special* s = special(glyph)) return s->code;
    return std::nullopt;
}

// Splits on the en dash U+2013, not on a hyphen, so the "-" key of Zoom Out is not taken for a
// range. "1–7" gives {1, 7}; bounds outside 1 to 9 or in descending order give nothing.
std::optional<std::pair<int, int>> Chord::digitRange() const {
    const QStringList pieces = key.split(QChar(0x2013), Qt::SkipEmptyParts);
    if (pieces.size() != 2) return std::nullopt;
    bool okFirst = false;
    bool okLast = false;
    const int first = pieces[0].toInt(&okFirst);
    const int last = pieces[1].toInt(&okLast);
    if (!okFirst || !okLast || first < 1 || last > 9 || last < first) return std::nullopt;
    return std::pair{first, last};
}

std::optional<QString> Chord::keyEquivalent() const {
    if (digitRange()) return std::nullopt;
    if (const Special* s = special(key)) return QString::fromLatin1(s->equivalent);
    // The table writes letters in upper case, so "J" becomes "j" here; Shift is carried by the
    // modifiers, not by the letter's case.
    if (key.size() == 1) return key.toLower();
    return std::nullopt;
}

std::optional<int> Chord::match(const KeyEvent& event) const {
    // Masking drops flags that are not part of a chord before the exact comparison below.
    const Mods got = Mods::fromFlags(event.flags & KeyFlags::chordMask);
    // Zoom In is the one chord with loose modifiers: 8 is command and 12 is shift plus command (4
    // + 8). ⌘+ typed with Shift arrives as 12 with "+", passes here and then matches through the
    // shifted partner of "=".
    if (key == QStringLiteral("=") && mods == Mods::bits(8)) {
        if (got != Mods::bits(8) && got != Mods::bits(12)) return std::nullopt;
    } else if (got != mods) {
        return std::nullopt;
    }
    // Special keys are compared by key code, not by the characters of the event.
    if (const Special* s = special(key)) {
        if (event.keyCode != s->code) return std::nullopt;
        return 0;
    }
    const QString chars = event.lowered();
    // Returns the digit itself, so ⌘3 against "⌘1–9" gives 3. Other matches return 0, which cannot
    // be confused with a digit because ranges start at 1. Callers must test the optional, not its
    // value.
    if (const auto range = digitRange()) {
        bool ok = false;
        const int n = chars.toInt(&ok);
        if (!ok || n < range->first || n > range->second) return std::nullopt;
        return n;
    }
    const QString want = key.toLower();
    if (chars == want) return 0;
    if (want.size() == 1) {
        const QChar partner = shiftedPartner(want.front());
        if (!partner.isNull() && chars == QString(partner)) return 0;
    }
    return std::nullopt;
}

std::vector<QString> Shortcut::keys() const {
    std::vector<QString> out;
    if (chord) out.push_back(chord->text());
    out.insert(out.end(), alternates.begin(), alternates.end());
    return out;
}

// The id must have a row, since the search result is dereferenced directly. The reference points
// into the static table and stays valid after the call.
const Shortcut& Shortcuts::find(ShortcutID id) {
    const auto& table = all();
    return *std::find_if(table.begin(), table.end(), [id](const Shortcut& s) { return s.id == id; });
}

std::vector<Shortcut> Shortcuts::menu(ShortcutMenu menu) {
    std::vector<Shortcut> out;
    for (const Shortcut& s : all()) {
        if (s.menu == menu && !s.reference) out.push_back(s);
    }
    return out;
}

std::vector<Shortcut> Shortcuts::scope(ShortcutScope scope) {
    std::vector<Shortcut> out;
    for (const Shortcut& s : all()) {
        if (s.scope == scope && !s.reference) out.push_back(s);
    }
    return out;
}

std::optional<QString> Shortcuts::digitKey(ShortcutID id, int n) {
    // Binding a reference is fine here because find() returns a row of the static table.
    const auto& chord = find(id).chord;
    if (!chord) return std::nullopt;
    const auto range = chord->digitRange();
    if (!range || n < range->first || n > range->second) return std::nullopt;
    return chord->mods.display() + QString::number(n);
}

std::optional<QString> Shortcuts::keyText(ShortcutID id) {
    const Shortcut& row = find(id);
    if (!row.chord) return std::nullopt;
    return row.chord->text();
}

// Acts as a set: terminalCommand() asks only whether an id is in it, and the table's order decides
// which row is tried first.
std::span<const ShortcutID> Shortcuts::terminalAppActions() {
    using I = ShortcutID;
    static constexpr std::array<I, 27> ids = {
        I::palette,       I::shortcuts,      I::settings,      I::new_,           I::newOrchestrator,
        I::newLane,       I::newAgent,       I::addHost,       I::close,          I::closeWindow,
        I::reconnect,     I::toggleTerminal, I::chatMode,      I::toggleExplorer, I::focusComposer,
        I::historySearch, I::focusList,      I::focusTerminal, I::unitN,          I::hostN,
        I::nextUnit,      I::previousUnit,   I::tour,          I::appearance,     I::fontBigger,
        I::fontSmaller,   I::fontReset};
    return ids;
}

bool Shortcuts::isTerminalAppAction(ShortcutID id) {
    const auto ids = terminalAppActions();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

std::optional<std::pair<ShortcutID, int>> Shortcuts::terminalCommand(const KeyEvent& event) {
    // Without command the key belongs to the program in the terminal, so most typing leaves before
    // the table is read.
    if (!Mods::fromFlags(event.flags & KeyFlags::deviceMask).command) return std::nullopt;
    if (Chord{QStringLiteral("."), Mods::bits(8)}.match(event)) return std::nullopt;
    // The terminal's own rows, read in place: this runs at every Control key a terminal gets.
    for (const Shortcut& row : all()) {
        // The terminal's own chords, ⌘C, ⌘V and ⌘Y, end the lookup here. They are therefore not
        // retried with Shift further down.
        if (row.scope == ShortcutScope::terminal && !row.reference && row.chord && row.chord->match(event))
            return std::nullopt;
    }
    const auto among = [](const KeyEvent& e) -> std::optional<std::pair<ShortcutID, int>> {
        for (const Shortcut& row : all()) {
            if (!row.chord || row.system || row.reference || !isTerminalAppAction(row.id)) continue;
            // Keeps the matched number with the id, so ⌘3 gives {unitN, 3} and ⌘K gives {palette,
            // 0}.
            if (const auto n = row.chord->match(e)) return std::pair{row.id, *n};
        }
        return std::nullopt;
    };
    if (const auto found = among(event)) return found;
    // Only events marked this way get a second try with Shift added. ⌘E matches no terminal app
    // action, so it is retried as ⇧⌘E and finds toggleExplorer; ⌘W already matched close in the
    // first pass and never gets this far.
    if (!event.shiftForCommand) return std::nullopt;
    KeyEvent shifted = event;
    shifted.flags |= KeyFlags::shift;
    return among(shifted);
}

std::span<const ShortcutID> Shortcuts::chatCommands() {
    using I = ShortcutID;
    // Order matters here, unlike in terminalAppActions(), because these are tried one after
    // another.
    static constexpr std::array<I, 8> ids = {I::interruptTurn, I::chatSend,      I::chatLatest,  I::chatEarlier,
                                             I::toolToggle,    I::copyLastReply, I::sessionNext, I::sessionPrevious};
    return ids;
}

}  // namespace tolvane
