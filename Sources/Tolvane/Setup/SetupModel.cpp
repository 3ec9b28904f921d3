/*
 * Carries the state of the setup screen, turns it into rows, and runs the installation. The row
 * functions only read: they combine the step, the store's doctor checks and what the probes found.
 * probe() and choosePython() fill in those findings, while run() installs the CLI, relaunches the
 * store and goes on to initialise() when the store reports step 4. Work outside the model goes
 * through SetupPlatform or the store, and mock mode answers with fixed rows. The coroutines check
 * after a probe's wait that the model still exists and that the probe was not cancelled.
 */
#include "Tolvane/Setup/SetupModel.h"

#include <QPointer>
#include <algorithm>

#include "Tolvane/Bridge/BundledResources.h"
#include "Tolvane/Bridge/CLICommands.h"
#include "Tolvane/Bridge/CLILocator.h"
#include "Tolvane/Setup/CheckGrouping.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

using Kind = SetupRow::Kind;
using State = SetupRowState;

const std::string pythonSite = "https://www.python.org/";
// Has to stay below pythonSite, because globals in one source file are initialised in the order
// they are defined.
const std::string shortPythonAdvice =
    "Install Python 3.12 or newer (" + pythonSite + ", or `brew install python@3.12`), then check again or choose it.";
const std::string pythonFix = "brew install python@3.12";
const std::string tmuxRemedy = "install tmux 3.2 or newer";
const std::string signInInfo = "Sign in here, or use the runtime\u2019s login in a terminal on this computer";

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    // An empty search text matches at every position, so the loop would not end. This matters to
    // pythonRow(), which passes the home directory.
    if (from.empty()) return text;
    // Continues behind the inserted text, so a replacement that contains the search text is not
    // replaced again: "a" to "aa" ends after one pass.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string capitalised(std::string text) {
    // The cast is needed because toupper() is undefined for negative values, which a plain char
    // can hold for non-ASCII bytes.
    if (!text.empty()) text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

SetupRow row(Kind kind, State state, std::string status, std::optional<std::string> info = std::nullopt,
             std::optional<std::string> code = std::nullopt) {
    return {kind, state, std::move(status), std::move(info), std::move(code), std::nullopt};
}

// Three answers: unset when there is no check, true for "pass", and false for any other grade,
// "warn" included.
std::optional<bool> passGrade(const Check* check) {
    if (!check) return std::nullopt;
    return CheckGrouping::grade(*check) == "pass";
}

}  // namespace

// Binds the model to the real system. The model tests most of these functions before calling them,
// but install and runner are called directly, so a platform that leaves them out cannot carry
// run() through steps 1 and 2.
SetupPlatform SetupPlatform::system() {
    SetupPlatform p;
    p.canHostServer = [] { return AppIdentity::canHostServer(AppIdentity::executablePath()); };
    p.appPath = [] { return AppIdentity::executablePath(); };
    p.carriedCLI = [] { return BundledResources::carriedCLI(); };
    p.install = [](std::optional<std::string> python, std::string home, std::optional<std::string> cli) {
        return CLIInstaller::install(std::move(python), std::move(home), std::move(cli));
    };
    p.locatePython = [](std::shared_ptr<ShellCancel> cancel) { return PythonLocator::locate(std::move(cancel)); };
    p.checkPython = [](std::string path, std::shared_ptr<ShellCancel> cancel) {
        return PythonLocator::check(std::move(path), std::move(cancel));
    };
    p.runner = [](const std::string& path, const std::shared_ptr<CLIRunner>& previous) -> std::shared_ptr<CLIRunner> {
        // The new runner shares the old one's gate, so the four-process limit holds across both.
        if (auto* old = dynamic_cast<CLI*>(previous.get())) return std::make_shared<CLI>(path, old->gate());
        return std::make_shared<CLI>(path);
    };
    // Serves only to shorten paths on display; run() takes the installation's home from
    // TolvanePaths.
    p.home = Shell::homeDirectory();
    return p;
}

SetupModel::SetupModel(const Environment& env, SetupPlatform platform, QObject* parent)
    : QObject(parent), platform_(std::move(platform)) {
    // Keeps an unset variable apart from one that is set but empty.
    auto value = [&](std::string_view name) -> std::optional<std::string> {
        auto it = env.find(name);
        return it == env.end() ? std::nullopt : std::optional(it->second);
    };
    preview_ = value("TOLVANE_SETUP");
    // Only the exact value "1" turns mock mode on. TOLVANE_SETUP alone does not, it just names the
    // preview.
    mock_ = value("TOLVANE_MOCK") == "1" || value("TOLVANE_PREVIEW") == "1";
}

