/*
 * Sends a stop or close command for a unit to its host and turns a good reply into a toast that
 * offers the way back. The entry points that return at once go through runWeak, which holds the
 * store and the shell weakly and then awaits run. The toast's button starts undo, which sends the
 * stored words and, after a close, opens the unit's terminal again.
 */
#include "Tolvane/Sidebar/UnitActions.h"

#include <QPointer>

#include "Tolvane/Sidebar/SidebarCommand.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane::UnitActions {

namespace {

// The parameters are taken by value because they live in the coroutine's frame across the await,
// when the toast that held them may have gone. An unset `ok` counts as a failure, so the terminal
// opens only after an explicit true.
QCoro::Task<void> undo(QPointer<TolvaneStore> store, std::vector<std::string> args, std::string host, bool closing,
                       std::string name) {
    if (!store) co_return;
    const Envelope reply = co_await store->action(std::move(args), host, false);
    if (!store || reply.ok != true || !closing) co_return;
    store->openTerminal(host, name);
}

// The way back as a toast action; it outlives the row that started the command.
std::function<void()> wayBack(TolvaneStore& store, std::vector<std::string> args, const std::string& host, bool closing,
                              const std::string& name) {
    QPointer<TolvaneStore> weak(&store);
    return [weak, args, host, closing, name] { undo(weak, args, host, closing, name); };
}

// Follows data, history and id through the reply and gives nothing as soon as one step is absent;
// run then shows a toast without a button.
std::optional<std::string> historyID(const Envelope& reply) {
    if (!reply.data) return std::nullopt;
    const JSONValue* history = reply.data->member("history");
    const JSONValue* id = history ? history->member("id") : nullptr;
    if (!id || !id->asString()) return std::nullopt;
    return *id->asString();
}

QCoro::Task<void> runWeak(QPointer<TolvaneStore> store, std::string host, Unit unit, bool closing,
                          QPointer<ShellState> shell) {
    if (!store) co_return;
    // A shell that has gone arrives as null, the same as for a stop, and run then leaves the page
    // alone.
    co_await run(std::move(host), std::move(unit), *store, closing, shell.data());
}

}  // namespace

void stop(const std::string& host, const Unit& unit, TolvaneStore& store) {
    runWeak(QPointer<TolvaneStore>(&store), host, unit, false, nullptr);
}

void close(const std::string& host, const Unit& unit, TolvaneStore& store) {
    close(host, unit, store, ShellState::shared());
}

void close(const std::string& host, const Unit& unit, TolvaneStore& store, ShellState& shell) {
    runWeak(QPointer<TolvaneStore>(&store), host, unit, true, &shell);
}

QCoro::Task<void> run(std::string host, Unit unit, TolvaneStore& store, bool closing, ShellState* shell) {
    const std::string name = displayName(unit);
    const auto args = SidebarCommand::words(store, CommandLine{closing ? "close" : "stop"}.name(name));
    if (!args) co_return;
    // Both objects can be destroyed while the command runs, so they are watched from before the
    // await.
    QPointer<TolvaneStore> weak(&store);
    QPointer<ShellState> weakShell(shell);
    const Envelope reply = co_await store.action(*args, host, true);
    if (!weak || reply.ok != true) co_return;
    Toast toast;
    toast.message = (closing ? "Closed " : "Stopped ") + name + (closing ? " to History" : "");
    if (!closing) {
        toast.hint = "Unit kept · Restart resumes it";
        toast.undoLabel = "Restart";
        // For a unit named "api" the toast reads "Stopped api" and its button sends "restart api";
        // `closing` is false, so undo opens no terminal.
        toast.undo = wayBack(store, {"restart", name}, host, false, name);
        toast.undoTakesFocus = true;
        store.setToast(std::move(toast), 30);
        co_return;
    }
    const auto& shown = store.terminal();
    // Another host can have a unit of the same name, so the host and the target must both match
    // before the terminal is closed.
    if (shown && shown->host == host && shown->target == name) {
        // The unit is in History now: that page takes its place, not whichever page was
        // visited before the unit was opened.
        if (weakShell) weakShell->setPage(SidebarPage::history);
        store.closeTerminal();
    }
    const auto id = historyID(reply);
    // An id the tool would read as an option is no way back.
    const auto resume = id ? CommandLine{"history", "resume"}.name(*id).words()
                           : std::expected<std::vector<std::string>, Envelope>(std::unexpect);
    // A missing id and a refused one both end here, with a hint in place of a button.
    if (!resume) {
        toast.hint = "Open History to resume this session";
        store.setToast(std::move(toast), 6);
        co_return;
    }
    toast.hint = "History → Resume brings it back";
    toast.undoLabel = "Bring back";
    toast.undo = wayBack(store, *resume, host, true, name);
    toast.undoTakesFocus = true;
    store.setToast(std::move(toast), 30);
}

}  // namespace tolvane::UnitActions
