/*
 * Builds the waiting list from the store in three passes, makes the identities unique and only
 * then applies the filter. Nothing is cached, so each call reflects the store as it is at that
 * moment. `currentItemID` uses the same list when no decision row is selected, which keeps
 * keyboard actions on the first entry shown.
 */
#include "Tolvane/Store/NeedsYou.h"

#include <QString>
#include <algorithm>
#include <set>

#include "Tolvane/Store/FilterText.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

bool contains(const std::optional<std::string>& field, const QString& needle) {
    return field && QString::fromStdString(*field).contains(needle, Qt::CaseInsensitive);
}

bool matches(const NeedsItem& entry, const TolvaneStore& store, const QString& needle) {
    if (const auto* d = entry.decision()) {
        const auto& asker = d->decision.asker;
        return contains(d->decision.question, needle) || contains(asker ? asker->unit : std::nullopt, needle) ||
               contains(asker ? asker->label : std::nullopt, needle) || contains(d->host, needle) ||
               contains(store.label(d->host), needle);
    }
    // The variant has only two alternatives, so an entry that is no decision holds a dialog and
    // the pointer is not null.
    const auto* g = entry.dialog();
    return contains(g->target, needle) || contains(std::string(kindLabel(g->blocked)), needle) ||
           contains(g->blocked.text, needle) || contains(g->host, needle) || contains(store.label(g->host), needle);
}

std::string paneTarget(const OtherPane& pane) {
    // Without an id the target is built from server and pane, so a pane "%3" with no server
    // becomes "default:%3".
    if (pane.id) return *pane.id;
    return pane.server.value_or("default") + ":" + pane.pane_id.value_or("");
}

}  // namespace

std::string NeedsYou::decisionID(const Decision& decision) {
    return "decision-" + decision.id.value_or(decision.question.value_or(""));
}

std::vector<NeedsItem> NeedsYou::items(const TolvaneStore& store, const std::string& filter) {
    std::vector<NeedsItem> out;
    for (const auto& [host, decision] : store.decisions())
        out.push_back({NeedsItem::DecisionItem{host, decision}, NeedsYou::decisionID(decision)});

    // Only the blocked units, by reference: the fleet is walked but not copied.
    std::vector<std::pair<const std::string*, const Unit*>> blocked;
    // Held in a local because `blocked` keeps pointers to these strings, which must live until the
    // loop over it ends.
    const auto hosts = store.hosts();
    for (const std::string& host : hosts) {
        const auto frame = store.frames().find(host);
        if (frame == store.frames().end() || !frame->second.units) continue;
        for (const Unit& unit : *frame->second.units) {
            if (unit.blocked) blocked.emplace_back(&host, &unit);
        }
    }
    // Longest blocked first. A block without a start time sorts as 0, ahead of every positive
    // time; the stable sort keeps host order, then unit order, on ties.
    std::stable_sort(blocked.begin(), blocked.end(), [](const auto& a, const auto& b) {
        return a.second->blocked->since.value_or(0) < b.second->blocked->since.value_or(0);
    });
    for (const auto& [hostRef, unitRef] : blocked) {
        const std::string& host = *hostRef;
        const Unit& unit = *unitRef;
        const std::string target = displayName(unit);
        out.push_back(
            {NeedsItem::DialogItem{host, target, *unit.blocked, false, true}, "dialog-" + host + ":" + target});
    }

    for (const std::string& host : hosts) {
        const auto frame = store.frames().find(host);
        if (frame == store.frames().end() || !frame->second.other) continue;
        for (const OtherPane& pane : *frame->second.other) {
            if (!pane.blocked || !pane.runtime) continue;
            const std::string target = paneTarget(pane);
            // A pane that cannot be adopted in place is still listed, but marked as not
            // answerable.
            const bool canAnswer = pane.adoptable && pane.adoptable->in_place == true;
            out.push_back(
                {NeedsItem::DialogItem{host, target, *pane.blocked, true, canAnswer}, "dialog-" + host + ":" + target});
        }
    }

    // Two entries with one identity would share a card's state and a scroll target.
    std::set<std::string> seen;
    // Three entries with the id "a" at positions 0, 1 and 2 become "a", "a#1" and "a#2". This runs
    // before the filter, so typing a filter does not change an entry's suffix.
    for (size_t i = 0; i < out.size(); ++i) {
        if (!seen.insert(out[i].id).second) out[i].id += "#" + std::to_string(i);
    }

    const std::string needle = trimmedFilterText(filter);
    if (needle.empty()) return out;
    const QString q = QString::fromStdString(needle);
    std::erase_if(out, [&](const NeedsItem& entry) { return !matches(entry, store, q); });
    return out;
}

std::optional<std::string> NeedsYou::currentItemID(const TolvaneStore& store, const ShellState& shell) {
    if (const auto row = shell.selection()) {
        if (const auto* d = row->as<RowID::DecisionRow>()) {
            // The selected decision is looked up in the store and not in the filtered list, so it
            // stays current while the filter hides it.
            for (const auto& [host, decision] : store.decisions())
                if (decision.id == d->id) return "decision-" + d->id;
        }
    }
    const auto all = items(store, shell.filterText());
    if (all.empty()) return std::nullopt;
    return all.front().id;
}

std::vector<NeedsItem> NeedsYou::items(const TolvaneStore& store) {
    return items(store, ShellState::shared().filterText());
}

}  // namespace tolvane
