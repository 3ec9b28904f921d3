/*
 * Drives the sheet that adds a machine, either by preparing a setup prompt for an agent or by
 * running the add command directly. The form setters and the three coroutines, prepare(), add()
 * and recheck(), report through changed(), after which a view can read the state again. busy_
 * admits one coroutine at a time: each returns at once if it is set, and otherwise sets it, clears
 * the last error, waits for the reply and clears the flag again. The model can be destroyed during
 * a wait, so they test a guarded pointer before touching members.
 */
#include "Tolvane/Hosts/AddHostModel.h"

#include <QPointer>

#include "Tolvane/Bridge/CLIArgs.h"
#include "Tolvane/Bridge/CLICommands.h"
#include "Tolvane/Bridge/Shell.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

// Owns the task in its own frame, so the plain functions below can start work and drop the
// returned handle while it runs on.
QCoro::Task<void> runAddHostTask(QCoro::Task<void> task) { co_await std::move(task); }

std::string commandText(const std::vector<std::string>& words) { return "tolvane " + Shell::join(words); }

}  // namespace

namespace AddHostRules {

std::vector<Check> healthSample() {
    auto check = [](std::string id, std::string level, std::string title, std::string detail, std::string remedy) {
        Check c;
        c.id = std::move(id);
        c.level = std::move(level);
        c.title = std::move(title);
        if (!detail.empty()) c.detail = std::move(detail);
        if (!remedy.empty()) c.remedy = std::move(remedy);
        return c;
    };
    return {
        check("ssh", "pass", "Secure connection", "box-b", ""),
        check("python", "pass", "Python 3.12 or newer", "3.12.8", ""),
        check("tmux", "pass", "tmux 3.2 or newer", "3.4", ""),
        check("runtime.claude.login", "pass", "Claude Code", "Signed in", ""),
        check("runtime.codex", "warn", "Codex is not installed", "",
              "Optional: install Codex on this machine if you want to use it."),
    };
}

bool validHostID(const std::string& id) {
    // Emptiness is tested first because front() needs at least one character. "box-b" passes;
    // "Box" and "-b" do not.
    if (id.empty() || id.size() > 32 || id == "all" || id == "auto") return false;
    auto allowed = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; };
    if (id.front() == '-') return false;
    return std::all_of(id.begin(), id.end(), allowed);
}

std::string modeDetail(PermissionMode mode) {
    switch (mode) {
    case PermissionMode::ask: return "Agents ask before running tools";
    case PermissionMode::auto_: return "The runtime approves routine actions, asks about risky ones";
    case PermissionMode::unattended: return "Any command, no sandbox, no questions";
    }
    return {};
}

std::string modeCaveat(PermissionMode mode) {
    switch (mode) {
    case PermissionMode::ask: return "Work may wait for you at permission prompts.";
    case PermissionMode::auto_: return "The reviewer can approve a command you would have refused.";
    case PermissionMode::unattended:
        return "Commands can delete files, expose secrets or change remote services. Use only on a machine you would "
               "let a stranger type on.";
    }
    return {};
}

}  // namespace AddHostRules

AddHostModel::AddHostModel(TolvaneStore& store, std::string previewState, Copy copy, QObject* parent)
    : QObject(parent), store_(store), previewState_(std::move(previewState)), copy_(std::move(copy)) {}

void AddHostModel::setManual(bool on) {
    if (manual_ == on) return;
    manual_ = on;
    Q_EMIT changed();
}

// A confirmation typed for auto must not count for unattended, hence the reset; choosing the same
// mode again resets it too.
void AddHostModel::setMode(PermissionMode mode) {
    mode_ = mode;
    typed_.clear();
    Q_EMIT changed();
}

void AddHostModel::setTyped(std::string typed) {
    typed_ = std::move(typed);
    Q_EMIT changed();
}

// The form's text fields are public members, so whoever writes one calls this to send the signal.
void AddHostModel::edited() { Q_EMIT changed(); }

bool AddHostModel::idValid() const { return AddHostRules::validHostID(id); }

// An empty id shows no error message although it is not valid; disabledReason() covers that case.
std::optional<std::string> AddHostModel::idError() const {
    if (id.empty() || idValid()) return std::nullopt;
    return "Lowercase letters, digits and hyphens; not all or auto";
}

bool AddHostModel::valid() const { return idValid() && !ssh.empty() && (mode_ == PermissionMode::ask || typed_ == id); }

// Tests the conditions of valid() in the same order, so it returns nothing exactly when valid() is
// true. A change to one needs the same change in the other.
std::optional<std::string> AddHostModel::disabledReason() const {
    if (!idValid()) return "Enter a valid host id";
    if (ssh.empty()) return "Enter the SSH alias";
    if (mode_ != PermissionMode::ask && typed_ != id)
        return "Type " + id + " to confirm " + PermissionModes::label(mode_);
    return std::nullopt;
}

std::string AddHostModel::title() const { return added_ ? "Machine health · " + id : "Add a machine"; }

std::string AddHostModel::confirmLabel() const {
    return "Type " + (id.empty() ? std::string("the host id") : id) + " to confirm";
}

std::vector<std::string> AddHostModel::addArguments() const {
    const auto line = CLICommands::hostAdd(id, ssh, std::string(rawValue(mode_)), label);
    return line.value_or(std::vector<std::string>{"host", "add", id});
}

// The reply's own message and hint win one by one: a reply with a message but no hint shows its
// message beside the fallback hint.
void AddHostModel::setError(const Envelope& reply, std::string message, std::string hint,
                            const std::vector<std::string>& words) {
    const auto& e = reply.error;
    error_ = SheetError{
        .message = e && e->message ? *e->message : std::move(message),
        .hint = e && e->hint ? *e->hint : std::move(hint),
        .command = commandText(words),
    };
}

