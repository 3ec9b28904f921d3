#pragma once

#include <QCoroTask>
#include <QObject>
#include <QUuid>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Tolvane/Bridge/CLI.h"
#include "Tolvane/Bridge/FeedClock.h"
#include "Tolvane/Bridge/FeedLine.h"
#include "Tolvane/Bridge/Shell.h"
#include "Tolvane/Bridge/StatusFeed.h"
#include "Tolvane/Model/Decision.h"
#include "Tolvane/Model/Envelope.h"
#include "Tolvane/Model/Framework.h"
#include "Tolvane/Model/HostStatus.h"
#include "Tolvane/Model/Inventory.h"
#include "Tolvane/Model/Models.h"
#include "Tolvane/Model/Move.h"
#include "Tolvane/Model/MovePlan.h"
#include "Tolvane/Store/AnswerQueue.h"
#include "Tolvane/Store/AppSheet.h"
#include "Tolvane/Store/ChatSessionBase.h"
#include "Tolvane/Store/DockBadge.h"
#include "Tolvane/Store/HistorySearch.h"
#include "Tolvane/Store/Notifier.h"
#include "Tolvane/Store/Observable.h"
#include "Tolvane/Store/SessionLaunch.h"
#include "Tolvane/Store/TermTarget.h"
#include "Tolvane/Store/Toast.h"

namespace tolvane {

class Preferences;
class ShellState;
class TolvaneStore;

// A plain login shell of a unit in a window of its own.
class PlainShellWindow {
public:
    virtual ~PlainShellWindow() = default;
    virtual void show() = 0;
};

// The sign-in flow of one runtime on one host (RuntimeSignInModel.h).
class RuntimeSignInModel;

// Upload state of a target (file drops onto a terminal).
struct FileTransfer {
    std::string message;
    bool busy = false;
    std::optional<std::string> hint;
    std::optional<std::string> command;
    bool failed = false;
    std::string copyLabel;
    bool operator==(const FileTransfer&) const = default;
};

enum class FileDestination { chat, terminal };

struct PendingFileDrop {
    std::vector<std::string> urls;
    TermTarget target;
    FileDestination destination = FileDestination::chat;
    bool operator==(const PendingFileDrop&) const = default;
};

// What the store needs of the desktop and of time; tests hand in their own.
struct StorePlatform {
    std::shared_ptr<FeedClock> clock;                   // default: the system clock
    FeedFactory feeds;                                  // default: the status feed process
    std::shared_ptr<DockBadge> badge;                   // default: the launcher badge
    std::shared_ptr<NotificationCenter> notifications;  // default: the desktop's service
    std::function<Environment()> environment;           // the process environment, read afresh
    std::function<void()> activate;                     // bring the application to the front
    // Keeps this machine awake while a local move runs, and lets go at quit.
    std::function<void(TolvaneStore&)> updateAssertion;
    std::function<void()> releaseAssertion;
    // Finishes or ends the backend calls in flight when quitting; default: within about two seconds.
    std::function<void()> endCalls;
    // Opens a plain-shell window; `onClose` runs once when it closes.
    std::function<std::shared_ptr<PlainShellWindow>(const TermTarget&, TolvaneStore&, std::function<void()> onClose)>
        shellWindow;
};

// The one application state: hosts and their frames, the backend runner and status feed,
// launch and setup, decisions and dialogs, terminal targets, sheets, toasts and caches.
// Main thread only. Every field notifies through `changed` when an assignment changes its
// value; fields without equality, and edits of single entries, always notify.
class TolvaneStore : public QObject {
    Q_OBJECT
public:
    enum class Field {
        inventory,
        frames,
        lastSeen,
        feedUp,
        feedHeard,
        healthTime,
        feedInterval,
        feed,
        framework,
        cli,
        onboarding,
        cliVersion,
        doctorChecks,
        writtenFiles,
        machineApprovals,
        machineApprovalFailures,
        focusedDecision,
        answeringDialogs,
        clearedDialogs,
        retrying,
        sending,
        terminal,
        terminalModes,
        takenOver,
        termEnded,
        termGeneration,
        pendingSession,
        sessions,
        launchQueued,
        chat,
        chatVisible,
        historyHit,
        findPreview,
        chatPreviewExpanded,
        commandPreview,
        chatPreviewAnchor,
        sheet,
        settingsOpen,
        settingsTab,
        settingsModelHost,
        settingsOverridesOpen,
        paletteOpen,
        paletteQuery,
        paletteIndex,
        toast,
        evacuateOffer,
        showNumbers,
        runtimeSignIns,
        drag,
        dropChecks,
        fileTransfers,
        queuedFileDrops,
        fileDropHover,
        explorerOpen,
        moveDetailCache,
        rosterCache,
    };
    Q_ENUM(Field)