// Coroutines that still run hold the token themselves and can read the cancellation from it after
// the model is gone.
SetupModel::~SetupModel() { probes_->cancel(); }

// The new token matters as much as the cancelling: running probes keep the old, cancelled one,
// while a probe started later would end without a result if it were handed that same token.
void SetupModel::cancelProbes() {
    probes_->cancel();
    probes_ = std::make_shared<ShellCancel>();
}

bool SetupModel::needsAppMove() const {
#ifdef Q_OS_MACOS
    // Tested before mock_, so this preview works in mock mode and outside it.
    if (preview_ == "app") return true;
    if (mock_) return false;
    // A platform without the function counts as needing no move.
    return platform_.canHostServer && !platform_.canHostServer();
#else
    // Only an app bundle has to be moved into the Applications folder before setup; a copy here
    // sets up from wherever it runs.
    return false;
#endif
}

SetupRow SetupModel::pythonRow(int step) const {
    if (mock_) {
        if (preview_ == "python") return row(Kind::python, State::fail, "not found", shortPythonAdvice, pythonFix);
        return row(Kind::python, State::pass, "/usr/bin/python3.12");
    }
    // From step 3 on, probe() no longer looks for Python, so python_ may be unset here. Without
    // this line the row could stay at "checking…".
    if (step >= 3) return row(Kind::python, State::pass, "ok");
    // python_ has three states: unset while the search is open, an empty string when nothing was
    // found, and otherwise the path. With the home /home/me, "/home/me/bin/python3" is shown as
    // "~/bin/python3".
    if (!python_) return row(Kind::python, State::running, "checking…");
    if (*python_ && !(*python_)->empty())
        return row(Kind::python, State::pass, replaceAll(**python_, platform_.home, "~"));
    return row(Kind::python, State::fail, "not found",
               shortPythonAdvice + " Tolvane is a stdlib Python zipapp; the installer pins the interpreter it finds.",
               pythonFix);
}

SetupRow SetupModel::cliRow(const TolvaneStore& store, int step) const {
    // Comes first, so that a running installation covers the "not installed" or "needs" text of
    // the step it started from.
    if (running_ == Kind::cli) return row(Kind::cli, State::running, "installing…");
    if (step == 2) {
        // Without a known version the status reads "incompatible · needs 1.0.0".
        const std::string version = mock_                        ? "0.9.2"
                                    : store.cliVersion().empty() ? std::string("incompatible")
                                                                 : store.cliVersion();
        SetupRow r = row(Kind::cli, State::warn, version + " \u00b7 needs 1.0.0",
                         "The installed CLI speaks an older protocol. Update reinstalls the bundled copy over it; "
                         "nothing in ~/.tolvane is lost.");
        r.shortStatus = "needs 1.0.0";
        return r;
    }
    if (step == 1) {
        // Tells a package without the CLI apart from a CLI that is just not installed yet, because
        // installing from here can only help in the second case.
        if (!mock_ && platform_.carriedCLI && !platform_.carriedCLI())
            return row(Kind::cli, State::fail, "not bundled",
                       "Install a complete Tolvane package, then reopen it. The matching CLI is included in the "
                       "app.");
        return row(Kind::cli, State::fail, "not installed");
    }
    return row(Kind::cli, State::pass, store.cliVersion().empty() ? std::string("installed") : store.cliVersion());
}

SetupRow SetupModel::tmuxRow(const TolvaneStore& store, int step) const {
    if (step == 1 || step == 2) return row(Kind::tmux, State::pending, "after install");
    const auto& checks = store.doctorChecks();
    // At step 3 the row fails whether or not a doctor check explains why. The texts below are
    // defaults, each replaced separately when the check brings its own.
    if (step == 3 || (mock_ && preview_ == "tmux")) {
        const Check* check = nullptr;
        for (const Check& c : checks) {
            // Either id will do, and the first in the store's order wins.
            if (c.id == "tmux.missing" || c.id == "tmux.version") {
                check = &c;
                break;
            }
        }
        std::string status = "not installed";
        std::string remedy = tmuxRemedy;
        std::string code = "brew install tmux";
        if (check) {
            if (check->detail && !check->detail->empty()) status = *check->detail;
            if (check->remedy) remedy = *check->remedy;
            if (check->command) code = Shell::join(*check->command);
        }
        // The remedy opens a sentence here, so "install tmux 3.2 or newer" becomes "Install tmux
        // 3.2 or newer. Tolvane re-checks when you come back."
        return row(Kind::tmux, State::fail, status, capitalised(remedy) + ". Tolvane re-checks when you come back.",
                   code);
    }
    if (const Check* check = CheckGrouping::find(checks, "tmux.version")) {
        // Only "pass" passes; a "warn" grade makes the row fail as well.
        const bool pass = CheckGrouping::grade(*check) == "pass";
        std::string status = check->detail && !check->detail->empty() ? *check->detail
                             : pass                                   ? std::string("ok")
                                                                      : std::string("not installed");
        return row(Kind::tmux, pass ? State::pass : State::fail, status);
    }
    // Reached only without a tmux.version check, so a mock store that has one shows that check
    // instead of this fixed version.
    if (mock_) return row(Kind::tmux, State::pass, "3.4");
    return row(Kind::tmux, State::pending, "checking…");
}

