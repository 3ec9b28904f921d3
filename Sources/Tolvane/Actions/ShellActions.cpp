#include "Tolvane/Actions/ShellActions.h"

#include <QApplication>
#include <QWidget>
#include <set>

#include "Tolvane/Bridge/StatusFeed.h"
#include "Tolvane/Conversation/ChatSession.h"
#include "Tolvane/DesignSystem/Surfaces/SheetChords.h"
#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Keyboard/ShellNotifications.h"
#include "Tolvane/Sidebar/UnitActions.h"
#include "Tolvane/Store/PanelSelection.h"
#include "Tolvane/Store/SessionLaunch.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane::ShellActions {

namespace {

using I = ShortcutID;

struct Context {
    const TolvaneStore& store;
    const ShellState& shell;

    bool listActive() const { return shell.listFocused(store) && !shell.terminalFocused() && !shell.explorerFocused(); }
    bool terminalFront() const {
        const auto& t = store.terminal();
        if (!t) return false;
        const auto mode = store.terminalModes().find(t->id());
        return mode != store.terminalModes().end() && mode->second && !shell.sidebarFocused();
    }
    bool keysFree() const {
        return !store.sheet() && !store.settingsOpen() && !(hooks().previewOwnsKeys && hooks().previewOwnsKeys());
    }
    bool unitTarget() const { return store.terminal() && !store.terminal()->isPane(); }
    std::optional<HostUnit> unit() const { return currentUnit(store, shell); }
    bool listUnit() const { return listActive() && !store.sheet() && unit(); }
    bool listHost() const { return listActive() && !store.sheet() && currentHost(store, shell); }
    bool paneSelected() const {
        const auto row = shell.selection();
        return row && row->as<RowID::PaneRow>();
    }
};

ChatSession* chatOf(const TolvaneStore& store) { return dynamic_cast<ChatSession*>(store.chat().get()); }

std::string trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

bool chatComposable(const Context& c) {
    const auto* chat = chatOf(c.store);
    const auto& t = c.store.terminal();
    return t && chat && c.store.canCompose(*t) && chatLive(c.store) && !c.store.historyHit() && !chat->contextSession();
}

// The launch started at the current target, when there is one.
const SessionLaunch* targetLaunch(const TolvaneStore& store) {
    const auto& t = store.terminal();
    if (!t) return nullptr;
    const auto it = store.sessions().find(t->id());
    return it == store.sessions().end() ? nullptr : it->second.get();
}

bool findEnabled(const Context& c) {
    auto* chat = chatOf(c.store);
    if (!chatLive(c.store) || !chat) return false;
    auto& find = chat->find();
    return find.open() && !c.shell.sidebarFocused() && (!c.shell.fieldFocused() || find.fieldFocused()) &&
           !find.matches().empty();
}

bool hasToolItem(ChatSession& chat) {
    for (const auto& item : chat.history().items()) {
        if (item.event.kind == "tool") return true;
    }
    return false;
}

void copy(const std::string& text) {
    if (hooks().copyText) hooks().copyText(QString::fromStdString(text));
    else copyPlainText(QString::fromStdString(text));
}

void logZoom() {
    if (PanelSelection::debug) qInfo("Tolvane keys: zoom level %d", ZoomState::shared().level());
}

void later(std::function<void()> work) {
    if (hooks().later) hooks().later(std::move(work));
    else QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection);
}

bool isLocal(const TolvaneStore& store, const std::string& host) {
    for (const auto& h : store.inventory()) {
        if (h.id == host && h.local == true) return true;
    }
    return false;
}

QCoro::Task<void> doctorTask(QPointer<TolvaneStore> store, std::string host) {
    TolvaneStore::Words words{"doctor"};
    const Envelope reply = co_await store->action(std::move(words), host, false);
    if (!store) co_return;
    std::vector<Check> checks;
    if (reply.data) {
        if (auto report = reply.data->decode<CheckReport>(); report && report->checks) checks = *report->checks;
    }
    store->setSheet(AppSheet::checks(std::move(checks)));
}

void closeWidget(QObject* window) {
    if (auto* w = qobject_cast<QWidget*>(window)) w->close();
}

// The recommendations to accept: a decision whose answer is on its way is not answered again.
std::vector<std::pair<std::string, Decision>> acceptable(const TolvaneStore& store) {
    auto listed = recommendations(store);
    std::erase_if(listed,
                  [&store](const auto& item) { return item.second.id && store.answerInFlight(*item.second.id); });
    return listed;
}