    using Words = std::vector<std::string>;
    using Roster = std::pair<ModelsList, ModelsDefaults>;
    // A dialog or unit on a host, kept as a pair so no host or name can run into another.
    using HostName = std::pair<std::string, std::string>;

    TolvaneStore(Environment env, std::shared_ptr<CLIRunner> runner, Preferences& preferences,
                 StorePlatform platform = {}, QObject* parent = nullptr);
    ~TolvaneStore() override;

    // The human text of a backend reply.
    static std::string message(const Envelope& envelope);

    TOLVANE_OBSERVABLE(inventory, Inventory, std::vector<InventoryHost>);
    TOLVANE_OBSERVABLE(frames, Frames, std::map<std::string, HostStatus>);
    TOLVANE_OBSERVABLE(lastSeen, LastSeen, std::map<std::string, double>);
    TOLVANE_OBSERVABLE(feedUp, FeedUp, bool) = false;
    // The status feed has spoken at least once (a line, or the news that it is down): until
    // then nothing is known, not even that nothing waits.
    TOLVANE_OBSERVABLE(feedHeard, FeedHeard, bool) = false;
    TOLVANE_OBSERVABLE(healthTime, HealthTime, double) = 0;
    TOLVANE_OBSERVABLE(feedInterval, FeedInterval, int) = 5;
    TOLVANE_OBSERVABLE(framework, Framework, FrameworkDescribe);
    // Backend and setup
    TOLVANE_OBSERVABLE(onboarding, Onboarding, std::optional<int>) = 1;
    TOLVANE_OBSERVABLE(cliVersion, CliVersion, std::string);
    TOLVANE_OBSERVABLE(doctorChecks, DoctorChecks, std::vector<Check>);
    TOLVANE_OBSERVABLE(writtenFiles, WrittenFiles, std::vector<std::string>);
    // Decisions
    TOLVANE_OBSERVABLE(machineApprovals, MachineApprovals, std::set<std::string>);
    TOLVANE_OBSERVABLE(machineApprovalFailures, MachineApprovalFailures, std::map<std::string, Envelope>);
    TOLVANE_OBSERVABLE(focusedDecision, FocusedDecision, std::optional<std::string>);
    // Terminals and session launches
    TOLVANE_OBSERVABLE(terminal, Terminal, std::optional<TermTarget>);
    TOLVANE_OBSERVABLE(takenOver, TakenOver, std::set<std::string>);
    TOLVANE_OBSERVABLE(termEnded, TermEnded, bool) = false;
    TOLVANE_OBSERVABLE(launchQueued, LaunchQueued, bool) = false;
    // Conversation
    TOLVANE_OBSERVABLE(chatVisible, ChatVisible, bool) = true;
    TOLVANE_OBSERVABLE(historyHit, HistoryHit, std::optional<HistoryHit>);
    TOLVANE_OBSERVABLE(findPreview, FindPreview, std::optional<std::string>);
    TOLVANE_OBSERVABLE(chatPreviewExpanded, ChatPreviewExpanded, bool) = false;
    TOLVANE_OBSERVABLE(commandPreview, CommandPreview, std::optional<std::string>);
    TOLVANE_OBSERVABLE(chatPreviewAnchor, ChatPreviewAnchor, std::optional<std::string>);
    // Sheets, settings, palette
    TOLVANE_OBSERVABLE(settingsOpen, SettingsOpen, bool) = false;
    TOLVANE_OBSERVABLE(settingsTab, SettingsTab, std::string) = "General";
    TOLVANE_OBSERVABLE(settingsModelHost, SettingsModelHost, std::optional<std::string>);
    TOLVANE_OBSERVABLE(settingsOverridesOpen, SettingsOverridesOpen, bool) = false;
    TOLVANE_OBSERVABLE(paletteOpen, PaletteOpen, bool) = false;
    TOLVANE_OBSERVABLE(paletteQuery, PaletteQuery, std::string);
    TOLVANE_OBSERVABLE(paletteIndex, PaletteIndex, int) = 0;
    TOLVANE_OBSERVABLE(evacuateOffer, EvacuateOffer, std::optional<std::string>);
    TOLVANE_OBSERVABLE(showNumbers, ShowNumbers, bool) = false;
    // Dragging, dropping and files
    TOLVANE_OBSERVABLE(drag, Drag, std::optional<MoveSource>);
    TOLVANE_OBSERVABLE(dropChecks, DropChecks, std::map<std::string, HostCheck>);
    TOLVANE_OBSERVABLE(fileTransfers, FileTransfers, std::map<std::string, FileTransfer>);
    TOLVANE_OBSERVABLE(queuedFileDrops, QueuedFileDrops, std::map<std::string, std::vector<PendingFileDrop>>);
    TOLVANE_OBSERVABLE(fileDropHover, FileDropHover, std::optional<std::string>);
    TOLVANE_OBSERVABLE(explorerOpen, ExplorerOpen, bool) = false;

public:
    // Fields without equality: every assignment notifies.
    const std::shared_ptr<CLIRunner>& cli() const { return cli_; }
    void setCli(std::shared_ptr<CLIRunner> runner);
    StatusFeed* feed() const { return feed_.get(); }
    const std::shared_ptr<SessionLaunch>& pendingSession() const { return pendingSession_; }
    void setPendingSession(std::shared_ptr<SessionLaunch> launch);
    const std::optional<AppSheet>& sheet() const { return sheet_; }
    void setSheet(std::optional<AppSheet> sheet);
    const std::optional<Toast>& toast() const { return toast_; }
    void setToast(std::optional<Toast> toast);  // directly, without a time-out (previews, dismiss)
    // Compared by identity.
    const std::shared_ptr<ChatSessionBase>& chat() const { return chat_; }
    void setChat(std::shared_ptr<ChatSessionBase> chat);