SetupRow SetupModel::runtimeRow(const TolvaneStore& store, int step, const std::string& runtime) const {
    // Any name other than "claude" is treated as Codex.
    const Kind kind = runtime == "claude" ? Kind::claude : Kind::codex;
    const std::string display = kind == Kind::claude ? "Claude Code" : "Codex";
    const std::string install =
        kind == Kind::claude ? "npm install -g @anthropic-ai/claude-code" : "npm install -g @openai/codex";
    if (mock_) {
        // The preview names the runtime to show as missing: "codex" gives a Codex row that is not
        // detected and leaves Claude Code at its sign-in warning.
        if (preview_ == runtime)
            return row(kind, State::pending, "not detected",
                       "Install " + display + " and sign in; Tolvane re-checks when you come back.", install);
        if (runtime != "claude" || preview_ == "init") return row(kind, State::pass, "installed · signed in");
        return row(kind, State::warn, "installed · sign in", signInInfo, "claude auth login");
    }
    if (step < 3) return row(kind, State::pending, "after install");

    const auto& checks = store.doctorChecks();
    const Check* installCheck = CheckGrouping::find(checks, "runtime." + runtime);
    const Check* loginCheck = CheckGrouping::find(checks, "runtime." + runtime + ".login");
    const RuntimeRow* listed = nullptr;
    for (const RuntimeRow& r : runtimes_) {
        if (r.name == runtime) {
            listed = &r;
            break;
        }
    }
    // The doctor check outranks the listing: if it did not pass, the runtime counts as not
    // installed even when `runtimes ls` says otherwise. The value stays unset when neither source
    // knows.
    std::optional<bool> installed = installCheck ? passGrade(installCheck) : listed ? listed->installed : std::nullopt;
    std::optional<bool> signedIn;
    if (loginCheck) {
        // A grade such as "warn" or "info" leaves signedIn unset, and the row then says that the
        // state could not be read. The listing is not asked in that case.
        const std::string g = CheckGrouping::grade(*loginCheck);
        if (g == "pass") signedIn = true;
        if (g == "fail") signedIn = false;
    } else if (listed) {
        signedIn = listed->logged_in;
    }
    // The most specific remedy wins: that of the login check, then the install check, then the
    // listing.
    std::optional<std::string> remedy = loginCheck && loginCheck->remedy       ? loginCheck->remedy
                                        : installCheck && installCheck->remedy ? installCheck->remedy
                                        : listed                               ? listed->remedy
                                                                               : std::nullopt;
    if (!installed) {
        // Unknown means "checking…" only until the listing has been tried. After that it reads
        // "not detected", so the row does not wait for an answer that will not come.
        if (!runtimesProbed_) return row(kind, State::running, "checking…");
        return row(kind, State::pending, "not detected");
    }
    // Pending, not failed, because setup does not require a runtime.
    if (!*installed) {
        return row(
            kind, State::pending, "not detected",
            "Not required. " +
                (remedy ? *remedy : std::string("Install it and sign in; Tolvane re-checks when you come back.")),
            remedy ? commandIn(*remedy) : std::nullopt);
    }
    if (!signedIn)
        return row(kind, State::pass, "installed",
                   "Sign-in state could not be read; the first agent will tell you if it needs a login.");
    if (*signedIn) return row(kind, State::pass, "installed · signed in");
    const auto command = remedy ? commandIn(*remedy) : std::nullopt;
    // When the remedy holds no usable command, the runtime's name gives one: "codex" becomes
    // "codex login".
    return row(kind, State::warn, "installed · sign in", signInInfo, command ? *command : runtime + " login");
}

