/*
 * Sets up the application's state, runs backend commands for it and answers questions about hosts
 * and units. The constructor picks the runner (injected, mock or the real command line), and that
 * choice also decides whether anything is kept on disk. A command goes through action, which
 * awaits the runner, refreshes the feed, turns the reply into a toast and reloads what the command
 * may have changed. The coroutines hold their own reference to the runner and check a weak pointer
 * to the store after awaiting, before they touch a member. Changes to frames are numbered, so a
 * view can tell whether its host was affected.
 */
#include "Tolvane/Store/TolvaneStore.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include "Tolvane/Bridge/CLI.h"
#include "Tolvane/Bridge/CLIArgs.h"
#include "Tolvane/Bridge/CLILocator.h"
#include "Tolvane/Bridge/Feed.h"
#include "Tolvane/Bridge/MockCLI.h"
#include "Tolvane/Platform/Preferences.h"
#include "Tolvane/Store/DesktopNotifications.h"
#include "Tolvane/Store/PanelSelection.h"
#include "Tolvane/Store/RowID.h"
#include "Tolvane/Store/ShellState.h"

namespace tolvane {

namespace {

void raiseApplication() {
    // Without a GUI application, as in a console test, there are no windows to ask for. Otherwise
    // only the first visible top-level window is raised.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible()) {
            window->raise();
            window->requestActivate();
            return;
        }
    }
}

// Option values that must never show up in a toast or a copied command line.
constexpr std::array<std::string_view, 2> secretOptions = {"--header", "--api-key"};

// Handles both spellings: "--api-key x" becomes "--api-key <redacted>" and "--api-key=x" becomes
// "--api-key=<redacted>". The scan ends at a bare "--", after which words are no longer options.
// The list is taken by value, so the caller's words stay as they were.
std::vector<std::string> redacted(std::vector<std::string> words) {
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "--") break;
        for (auto option : secretOptions) {
            if (words[i] == option && i + 1 < words.size()) {
                words[i + 1] = "<redacted>";
            } else if (words[i].starts_with(std::string(option) + "=")) {
                words[i] = std::string(option) + "=<redacted>";
            }
        }
    }
    return words;
}

}  // namespace

TolvaneStore::TolvaneStore(Environment env, std::shared_ptr<CLIRunner> runner, Preferences& preferences,
                           StorePlatform platform, QObject* parent)
    : QObject(parent), platform_(std::move(platform)), sessionPreferences_(preferences) {
    // Only the empty slots are filled, so a test can replace one and keep the others. The clock
    // has to be in place before now() is called further down. shellWindow has no default, and
    // openShellTask checks for it.
    if (!platform_.clock) platform_.clock = systemFeedClock();
    if (!platform_.feeds) platform_.feeds = processFeedFactory();
    if (!platform_.badge) platform_.badge = std::make_shared<LauncherBadge>();
    if (!platform_.environment) platform_.environment = [] { return processEnvironment(); };
    if (!platform_.activate) platform_.activate = raiseApplication;
    // A second to finish, then the rest are ended; the answers among them are queued first.
    if (!platform_.endCalls) platform_.endCalls = [] { Shell::endRuns(1.0); };

    // Connected before any view can be: every other receiver sees the revision already moved.
    connect(this, &TolvaneStore::changed, this, [this](Field field) {
        if (field != Field::frames) return;
        // touchedFrame sets hostFrameRevision_ to the new counter value just before it signals,
        // which marks the change as one host's. Say the counter goes to 8 that way: 8 equals 8 and
        // the map revision stays. A plain change of frames then finds 0 against 8 and sets
        // framesRevision_ to 9. The test for a zero counter keeps the very first change, 0 against
        // 0, from passing as a host's own.
        if (std::exchange(hostFrameRevision_, 0) == revisionCounter_ && revisionCounter_ != 0) return;
        framesRevision_ = ++revisionCounter_;
    });

    healthTime_ = now();
    // Has to be read before runner is moved into cli_ below, which leaves the parameter null.
    const bool injected = runner != nullptr;
    chat_ = std::make_shared<ChatSessionBase>(preferences, !injected);

    const auto mockValue = env.find("TOLVANE_MOCK");
    mock_ = !env.empty() && mockValue != env.end() && mockValue->second == "1";

    Preferences& standard = Preferences::standard();
    if (auto explorer = env.find("TOLVANE_EXPLORER"); explorer != env.end() && explorer->second == "1") {
        explorerOpen_ = true;
    } else {
        // In mock mode the saved preference is ignored, so the explorer starts closed unless the
        // environment asks for it.
        explorerOpen_ = !mock_ && standard.boolean("explorerOpen").value_or(false);
    }

    if (mock_) fixtures_ = Fixtures::directory(env);

    // An injected runner wins even when the mock variable is set; mock_ then still holds and still
    // affects the other choices.
    if (runner) {
        cli_ = std::move(runner);
    } else if (mock_) {
        cli_ = std::make_shared<MockCLI>(fixtures_);
    } else {
        const auto candidates = CLILocator::candidates(env, standard.string("cliPath"));
        cli_ = std::make_shared<CLI>(CLILocator::firstExecutable(candidates), std::make_shared<ActionGate>(4));
    }

    // Only a run on the real command line reads or writes the support folder. With an injected
    // runner or in mock mode the queue and the notifier get no path, and the notifier gets no
    // notification service either.
    const bool persistent = !injected && !mock_;
    const std::string support = TolvanePaths::support();
    answers_ = std::make_unique<AnswerQueue>(persistent ? std::optional<std::string>(support + "/queued-answers.json")
                                                        : std::nullopt);

    if (persistent && !platform_.notifications) {
        platform_.notifications = std::make_shared<DesktopNotifications>();
    }
    notifier_ =
        std::make_unique<Notifier>(persistent ? std::optional<std::string>(support + "/notified.json") : std::nullopt,
                                   persistent, persistent ? platform_.notifications : nullptr);
}