void acceptAll(TolvaneStore& store, ShellState& shell) {
    const auto listed = acceptable(store);
    std::set<std::string> ids;
    std::string key = "acceptAll";
    for (const auto& [host, d] : listed) {
        ids.insert(d.id.value_or(""));
        key += "\n" + host + "|" + d.id.value_or("");
    }
    const std::string message = "Accept " + std::to_string(listed.size()) + " recommendations?";
    // A changed set asks again, also when its count stays the same.
    confirm(
        I::acceptAll, store, shell, message, "Accept",
        [&store, ids] {
            // Exactly the listed decisions that still carry a recommendation now.
            for (const auto& [host, d] : acceptable(store)) {
                if (d.id && ids.count(*d.id)) store.answer(d, host, std::nullopt, true);
            }
        },
        key);
}

}  // namespace

void runDoctor(TolvaneStore& store, const std::string& host) { doctorTask(QPointer<TolvaneStore>(&store), host); }

bool enabled(ShortcutID id, const TolvaneStore& store, const ShellState& shell) {
    const Context c{store, shell};
    switch (id) {
    case I::chatMode:
    case I::focusComposer: return draftOpen(store) || c.unitTarget();
    case I::palette:
    case I::shortcuts:
    case I::settings:
    case I::new_:
    case I::newOrchestrator:
    case I::newLane:
    case I::newAgent:
    case I::addHost:
    case I::reconnect:
    case I::close:
    case I::closeWindow:
    case I::toggleTerminal:
    case I::historySearch:
    case I::focusList:
    case I::fontBigger:
    case I::fontSmaller:
    case I::fontReset:
    case I::appearance: return true;
    case I::toggleExplorer:
    case I::focusTerminal: return store.terminal().has_value();
    case I::findNext:
    case I::findPrevious: return findEnabled(c);
    case I::findClose: {
        auto* chat = chatOf(store);
        return chatLive(store) && chat && chat->find().open() && chat->find().fieldFocused();
    }
    case I::filter: return !shell.terminalFocused() && (!c.terminalFront() || shell.filterFocused());
    case I::unitN:
    case I::nextUnit:
    case I::previousUnit: return c.keysFree() && !store.units().empty();
    case I::hostN: return c.keysFree() && !store.hosts().empty();
    case I::nextDecision:
    case I::previousDecision: return !shell.terminalFocused() && !store.decisions().empty();
    case I::acceptAll: return !shell.terminalFocused() && acceptable(store).size() >= 2;
    case I::copyCommand: return !shell.terminalFocused() && store.toast() && store.toast()->command;
    case I::undoAction: {
        const auto& t = store.toast();
        return t && t->undo &&
               (t->undoTakesFocus || !(shell.fieldFocused() || shell.terminalFocused() || shell.explorerFocused()));
    }
    case I::tour: return !store.onboarding();
    case I::snoozeEvacuate: return store.evacuateOffer().has_value();
    case I::interruptTurn: {
        const auto unit = c.unit();
        return chatComposable(c) && !chatOf(store)->interrupting() && unit && unit->second.activity == "working" &&
               unit->second.interrupt_supported != false;
    }
    case I::chatSend: {
        if (draftOpen(store)) return !trimmed(store.pendingSession()->pendingText).empty();
        auto* chat = chatOf(store);
        // A launch still starting at the target takes no message yet.
        const SessionLaunch* launch = targetLaunch(store);
        return chatComposable(c) && !chat->loading() && !chat->sending() && !(launch && launch->busy) &&
               !trimmed(chat->draft()).empty();
    }
    case I::chatLatest: return chatLive(store) && chatOf(store) && !chatOf(store)->loading();
    case I::chatEarlier:
        return chatLive(store) && chatOf(store) && chatOf(store)->history().before() && !chatOf(store)->paging();
    case I::toolToggle: return chatLive(store) && chatOf(store) && hasToolItem(*chatOf(store));
    case I::copyLastReply: return chatLive(store) && lastReply(store).has_value();
    case I::sessionNext:
    case I::sessionPrevious: {
        if (draftOpen(store)) return true;
        const SessionLaunch* launch = targetLaunch(store);
        return chatLive(store) && launch && !launch->busy;
    }
    case I::openTerminal: return c.listActive() && !store.sheet() && (c.paneSelected() || c.unit());
    case I::openShell: return !store.sheet() && c.unit();
    case I::details: return c.listActive() && !shell.fieldFocused() && !store.sheet() && (c.paneSelected() || c.unit());
    case I::sendMessage:
    case I::modelContext:
    case I::restart:
    case I::rename:
    case I::copyName: return c.listUnit();
    case I::refreshContext:
    case I::autoNudges: {
        const auto unit = c.unit();
        return c.listUnit() && unit->second.caps && unit->second.caps->refresh == true;
    }
    case I::move: {
        const auto unit = c.unit();
        return c.listUnit() && isDraggable(unit->second) && store.hosts().size() > 1;
    }
    case I::stop: return !c.terminalFront() && (c.listActive() || chatLive(store)) && !store.sheet() && c.unit();
    case I::closeToHistory:
        return !c.terminalFront() && (c.listActive() || (chatLive(store) && !shell.fieldFocused())) && !store.sheet() &&
               c.unit();
    case I::permissions:
    case I::hostModels:
    case I::doctor:
    case I::reap:
    case I::evacuate: return c.listHost();
    case I::removeHost: return c.listHost() && !isLocal(store, *currentHost(store, shell));
    case I::accept:
        return c.listActive() && !store.sheet() && canAcceptCurrent(store, shell) &&
               !(shell.selection() && shell.selection()->as<RowID::UnitRow>());
    default: return false;
    }
}