    // Maps with their own writers.
    const std::map<std::string, bool>& terminalModes() const { return terminalModes_; }
    void setTerminalModes(std::map<std::string, bool> modes);
    void setTerminalMode(const std::string& key, bool terminal);
    int termGeneration() const { return termGeneration_; }
    const std::map<std::string, std::shared_ptr<SessionLaunch>>& sessions() const { return sessions_; }
    void setSession(const std::string& key, std::shared_ptr<SessionLaunch> launch);
    const std::set<HostName>& answeringDialogs() const { return answeringDialogs_; }
    const std::map<HostName, std::string>& clearedDialogs() const { return clearedDialogs_; }
    void insertTakenOver(const std::string& key);

    // Constants.
    bool mock() const { return mock_; }
    const std::optional<std::filesystem::path>& fixtures() const { return fixtures_; }
    Preferences& sessionPreferences() const { return sessionPreferences_; }
    AnswerQueue& answers() const { return *answers_; }
    // The search of every conversation that the "Search conversations" sheet edits.
    HistorySearch& historySearch() const { return *historySearch_; }
    Notifier& notifier() const { return *notifier_; }
    FeedClock& clock() const { return *platform_.clock; }

    // ---- Launch and shutdown ----
    QCoro::Task<void> launch();
    void shutdown();
    void wake();

    // ---- Feed lines ----
    void apply(const FeedLine& line);

