// The palette's command table: its order of sections and the create, decision and dialog entries.

#include "Tolvane/Actions/Palette.h"
#include "Tolvane/Actions/PaletteSections.h"
#include "Tolvane/Model/Framework.h"
#include "Tolvane/Platform/QtText.h"
#include "Tolvane/Store/KeysPlace.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace PaletteSections {

namespace {

// Longer references are not offered as lane roles: the backend's patterns never run on them.
constexpr qsizetype roleQueryLimit = 256;

// Sets only the four values that the sections below always have. The rest keep their defaults:
// listed without a search, no key cap, no subtitle and no action until the caller adds them.
PaletteCommand entry(QString id, QString group, QString title, PaletteMark mark) {
    PaletteCommand c;
    c.id = std::move(id);
    c.group = std::move(group);
    c.title = std::move(title);
    c.mark = std::move(mark);
    return c;
}

}  // namespace

std::optional<QString> keysOf(ShortcutID id, int n) { return KeysPlace::keys(id, n); }

// Lower-cases everything, then raises the first character after each space: "NEW lane" becomes
// "New Lane". Only spaces start a word, so "code-review" becomes "Code-review".
QString capitalized(const QString& text) {
    QString out = text.toLower();
    bool start = true;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out[i].isSpace()) {
            start = true;
        } else if (start) {
            out[i] = out[i].toUpper();
            start = false;
        }
    }
    return out;
}

// Offers a new lane for each named role that accepts the typed text as its reference. The call in
// the loop header is another overload, which takes the framework.
void laneRoles(TolvaneStore& store, List& out) {
    const QString query = q(store.paletteQuery()).trimmed();
    // The size counts UTF-16 units after trimming, so 256 still passes and 257 does not. With an
    // empty query no role entry exists, which is why a role id among the recents finds nothing to
    // show there.
    if (query.isEmpty() || query.size() > roleQueryLimit) return;
    for (const Role& role : laneRoles(store.framework())) {
        if (!role.name || !accepts(role, query.toStdString())) continue;
        // The id names the role alone, so it stays the same whatever is typed. Only the role is
        // re-cased: role "review" with "PR 12" gives "Review PR 12".
        auto c = entry(QStringLiteral("role-") + q(*role.name), QStringLiteral("Create"),
                       capitalized(q(*role.name)) + u' ' + query, PaletteMark::of(PaletteMark::Kind::plus));
        c.subtitle = QStringLiteral("lane");
        c.keywords = query;
        // Without a pattern the role's acceptance says little about the text, and this flag
        // withholds the ranking bonus for role entries.
        c.echoesQuery = !role.ref || !role.ref->pattern;
        // Keeps copies of the name and the text, so later typing doesn't alter this entry. The
        // session is fetched only after beginNew and may be absent; role and reference are set
        // before the draft is saved, so the save includes them.
        c.run = [&store, name = *role.name, ref = query.toStdString()] {
            store.beginNew("lane", "", std::nullopt);
            if (const auto session = store.pendingSession()) {
                session->state.role = name;
                session->state.ref = ref;
                store.saveNewDraft(session);
                store.touchLaunch(session);
            }
        };
        out.push_back(std::move(c));
    }
}

void newSessions(TolvaneStore& store, List& out) {
    const std::pair<const char*, ShortcutID> kinds[] = {
        {"orchestrator", ShortcutID::newOrchestrator}, {"lane", ShortcutID::newLane}, {"agent", ShortcutID::newAgent}};
    for (const auto& [kind, id] : kinds) {
        auto c = entry(QStringLiteral("new-") + QLatin1String(kind), QStringLiteral("Create"),
                       QStringLiteral("New ") + QLatin1String(kind), PaletteMark::of(PaletteMark::Kind::plus));
        c.keywords = QStringLiteral("create start");
        // ⌘N opens an orchestrator too: where ⇧⌘N runs nothing (a terminal takes it for ⌘N), it shows.
        c.key = keysOf(id);
        // Tests for a missing cap first, so the orchestrator's own shortcut wins whenever it has
        // one.
        if (!c.key && id == ShortcutID::newOrchestrator) c.key = keysOf(ShortcutID::new_);
        c.run = [&store, kind = std::string(kind)] { store.beginNew(kind, "", std::nullopt); };
        out.push_back(std::move(c));
    }
}

void addMachine(TolvaneStore& store, List& out) {
    auto c = entry(QStringLiteral("add-host"), QStringLiteral("Create"), QStringLiteral("Add machine…"),
                   PaletteMark::of(PaletteMark::Kind::plus));
    c.keywords = QStringLiteral("host ssh remote");
    c.key = keysOf(ShortcutID::addHost);
    c.run = [&store] { store.setSheet(AppSheet::addHost()); };
    out.push_back(std::move(c));
}

void decisions(TolvaneStore& store, List& out) {
    for (const auto& [host, d] : store.decisions()) {
        // The id is both the entry's identity and what the action reveals, so a decision without
        // one can't be offered. It also stands in as title when there is no question.
        if (!d.id) continue;
        auto c = entry(QStringLiteral("decision-") + q(*d.id), QStringLiteral("Needs you"),
                       q(d.question.value_or(*d.id)), PaletteMark::of(PaletteMark::Kind::decision));
        // Falls back to "operator" when either the asker or its unit is missing.
        const std::string asker = d.asker && d.asker->unit ? *d.asker->unit : "operator";
        c.subtitle = q(asker + " · " + store.label(host));
        c.keywords = QStringLiteral("answer decision inbox");
        c.run = [&store, id = *d.id] { store.revealDecision(id); };
        out.push_back(std::move(c));
    }
}

void dialogs(TolvaneStore& store, List& out) {
    for (const auto& [host, u] : store.units()) {
        // Only a blocked unit has a dialog to answer; its kind leads the title.
        if (!u.blocked) continue;
        const std::string name = displayName(u);
        auto c =
            entry(q("dialog-" + host + ":" + name), QStringLiteral("Needs you"),
                  q(std::string(kindLabel(*u.blocked)) + " · " + name), PaletteMark::of(PaletteMark::Kind::dialog));
        c.subtitle = q(store.label(host));
        c.keywords = QStringLiteral("dialog permission question");
        c.run = [&store, host, name] { store.openTerminal(host, name); };
        out.push_back(std::move(c));
    }
}

}  // namespace PaletteSections

// The order here is the display order for an empty query and the tie-break in a search. Draft
// options sit between two sections of the "Create" group, but they are search-only, so without a
// query the new sessions and "Add machine…" still share one header. Decisions and dialogs are
// adjacent for the same reason.
std::vector<PaletteCommand> Palette::commands(TolvaneStore& store) {
    PaletteSections::List out;
    PaletteSections::laneRoles(store, out);
    PaletteSections::newSessions(store, out);
    PaletteSections::draftOptions(store, out);
    PaletteSections::addMachine(store, out);
    PaletteSections::decisions(store, out);
    PaletteSections::dialogs(store, out);
    PaletteSections::units(store, out);
    PaletteSections::hosts(store, out);
    PaletteSections::application(store, out);
    return out;
}

}  // namespace tolvane