std::vector<SetupRow> SetupModel::rows(const TolvaneStore& store, int step) const {
    return {pythonRow(step), cliRow(store, step), tmuxRow(store, step), runtimeRow(store, step, "claude"),
            runtimeRow(store, step, "codex")};
}

// Finds a command to copy in a remedy sentence. Text between the first two backticks wins: "run
// `codex login` first" gives "codex login". Without such a pair, a remedy of at most three words
// is taken to be the command itself, so "claude auth login" is returned whole and "install it and
// sign in" gives nothing.
std::optional<std::string> SetupModel::commandIn(const std::string& remedy) {
    const size_t first = remedy.find('`');
    if (first != std::string::npos) {
        const size_t second = remedy.find('`', first + 1);
        if (second != std::string::npos) return remedy.substr(first + 1, second - first - 1);
    }
    int words = 0;
    bool inWord = false;
    for (char c : remedy) {
        // Only spaces separate words, and a run of them counts once.
        if (c == ' ') {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++words;
        }
    }
    if (words <= 3) return remedy;
    return std::nullopt;
}

// Looks up what the rows of this step still lack: the runtimes from step 3 on, the Python
// interpreter before that. It can be called repeatedly, since a finished search is not started
// again.
QCoro::Task<void> SetupModel::probe(TolvaneStore& store, int step) {
    if (mock_) co_return;
    if (step >= 3) {
        // Without a doctor check for each runtime the rows need `runtimes ls`; a check for only
        // one of them must not leave the other one waiting for ever.
        bool covered = true;
        for (const char* runtime : {"claude", "codex"}) {
            const std::string id = std::string("runtime.") + runtime;
            // One of the two checks is enough for a runtime, because runtimeRow() can build a row
            // from either.
            if (!CheckGrouping::find(store.doctorChecks(), id) &&
                !CheckGrouping::find(store.doctorChecks(), id + ".login"))
                covered = false;
        }
        if (runtimesProbed_ || covered) co_return;
        QPointer<SetupModel> self(this);
        const std::shared_ptr<CLIRunner> runner = store.cli();
        const Envelope reply = co_await runner->run(CLICommands::runtimesList());
        if (!self) co_return;
        std::optional<RuntimeList> list = reply.data ? reply.data->decode<RuntimeList>() : std::nullopt;
        // A failed or unreadable reply becomes an empty list and still counts as probed. The list
        // is set before the flag, as a row read between the two would otherwise say "not detected"
        // too early.
        setRuntimes(list && list->runtimes ? *list->runtimes : std::vector<RuntimeRow>{});
        setRuntimesProbed(true);
        co_return;
    }
    if (python_ || !platform_.locatePython) co_return;
    QPointer<SetupModel> self(this);
    // Keeps the token this search began with. cancelProbes() replaces the member, so testing
    // probes_ after the wait would miss the cancellation.
    std::shared_ptr<ShellCancel> cancel = probes_;
    QCoro::Task<std::optional<std::string>> search = platform_.locatePython(cancel);
    const std::optional<std::string> found = co_await std::move(search);
    // python_ is tested again because choosePython() may have set it during the search, and the
    // user's choice must not be overwritten.
    if (!self || python_ || cancel->cancelled()) co_return;
    setPython(std::optional<std::string>(found.value_or(std::string())));
}

QCoro::Task<void> SetupModel::choosePython(std::string path) {
    if (mock_ || !platform_.checkPython) co_return;
    QPointer<SetupModel> self(this);
    std::shared_ptr<ShellCancel> cancel = probes_;
    QCoro::Task<std::optional<std::string>> check = platform_.checkPython(std::move(path), cancel);
    const std::optional<std::string> found = co_await std::move(check);
    // Unlike probe(), this does not test python_: a path chosen by hand replaces whatever was
    // found before.
    if (!self || cancel->cancelled()) co_return;
    // run() hands this value to the installer. If the path does not pass the check, the earlier
    // choice is dropped and the row changes to "not found".
    setChosenPython(found);
    setPython(std::optional<std::string>(found.value_or(std::string())));
}

// Each way out of run() after setBusy(true) has to come through here; a missed one would leave
// busy_ set and block later runs.
void SetupModel::finish() {
    setBusy(false);
    setRunning(std::nullopt);
}