    // ---- Health and visibility ----
    void updateHealth(double now);
    bool isStale(const std::string& host, std::optional<double> now = std::nullopt) const;
    void visibility(bool visible, bool locked);

    // ---- Commands and toasts ----
    QCoro::Task<Envelope> action(Words args, std::optional<std::string> host, bool silent);
    // A rename the backend took: once a frame shows the unit under its new name, the selection,
    // the open chat and the per-target state (draft, modes, launch) follow it there.
    void expectRename(const std::string& host, const std::string& from, const std::string& to);
    void perform(Words args, std::optional<std::string> host);
    void show(const Envelope& envelope, const Words& args, const std::optional<std::string>& host);
    // A command's outcome as `action` tells it: every failure; a success unless silent or under
    // an open sheet, or when the reply has a message of its own.
    void tell(const Envelope& envelope, const Words& args, const std::optional<std::string>& host, bool silent);
    void setToast(Toast toast, double duration);

    // ---- Decisions and answers ----
    std::vector<std::pair<std::string, Decision>> decisions() const;
    void revealDecision(const std::string& id);
    // True when the answer reached the backend, was queued for after a move, or was already
    // given; false when it was not sent (the caller keeps what the operator typed).
    QCoro::Task<bool> answer(Decision decision, std::string host, std::optional<std::string> text, bool accept);
    // What a delivered answer's toast says: the decision it answered, by its question.
    static std::string answeredMessage(const Decision& decision);
    QCoro::Task<void> resendQueuedAnswers();
    // True while an answer to the decision is on its way (sent, retried or being approved);
    // such a decision is not answered again until its reply is in.
    bool answerInFlight(const std::string& id) const;
    QCoro::Task<Envelope> approveMachine(Decision decision);
    // The setup prompt of a new machine for an agent runtime, with the typed hint after "--".
    QCoro::Task<Envelope> machineBrief(std::string runtime, std::string hint);
    // Starts an orchestrator on this machine whose first message is the brief; nothing on
    // success (or in mock mode), else the launch's failure.
    QCoro::Task<std::optional<Envelope>> startMachineSetup(std::string runtime, std::string brief);

    // ---- Blocking dialogs ----
    QCoro::Task<void> chooseDialog(std::string host, std::string target, Blocked blocked, int choice, bool adoptFirst);

    // ---- Inventory, framework ----
    QCoro::Task<void> reloadInventory();
    QCoro::Task<void> reloadFramework();
    std::vector<std::string> hosts() const;
    std::string label(const std::string& host) const;
    // A copy of every unit in `hosts` order; views that follow one unit use `unit` instead.
    std::vector<std::pair<std::string, Unit>> units() const;
    // Whether any shown host reports a unit, without copying them.
    bool hasUnits() const;
    // The first unit on `host` whose display name is `name`, without copying; valid until
    // the next change of `frames`.
    const Unit* unit(const std::string& host, const std::string& name) const;
    // A number that changes whenever the frame of `host` may have changed (a line of that
    // host, or a change of the whole map): a view that shows one host compares it to skip
    // the lines of every other host.
    std::uint64_t frameRevision(const std::string& host) const;
    bool allHostsEmpty() const;

    // ---- Terminal targets ----
    void openTerminal(const std::string& host, const std::string& target,
                      std::optional<std::string> title = std::nullopt);
    void closeTerminal();
    void reconnectTerminal();
    std::string takeoverKey(const TermTarget& target) const;
    std::optional<std::string> terminalFolder() const;
    void openShell(const std::string& host, const std::string& name);
    Envelope detach(const Words& args, const std::optional<std::string>& host);
    void newAgent(const std::string& folder);
    // An empty host is none given.
    void beginNew(const std::string& kind, const std::string& host, std::optional<std::string> folder);
    void saveNewDraft(const std::shared_ptr<SessionLaunch>& launch) const;

