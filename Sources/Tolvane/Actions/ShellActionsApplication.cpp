// The application's commands: windows, the palette, settings, new sessions, zoom and appearance,
// toasts and offers.

#include <QApplication>
#include <QWidget>

#include "Tolvane/Actions/Palette.h"
#include "Tolvane/Actions/ShellActionTable.h"
#include "Tolvane/Bridge/StatusFeed.h"
#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Keyboard/ShellNotifications.h"
#include "Tolvane/Store/PanelSelection.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane::ShellActions {

namespace {

using I = ShortcutID;

void logZoom() {
    if (PanelSelection::debug) qInfo("Tolvane keys: zoom level %d", ZoomState::shared().level());
}

void zoomBy(const ActionRun& r) {
    ZoomState::shared().set(ZoomState::shared().level() + (r.id == I::fontBigger ? 1 : -1));
    logZoom();
}

void closeWidget(QObject* window) {
    if (auto* w = qobject_cast<QWidget*>(window)) w->close();
}

void beginNewOrchestrator(const ActionRun& r) { r.store.beginNew("orchestrator", "", std::nullopt); }

const ActionEntry applicationEntries[] = {
    {I::palette, always,
     [](const ActionRun& r) {
         if (r.store.settingsOpen()) {
             r.store.setSettingsOpen(false);
             if (!r.store.mock() && hooks().hideSettings) hooks().hideSettings(r.store);
             if (auto* w = qobject_cast<QWidget*>(r.shell.mainWindow())) {
                 w->raise();
                 w->activateWindow();
             }
         }
         if (r.store.paletteOpen()) r.store.setPaletteOpen(false);
         else Palette::open(r.store);
     }},
    {I::shortcuts, always, [](const ActionRun& r) { r.store.setSheet(AppSheet::shortcuts()); }},
    {I::settings, always,
     [](const ActionRun& r) {
         r.store.setSettingsOpen(true);
         if (hooks().showSettings) hooks().showSettings(r.store);
     }},
    {I::new_, always, beginNewOrchestrator},
    {I::newOrchestrator, always, beginNewOrchestrator},
    {I::newLane, always, [](const ActionRun& r) { r.store.beginNew("lane", "", std::nullopt); }},
    {I::newAgent, always, [](const ActionRun& r) { r.store.beginNew("agent", "", std::nullopt); }},
    {I::addHost, always, [](const ActionRun& r) { r.store.setSheet(AppSheet::addHost()); }},
    {I::reconnect, always,
     [](const ActionRun& r) {
         if (!r.store.onboarding()) {
             if (r.store.terminal()) r.store.reconnectTerminal();
             if (r.store.feed()) r.store.feed()->refresh();
         } else {
             r.store.launch();
         }
     }},
    // Works inwards out: the palette, the sheet, the terminal or draft, then the key window. A
    // held close key closes once, whichever window its repeats reach.
    {I::close, always,
     [](const ActionRun& r) {
         if (hooks().keyHeld && hooks().keyHeld()) return;
         if (r.store.paletteOpen()) r.store.setPaletteOpen(false);
         else if (r.store.sheet()) r.store.setSheet(std::nullopt);
         else if (r.store.terminal() || r.store.pendingSession()) r.store.closeTerminal();
         else if (hooks().closeKeyWindow) hooks().closeKeyWindow();
         else closeWidget(QApplication::activeWindow());
     }},
    {I::closeWindow, always,
     [](const ActionRun& r) {
         if (hooks().closeMainWindow) hooks().closeMainWindow();
         else if (r.shell.mainWindow()) closeWidget(r.shell.mainWindow());
         else closeWidget(QApplication::activeWindow());
     }},
    {I::toggleTerminal, always,
     [](const ActionRun& r) {
         if (r.store.terminal()) {
             r.store.closeTerminal();
         } else if (const auto& last = r.shell.lastTerminal()) {
             r.store.openTerminal(last->host, last->target, last->title);
         } else if (const auto units = visibleUnits(r.store); !units.empty()) {
             r.store.openTerminal(units.front().first, displayName(units.front().second));
         }
     }},
    {I::toggleExplorer, [](const ActionQuery& q) { return q.store.terminal().has_value(); },
     [](const ActionRun& r) {
         if (r.store.terminal()) r.store.toggleExplorer();
     }},
    {I::historySearch, always, [](const ActionRun& r) { r.store.setSheet(AppSheet::historySearch()); }},
    {I::focusList, always, [](const ActionRun&) { ShellNotifications::shared().postFocusList(); }},
    {I::focusTerminal, [](const ActionQuery& q) { return q.store.terminal().has_value(); },
     [](const ActionRun& r) {
         if (r.store.terminal()) ShellNotifications::shared().postFocusTerminal();
     }},
    {I::copyCommand,
     [](const ActionQuery& q) { return !q.shell.terminalFocused() && q.store.toast() && q.store.toast()->command; },
     [](const ActionRun& r) {
         if (r.store.toast() && r.store.toast()->command) copyToClipboard(*r.store.toast()->command);
     }},
    {I::fontBigger, always, zoomBy},
    {I::fontSmaller, always, zoomBy},
    {I::fontReset, always,
     [](const ActionRun&) {
         ZoomState::shared().set(0);
         logZoom();
     }},
    // Never offered: the key router decides when Escape reaches it. One thing at a time.
    {I::escape, nullptr,
     [](const ActionRun& r) {
         if (r.store.toast()) {
             r.store.setToast(std::nullopt);
             r.shell.setArmed(std::nullopt);
         } else if (!r.shell.filterText().empty()) {
             r.shell.setFilterText("");
         } else if (r.shell.selection()) {
             r.shell.setSelection(std::nullopt);
         } else if (r.store.evacuateOffer()) {
             r.store.setEvacuateOffer(std::nullopt);
         }
     }},
    {I::undoAction,
     [](const ActionQuery& q) {
         const auto& t = q.store.toast();
         return t && t->undo &&
                (t->undoTakesFocus ||
                 !(q.shell.fieldFocused() || q.shell.terminalFocused() || q.shell.explorerFocused()));
     },
     [](const ActionRun& r) {
         if (r.store.toast() && r.store.toast()->undo) {
             auto undo = r.store.toast()->undo;
             r.store.setToast(std::nullopt);
             undo();
         }
     }},
    {I::tour, [](const ActionQuery& q) { return !q.store.onboarding(); },
     [](const ActionRun& r) {
         if (hooks().startTour) hooks().startTour(r.store, 0);
     }},
    {I::appearance, always,
     [](const ActionRun& r) {
         if (r.n >= 1 && r.n <= 3) setCurrentAppearance(allAppearances[r.n - 1], ThemeState::shared());
     }},
    {I::snoozeEvacuate, [](const ActionQuery& q) { return q.store.evacuateOffer().has_value(); },
     [](const ActionRun& r) {
         if (r.store.evacuateOffer()) {
             if (hooks().snoozeEvacuation) hooks().snoozeEvacuation(r.store.clock().now() + 1800);
             r.store.setEvacuateOffer(std::nullopt);
         }
     }},
};

}  // namespace

std::span<const ActionEntry> applicationActions() { return applicationEntries; }

}  // namespace tolvane::ShellActions