TolvaneStore::~TolvaneStore() = default;

// The first source with text wins: the error, then the "message" member of the data, then the
// warnings joined into one line, so "a" and "b" give "a · b". The result is empty when none has
// any, and tell and show both depend on that.
std::string TolvaneStore::message(const Envelope& envelope) {
    if (envelope.error && envelope.error->message) return *envelope.error->message;
    if (envelope.data) {
        if (const JSONValue* text = envelope.data->member("message"); text && text->asString()) {
            return *text->asString();
        }
    }
    std::string out;
    for (const auto& warning : envelope.warnings.value_or(std::vector<CLIWarning>{})) {
        if (!warning.message) continue;
        if (!out.empty()) out += " \u00B7 ";
        out += *warning.message;
    }
    return out;
}

// ---- Fields without equality ----

void TolvaneStore::setCli(std::shared_ptr<CLIRunner> runner) {
    // Calls under way hold their own reference to the previous runner and finish on it.
    cli_ = std::move(runner);
    touched(Field::cli);
}

void TolvaneStore::setPendingSession(std::shared_ptr<SessionLaunch> launch) {
    pendingSession_ = std::move(launch);
    touched(Field::pendingSession);
}

void TolvaneStore::setSheet(std::optional<AppSheet> sheet) {
    sheet_ = std::move(sheet);
    touched(Field::sheet);
}

void TolvaneStore::setToast(std::optional<Toast> toast) {
    toast_ = std::move(toast);
    touched(Field::toast);
}

void TolvaneStore::setChat(std::shared_ptr<ChatSessionBase> chat) {
    if (chat_ == chat) return;
    chat_ = std::move(chat);
    touched(Field::chat);
}

void TolvaneStore::setTerminalModes(std::map<std::string, bool> modes) {
    if (modes == terminalModes_) return;
    // The old map is kept so that the code below can tell a switch to terminal mode from a mode
    // that was already on.
    std::map<std::string, bool> old = std::exchange(terminalModes_, std::move(modes));
    touched(Field::terminalModes);
    // Showing the terminal of the shown target ends its conversation stream.
    if (terminal_) {
        const std::string key = terminal_->id();
        const auto now = terminalModes_.find(key);
        const auto before = old.find(key);
        // A missing entry counts as conversation mode, so going from no entry to true closes the
        // chat, while true to true leaves it alone.
        if (now != terminalModes_.end() && now->second && (before == old.end() || !before->second)) {
            chat_->close();
        }
    }
}

