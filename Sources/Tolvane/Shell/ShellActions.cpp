/*
 * Works out which unit and host a shortcut command applies to and runs the command against the
 * store. enabled and perform both resolve their target through currentUnit and currentHost on each
 * call, from the live selection, so nothing is cached between them. perform does not ask enabled
 * first; the cases that use a unit or host test it themselves and do nothing without one. The
 * overloads without a shell argument use the shared ShellState.
 */
#include "Tolvane/Shell/ShellActions.h"

#include <QApplication>
#include <QWidget>

#include "Tolvane/DesignSystem/Surfaces/SheetChords.h"
#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane::ShellActions {

namespace {

// The order sets the precedence: the selected unit's host, then a selected host row, then the open
// terminal's host, then the only host there is. With no selection and no terminal, one known host
// is returned, but two give nothing, since the choice would be arbitrary.
std::optional<std::string> currentHost(const TolvaneStore& store, const ShellState& shell) {
    if (auto unit = currentUnit(store, shell)) return unit->first;
    const auto row = shell.selection();
    if (row) {
        if (const auto* host = std::get_if<RowID::HostRow>(&row->value)) return host->id;
    }
    if (store.terminal()) return store.terminal()->host;
    const auto hosts = store.hosts();
    if (hosts.size() == 1) return hosts.front();
    return std::nullopt;
}

// Commands listed here are enabled exactly when currentUnit finds a unit; enabled asks this before
// its own switch.
bool needsUnit(ShortcutID id) {
    using I = ShortcutID;
    switch (id) {
    case I::openTerminal:
    case I::openShell:
    case I::sendMessage:
    case I::details:
    case I::modelContext:
    case I::refreshContext:
    case I::autoNudges:
    case I::restart:
    case I::rename:
    case I::move:
    case I::copyName:
    case I::stop:
    case I::closeToHistory: return true;
    default: return false;
    }
}

}  // namespace

std::vector<std::pair<std::string, Unit>> visibleUnits(const TolvaneStore& store) { return store.units(); }

// The selected row is matched by host and display name, and the result is a copy. It is empty when
// nothing is selected, when the row is a host, or when the unit behind the row is no longer in the
// store.
std::optional<std::pair<std::string, Unit>> currentUnit(const TolvaneStore& store, const ShellState& shell) {
    const auto row = shell.selection();
    if (!row) return std::nullopt;
    const auto* unit = std::get_if<RowID::UnitRow>(&row->value);
    if (!unit) return std::nullopt;
    // If two units on one host share a display name, the first in store order is taken.
    for (auto& [host, u] : store.units()) {
        if (host == unit->host && displayName(u) == unit->name) return std::pair{host, u};
    }
    return std::nullopt;
}

std::optional<std::pair<std::string, Unit>> currentUnit(const TolvaneStore& store) {
    return currentUnit(store, ShellState::shared());
}

std::vector<std::pair<std::string, Decision>> recommendations(const TolvaneStore& store) {
    std::vector<std::pair<std::string, Decision>> out;
    for (auto& [host, d] : store.decisions()) {
        // An empty recommendation text counts as no recommendation.
        if (d.recommendation && !d.recommendation->empty() && !isDeliveryUnknown(d)) out.emplace_back(host, d);
    }
    return out;
}

bool enabled(ShortcutID id, const TolvaneStore& store, const ShellState& shell) {
    using I = ShortcutID;
    if (needsUnit(id)) return currentUnit(store, shell).has_value();
    switch (id) {
    case I::undoAction: return store.toast() && store.toast()->undo;
    case I::copyCommand: return store.toast() && store.toast()->command;
    // Accepting all needs at least two recommendations: one leaves the command off, two turn it
    // on.
    case I::acceptAll: return recommendations(store).size() >= 2;
    case I::reconnect: return store.terminal().has_value();
    case I::permissions:
    case I::hostModels:
    case I::evacuate:
    case I::removeHost:
    case I::reap: return currentHost(store, shell).has_value();
    // Commands without a condition of their own are reported as enabled.
    default: return true;
    }
}

bool enabled(ShortcutID id, const TolvaneStore& store) { return enabled(id, store, ShellState::shared()); }

