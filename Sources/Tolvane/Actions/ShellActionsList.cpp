// The commands of the sidebar and the Needs-you list: jumping and stepping, the current unit's
// and host's commands, selection, and answering decisions.

#include <QPointer>
#include <set>

#include "Tolvane/Actions/ShellActionTable.h"
#include "Tolvane/Keyboard/ShellNotifications.h"
#include "Tolvane/Sidebar/UnitActions.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane::ShellActions {

namespace {

using I = ShortcutID;

bool isLocalMachine(const TolvaneStore& store, const std::string& host) {
    for (const auto& h : store.inventory()) {
        // Only an explicit true marks a local machine, as an unset flag does not equal true.
        if (h.id == host && h.local == true) return true;
    }
    return false;
}

// Takes its arguments by value because it goes on after the caller has returned. The QPointer
// turns null if the store is destroyed while the reply is awaited.
QCoro::Task<void> doctorTask(QPointer<TolvaneStore> store, std::string host) {
    TolvaneStore::Words words{"doctor"};
    const Envelope reply = co_await store->action(std::move(words), host, false);
    // Must stay directly after the await: nothing may touch the store before this test.
    if (!store) co_return;
    std::vector<Check> checks;
    // No data, a report that does not decode and a report without checks all leave the list empty,
    // and the sheet opens all the same.
    if (reply.data) {
        if (auto report = reply.data->decode<CheckReport>(); report && report->checks) checks = *report->checks;
    }
    store->setSheet(AppSheet::checks(std::move(checks)));
}

// Takes the ids of the acceptable decisions now, asks, and on confirmation answers only those. The
// ids are copied into the callback, since this function's own set is gone by the time the user
// confirms.
void acceptAll(TolvaneStore& store, ShellState& shell) {
    const auto listed = acceptable(store);
    std::set<std::string> ids;
    // Identifies the exact set being asked about, for example "acceptAll\nh1|d1\nh1|d2". If d2
    // gives way to d3 the message still says 2, but the key differs.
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
                // The list is fetched again, so a decision answered in the meantime is no longer
                // in it, and one that arrived after the question is not among the ids. Neither is
                // answered, nor is a decision without an id.
                if (d.id && ids.count(*d.id)) store.answer(d, host, std::nullopt, true);
            }
        },
        key);
}

bool unitsFree(const ActionQuery& q) { return q.keysFree() && q.store.hasUnits(); }
bool decisionsOutsideTerminal(const ActionQuery& q) {
    return !q.shell.terminalFocused() && !q.store.decisions().empty();
}
bool unitInList(const ActionQuery& q) { return q.listUnit(); }
bool hostInList(const ActionQuery& q) { return q.listHost(); }
// A unit whose agent can refresh its context (and so take nudges).
bool listUnitRefreshes(const ActionQuery& q) {
    // The unit is used on the strength of listUnit(), which therefore has to be asked first.
    // Missing caps or an unset refresh flag count as no.
    const auto unit = q.unit();
    return q.listUnit() && unit->second.caps && unit->second.caps->refresh == true;
}
bool paneOrUnitSelected(const ActionQuery& q) { return q.paneSelected() || q.unit(); }

// Shared by stop and closeToHistory: any id other than stop closes the unit.
void stopOrClose(const ActionRun& r) {
    const auto unit = r.unit();
    if (!unit) return;
    if (r.id == I::stop) UnitActions::stop(unit->first, unit->second, r.store);
    else UnitActions::close(unit->first, unit->second, r.store, r.shell);
}

// Shared by selectDown and selectUp. Autofocus goes off before show(), so the newly selected row
// is shown with it already off.
void selectStep(const ActionRun& r) {
    r.shell.panel().move(r.id == I::selectDown ? 1 : -1);
    r.shell.setTerminalAutofocus(false);
    r.shell.show(r.store);
}

// An empty list leaves the selection as it is, yet autofocus is still turned off and the shell
// shown.
void selectEnd(const ActionRun& r) {
    if (const auto& order = r.shell.panel().order(); !order.empty()) {
        r.shell.panel().select(r.id == I::selectFirst ? order.front() : order.back());
    }
    r.shell.setTerminalAutofocus(false);
    r.shell.show(r.store);
}

