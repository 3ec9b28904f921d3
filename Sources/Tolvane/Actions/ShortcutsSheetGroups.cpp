// Which rows the keyboard reference lists, under which group, and the balance of its columns.

#include <algorithm>
#include <set>

#include "Tolvane/Actions/ShortcutsSheet.h"
#include "Tolvane/Keyboard/ChordText.h"

namespace tolvane {

namespace {

using I = ShortcutID;
using S = ShortcutScope;
using M = ShortcutMenu;
using Rows = std::vector<Shortcut>;

// Read twice: the order here is the row order of the Navigate group, and isGeneral turns away each
// id listed here, so adding one also takes that command out of General.
constexpr I navigateIDs[] = {I::filter,       I::focusList,   I::focusTerminal, I::nextUnit,
                             I::previousUnit, I::unitN,       I::hostN,         I::selectDown,
                             I::selectUp,     I::selectFirst, I::selectLast,    I::cardContext};

Rows rowsOf(std::initializer_list<I> ids) {
    Rows out;
    for (I id : ids) out.push_back(Shortcuts::find(id));
    return out;
}

void append(Rows& to, const Rows& more) { to.insert(to.end(), more.begin(), more.end()); }

// General is built before Navigate and Terminal, and groups() gives a row to the first group that
// holds it, so without the two early returns General could claim their rows. System commands and
// menus with a group of their own are kept out too.
bool isGeneral(const Shortcut& s) {
    if (std::find(std::begin(navigateIDs), std::end(navigateIDs), s.id) != std::end(navigateIDs)) return false;
    if (s.id == I::toggleTerminal || s.id == I::reconnect) return false;
    if (s.scope == S::global) {
        return !s.system && s.menu != M::file && s.menu != M::unit && s.menu != M::host && s.menu != M::needsYou;
    }
    return s.menu == M::edit && !s.system;
}

// The order of the add calls decides ownership: a row may be put in several groups here, and
// groups() keeps it only in the first. I::filter, for instance, is in both Conversation and
// Navigate, so it can only be listed under Conversation.
std::vector<ShortcutsSheet::Group> candidates() {
    std::vector<ShortcutsSheet::Group> out;
    auto add = [&](const char* title, Rows rows) { out.push_back({QString::fromUtf8(title), std::move(rows)}); };
    add("Zoom", rowsOf({I::fontBigger, I::fontSmaller, I::fontReset}));
    Rows conversation = rowsOf(
        {I::filter, I::findNext, I::findPrevious, I::historySearch, I::findClose, I::focusComposer, I::chatMode});
    append(conversation, Shortcuts::scope(S::chat));
    append(conversation, Shortcuts::scope(S::find));
    append(conversation, Shortcuts::scope(S::slash));
    add("Conversation", conversation);
    Rows general;
    for (const Shortcut& s : Shortcuts::all()) {
        if (isGeneral(s)) general.push_back(s);
    }
    add("General", general);
    Rows navigate;
    for (I id : navigateIDs) navigate.push_back(Shortcuts::find(id));
    add("Navigate", navigate);
    add("Create", Shortcuts::menu(M::file));
    add("Unit", Shortcuts::menu(M::unit));
    add("Host", Shortcuts::menu(M::host));
    add("Panes · history · moves", Shortcuts::scope(S::rows));
    Rows needs = Shortcuts::menu(M::needsYou);
    needs.push_back(Shortcuts::find(I::chooseOption));
    add("Needs you", needs);
    add("Dialog choices", Shortcuts::scope(S::dialog));
    Rows terminal = Shortcuts::scope(S::terminal);
    append(terminal, rowsOf({I::toggleTerminal, I::reconnect}));
    add("Terminal", terminal);
    add("Sheets", Shortcuts::scope(S::sheet));
    add("Palette", Shortcuts::scope(S::palette));
    add("Explorer", Shortcuts::scope(S::explorer));
    add("Settings", Shortcuts::scope(S::settings));
    add("Controls", Shortcuts::scope(S::controls));
    add("Tour", Shortcuts::scope(S::tour));
    Rows system;
    // Added last, so a system row that an earlier group also holds stays there and only the rest
    // land here.
    for (const Shortcut& s : Shortcuts::all()) {
        if (s.system) system.push_back(s);
    }
    add("System", system);
    return out;
}

// Expects the query already trimmed and in lower case, as groups() passes it; an upper-case letter
// could never match the lowered texts. A hit on the scope's title lets every row of that scope
// through.
bool matches(const Shortcut& s, const QString& query) {
    if (query.isEmpty()) return true;
    if (title(s.scope).toLower().contains(query)) return true;
    // These rows sit in the Conversation group, though neither their scope nor their title need
    // contain the word. The whole query is compared, so "conv" does not pass here.
    if (query == QLatin1String("conversation") &&
        (s.id == I::chatMode || s.id == I::historySearch || s.id == I::filter || s.id == I::focusComposer ||
         s.scope == S::slash)) {
        return true;
    }
    if (s.title.toLower().contains(query)) return true;
    if (query == QLatin1String("zoom") && (s.id == I::fontBigger || s.id == I::fontSmaller || s.id == I::fontReset)) {
        return true;
    }
    QString keys;
    for (const QString& k : s.keys()) keys += k + chordLabel(k);
    return keys.toLower().contains(query);
}

// Only spaces and tabs go. For two spaces, "zoom" and a tab, start stops at 2 and end at 6, so
// mid(2, 4) gives "zoom"; for blanks alone the two meet, and the empty result matches every row.
QString trimmedBlanks(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t')) ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
    return text.mid(start, end - start);
}

}  // namespace

std::vector<ShortcutsSheet::Group> ShortcutsSheet::groups(const QString& filter) {
    const QString query = trimmedBlanks(filter).toLower();
    std::set<ShortcutID> shown;
    std::vector<Group> out;
    for (Group& candidate : candidates()) {
        Rows rows;
        for (const Shortcut& s : candidate.rows) {
            // A row with no chord is left out, except removeHost, which is listed even without
            // one.
            if (s.reference || (!s.chord && s.id != I::removeHost) || !matches(s, query)) continue;
            // insert reports false when an earlier group has already taken this id.
            if (!shown.insert(s.id).second) continue;
            rows.push_back(s);
        }
        if (!rows.empty()) out.push_back({candidate.id, std::move(rows)});
    }
    return out;
}

std::pair<std::vector<ShortcutsSheet::Group>, std::vector<ShortcutsSheet::Group>> ShortcutsSheet::balanced(
    const std::vector<Group>& groups) {
    auto weight = [&](size_t from, size_t to) {
        size_t w = 0;
        for (size_t i = from; i < to; ++i) w += groups[i].rows.size() + 2;
        return w;
    };
    const size_t n = groups.size();
    size_t best = 0;
    size_t bestCost = weight(0, n);
    for (size_t i = 1; i <= n; ++i) {
        const size_t cost = std::max(weight(0, i), weight(i, n));
        // Strictly smaller, so the earliest of equal splits wins. Groups of 4, 3 and 5 rows weigh
        // 6, 5 and 7 (rows plus 2): the splits cost 18, 12, 11 and 18, so best is 2. A single
        // group ties at i = 1 and stays in the second list.
        if (cost < bestCost) {
            best = i;
            bestCost = cost;
        }
    }
    return {std::vector<Group>(groups.begin(), groups.begin() + long(best)),
            std::vector<Group>(groups.begin() + long(best), groups.end())};
}

}  // namespace tolvane