void TolvaneStore::setTerminalMode(const std::string& key, bool terminal) {
    const auto before = terminalModes_.find(key);
    const bool wasTerminal = before != terminalModes_.end() && before->second;
    terminalModes_[key] = terminal;
    touched(Field::terminalModes);
    // Same rule as in setTerminalModes, for one key: the chat closes only when the shown target
    // really switches to its terminal.
    if (terminal_ && terminal_->id() == key && terminal && !wasTerminal) chat_->close();
}

// A null launch removes the entry instead of storing a null pointer under the key.
void TolvaneStore::setSession(const std::string& key, std::shared_ptr<SessionLaunch> launch) {
    if (launch) {
        sessions_[key] = std::move(launch);
    } else {
        sessions_.erase(key);
    }
    touched(Field::sessions);
}

void TolvaneStore::insertTakenOver(const std::string& key) {
    takenOver_.insert(key);
    touched(Field::takenOver);
}

// ---- Helpers ----

void TolvaneStore::later(std::function<void()> work) { QTimer::singleShot(0, this, std::move(work)); }

Environment TolvaneStore::environment() const { return platform_.environment(); }

void TolvaneStore::refreshFeed() {
    if (feed_) feed_->refresh();
}

void TolvaneStore::clearChatDialog() { chat_->clearDialog(); }

// ---- Commands and toasts ----

QCoro::Task<Envelope> TolvaneStore::action(Words args, std::optional<std::string> host, bool silent) {
    QPointer<TolvaneStore> self(this);
    // cli_ may be replaced while the command runs, so the call keeps its own reference.
    std::shared_ptr<CLIRunner> runner = cli_;
    Envelope envelope = co_await runner->run(args, host);
    if (!self) co_return envelope;
    // The feed is refreshed for failed commands too, before the outcome is told.
    refreshFeed();
    tell(envelope, args, host, silent);
    // Nothing is reloaded after a failure. The check for an empty list also guards the args[0]
    // reads below.
    if (envelope.ok != true || args.empty()) co_return envelope;
    if (args[0] == "host") {
        co_await reloadInventory();
    } else if (args[0] == "framework") {
        co_await reloadFramework();
    }
    // The reloads above await as well, so the store has to be checked once more. Rosters of every
    // host are dropped, not just those of the host the command ran on.
    if (self && (args[0] == "config" || args[0] == "models")) {
        rosterCache_.clear();
        touched(Field::rosterCache);
    }
    co_return envelope;
}

namespace {

// The arguments are held by value in this coroutine's frame, since perform returns at the first
// suspension.
QCoro::Task<void> performAction(QPointer<TolvaneStore> store, std::vector<std::string> args,
                                std::optional<std::string> host) {
    if (!store) co_return;
    co_await store->action(std::move(args), std::move(host), false);
}

}  // namespace

void TolvaneStore::perform(Words args, std::optional<std::string> host) {
    performAction(QPointer<TolvaneStore>(this), std::move(args), std::move(host));
}

void TolvaneStore::tell(const Envelope& envelope, const Words& args, const std::optional<std::string>& host,
                        bool silent) {
    // With silent set, a success whose only content is a warning still shows, because message
    // returns the warning's text.
    if (envelope.ok != true || (!silent && !sheet_) || !message(envelope).empty()) show(envelope, args, host);
}

void TolvaneStore::show(const Envelope& envelope, const Words& args, const std::optional<std::string>& host) {
    const bool ok = envelope.ok == true;
    Toast toast;
    toast.message = message(envelope);
    // A reply without any text still gives a readable toast.
    if (toast.message.empty()) toast.message = ok ? "Done" : "Command failed";
    if (envelope.error) toast.hint = envelope.error->hint;
    // A refused line never ran: there is no command to copy.
    if (!ok && !Envelopes::refusedName(envelope)) {
        // The full line is kept next to its redacted form because the hint is compared with the
        // unredacted one below.
        const Words full = CLIArgs::full(args, host);
        // The command to copy never carries a secret option value in the clear.
        toast.command = "tolvane " + Shell::join(redacted(full));
        // An unreadable reply names its command line as the hint: shown once, as the command.
        if (toast.hint == "tolvane " + Shell::join(full)) toast.hint.reset();
    }
    toast.error = !ok;
    // The duration matters only for successes; the overload below returns before starting a timer
    // when the toast is an error.
    setToast(std::move(toast), 6);
}

