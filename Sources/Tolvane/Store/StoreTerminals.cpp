// Terminal targets, plain shells, detached jobs, rosters, move details and composing.
#include <QPointer>
#include <algorithm>

#include "Tolvane/Bridge/CLICommands.h"
#include "Tolvane/Bridge/CLILocator.h"
#include "Tolvane/Store/RowID.h"
#include "Tolvane/Store/RuntimeSignInModel.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"
#include "Tolvane/Store/UnitRoles.h"

namespace tolvane {

// The pointer leads into the host's entry in frames_, so it holds only until that entry changes.
// The callers here use it at once and never carry it across a co_await. Null covers three cases:
// no frame, a frame without a unit list, and no unit of that name.
const Unit* TolvaneStore::matchingUnit(const std::string& host, const std::string& name) const {
    const auto frame = frames_.find(host);
    // The first unit of `units` with this host and name: hosts are distinct, so it is the
    // first match within the host's own frame.
    if (frame == frames_.end() || !frame->second.units) return nullptr;
    for (const auto& unit : *frame->second.units) {
        if (displayName(unit) == name) return &unit;
    }
    return nullptr;
}

void TolvaneStore::openTerminal(const std::string& host, const std::string& target, std::optional<std::string> title) {
    const std::string key = host + "|" + target;
    // A history hit survives only when it belongs to the target being opened. openHistoryHit
    // relies on this: it sets the hit first and then calls here with the same host and unit.
    if (historyHit_ && !(historyHit_->host == host && historyHit_->unit == target)) {
        setHistoryHit(std::nullopt);
    }
    // Opening the target that is already shown leaves its chat running. For host "a" and target
    // "b" the key is "a|b", the same text id() gives for a target that is not a shell.
    if (!(terminal_ && terminal_->id() == key)) chat_->close();
    TermTarget next{host, target, title.value_or(target), false};
    // A pane such as "%3" or "main:%3" goes straight to terminal mode. terminal_ still names the
    // previous target here, so setTerminalMode closes the chat only when that target has the same
    // key.
    if (next.isPane()) setTerminalMode(key, true);
    chat_->selectDraft(next, *this);
    // The draft has to be saved while pendingSession_ still points at its launch; the next line
    // drops that reference.
    saveNewDraft(pendingSession_);
    setPendingSession(nullptr);
    setTerminal(next);
    setTermEnded(false);
}

void TolvaneStore::closeTerminal() {
    saveNewDraft(pendingSession_);
    setHistoryHit(std::nullopt);
    chat_->find().close();
    chat_->close();
    setPendingSession(nullptr);
    setTerminal(std::nullopt);
    setTermEnded(false);
}

void TolvaneStore::reconnectTerminal() {
    // The target stays the same, so setTerminal would see an equal value and announce nothing.
    // Raising the generation gives views a change to react to, and it is announced by hand because
    // this counter has no setter.
    ++termGeneration_;
    touched(Field::termGeneration);
    setTermEnded(false);
}

// The unit's takeover identity is part of the key, so an entry in takenOver_ stops matching once a
// unit with another identity has the same name. Without a unit the key ends in "|unknown".
std::string TolvaneStore::takeoverKey(const TermTarget& target) const {
    const Unit* unit = matchingUnit(target.host, target.target);
    return target.id() + "|" + (unit ? UnitRoles::takeoverIdentity(*unit) : std::string("unknown"));
}

std::optional<std::string> TolvaneStore::terminalFolder() const {
    if (!terminal_) return std::nullopt;
    const auto local = std::find_if(inventory_.begin(), inventory_.end(),
                                    [&](const auto& host) { return host.id == terminal_->host; });
    // An entry whose local flag is unset counts as remote, so it yields no folder either.
    if (local == inventory_.end() || local->local != true) return std::nullopt;
    const Unit* unit = matchingUnit(terminal_->host, terminal_->target);
    return unit ? unit->dir : std::nullopt;
}

void TolvaneStore::openShell(const std::string& host, const std::string& name) {
    if (mock_) return;
    // The task is started and not awaited. It takes its strings by value because it outlives the
    // references passed in here.
    openShellTask(host, name);
}

QCoro::Task<void> TolvaneStore::openShellTask(std::string host, std::string name) {
    QPointer<TolvaneStore> self(this);
    // A dry run of the attach comes first: a window opens only when the backend accepts it, and a
    // refusal ends up as a toast instead of a window.
    auto line = CommandLine{"attach"}.name(name).add("--shell").add("--dry-run").words();
    if (!line) {
        show(line.error(), {"attach", name, "--shell", "--dry-run"}, host);
        co_return;
    }
    // The local reference keeps this runner alive across the await, even if setCli replaces cli_
    // in the meantime.
    std::shared_ptr<CLIRunner> runner = cli_;
    Envelope reply = co_await runner->run(*line, host);
    if (!self) co_return;
    if (reply.ok != true) {
        show(reply, *line, host);
        co_return;
    }
    if (!platform_.shellWindow) co_return;
    const QUuid id = QUuid::createUuid();
    // The window is known by a fresh id, so two shells of the same unit are separate entries and
    // closing one erases only its own. If the store has gone first, the callback does nothing.
    auto onClose = [self, id] {
        if (self) self->shellWindows_.erase(id);
    };
    auto window = platform_.shellWindow(TermTarget{host, name, name, true}, *this, onClose);
    if (!window) co_return;
    shellWindows_[id] = window;
    window->show();
}

Envelope TolvaneStore::detach(const Words& args, const std::optional<std::string>& host) {
    // Each job gets a log name of its own from a new UUID, so detached jobs started together do
    // not share a file.
    const std::string log = TolvanePaths::home(environment()) + "/jobs/adopt-" +
                            QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString() + ".log";
    Envelope reply = cli_->spawnDetached(args, host, log);
    show(reply, args, host);
    refreshFeed();
    return reply;
}

void TolvaneStore::newAgent(const std::string& folder) {
    const auto local =
        std::find_if(inventory_.begin(), inventory_.end(), [](const auto& host) { return host.local == true; });
    // Falls back to the name "local" both when no host is marked local and when the marked one has
    // no id.
    const std::string host = local == inventory_.end() ? std::string("local") : local->id.value_or("local");
    beginNew("agent", host, folder);
}

// ---- Roster, move details, permissions ----

QCoro::Task<TolvaneStore::Roster> TolvaneStore::roster(std::string host, bool fresh) {
    QPointer<TolvaneStore> self(this);
    // A roster fetched at 100 by the store's clock is served from the cache at 159 and queried
    // again at 160. With fresh set the cache is not read, but the result is still stored in it.
    if (!fresh) {
        if (auto cached = rosterCache_.find(host);
            cached != rosterCache_.end() && now() - std::get<0>(cached->second) < 60) {
            co_return Roster{std::get<1>(cached->second), std::get<2>(cached->second)};
        }
    }
    std::shared_ptr<CLIRunner> runner = cli_;
    const Words listArgs{"models", "ls", "--all"};
    const Words defaultsArgs{"models", "defaults"};
    // Both queries are under way before either is awaited.
    QCoro::Task<Envelope> listTask = runner->run(listArgs, host);
    QCoro::Task<Envelope> defaultsTask = runner->run(defaultsArgs, host);
    Envelope list = co_await std::move(listTask);
    Envelope defaults = co_await std::move(defaultsTask);
    // The store may have been destroyed during either await, so no member is touched before this
    // check.
    if (!self) co_return Roster{};
    if (list.ok != true) show(list, {"models", "ls"}, host);
    if (defaults.ok != true) show(defaults, defaultsArgs, host);
    // A missing or undecodable reply becomes an empty value, so callers get a complete pair
    // whatever happened.
    Roster roster{
        list.data ? list.data->decode<ModelsList>().value_or(ModelsList{}) : ModelsList{},
        defaults.data ? defaults.data->decode<ModelsDefaults>().value_or(ModelsDefaults{}) : ModelsDefaults{}};
    // The age counts from when both replies are in, not from when they were asked for. action
    // empties this cache after a successful "config" or "models" command.
    rosterCache_[host] = {now(), roster.first, roster.second};
    touched(Field::rosterCache);
    co_return roster;
}

QCoro::Task<MoveShow> TolvaneStore::moveDetail(std::string id) {
    QPointer<TolvaneStore> self(this);
    // Details are reused for less than 5 on the store's clock, against 60 for rosters.
    if (auto cached = moveDetailCache_.find(id); cached != moveDetailCache_.end() && now() - cached->second.first < 5) {
        co_return cached->second.second;
    }
    auto line = CLICommands::moveShow(id);
    if (!line) {
        show(line.error(), {"move", "show", id}, std::nullopt);
        co_return MoveShow{};
    }
    std::shared_ptr<CLIRunner> runner = cli_;
    Envelope reply = co_await runner->run(*line, std::nullopt);
    if (!self) co_return MoveShow{};
    if (reply.ok != true) show(reply, *line, std::nullopt);
    MoveShow detail = reply.data ? reply.data->decode<MoveShow>().value_or(MoveShow{}) : MoveShow{};
    moveDetailCache_[id] = {now(), detail};
    touched(Field::moveDetailCache);
    co_return detail;
}

// The live frame wins over the inventory. A frame that carries no permissions does not end the
// search; the inventory entry is then used.
std::optional<HostPermissions> TolvaneStore::permissions(const std::string& host) const {
    if (auto frame = frames_.find(host); frame != frames_.end() && frame->second.permissions) {
        return frame->second.permissions;
    }
    for (const auto& entry : inventory_) {
        if (entry.id == host) return entry.permissions;
    }
    return std::nullopt;
}

// There is one model for each host and runtime pair, so a sign-in under way is found again by
// whoever asks next. The model gets the clock itself rather than the store, so reading the time
// does not depend on the store still existing.
std::shared_ptr<RuntimeSignInModel> TolvaneStore::runtimeSignIn(const std::string& host, const std::string& runtime) {
    const std::string key = host + "|" + runtime;
    if (auto known = runtimeSignIns_.find(key); known != runtimeSignIns_.end()) return known->second;
    auto model =
        std::make_shared<RuntimeSignInModel>(host, runtime, [clock = platform_.clock] { return clock->now(); });
    runtimeSignIns_[key] = model;
    touched(Field::runtimeSignIns);
    return model;
}

// ---- Composing ----

namespace {

// A free coroutine keeps its parameters in its own frame, so they outlive the toast callback that
// starts it. The final true asks for the text to be queued this time.
QCoro::Task<void> sendAgain(QPointer<TolvaneStore> store, std::string host, std::string unit, std::string text) {
    if (!store) co_return;
    co_await store->send(std::move(host), std::move(unit), std::move(text), true);
}

}  // namespace

QCoro::Task<Envelope> TolvaneStore::send(std::string host, std::string unit, std::string text, bool queue) {
    QPointer<TolvaneStore> self(this);
    CLICommands::SendOptions options;
    options.queue = queue;
    auto line = CLICommands::send(unit, text, options);
    if (!line) {
        show(line.error(), {"send", unit}, host);
        co_return line.error();
    }
    Envelope reply = co_await action(*line, host, false);
    if (!self) co_return reply;
    // action has already shown the failure by now, so this adds a retry button to the toast on
    // screen instead of raising a second one.
    if (reply.error && reply.error->code == "not_ready" && toast_) {
        toast_->retryLabel = "Send when ready";
        toast_->retry = [self, host, unit, text] {
            // The retry function lives inside toast_, which the reply to the second send may
            // replace. Going through later lets the function return before that can happen.
            if (self) self->later([self, host, unit, text] { sendAgain(self, host, unit, text); });
        };
        touched(Field::toast);
    }
    co_return reply;
}

// An existing unit decides alone: it must not be finished, hold a non-empty result object or be a
// command, and a programmatic one must have been taken over. Without a unit, only a launch not yet
// submitted can be written to, and never while a history hit is shown.
bool TolvaneStore::canCompose(const TermTarget& target) const {
    if (const Unit* unit = matchingUnit(target.host, target.target)) {
        const std::string activity = unit->activity.value_or("");
        if (activity == "done" || activity == "failed" || activity == "stopped") return false;
        // An empty result object does not count as a result, so a unit with {} can still be
        // written to.
        if (unit->result && unit->result->asObject() && !unit->result->asObject()->empty()) {
            return false;
        }
        if (UnitRoles::isCommand(*unit)) return false;
        if (!UnitRoles::isProgrammatic(*unit)) return true;
        return takenOver_.contains(takeoverKey(target));
    }
    if (historyHit_) return false;
    const auto launch = sessions_.find(target.id());
    return launch != sessions_.end() && launch->second && !launch->second->submitted;
}

void TolvaneStore::openHistoryHit(HistoryHit hit) {
    chat_->close();
    setHistoryHit(hit);
    // From the search sheet (which has closed itself), the conversation shows what was searched;
    // the find bar's own earlier-history search keeps its query.
    ConversationFindBase& find = chat_->find();
    if (!sheet_ && !historySearch_->query().empty() && !find.earlier()) find.setQuery(historySearch_->query());
    // Terminal mode is switched off before the target opens, so the hit appears as a conversation.
    setTerminalMode(hit.host + "|" + hit.unit, false);
    openTerminal(hit.host, hit.unit, std::nullopt);
    ShellState& shell = ShellState::shared();
    if (matchingUnit(hit.host, hit.unit)) {
        shell.panel().select(RowID::unit(hit.host, hit.unit).key());
    } else {
        // A closed conversation: its unit is gone, so the History page stands for it.
        if (shell.page() != SidebarPage::history) shell.setPage(SidebarPage::history);
        shell.panel().select(RowID::page(SidebarPage::history).key());
    }
    find.show();
}

}  // namespace tolvane