    // ---- Session launches ----
    bool launchBusy() const;
    void editDraft(const std::shared_ptr<SessionLaunch>& session, CreateState next);
    bool folderAllowed(const std::string& folder, const std::string& host) const;
    std::string defaultDraftHost(const std::string& kind) const;
    void scheduleDraftResolution(const std::shared_ptr<SessionLaunch>& session);
    // One resolution run; without a generation it takes the launch's current one.
    QCoro::Task<void> resolveDraft(std::shared_ptr<SessionLaunch> session, std::optional<int> generation);
    QCoro::Task<void> launchDraft(std::shared_ptr<SessionLaunch> session, bool terminal);
    QCoro::Task<void> startSession(std::shared_ptr<SessionLaunch> session, bool resolve, bool plainSession);
    void retrySession(const std::shared_ptr<SessionLaunch>& session, std::optional<std::string> host,
                      std::optional<std::string> runtime);
    QCoro::Task<void> replaceSession(std::shared_ptr<SessionLaunch> session, CreateState state);
    // Tells the views that a launch changed (its own signal and the store's launch fields).
    void touchLaunch(const std::shared_ptr<SessionLaunch>& session);

    // ---- Dragging and dropping ----
    void beginDrag(MoveSource source);
    void drop(const MoveSource& source, const std::string& host);
    // Files dropped on the shown terminal.
    void dropFiles(std::vector<std::string> paths);
    void toggleExplorer();

    // ---- Files ----
    // Chat drops become attachments; terminal drops are typed into the terminal, after an
    // upload when the host is remote. One transfer per target at a time; later drops wait.
    QCoro::Task<void> insertFiles(std::vector<std::string> paths, TermTarget target, FileDestination destination);
    size_t shellWindowCount() const { return shellWindows_.size(); }

    // ---- Roster, move details, permissions ----
    QCoro::Task<Roster> roster(std::string host, bool fresh);
    QCoro::Task<MoveShow> moveDetail(std::string id);
    std::optional<HostPermissions> permissions(const std::string& host) const;
    std::shared_ptr<RuntimeSignInModel> runtimeSignIn(const std::string& host, const std::string& runtime);
    const std::map<std::string, std::shared_ptr<RuntimeSignInModel>>& runtimeSignIns() const { return runtimeSignIns_; }

    // ---- Sidebar filter (the shared shell state's filter text) ----
    bool filterActive() const;
    // True without a filter; else when a present value contains it, case-insensitively.
    bool matchesFilter(const std::vector<std::optional<std::string>>& any) const;
    // True without a filter; else whether one of the host's units (by display name) or other
    // panes (by title) matches.
    bool hostMatchesFilter(const std::string& host) const;
    // The same tests against a given window state's filter text.
    static bool filterActive(const ShellState& shell);
    static bool matchesFilter(const std::vector<std::optional<std::string>>& any, const ShellState& shell);
    bool hostMatchesFilter(const std::string& host, const ShellState& shell) const;
    // The filter text without spaces and tabs at its ends, and whether `text` contains it
    // (case-insensitively under the user's locale).
    static std::string trimmedFilter(const ShellState& shell);
    static bool containsFilter(const std::string& text, const std::string& trimmed);