void TolvaneStore::setToast(Toast toast, double duration) {
    // Read before the toast is moved away on the next line.
    const bool error = toast.error;
    setToast(std::optional<Toast>(std::move(toast)));
    // Raised for errors too, so the timer of an earlier success cannot clear an error that
    // replaced it. If toast 1 appears at 0 and toast 2 at 4, both for 6, the first timer fires at
    // 6, finds generation 2 and does nothing; the second clears its toast at 10.
    const int generation = ++toastGeneration_;
    if (error) return;
    QPointer<TolvaneStore> self(this);
    platform_.clock->after(this, duration, [self, generation] {
        if (self && self->toastGeneration_ == generation) self->setToast(std::nullopt);
    });
}

// ---- Inventory, framework ----

std::vector<std::string> TolvaneStore::hosts() const {
    std::vector<std::string> out;
    std::set<std::string> listed;
    // Local hosts come first, then the rest in inventory order, then hosts known only from a
    // frame. Inventory b, m (local) with frames a and b gives m, b, a. A host whose local flag is
    // unset counts as remote, and entries without an id are skipped.
    for (const bool local : {true, false}) {
        for (const auto& host : inventory_) {
            if ((host.local == true) != local || !host.id) continue;
            out.push_back(*host.id);
            listed.insert(*host.id);
        }
    }
    for (const auto& [id, frame] : frames_) {  // a std::map iterates in ascending order
        if (!listed.contains(id)) out.push_back(id);
    }
    return out;
}

std::string TolvaneStore::label(const std::string& host) const {
    // A label in the frame wins over the inventory's, and the host id itself is the last resort,
    // so there is always something to show.
    if (auto frame = frames_.find(host); frame != frames_.end() && frame->second.label) {
        return *frame->second.label;
    }
    for (const auto& entry : inventory_) {
        if (entry.id == host) {
            if (entry.label) return *entry.label;
            break;
        }
    }
    return host;
}

std::vector<std::pair<std::string, Unit>> TolvaneStore::units() const {
    std::vector<std::pair<std::string, Unit>> out;
    for (const auto& host : hosts()) {
        const auto frame = frames_.find(host);
        if (frame == frames_.end() || !frame->second.units) continue;
        for (const auto& unit : *frame->second.units) out.emplace_back(host, unit);
    }
    return out;
}

// Walks the hosts as units does, but stops at the first non-empty list.
bool TolvaneStore::hasUnits() const {
    for (const auto& host : hosts()) {
        const auto frame = frames_.find(host);
        if (frame != frames_.end() && frame->second.units && !frame->second.units->empty()) return true;
    }
    return false;
}

std::uint64_t TolvaneStore::frameRevision(const std::string& host) const {
    const auto found = frameRevisions_.find(host);
    // A change of the whole map counts for every host. With framesRevision_ at 9, a host last
    // touched at 12 reports 12 and one touched at 8 reports 9. A host with no revision of its own
    // reports the map's.
    return std::max(framesRevision_, found == frameRevisions_.end() ? 0 : found->second);
}

void TolvaneStore::touchedFrame(const std::string& host) {
    // Both values must be set before the signal goes out: the constructor's handler compares
    // hostFrameRevision_ with the counter, and views read frameRevisions_ while they are being
    // notified.
    frameRevisions_[host] = hostFrameRevision_ = ++revisionCounter_;
    touched(Field::frames);
}

const Unit* TolvaneStore::unit(const std::string& host, const std::string& name) const {
    const auto frame = frames_.find(host);
    if (frame == frames_.end() || !frame->second.units) return nullptr;
    for (const auto& unit : *frame->second.units) {
        if (displayName(unit) == name) return &unit;
    }
    return nullptr;
}

bool TolvaneStore::allHostsEmpty() const {
    const auto ids = hosts();
    // No hosts at all is not the same as empty hosts. A host that has sent no frame yet also gives
    // false, since nothing is known about it, while a frame without a unit list counts as empty.
    if (ids.empty()) return false;
    for (const auto& id : ids) {
        const auto frame = frames_.find(id);
        if (frame == frames_.end()) return false;
        if (frame->second.units && !frame->second.units->empty()) return false;
    }
    return true;
}