bool enabled(ShortcutID id, const TolvaneStore& store) { return enabled(id, store, ShellState::shared()); }

void perform(ShortcutID id, TolvaneStore& store, ShellState& shell, int n) {
    const Context c{store, shell};
    const auto unit = c.unit();
    const auto host = currentHost(store, shell);
    auto* chat = chatOf(store);
    switch (id) {
    case I::chatMode:
        if (draftOpen(store) && store.pendingSession()) {
            store.launchDraft(store.pendingSession(), true);
        } else if (c.unitTarget()) {
            const std::string key = store.terminal()->id();
            const auto mode = store.terminalModes().find(key);
            store.setTerminalMode(key, !(mode != store.terminalModes().end() && mode->second));
        }
        break;
    case I::palette:
        if (store.settingsOpen()) {
            store.setSettingsOpen(false);
            if (!store.mock() && hooks().hideSettings) hooks().hideSettings(store);
            if (auto* w = qobject_cast<QWidget*>(shell.mainWindow())) {
                w->raise();
                w->activateWindow();
            }
        }
        store.setPaletteOpen(!store.paletteOpen());
        break;
    case I::shortcuts: store.setSheet(AppSheet::shortcuts()); break;
    case I::settings:
        store.setSettingsOpen(true);
        if (hooks().showSettings) hooks().showSettings(store);
        break;
    case I::new_:
    case I::newOrchestrator: store.beginNew("orchestrator", "", std::nullopt); break;
    case I::newLane: store.beginNew("lane", "", std::nullopt); break;
    case I::newAgent: store.beginNew("agent", "", std::nullopt); break;
    case I::addHost: store.setSheet(AppSheet::addHost()); break;
    case I::reconnect:
        if (!store.onboarding()) {
            if (store.terminal()) store.reconnectTerminal();
            if (store.feed()) store.feed()->refresh();
        } else {
            store.launch();
        }
        break;
    case I::close:
        if (store.paletteOpen()) store.setPaletteOpen(false);
        else if (store.sheet()) store.setSheet(std::nullopt);
        else if (store.terminal() || store.pendingSession()) store.closeTerminal();
        else if (hooks().closeKeyWindow) hooks().closeKeyWindow();
        else closeWidget(QApplication::activeWindow());
        break;
    case I::closeWindow:
        if (hooks().closeMainWindow) hooks().closeMainWindow();
        else if (shell.mainWindow()) closeWidget(shell.mainWindow());
        else closeWidget(QApplication::activeWindow());
        break;
    case I::toggleTerminal:
        if (store.terminal()) {
            store.closeTerminal();
        } else if (const auto& last = shell.lastTerminal()) {
            store.openTerminal(last->host, last->target, last->title);
        } else if (const auto units = visibleUnits(store); !units.empty()) {
            store.openTerminal(units.front().first, displayName(units.front().second));
        }
        break;
    case I::toggleExplorer:
        if (store.terminal()) store.toggleExplorer();
        break;
    case I::findNext:
    case I::findPrevious:
        if (chat) chat->find().step(id == I::findNext ? 1 : -1);
        break;
    case I::findClose:
        if (chat) chat->find().close();
        ShellNotifications::shared().postFocusTerminal();
        break;
    case I::historySearch: store.setSheet(AppSheet::historySearch()); break;
    case I::filter:
        if (!chatLive(store) || shell.sidebarFocused() || shell.filterFocused() || !chat) {
            if (shell.filterFocused()) shell.setFilterText("");
            ShellNotifications::shared().postFocusFilter();
        } else {
            chat->find().show();
        }
        break;
    case I::focusList: ShellNotifications::shared().postFocusList(); break;
    case I::focusTerminal:
        if (store.terminal()) ShellNotifications::shared().postFocusTerminal();
        break;
    case I::unitN: {
        const auto units = visibleUnits(store);
        if (n >= 1 && n <= int(units.size())) {
            const auto& [h, u] = units[size_t(n - 1)];
            shell.activate(RowID::unit(h, displayName(u)).key(), store, true);
        }
        break;
    }
    case I::hostN: {
        const auto hosts = store.hosts();
        if (n >= 1 && n <= std::min(int(hosts.size()), 7))
            shell.panel().select(RowID::host(hosts[size_t(n - 1)]).key());
        break;
    }
    case I::nextUnit:
    case I::previousUnit: step(store, shell, id == I::nextUnit ? 1 : -1); break;
    case I::nextDecision:
    case I::previousDecision: stepDecision(store, shell, id == I::nextDecision ? 1 : -1); break;
    case I::acceptAll: acceptAll(store, shell); break;
    case I::copyCommand:
        if (store.toast() && store.toast()->command) copy(*store.toast()->command);
        break;
    case I::fontBigger:
    case I::fontSmaller:
        ZoomState::shared().set(ZoomState::shared().level() + (id == I::fontBigger ? 1 : -1));
        logZoom();
        break;
    case I::fontReset:
        ZoomState::shared().set(0);
        logZoom();
        break;
    case I::escape:
        if (store.toast()) {
            store.setToast(std::nullopt);
            shell.setArmed(std::nullopt);
        } else if (!shell.filterText().empty()) {
            shell.setFilterText("");
        } else if (shell.selection()) {
            shell.setSelection(std::nullopt);
        } else if (store.evacuateOffer()) {
            store.setEvacuateOffer(std::nullopt);
        }
        break;
    case I::undoAction:
        if (store.toast() && store.toast()->undo) {
            auto undo = store.toast()->undo;
            store.setToast(std::nullopt);
            undo();
        }
        break;
    case I::tour:
        if (hooks().startTour) hooks().startTour(store, 0);
        break;
    case I::appearance:
        if (n >= 1 && n <= 3) setCurrentAppearance(allAppearances[n - 1], ThemeState::shared());
        break;
    case I::snoozeEvacuate:
        if (store.evacuateOffer()) {
            if (hooks().snoozeEvacuation) hooks().snoozeEvacuation(store.clock().now() + 1800);
            store.setEvacuateOffer(std::nullopt);
        }
        break;
    case I::focusComposer:
        if (draftOpen(store)) {
            shell.setTerminalAutofocus(true);
            ShellNotifications::shared().postFocusTerminal();
        } else if (c.unitTarget()) {
            shell.setTerminalAutofocus(true);
            store.setTerminalMode(store.terminal()->id(), false);
            later([] { ShellNotifications::shared().postFocusTerminal(); });
        }
        break;
    case I::interruptTurn:
        if (enabled(id, store, shell) && store.terminal()) chat->interrupt(*store.terminal(), store);
        break;
    case I::chatSend:
        if (draftOpen(store) && store.pendingSession()) store.launchDraft(store.pendingSession(), false);
        else if (enabled(id, store, shell) && store.terminal()) chat->send(*store.terminal(), store);
        break;
    case I::chatLatest:
    case I::chatEarlier:
        if (enabled(id, store, shell)) ShellNotifications::shared().postChatAction(id);
        break;
    case I::toolToggle:
        if (enabled(id, store, shell)) {
            const auto& items = chat->history().items();
            const auto& selected = chat->selectedToolID();
            const bool present = std::any_of(items.begin(), items.end(), [&](const ChatItem& item) {
                return item.event.kind == "tool" && selected && item.event.id == *selected;
            });
            if (!present) {
                std::optional<std::string> last;
                for (const auto& item : items) {
                    if (item.event.kind == "tool") last = item.event.id;
                }
                chat->setSelectedToolID(last);
            }
            ShellNotifications::shared().postChatAction(id);
        }
        break;
    case I::copyLastReply:
        if (chatLive(store)) {
            if (const auto reply = lastReply(store)) copy(*reply);
        }
        break;
    case I::sessionNext:
    case I::sessionPrevious:
        if (enabled(id, store, shell)) ShellNotifications::shared().postSessionChip(id == I::sessionNext ? 1 : -1);
        break;
    case I::openTerminal:
        if (c.paneSelected()) shell.activate(shell.panel().id(), store, true);
        else if (unit) shell.activate(RowID::unit(unit->first, displayName(unit->second)).key(), store, true);
        if (store.terminal()) store.setTerminalMode(store.terminal()->id(), true);
        ShellNotifications::shared().postFocusTerminal();
        break;
    case I::openShell:
        if (unit) store.openShell(unit->first, displayName(unit->second));
        break;
    case I::sendMessage:
        if (unit) store.setSheet(AppSheet::send(unit->first, unit->second));
        break;
    case I::details:
        if (shell.fieldFocused()) break;
        if (c.paneSelected()) {
            shell.setDetailsRequest(shell.selection());
        } else if (unit) {
            const RowID row = RowID::unit(unit->first, displayName(unit->second));
            shell.panel().select(row.key());
            shell.setDetailsRequest(row);
        }
        break;
    case I::modelContext:
        if (unit) store.setSheet(AppSheet::models(unit->first, unit->second));
        break;
    case I::refreshContext:
        if (unit && unit->second.caps && unit->second.caps->refresh == true) {
            store.perform({"refresh", displayName(unit->second)}, unit->first);
        }
        break;
    case I::autoNudges:
        if (unit)
            store.perform({"auto", displayName(unit->second), unit->second.auto_ == true ? "off" : "on"}, unit->first);
        break;
    case I::restart:
        if (unit) store.perform({"restart", displayName(unit->second)}, unit->first);
        break;
    case I::rename:
        if (unit) store.setSheet(AppSheet::rename(unit->first, unit->second));
        break;
    case I::move:
        if (unit) {
            for (const auto& h : store.hosts()) {
                if (h != unit->first) {
                    store.setSheet(AppSheet::move(PendingMove{{unit->first, displayName(unit->second)}, h}));
                    break;
                }
            }
        }
        break;
    case I::copyName:
        if (unit) copy(unit->first + ":" + displayName(unit->second));
        break;
    case I::stop:
    case I::closeToHistory:
        if (unit) {
            if (id == I::stop) UnitActions::stop(unit->first, unit->second, store);
            else UnitActions::close(unit->first, unit->second, store);
        }
        break;
    case I::selectDown:
    case I::selectUp:
        shell.panel().move(id == I::selectDown ? 1 : -1);
        shell.setTerminalAutofocus(false);
        shell.show(store);
        break;
    case I::selectFirst:
    case I::selectLast:
        if (const auto& order = shell.panel().order(); !order.empty()) {
            shell.panel().select(id == I::selectFirst ? order.front() : order.back());
        }
        shell.setTerminalAutofocus(false);
        shell.show(store);
        break;
    case I::permissions:
        if (host) store.setSheet(AppSheet::permissions(*host));
        break;
    case I::hostModels:
        if (host) {
            store.setSettingsModelHost(*host);
            store.setSettingsTab("Defaults");
            store.setSettingsOpen(true);
        }
        break;
    case I::doctor:
        if (host) runDoctor(store, *host);
        break;
    case I::reap:
        if (host) store.perform({"reap"}, *host);
        break;
    case I::evacuate:
        if (host) store.setSheet(AppSheet::evacuate(*host));
        break;
    case I::removeHost:
        if (host) store.setSheet(AppSheet::removeHost(*host));
        break;
    case I::accept: answerCurrent(store, shell, std::nullopt); break;
    case I::chooseOption: answerCurrent(store, shell, n); break;
    default: break;
    }
}

void perform(ShortcutID id, TolvaneStore& store, int n) { perform(id, store, ShellState::shared(), n); }

}  // namespace tolvane::ShellActions