// Only appearance, unitN and hostN read n; their range checks make the default 0 do nothing.
void perform(ShortcutID id, TolvaneStore& store, ShellState& shell, int n) {
    using I = ShortcutID;
    // Both targets are copies taken before the command runs, so a change it makes to the store or
    // the selection cannot swap the target halfway.
    const auto unit = currentUnit(store, shell);
    const auto host = currentHost(store, shell);
    switch (id) {
    case I::settings: store.setSettingsOpen(true); break;
    // The new commands run without a resolved host too; an empty string is passed in its place.
    case I::new_:
    case I::newOrchestrator: store.beginNew("orchestrator", host.value_or(""), std::nullopt); break;
    case I::newAgent: store.beginNew("agent", host.value_or(""), std::nullopt); break;
    case I::newLane: store.beginNew("lane", host.value_or(""), std::nullopt); break;
    case I::addHost: store.setSheet(AppSheet::addHost()); break;
    case I::closeWindow:
        if (QWidget* w = QApplication::activeWindow()) w->close();
        break;
    case I::undoAction:
        if (store.toast() && store.toast()->undo) {
            // The callback is copied first because clearing the toast destroys the one it holds.
            // The toast is cleared before the call, so a toast that the undo itself raises is not
            // wiped.
            auto undo = store.toast()->undo;
            store.setToast(std::nullopt);
            undo();
        }
        break;
    case I::copyCommand:
        if (store.toast() && store.toast()->command) copyPlainText(QString::fromStdString(*store.toast()->command));
        break;
    case I::historySearch: store.setSheet(AppSheet::historySearch()); break;
    case I::appearance:
        // The check keeps the index inside the three appearances: n = 3 reads index 2.
        if (n >= 1 && n <= 3) setCurrentAppearance(allAppearances[n - 1], ThemeState::shared());
        break;
    case I::toggleTerminal:
        // An open terminal is closed; otherwise the last one is opened again with its old target
        // and title. With neither, nothing happens.
        if (store.terminal()) store.closeTerminal();
        else if (shell.lastTerminal())
            store.openTerminal(shell.lastTerminal()->host, shell.lastTerminal()->target, shell.lastTerminal()->title);
        break;
    case I::toggleExplorer: store.toggleExplorer(); break;
    case I::reconnect: store.reconnectTerminal(); break;
    case I::fontBigger: ZoomState::shared().set(ZoomState::shared().level() + 1); break;
    case I::fontSmaller: ZoomState::shared().set(ZoomState::shared().level() - 1); break;
    case I::fontReset: ZoomState::shared().set(0); break;
    case I::openTerminal:
        if (unit) store.openTerminal(unit->first, displayName(unit->second));
        break;
    case I::sendMessage:
        if (unit) store.setSheet(AppSheet::send(unit->first, unit->second));
        break;
    case I::rename:
        if (unit) store.setSheet(AppSheet::rename(unit->first, unit->second));
        break;
    case I::modelContext:
        if (unit) store.setSheet(AppSheet::models(unit->first, unit->second));
        break;
    case I::permissions:
        if (host) store.setSheet(AppSheet::permissions(*host));
        break;
    case I::evacuate:
        if (host) store.setSheet(AppSheet::evacuate(*host));
        break;
    // This only requests the sheet; no host is removed at this point.
    case I::removeHost:
        if (host) store.setSheet(AppSheet::removeHost(*host));
        break;
    case I::doctor: store.setSheet(AppSheet::checks(store.doctorChecks())); break;
    case I::palette: store.setPaletteOpen(true); break;
    case I::shortcuts: store.setSheet(AppSheet::shortcuts()); break;
    case I::unitN: {
        // The list is a local copy, so h and u stay valid while the selection and the terminal
        // change. With five units, n = 3 takes index 2, and n = 0 or n = 6 does nothing.
        const auto units = visibleUnits(store);
        if (n >= 1 && n <= int(units.size())) {
            const auto& [h, u] = units[size_t(n - 1)];
            shell.setSelection(RowID::unit(h, displayName(u)));
            store.openTerminal(h, displayName(u));
        }
        break;
    }
    case I::hostN: {
        const auto hosts = store.hosts();
        // Only the first seven hosts can be reached: with nine hosts, n = 8 does nothing. Unlike a
        // unit, a host is just selected and no terminal opens.
        if (n >= 1 && n <= 7 && n <= int(hosts.size())) shell.setSelection(RowID::host(hosts[size_t(n - 1)]));
        break;
    }
    // A command without a case above is ignored here.
    default: break;
    }
}

void perform(ShortcutID id, TolvaneStore& store, int n) { perform(id, store, ShellState::shared(), n); }

}  // namespace tolvane::ShellActions
