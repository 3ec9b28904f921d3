// What the commands act on: the live conversation, the open draft, the current unit, host and
// Needs-you item, the recommendations and the last reply.

#include <algorithm>

#include "Tolvane/Actions/ShellActions.h"
#include "Tolvane/Conversation/ChatSession.h"
#include "Tolvane/Sidebar/SidebarTree.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane::ShellActions {

namespace {

// The hook is optional: while none is installed the preview counts as not holding the keys, and
// chatLive and draftOpen depend on the store alone.
bool previewOwnsKeys() { return hooks().previewOwnsKeys && hooks().previewOwnsKeys(); }

// Strips only spaces, tabs and line ends. " yes \n" has its first kept character at 1 and its last
// at 3, so three characters from 1 give "yes".
std::string trimmedAscii(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // Blank text must leave here: find_first_not_of gives npos for it, and substr would throw on
    // that position.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

// Built on the first call and handed out as a mutable reference, so a hook installed through it is
// seen by the callers that come after.
ShellActionHooks& hooks() {
    static ShellActionHooks instance;
    return instance;
}

std::vector<HostUnit> visibleUnits(const TolvaneStore& store) { return SidebarTree::visibleUnits(store); }

// True only for a target that is no pane and is not switched to terminal mode, with no sheet,
// settings or preview in front. Many commands use it as their gate before touching the chat.
bool chatLive(const TolvaneStore& store) {
    const auto& t = store.terminal();
    if (!t || t->isPane()) return false;
    // A target without an entry counts as showing its chat; only a stored true rules it out.
    const auto mode = store.terminalModes().find(t->id());
    if (mode != store.terminalModes().end() && mode->second) return false;
    return !store.sheet() && !store.settingsOpen() && !previewOwnsKeys();
}

// A draft stops counting as open once it has a target or is busy, and the commands that try it
// first then turn to the terminal's target.
bool draftOpen(const TolvaneStore& store) {
    const auto& s = store.pendingSession();
    if (!s || s->target || s->busy) return false;
    return !store.sheet() && !store.settingsOpen() && !previewOwnsKeys();
}

// The selected unit row comes first, then the terminal's target. A selected unit that the store no
// longer knows does not end the search: with a vanished unit selected and a terminal on another
// one, the terminal's unit is returned.
std::optional<HostUnit> currentUnit(const TolvaneStore& store, const ShellState& shell) {
    // Looked up, not copied with the whole fleet: menus ask this for every command.
    auto find = [&](const std::string& host, const std::string& name) -> std::optional<HostUnit> {
        if (const Unit* unit = store.unit(host, name)) return HostUnit{host, *unit};
        return std::nullopt;
    };
    if (const auto row = shell.selection()) {
        if (const auto* u = row->as<RowID::UnitRow>()) {
            if (auto found = find(u->host, u->name)) return found;
        }
    }
    if (const auto& t = store.terminal()) return find(t->host, t->target);
    return std::nullopt;
}

std::optional<HostUnit> currentUnit(const TolvaneStore& store) { return currentUnit(store, ShellState::shared()); }

// The selected row names its host without asking the store, so a host is found even for a unit row
// whose unit is gone, where currentUnit has to look further.
std::optional<std::string> currentHost(const TolvaneStore& store, const ShellState& shell) {
    if (const auto row = shell.selection()) {
        if (const auto* u = row->as<RowID::UnitRow>()) return u->host;
        if (const auto* p = row->as<RowID::PaneRow>()) return p->host;
        if (const auto* h = row->as<RowID::HistoryRow>()) return h->host;
        if (const auto* h = row->as<RowID::HostRow>()) return h->id;
    }
    // Unit rows have returned above, so a unit found here is the terminal's. The line after it
    // covers a terminal whose target the store does not know.
    if (const auto unit = currentUnit(store, shell)) return unit->first;
    if (const auto& t = store.terminal()) return t->host;
    const auto hosts = store.hosts();
    // A lone host is the only unambiguous choice; with two or more and nothing selected or open,
    // there is no current host.
    if (hosts.size() == 1) return hosts.front();
    return std::nullopt;
}

std::optional<std::string> currentItemID(const TolvaneStore& store, const ShellState& shell) {
    return NeedsYou::currentItemID(store, shell);
}

// The item the answer keys act on, which exists only while the Needs-you page is in front: an open
// terminal, sheet, settings or palette gives nothing.
std::optional<NeedsItem> currentAnswerItem(const TolvaneStore& store, const ShellState& shell) {
    if (store.terminal() || shell.page() != SidebarPage::needsYou || store.sheet() || store.settingsOpen() ||
        store.paletteOpen()) {
        return std::nullopt;
    }
    const auto id = currentItemID(store, shell);
    if (!id) return std::nullopt;
    // The very list the pane shows, so the keys answer the card it marks current.
    for (auto& item : NeedsYou::items(store, shell.filterText())) {
        // An id that is not in the filtered list matches nothing, so no other card is answered in
        // its place.
        if (item.id == *id) return item;
    }
    return std::nullopt;
}

bool canAcceptCurrent(const TolvaneStore& store, const ShellState& shell) {
    const auto item = currentAnswerItem(store, shell);
    if (!item) return false;
    if (const auto* d = item->decision()) {
        // A recommendation made only of blanks trims to nothing and cannot be accepted.
        return !isDeliveryUnknown(d->decision) && !trimmedAscii(d->decision.recommendation.value_or("")).empty();
    }
    // An item that is no decision is taken to be a dialog and used without a test, so a third kind
    // of item would need its own branch before this line.
    const auto* g = item->dialog();
    const auto& kind = g->blocked.kind;
    if (kind && (*kind == "login" || *kind == "trust" || *kind == "picker")) return false;
    // A dialog needs its fingerprint and at least one option; a missing option list and an empty
    // one count the same.
    return g->canAnswer && g->blocked.fingerprint && g->blocked.options && !g->blocked.options->empty();
}

std::optional<std::string> lastReply(const TolvaneStore& store) {
    // The cast gives null both when there is no chat and when the chat is of another type, so one
    // test covers the two.
    auto* chat = dynamic_cast<ChatSession*>(store.chat().get());
    if (!chat) return std::nullopt;
    const auto& items = chat->history().items();
    // Walks from the newest event back and skips assistant events without text, so an empty last
    // one yields the reply before it.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (it->event.kind == "assistant" && it->event.text && !it->event.text->empty()) return *it->event.text;
    }
    return std::nullopt;
}

std::vector<std::pair<std::string, Decision>> recommendations(const TolvaneStore& store) {
    std::vector<std::pair<std::string, Decision>> out;
    for (const auto& [host, d] : store.decisions()) {
        const std::string status = d.status.value_or("");
        // Decisions with an action, or whose status is one of these two, are left out. A missing
        // status reads as empty and passes.
        if (d.action || status == "moving" || status == "delivery_unknown") continue;
        if (d.recommendation && !d.recommendation->empty()) out.emplace_back(host, d);
    }
    return out;
}

// Leaves out decisions whose answer is already under way, so accepting all does not answer them
// twice. One without an id cannot be looked up and stays in the list.
std::vector<std::pair<std::string, Decision>> acceptable(const TolvaneStore& store) {
    auto listed = recommendations(store);
    std::erase_if(listed,
                  [&store](const auto& item) { return item.second.id && store.answerInFlight(*item.second.id); });
    return listed;
}

}  // namespace tolvane::ShellActions