    // ---- Composing ----
    // The reply, after a unit not ready has had "Send when ready" added to the failure toast.
    QCoro::Task<Envelope> send(std::string host, std::string unit, std::string text, bool queue);
    bool canCompose(const TermTarget& target) const;
    // By value: callers hand in hits held by the views that opening the hit rebuilds.
    void openHistoryHit(HistoryHit hit);

Q_SIGNALS:
    void changed(tolvane::TolvaneStore::Field field);

private:
    void touched(Field field) { Q_EMIT changed(field); }
    // Announces a change of `frames` that concerns `host` alone.
    void touchedFrame(const std::string& host);
    // Runs `work` on the main thread once the current operation has returned.
    void later(std::function<void()> work);
    Environment environment() const;
    double now() const { return platform_.clock->now(); }
    void refreshFeed();
    void clearChatDialog();
    void queueAnswer(const QueuedAnswer& answer);
    // A delivered answer whose reply says nothing of its own is told by the decision it
    // answered; false leaves the reply to `tell`.
    bool toldAnswered(const Envelope& reply, const Decision& decision);
    // Quitting: every answer sent whose reply has not come goes to the queue for the next launch.
    void keepUnconfirmedAnswers();
    void retrySend(std::string host, std::string unit, std::string text);
    const Unit* matchingUnit(const std::string& host, const std::string& name) const;
    QCoro::Task<void> openShellTask(std::string host, std::string name);
    void hostFrame(const std::string& id, HostStatus frame);
    void closeRemovedHosts(const std::set<std::string>& old, const std::set<std::string>& fresh);
    // Carries the renames that the host's frame now shows.
    void carryRenames(const std::string& host);
    void carryRename(const std::string& host, const std::string& from, const std::string& to);
    QCoro::Task<void> runResolution(std::shared_ptr<SessionLaunch> session, int generation,
                                    std::shared_ptr<LaunchResolution> handle);
    // Registers, lists and remembers a started unit; true when it was also opened.
    bool registerStarted(const std::shared_ptr<SessionLaunch>& session, const Unit& unit, const std::string& host,
                         const std::string& name, bool plainSession);
    QCoro::Task<void> loadRoster(std::shared_ptr<SessionLaunch> session, std::string host);
    QCoro::Task<void> restartSession(std::shared_ptr<SessionLaunch> session, CreateState state);
    QCoro::Task<void> retryTask(std::shared_ptr<SessionLaunch> session, CreateState state);
    QCoro::Task<void> preCheck(MoveSource source);
    void deliverPaths(const std::vector<std::string>& paths, const TermTarget& target);
    void drainFileDrops(const std::string& key);

    StorePlatform platform_;
    std::uint64_t revisionCounter_ = 0;
    std::uint64_t framesRevision_ = 0;  // the last change of the whole map
    std::map<std::string, std::uint64_t> frameRevisions_;
    std::uint64_t hostFrameRevision_ = 0;  // set while a host's own change is announced
    int toastGeneration_ = 0;
    std::shared_ptr<CLIRunner> cli_;
    std::unique_ptr<StatusFeed> feed_;
    QUuid launchID_ = QUuid::createUuid();
    std::map<std::string, std::string> frameworkIdentity_;
    std::set<std::string> retrying_;
    // A queued answer the backend refused while its unit moves waits: until the feed shows the
    // move's state changed (`mark`), or its wait, doubled at each refusal, is over.
    struct AnswerHold {
        double until = 0;
        double wait = 0;
        std::string mark;
    };
    std::map<std::string, AnswerHold> answerHolds_;  // by decision id
    std::string moveMark(const std::string& host, const Decision& decision) const;
    std::map<std::string, QueuedAnswer> sending_;  // by decision id, until the reply is in
    std::set<HostName> answeringDialogs_;
    std::map<HostName, std::string> clearedDialogs_;
    std::map<std::string, bool> terminalModes_;
    std::map<std::pair<std::string, std::string>, std::string> renames_;  // (host, old name) to new name
    int termGeneration_ = 0;
    std::map<QUuid, std::shared_ptr<PlainShellWindow>> shellWindows_;
    std::shared_ptr<SessionLaunch> pendingSession_;
    std::map<std::string, std::shared_ptr<SessionLaunch>> sessions_;
    std::shared_ptr<ChatSessionBase> chat_;
    std::optional<AppSheet> sheet_;
    std::optional<Toast> toast_;
    std::map<std::string, std::shared_ptr<RuntimeSignInModel>> runtimeSignIns_;
    std::map<std::string, std::pair<double, MoveShow>> moveDetailCache_;
    std::map<std::string, std::tuple<double, ModelsList, ModelsDefaults>> rosterCache_;
    Preferences& sessionPreferences_;
    bool mock_ = false;
    std::optional<std::filesystem::path> fixtures_;
    std::unique_ptr<AnswerQueue> answers_;
    std::unique_ptr<Notifier> notifier_;
    std::unique_ptr<HistorySearch> historySearch_ = std::make_unique<HistorySearch>();
};

}  // namespace tolvane