QCoro::Task<void> SetupModel::run(TolvaneStore& store, int step) {
    // Both tests come before the first wait, so a second click during a run does nothing.
    if (busy_ || needsAppMove()) co_return;
    setBusy(true);
    setFailure(std::nullopt);
    if (mock_) {
        co_await store.launch();
        finish();
        co_return;
    }
    // A missing and an outdated CLI take the same path: the bundled copy is installed over
    // whatever is there.
    if (step == 1 || step == 2) {
        setRunning(Kind::cli);
        const std::optional<std::string> cli = platform_.carriedCLI ? platform_.carriedCLI() : std::nullopt;
        const CLIInstallOutcome outcome =
            co_await platform_.install(chosenPython_, TolvanePaths::home(processEnvironment()), cli);
        setRunning(std::nullopt);
        if (const auto* failed = std::get_if<CLIInstallOutcome::Failed>(&outcome.value)) {
            // Hint and command are replaced separately, so a message that yields only a hint keeps
            // the installer's own command.
            const auto hint = tailoredHint(failed->message);
            const auto command = tailoredCommand(failed->message);
            setFailure(SetupFailure{Kind::cli, failed->message, hint ? *hint : failed->hint,
                                    command ? *command : failed->command});
            finish();
            co_return;
        }
        if (std::holds_alternative<CLIInstallOutcome::NotBundled>(outcome.value)) {
            setFailure(SetupFailure{Kind::cli, "This build carries no CLI",
                                    "Install a complete Tolvane package, then reopen it.", std::nullopt});
            finish();
            co_return;
        }
        if (const auto* missing = std::get_if<CLIInstallOutcome::PythonMissing>(&outcome.value)) {
            // The empty string is the "not found" state of python_, so the Python row fails
            // together with the message.
            setPython(std::optional<std::string>(std::string()));
            setFailure(SetupFailure{Kind::python, "Python 3.12 or newer was not found", missing->remedy, pythonFix});
            finish();
            co_return;
        }
        // The three other outcomes have returned by now. std::get throws on a wrong alternative,
        // so a new outcome needs its own branch above.
        const auto& installed = std::get<CLIInstallOutcome::Installed>(outcome.value);
        // The old runner is passed along for its gate, so this must be called while the store
        // still holds it.
        store.setCli(platform_.runner(installed.wrapper, store.cli()));
        setPathHint(installed.pathHint);
        co_await store.launch();
        // Asks the store again after the launch, as the step passed in is out of date. Unset means
        // that setup is complete, 1 or 2 that the new CLI is still unusable, and 4 that
        // initialising comes next.
        const auto now = store.onboarding();
        if (!now) {
            showPathHint(store);
            finish();
            co_return;
        }
        if (*now == 1 || *now == 2) {
            setFailure(SetupFailure{Kind::cli, "The CLI is still not usable",
                                    "run `tolvane version` in a terminal to see why", "tolvane version"});
            finish();
            co_return;
        }
        // Step 3, for instance, ends the run without a failure; tmuxRow() then shows what to
        // install.
        if (*now != 4) {
            finish();
            co_return;
        }
    } else if (step != 4 && store.onboarding() != 4) {
        finish();
        co_return;
    }
    co_await initialise(store, step);
    finish();
}