// A null test marks a command that is never offered. The entries that open a sheet for a unit or
// host look it up again when they run and open nothing if it is gone.
const ActionEntry listEntries[] = {
    // ---- Jumping and stepping ----
    {I::unitN, unitsFree,
     [](const ActionRun& r) {
         // Counts the visible units only, so a number can mean another unit after the sidebar
         // changes.
         const auto units = visibleUnits(r.store);
         // Numbers start at 1: n = 3 opens units[2]. Zero or a number past the end does nothing,
         // and the range must be checked before the cast to an unsigned index.
         if (r.n >= 1 && r.n <= int(units.size())) {
             const auto& [h, u] = units[size_t(r.n - 1)];
             r.shell.activate(RowID::unit(h, displayName(u)).key(), r.store, true);
         }
     }},
    {I::hostN, [](const ActionQuery& q) { return q.keysFree() && !q.store.hosts().empty(); },
     [](const ActionRun& r) {
         const auto hosts = r.store.hosts();
         // Stops at seven hosts: with nine, n = 8 does nothing; with three, n = 4 does nothing. A
         // host row is only selected, whereas unitN activates its row.
         if (r.n >= 1 && r.n <= std::min(int(hosts.size()), 7))
             r.shell.panel().select(RowID::host(hosts[size_t(r.n - 1)]).key());
     }},
    {I::nextUnit, unitsFree, [](const ActionRun& r) { step(r.store, r.shell, 1); }},
    {I::previousUnit, unitsFree, [](const ActionRun& r) { step(r.store, r.shell, -1); }},
    {I::nextDecision, decisionsOutsideTerminal, [](const ActionRun& r) { stepDecision(r.store, r.shell, 1); }},
    {I::previousDecision, decisionsOutsideTerminal, [](const ActionRun& r) { stepDecision(r.store, r.shell, -1); }},
    // One recommendation is not enough.
    {I::acceptAll, [](const ActionQuery& q) { return !q.shell.terminalFocused() && acceptable(q.store).size() >= 2; },
     [](const ActionRun& r) { acceptAll(r.store, r.shell); }},

    // ---- The current unit or pane ----
    {I::openTerminal, [](const ActionQuery& q) { return q.listActive() && !q.store.sheet() && paneOrUnitSelected(q); },
     [](const ActionRun& r) {
         // Read before activate(), which may change the selection and the terminal that the
         // current unit is worked out from.
         const auto unit = r.unit();
         if (r.query().paneSelected()) r.shell.activate(r.shell.panel().id(), r.store, true);
         else if (unit) r.shell.activate(RowID::unit(unit->first, displayName(unit->second)).key(), r.store, true);
         // Activation need not have left a terminal, hence the test. A stored true is what
         // chatLive reads as terminal mode, so the target no longer counts as a live chat.
         if (r.store.terminal()) r.store.setTerminalMode(r.store.terminal()->id(), true);
         ShellNotifications::shared().postFocusTerminal();
     }},
    {I::openShell, [](const ActionQuery& q) { return !q.store.sheet() && q.unit(); },
     [](const ActionRun& r) {
         if (const auto unit = r.unit()) r.store.openShell(unit->first, displayName(unit->second));
     }},
    {I::sendMessage, unitInList,
     [](const ActionRun& r) {
         if (const auto unit = r.unit()) r.store.setSheet(AppSheet::send(unit->first, unit->second));
     }},
    {I::details,
     [](const ActionQuery& q) {
         return q.listActive() && !q.shell.fieldFocused() && !q.store.sheet() && paneOrUnitSelected(q);
     },
     [](const ActionRun& r) {
         // Tested again at run time, so a key typed into a field that has since taken the focus
         // does not open the details.
         if (r.shell.fieldFocused()) return;
         const auto unit = r.unit();
         if (r.query().paneSelected()) {
             r.shell.setDetailsRequest(r.shell.selection());
         } else if (unit) {
             const RowID row = RowID::unit(unit->first, displayName(unit->second));
             // The current unit can come from the open terminal instead of the selected row.
             // Selecting its row first keeps the list and the details on the same unit.
             r.shell.panel().select(row.key());
             r.shell.setDetailsRequest(row);
         }
     }},
    {I::modelContext, unitInList,
     [](const ActionRun& r) {
         if (const auto unit = r.unit()) r.store.setSheet(AppSheet::models(unit->first, unit->second));
     }},
    {I::refreshContext, listUnitRefreshes,
     [](const ActionRun& r) {
         const auto unit = r.unit();
         // Repeats the test from listUnitRefreshes, so a unit that has lost the ability since the
         // command was offered gets no refresh.
         if (unit && unit->second.caps && unit->second.caps->refresh == true) {
             r.store.perform({"refresh", displayName(unit->second)}, unit->first);
         }
     }},
    {I::autoNudges, listUnitRefreshes,
     [](const ActionRun& r) {
         if (const auto unit = r.unit()) {
             // Sends the opposite of the current setting: true gives "off", while false and unset
             // both give "on".
             r.store.perform({"auto", displayName(unit->second), unit->second.auto_ == true ? "off" : "on"},
                             unit->first);
         }
     }},
    {I::restart, unitInList,
     [](const ActionRun& r) {
         // Performed directly, with no sheet or question in between, unlike the move and rename
         // commands.
         if (const auto unit = r.unit()) r.store.perform({"restart", displayName(unit->second)}, unit->first);
     }},
    {I::rename, unitInList,
     [](const ActionRun& r) {
         if (const auto unit = r.unit()) r.store.setSheet(AppSheet::rename(unit->first, unit->second));
     }},
    // Proposes the first other host.
    {I::move,
     [](const ActionQuery& q) {
         const auto unit = q.unit();
         // At least two hosts are needed, or the loop below would find no other host and open
         // nothing.
         return q.listUnit() && isDraggable(unit->second) && q.store.hosts().size() > 1;
     },
     [](const ActionRun& r) {
         const auto unit = r.unit();
         if (!unit) return;
         // Takes the first host in the store's order that is not the unit's own. With h1, h2 and
         // h3, a unit on h1 gets h2 and a unit on h2 gets h1.
         for (const auto& h : r.store.hosts()) {
             if (h != unit->first) {
                 r.store.setSheet(AppSheet::move(PendingMove{{unit->first, displayName(unit->second)}, h}));
                 break;
             }
         }
     }},
    {I::copyName, unitInList,
     [](const ActionRun& r) {
         // Gives "host:name", so units with the same name on two hosts stay distinct.
         if (const auto unit = r.unit()) copyToClipboard(unit->first + ":" + displayName(unit->second));
     }},
    {I::stop,
     [](const ActionQuery& q) {
         // Offered from the active list or from a live chat, in the chat even while a text field
         // has the focus.
         return !q.terminalFront() && (q.listActive() || chatLive(q.store)) && !q.store.sheet() && q.unit();
     },
     stopOrClose},
    {I::closeToHistory,
     [](const ActionQuery& q) {
         // Stricter than stop: in a live chat a focused text field withholds the command. For the
         // active list no such test is made here.
         return !q.terminalFront() && (q.listActive() || (chatLive(q.store) && !q.shell.fieldFocused())) &&
                !q.store.sheet() && q.unit();
     },
     stopOrClose},

    // ---- Selection: never offered, the key router runs them itself ----
    {I::selectDown, nullptr, selectStep},
    {I::selectUp, nullptr, selectStep},
    {I::selectFirst, nullptr, selectEnd},
    {I::selectLast, nullptr, selectEnd},

    // ---- The current host ----
    {I::permissions, hostInList,
     [](const ActionRun& r) {
         if (const auto host = r.host()) r.store.setSheet(AppSheet::permissions(*host));
     }},
    {I::hostModels, hostInList,
     [](const ActionRun& r) {
         if (const auto host = r.host()) {
             // The host and the tab are set before the settings open, so they already point at
             // this host's models when they appear.
             r.store.setSettingsModelHost(*host);
             r.store.setSettingsTab("Defaults");
             r.store.setSettingsOpen(true);
         }
     }},
    {I::doctor, hostInList,
     [](const ActionRun& r) {
         if (const auto host = r.host()) runDoctor(r.store, *host);
     }},
    {I::reap, hostInList,
     [](const ActionRun& r) {
         if (const auto host = r.host()) r.store.perform({"reap"}, *host);
     }},
    {I::evacuate, hostInList,
     [](const ActionRun& r) {
         if (const auto host = r.host()) r.store.setSheet(AppSheet::evacuate(*host));
     }},
    // Never the local machine; a host missing from the inventory counts as remote.
    {I::removeHost,
     [](const ActionQuery& q) { return q.listHost() && !isLocalMachine(q.store, *currentHost(q.store, q.shell)); },
     [](const ActionRun& r) {
         if (const auto host = r.host()) r.store.setSheet(AppSheet::removeHost(*host));
     }},

    // ---- Needs you ----
    {I::accept,
     [](const ActionQuery& q) {
         // A selected unit row withholds accept, so the key does not answer a card while the
         // selection stands on a unit.
         return q.listActive() && !q.store.sheet() && canAcceptCurrent(q.store, q.shell) &&
                !(q.shell.selection() && q.shell.selection()->as<RowID::UnitRow>());
     },
     [](const ActionRun& r) { answerCurrent(r.store, r.shell, std::nullopt); }},
    // Never offered: the digit keys run it on the current card.
    {I::chooseOption, nullptr, [](const ActionRun& r) { answerCurrent(r.store, r.shell, r.n); }},
};

}  // namespace

// The coroutine starts at once and carries on after its task object is dropped. This call can
// therefore return before the reply is in; the result shows up as a sheet.
void runDoctor(TolvaneStore& store, const std::string& host) { doctorTask(QPointer<TolvaneStore>(&store), host); }

std::span<const ActionEntry> listActions() { return listEntries; }

}  // namespace tolvane::ShellActions