// What showed a host that is no longer listed goes with it: its chat or terminal, which would
// otherwise attach to a machine that is gone, and the sidebar's selection of its rows.
void TolvaneStore::closeRemovedHosts(const std::set<std::string>& old, const std::set<std::string>& fresh) {
    // A host counts as removed only if the previous inventory listed it; one known only from its
    // frames leaves the terminal and the selection alone.
    const auto removed = [&](const std::string& host) { return old.contains(host) && !fresh.contains(host); };
    if (terminal_ && removed(terminal_->host)) closeTerminal();
    PanelSelection& panel = ShellState::shared().panel();
    const auto row = panel.id() ? RowID::fromKey(*panel.id()) : std::nullopt;
    if (!row) return;
    // Only rows that belong to a host set this. For other rows, such as a page, it stays empty and
    // the selection is kept.
    std::optional<std::string> host;
    if (const auto* unit = row->as<RowID::UnitRow>()) host = unit->host;
    if (const auto* pane = row->as<RowID::PaneRow>()) host = pane->host;
    if (const auto* hostRow = row->as<RowID::HostRow>()) host = hostRow->id;
    if (const auto* history = row->as<RowID::HistoryRow>()) host = history->host;
    if (host && removed(*host)) panel.setId(std::nullopt);
}

QCoro::Task<void> TolvaneStore::reloadInventory() {
    QPointer<TolvaneStore> self(this);
    std::shared_ptr<CLIRunner> runner = cli_;
    const Words args{"host", "ls"};
    Envelope reply = co_await runner->run(args, std::nullopt);
    if (!self) co_return;
    if (reply.ok != true) {
        show(reply, args, std::nullopt);
        co_return;
    }
    std::optional<HostList> list = reply.data ? reply.data->decode<HostList>() : std::nullopt;
    // A reply without a host list changes nothing, so the current inventory, frames and selection
    // survive it.
    if (!list || !list->hosts) co_return;

    // The old ids have to be collected before setInventory replaces the list they come from.
    std::set<std::string> old;
    for (const auto& host : inventory_) {
        if (host.id) old.insert(*host.id);
    }
    std::set<std::string> fresh;
    for (const auto& host : *list->hosts) {
        if (host.id) fresh.insert(*host.id);
    }
    bool dropped = false;
    for (const auto& id : old) {
        if (fresh.contains(id)) continue;
        // The |= operator always evaluates its right side, so both maps are cleaned even when
        // dropped is already true.
        dropped |= frames_.erase(id) > 0;
        dropped |= lastSeen_.erase(id) > 0;
    }
    if (dropped) {
        // Signalled without touchedFrame, so it counts as a change of the whole map and every
        // host's revision moves.
        touched(Field::frames);
        touched(Field::lastSeen);
    }
    setInventory(*list->hosts);
    closeRemovedHosts(old, fresh);
    // The feed restarts only when the set of ids differs. A changed label with the same ids leaves
    // it running.
    if (old != fresh && feed_) feed_->restart();
    bool seen = false;
    for (const auto& host : *list->hosts) {
        // A host never seen before starts with the current time, while times already recorded are
        // kept.
        if (host.id && !lastSeen_.contains(*host.id)) {
            lastSeen_[*host.id] = now();
            seen = true;
        }
    }
    if (seen) touched(Field::lastSeen);
}

QCoro::Task<void> TolvaneStore::reloadFramework() {
    QPointer<TolvaneStore> self(this);
    std::shared_ptr<CLIRunner> runner = cli_;
    const Words args{"framework", "describe"};
    Envelope reply = co_await runner->run(args, std::nullopt);
    if (!self) co_return;
    if (reply.ok != true) {
        show(reply, args, std::nullopt);
        co_return;
    }
    auto described = reply.data ? reply.data->decode<FrameworkDescribe>() : std::nullopt;
    // Unlike reloadInventory, a successful reply that cannot be decoded sets an empty description;
    // only a failed command keeps the previous one.
    setFramework(described.value_or(FrameworkDescribe{}));
}

}  // namespace tolvane

#include "moc_TolvaneStore.cpp"
