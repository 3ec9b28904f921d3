// Stepping through units and decisions, and answering the current Needs-you item.

#include <QLocale>
#include <QString>

#include "Tolvane/Actions/ShellActions.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane::ShellActions {

namespace {

QString normalizedOption(const std::string& text) { return QString::fromStdString(text).trimmed().toLower(); }

}  // namespace

void step(TolvaneStore& store, ShellState& shell, int delta) {
    const auto units = visibleUnits(store);
    if (units.empty()) return;
    const int count = int(units.size());
    int index = delta > 0 ? 0 : count - 1;
    if (const auto current = currentUnit(store, shell)) {
        for (int i = 0; i < count; ++i) {
            if (units[size_t(i)].first == current->first &&
                displayName(units[size_t(i)].second) == displayName(current->second)) {
                index = ((i + delta) % count + count) % count;
                break;
            }
        }
    }
    const auto& [host, unit] = units[size_t(index)];
    shell.activate(RowID::unit(host, displayName(unit)).key(), store, shell.terminalFocused());
}

void stepDecision(TolvaneStore& store, ShellState& shell, int delta) {
    std::vector<std::string> ids;
    for (const auto& [host, d] : store.decisions()) {
        if (d.id) ids.push_back(*d.id);
    }
    if (ids.empty()) return;
    if (shell.page() != SidebarPage::needsYou) shell.setPage(SidebarPage::needsYou);
    if (store.terminal()) store.closeTerminal();
    const int count = int(ids.size());
    int index = delta > 0 ? 0 : count - 1;
    if (const auto row = shell.selection()) {
        if (const auto* d = row->as<RowID::DecisionRow>()) {
            const auto at = std::find(ids.begin(), ids.end(), d->id);
            if (at != ids.end()) index = ((int(at - ids.begin()) + delta) % count + count) % count;
        }
    }
    shell.panel().select(RowID::decision(ids[size_t(index)]).key());
    store.revealDecision(ids[size_t(index)]);
}

std::vector<std::string> numberedOptions(const Decision& decision) {
    const QString rec = normalizedOption(decision.recommendation.value_or(""));
    std::vector<std::string> out;
    for (const std::string& option : decision.options.value_or(std::vector<std::string>{})) {
        if (!rec.isEmpty() && normalizedOption(option) == rec) continue;
        out.push_back(option);
    }
    return out;
}

void answerCurrent(TolvaneStore& store, ShellState& shell, std::optional<int> option) {
    const auto item = currentAnswerItem(store, shell);
    if (!item) return;
    if (const auto* g = item->dialog()) {
        const int choice = option.value_or(1);
        const auto& b = g->blocked;
        if (!g->canAnswer || terminalOnly(b) || !b.fingerprint || choice < 1 || !b.options ||
            int(b.options->size()) < choice) {
            return;
        }
        // The store reports the outcome; nothing waits for the answer here.
        store.chooseDialog(g->host, g->target, b, choice, g->adoptFirst);
        return;
    }
    const auto& [host, d] = *item->decision();
    if (isDeliveryUnknown(d)) return;
    if (!option) {
        if (!d.recommendation || QString::fromStdString(*d.recommendation).trimmed().isEmpty()) return;
        store.answer(d, host, std::nullopt, true);
        return;
    }
    const auto alternatives = numberedOptions(d);
    if (*option < 1 || *option > int(alternatives.size())) return;
    store.answer(d, host, alternatives[size_t(*option - 1)], false);
}

}  // namespace tolvane::ShellActions