// Runs init, then the server move where the app can host it, and relaunches the store only when
// these succeeded. A failure is left in the failure field, and run() calls finish() in either
// case.
QCoro::Task<void> SetupModel::initialise(TolvaneStore& store, int) {
    const Envelope init = co_await store.action(CLICommands::init(), std::nullopt, false);
    // The outcome is reported through the failure field or the list of written files, so no toast
    // is left standing from the action.
    store.setToast(std::nullopt);
    if (init.ok != true) {
        setFailure(SetupFailure{Kind::cli,
                                init.error && init.error->message ? *init.error->message : std::string("init failed"),
                                init.error ? init.error->hint : std::nullopt, "tolvane init"});
        co_return;
    }
    // Unset means that the key is missing or not an array, while an empty array gives an empty
    // list. Entries that are not strings are skipped.
    auto texts = [](const Envelope& reply, const char* key) -> std::optional<std::vector<std::string>> {
        const JSONValue* list = reply.data ? reply.data->member(key) : nullptr;
        if (!list || !list->asArray()) return std::nullopt;
        std::vector<std::string> out;
        for (const JSONValue& v : *list->asArray()) {
            if (v.asString()) out.push_back(*v.asString());
        }
        return out;
    };
    auto written = texts(init, "files_outside_home");
    // The fallback applies only when the first key is absent. An empty "files_outside_home" is an
    // answer and stays empty.
    if (!written) written = texts(init, "files");
    store.setWrittenFiles(written.value_or(std::vector<std::string>{}));

    if (platform_.canHostServer && platform_.canHostServer()) {
        const auto args = CLICommands::serverRehostApp(platform_.appPath ? platform_.appPath() : std::string());
        Envelope rehost;
        if (args) {
            rehost = co_await store.action(*args, std::nullopt, false);
            store.setToast(std::nullopt);
        } else {
            // The arguments could not be built; their error is handled like a failed reply, so one
            // branch below reports both.
            rehost = args.error();
        }
        if (rehost.ok != true) {
            // Without built arguments the command is put together by hand, so the failure can
            // still show one.
            const std::vector<std::string> shown =
                args ? *args
                     : std::vector<std::string>{"server", "rehost", "app", "--app",
                                                platform_.appPath ? platform_.appPath() : std::string()};
            setFailure(SetupFailure{
                Kind::cli,
                rehost.error && rehost.error->message ? *rehost.error->message : std::string("Could not host tmux"),
                rehost.error ? rehost.error->hint : std::nullopt, "tolvane " + Shell::join(shown)});
            co_return;
        }
        auto files = store.writtenFiles();
        if (auto more = texts(rehost, "files_outside_home")) files.insert(files.end(), more->begin(), more->end());
        // unique() drops only neighbouring duplicates, hence the sort. If init reports b, a and
        // the move reports b, the list ends as a, b.
        std::sort(files.begin(), files.end());
        files.erase(std::unique(files.begin(), files.end()), files.end());
        store.setWrittenFiles(std::move(files));
    }
    co_await store.launch();
    // Comes last, because the steps above clear the toast.
    showPathHint(store);
}

void SetupModel::showPathHint(TolvaneStore& store) const {
    // Without a hint from the installer there is nothing to add to PATH, and no toast appears.
    if (!pathHint_) return;
    Toast toast;
    toast.message = "CLI installed";
    toast.hint = "Add to PATH: " + *pathHint_;
    // Only the new directory goes through Shell::q(). $PATH stays in double quotes, so the user's
    // shell expands it when the command is run.
    toast.command = "export PATH=" + Shell::q(*pathHint_) + ":\"$PATH\"";
    store.setToast(std::move(toast), 6);
}

// Looks for known causes in the installer's message, ignoring case. An unset result makes run()
// keep the hint that came with the failure.
std::optional<std::string> SetupModel::tailoredHint(const std::string& message) {
    std::string lower = message;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (lower.find("permission denied") != std::string::npos)
        return "~/.tolvane is not writable by you; fix its ownership, then try again";
#ifdef Q_OS_MACOS
    if (lower.find("quarantine") != std::string::npos || lower.find("not permitted") != std::string::npos)
        return "macOS quarantined the bundled CLI; clear the flag, then try again";
#endif
    return std::nullopt;
}

// Tests for the same phrases in the same order as tailoredHint(). The two must change together, or
// the hint would explain one cause and the command address another.
std::optional<std::string> SetupModel::tailoredCommand(const std::string& message) const {
    std::string lower = message;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // The tilde is left unquoted so that the shell expands it.
    if (lower.find("permission denied") != std::string::npos) return R"(sudo chown -R "$USER" ~/.tolvane)";
#ifdef Q_OS_MACOS
    if (lower.find("quarantine") != std::string::npos || lower.find("not permitted") != std::string::npos) {
        const auto cli = platform_.carriedCLI ? platform_.carriedCLI() : std::nullopt;
        // Without a path to the bundled copy there is no command to build, and run() falls back to
        // the one from the failure.
        if (!cli) return std::nullopt;
        return "xattr -d com.apple.quarantine " + Shell::q(*cli + "/tolvane.pyz");
    }
#endif
    return std::nullopt;
}

// Takes the shared pointer by value, so the coroutine owns a share and the model lives until the
// run ends, even if the caller lets go of it. The store is only referenced and has to outlive the
// run.
QCoro::Task<void> runSetup(std::shared_ptr<SetupModel> model, TolvaneStore& store, int step) {
    co_await model->run(store, step);
}

// Holds the model in the same way for the length of a probe. A direct call of probe() has no such
// hold and relies on the QPointer test inside it.
QCoro::Task<void> probeSetup(std::shared_ptr<SetupModel> model, TolvaneStore& store, int step) {
    co_await model->probe(store, step);
}

}  // namespace tolvane

#include "moc_SetupModel.cpp"