// Fetches the setup prompt, then copies it or starts a session with it. A successful start closes
// the sheet; the other outcomes leave it open with copied_ or an error set.
QCoro::Task<void> AddHostModel::prepare(bool copy) {
    if (busy_) co_return;
    busy_ = true;
    error_.reset();
    Q_EMIT changed();
    QPointer<AddHostModel> self(this);
    TolvaneStore* store = &store_;
    // Copied because runtime is a public field that can change during the waits; the prompt,
    // session and error text must name the same agent.
    const std::string chosen = runtime;
    const Envelope reply = co_await store->machineBrief(chosen, hint);
    if (!self) co_return;
    const JSONValue* prompt = reply.ok == true && reply.data ? reply.data->member("prompt") : nullptr;
    const std::vector<std::string> briefWords{"host", "setup-prompt", "--runtime", chosen};
    if (!prompt || !prompt->asString()) {
        setError(reply, "Could not prepare setup", "Try again after checking the Tolvane CLI.", briefWords);
    } else if (copy) {
        if (copy_) copy_(*prompt->asString());
        copied_ = true;
    } else if (store_.mock()) {
        copied_ = true;
    } else {
        const std::optional<Envelope> failure = co_await store->startMachineSetup(chosen, *prompt->asString());
        if (!self) co_return;
        if (!failure) {
            busy_ = false;
            store_.setSheet(std::nullopt);
            Q_EMIT changed();
            Q_EMIT dismissed();
            co_return;
        }
        // Shows the pending session's command if it has one, else the command that fetched the
        // prompt.
        const auto& launch = store_.pendingSession();
        setError(*failure, "Could not start setup",
                 "Check that the selected agent is installed and signed in on this computer.",
                 launch && !launch->command.empty() ? launch->command : briefWords);
    }
    busy_ = false;
    Q_EMIT changed();
}

QCoro::Task<void> AddHostModel::add() {
    if (busy_ || store_.mock()) co_return;
    busy_ = true;
    error_.reset();
    Q_EMIT changed();
    QPointer<AddHostModel> self(this);
    TolvaneStore* store = &store_;
    // Taken before the wait, so later edits of the form cannot alter the command or the host named
    // in an error.
    const std::vector<std::string> words = addArguments();
    const std::string host = id;
    const Envelope reply = co_await store->action(words, std::nullopt, false);
    if (!self) co_return;
    // The check report is read on failure as well, so a failed add can still list its checks. A
    // reply without one empties the list.
    const JSONValue* check = reply.data ? reply.data->member("check") : nullptr;
    const auto report = check ? check->decode<CheckReport>() : std::nullopt;
    checks_ = report && report->checks ? *report->checks : std::vector<Check>{};
    if (reply.ok == true) {
        added_ = true;
    } else {
        // The sheet shows the failure; a toast would say it twice.
        store_.setToast(std::nullopt);
        setError(reply, "Could not add " + host, "Check the connection and retry.", words);
    }
    busy_ = false;
    Q_EMIT changed();
}

QCoro::Task<void> AddHostModel::recheck() {
    if (busy_) co_return;
    busy_ = true;
    error_.reset();
    Q_EMIT changed();
    QPointer<AddHostModel> self(this);
    const std::string host = id;
    const auto line = CLICommands::hostCheck(host);
    // Shared ownership keeps the runner alive through the wait even if the store lets go of it.
    std::shared_ptr<CLIRunner> runner = store_.cli();
    // If no command line could be built, its error takes the place of a reply and nothing is run.
    Envelope reply = line ? Envelope{} : line.error();
    if (line) reply = co_await runner->run(*line, std::nullopt, 120.0);
    if (!self) co_return;
    const auto report = reply.data ? hostCheckReport(*reply.data, host) : std::nullopt;
    // Unlike add(), a reply without a report leaves the earlier checks on show.
    if (report) checks_ = report->checks.value_or(std::vector<Check>{});
    if (reply.ok != true) {
        setError(reply, "Could not recheck", "Check that the machine is awake.",
                 CLIArgs::full(line.value_or(std::vector<std::string>{"host", "check", host}), std::nullopt));
    }
    busy_ = false;
    Q_EMIT changed();
}

void AddHostModel::primary() {
    if (manual_) runAddHostTask(add());
    else runAddHostTask(prepare(false));
}

void AddHostModel::startRecheck() { runAddHostTask(recheck()); }

// Puts the model into a named state for previews, without running a command. An unknown name
// changes nothing and sends no signal.
void AddHostModel::applyPreview() {
    if (!store_.mock()) return;
    const std::string& state = previewState_;
    if (state == "codex") {
        runtime = "codex";
        hint = "box-b";
    } else if (state == "manual") {
        manual_ = true;
        id = "box-b";
        ssh = "box-b";
    } else if (state == "copied") {
        copied_ = true;
    } else if (state == "working") {
        // No coroutine is behind this flag, so nothing clears it and the three of them return at
        // once.
        busy_ = true;
    } else if (state == "error") {
        error_ = SheetError{"Could not start setup", "Sign in to the selected agent on this computer, then try again.",
                            "claude auth login"};
    } else if (state == "health") {
        added_ = true;
        id = "box-b";
        checks_ = AddHostRules::healthSample();
    } else {
        return;
    }
    Q_EMIT changed();
}

}  // namespace tolvane

#include "moc_AddHostModel.cpp"
