// The setup's rows, probe and run against a scripted runner, a scripted installer, and once
// against a fake install script and the fake backend tool.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QCoroTask>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "Tolvane/Setup/SetupModel.h"
#include "Tolvane/Store/StoreTestSupport.h"
#include "support/FakeTool.h"

namespace tolvane {
namespace {

using testing::failure;
using testing::json;
using testing::ok;
using Kind = SetupRow::Kind;
using State = SetupRowState;

// Drives a SetupModel built from an Environment and a SetupPlatform whose hooks are lambdas over
// fixture fields, so a test changes what the model sees by changing a field. The row tests put
// state into the model or the store and read a SetupRow back for a given step. The probe and run
// tests mostly block on a coroutine with QCoro::waitFor, then compare the model, the store and the
// list of commands the runner received. The installed tool answers through that same runner, so
// one list shows the order of a whole run.
QCoro::Task<CLIInstallOutcome> readyOutcome(CLIInstallOutcome outcome) { co_return outcome; }
QCoro::Task<std::optional<std::string>> readyPython(std::optional<std::string> path) { co_return path; }

// The hooks made here capture this, so the fixture has to outlive every model built from it. The
// tests declare it before their models, which are then destroyed first.
struct SetupFixture : testing::StoreFixture {
    // Left empty, the scripted installer answers NotBundled.
    std::optional<CLIInstallOutcome> outcome;
    // Gets one entry per install call, holding the interpreter that was passed. An empty list
    // therefore proves that the installer was not called, while an empty entry would mean a call
    // without an interpreter.
    std::vector<std::optional<std::string>> installedWith;
    std::optional<std::string> carried = "/app/share/tolvane/cli";
    bool canHost = true;
    int pythonSearches = 0;

    // Returned by value so that a test can swap single hooks, such as checkPython or install, for
    // the system's own before it builds a model.
    SetupPlatform platform() {
        SetupPlatform p;
        p.canHostServer = [this] { return canHost; };
        p.appPath = [] { return std::string("/opt/Tolvane/bin/Tolvane"); };
        p.carriedCLI = [this] { return carried; };
        // The outcome is read when the hook is called, not when the platform is built, so a test
        // may set it after making the model. The other two arguments are ignored.
        p.install = [this](std::optional<std::string> python, std::string, std::optional<std::string>) {
            installedWith.push_back(python);
            return readyOutcome(outcome.value_or(CLIInstallOutcome{CLIInstallOutcome::NotBundled{}}));
        };
        p.locatePython = [this](std::shared_ptr<ShellCancel>) {
            ++pythonSearches;
            return readyPython(std::string("/home/ada/.local/bin/python3.12"));
        };
        // The installed tool answers through the same scripted runner.
        p.runner = [this](const std::string&, const std::shared_ptr<CLIRunner>&) -> std::shared_ptr<CLIRunner> {
            return runner;
        };
        // Paths below this directory are shown with a tilde: /home/ada/.local/bin/python3.12
        // becomes ~/.local/bin/python3.12 in the Python row.
        p.home = "/home/ada";
        return p;
    }
    std::shared_ptr<SetupModel> model(Environment env = {}) { return std::make_shared<SetupModel>(env, platform()); }
    void checks(std::string_view doctor) { store->setDoctorChecks(*json(doctor).decode<std::vector<Check>>()); }
};

TEST(SetupRows, MockRowsFollowThePreviewSituation) {
    SetupFixture f;
    // Nothing is put into the model or the store in this test, so these texts come from the
    // situation named in the environment.
    auto python = f.model({{"TOLVANE_MOCK", "1"}, {"TOLVANE_SETUP", "python"}});
    const SetupRow p = python->pythonRow(1);
    EXPECT_EQ(p.state, State::fail);
    EXPECT_EQ(p.status, "not found");
    EXPECT_EQ(p.code, "brew install python@3.12");
    EXPECT_EQ(python->cliRow(*f.store, 2).status, "0.9.2 · needs 1.0.0");

    // TOLVANE_PREVIEW alone also gives canned rows. Without a TOLVANE_SETUP value, Claude still
    // warns that a login is needed and Codex is signed in.
    auto plain = f.model({{"TOLVANE_PREVIEW", "1"}});
    EXPECT_EQ(plain->pythonRow(1).status, "/usr/bin/python3.12");
    EXPECT_EQ(plain->tmuxRow(*f.store, 4).status, "3.4");
    EXPECT_EQ(plain->runtimeRow(*f.store, 4, "claude").state, State::warn);
    EXPECT_EQ(plain->runtimeRow(*f.store, 4, "claude").code, "claude auth login");
    EXPECT_EQ(plain->runtimeRow(*f.store, 4, "codex").status, "installed · signed in");
    EXPECT_FALSE(plain->needsAppMove());

    auto codex = f.model({{"TOLVANE_MOCK", "1"}, {"TOLVANE_SETUP", "codex"}});
    EXPECT_EQ(codex->runtimeRow(*f.store, 1, "codex").code, "npm install -g @openai/codex");
    // Same runtime and step as in the plain preview, where the row warned. The situation alone
    // turns it into a pass.
    EXPECT_EQ(f.model({{"TOLVANE_MOCK", "1"}, {"TOLVANE_SETUP", "init"}})->runtimeRow(*f.store, 4, "claude").state,
              State::pass);
    // There is no Applications folder to move the app into here.
    EXPECT_FALSE(f.model({{"TOLVANE_MOCK", "1"}, {"TOLVANE_SETUP", "app"}})->needsAppMove());
}

TEST(SetupRows, PythonAndCliRowsByStep) {
    SetupFixture f;
    auto m = f.model();
    // No search result has been stored yet, which the row shows as running and not as a failure.
    EXPECT_EQ(m->pythonRow(1).state, State::running);
    m->setPython(std::optional<std::string>("/home/ada/.local/bin/python3.12"));
    EXPECT_EQ(m->pythonRow(1).status, "~/.local/bin/python3.12");
    m->setPython(std::optional<std::string>(""));
    EXPECT_EQ(m->pythonRow(2).state, State::fail);
    EXPECT_TRUE(m->pythonRow(2).info->ends_with("the installer pins the interpreter it finds."));
    // The stored search result is the same as for the failing row at step 2. Only the step has
    // changed, so from here on the row no longer depends on the search.
    EXPECT_EQ(m->pythonRow(3).status, "ok");

    // With no version in the store the wording depends on the step: step 2 means a tool that is
    // too old, step 1 means none at all. The short form keeps just the requirement.
    const SetupRow update = m->cliRow(*f.store, 2);
    EXPECT_EQ(update.status, "incompatible · needs 1.0.0");
    EXPECT_EQ(update.shortStatus, "needs 1.0.0");
    EXPECT_EQ(m->cliRow(*f.store, 1).status, "not installed");
    // The model asks the carriedCLI hook again for each row, so this reset reaches a model that
    // already exists and turns "not installed" into "not bundled".
    f.carried.reset();
    EXPECT_EQ(m->cliRow(*f.store, 1).status, "not bundled");
    f.store->setCliVersion("1.4.0");
    EXPECT_EQ(m->cliRow(*f.store, 4).status, "1.4.0");
    // A running install takes precedence over the version stored just above.
    m->setRunning(Kind::cli);
    EXPECT_EQ(m->cliRow(*f.store, 1).status, "installing…");
}

TEST(SetupRows, TmuxRowFromTheDoctorChecks) {
    SetupFixture f;
    auto m = f.model();
    EXPECT_EQ(m->tmuxRow(*f.store, 1).status, "after install");
    f.checks(R"([{"id":"tmux.missing","level":"fail","detail":"","remedy":""}])");
    SetupRow r = m->tmuxRow(*f.store, 3);
    EXPECT_EQ(r.status, "not installed");
    EXPECT_EQ(r.info, ". Tolvane re-checks when you come back.");
    EXPECT_EQ(r.code, "brew install tmux");
    // Shows how a check is turned into a row: its detail becomes the status, its remedy gets a
    // capital and a full stop, and its command list is joined into one shell line. The argument
    // with a space is quoted, so "tmux 3" stays one word when pasted.
    f.checks(
        R"([{"id":"tmux.version","level":"fail","detail":"3.1","remedy":"upgrade tmux","command":["apt","install","tmux 3"]}])");
    r = m->tmuxRow(*f.store, 3);
    EXPECT_EQ(r.status, "3.1");
    EXPECT_EQ(r.info, "Upgrade tmux. Tolvane re-checks when you come back.");
    EXPECT_EQ(r.code, "apt install 'tmux 3'");
    // With no tmux check at all, step 3 falls back to its own advice, while step 4 treats the
    // answer as still to come.
    f.checks(R"([])");
    EXPECT_EQ(m->tmuxRow(*f.store, 3).info, "Install tmux 3.2 or newer. Tolvane re-checks when you come back.");
    EXPECT_EQ(m->tmuxRow(*f.store, 4).status, "checking…");
    // A check may carry its result as "status" in capitals in place of "level", and it still
    // counts as a pass.
    f.checks(R"([{"id":"tmux.version","status":"PASS"}])");
    EXPECT_EQ(m->tmuxRow(*f.store, 4).state, State::pass);
    EXPECT_EQ(m->tmuxRow(*f.store, 4).status, "ok");
}

TEST(SetupRows, RuntimeRowsCombineChecksAndTheRuntimeList) {
    SetupFixture f;
    auto m = f.model();
    EXPECT_EQ(m->runtimeRow(*f.store, 4, "codex").state, State::running);
    // A login check that merely warns does not prove that the user is signed out. The row passes,
    // but says "installed" without claiming a sign-in.
    f.checks(R"([{"id":"runtime.claude","level":"pass"},{"id":"runtime.claude.login","level":"warn"}])");
    const SetupRow unreadable = m->runtimeRow(*f.store, 4, "claude");
    EXPECT_EQ(unreadable.state, State::pass);
    EXPECT_EQ(unreadable.status, "installed");
    f.checks(R"([{"id":"runtime.claude","level":"pass"},
                 {"id":"runtime.claude.login","level":"fail","remedy":"please sign in with the browser now"}])");
    // The remedy here is prose with no command to take out, so the row supplies its own login
    // command.
    EXPECT_EQ(m->runtimeRow(*f.store, 4, "claude").code, "claude login");
    f.checks(R"([])");
    // With the doctor silent, the runtime list decides. A runtime that is not installed is pending
    // and not failed, because setup can go on without it, and the command to copy is the text
    // between the backticks of the remedy.
    m->setRuntimes(
        {*json(R"({"name":"codex","installed":false,"remedy":"run `npm i -g codex` first"})").decode<RuntimeRow>()});
    // This flag separates "not asked yet" from "asked and absent". Claude is missing from the
    // list, so with the flag set its row says "not detected" where it would otherwise still be
    // running.
    m->setRuntimesProbed(true);
    const SetupRow missing = m->runtimeRow(*f.store, 4, "codex");
    EXPECT_EQ(missing.state, State::pending);
    EXPECT_EQ(missing.info, "Not required. run `npm i -g codex` first");
    EXPECT_EQ(missing.code, "npm i -g codex");
    EXPECT_EQ(m->runtimeRow(*f.store, 4, "claude").status, "not detected");
}

TEST(SetupRows, CommandInARemedy) {
    // A pair of backticks marks the command, and short text without a pair is returned whole. A
    // single backtick is no pair, so "a `b c" comes back unchanged. Prose gives nullopt, which
    // lets the caller use a default.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"run `claude login` now", "claude login"},
        {"codex login", "codex login"},
        {"please install it now", std::nullopt},
        {"a `b c", "a `b c"},
        {"``", ""},
    };
    for (const auto& [remedy, command] : cases) EXPECT_EQ(SetupModel::commandIn(remedy), command) << remedy;
}

TEST(SetupProbe, RunsTheRuntimeListOnlyWhenTheDoctorLeavesARuntimeOpen) {
    SetupFixture f;
    auto m = f.model();
    // The stray number in the array checks that an entry which is no runtime is dropped and does
    // not spoil the list: two entries go in and the size asserted below is 1.
    f.runner->replies["runtimes ls"] = ok(json(R"({"runtimes":[3,{"name":"codex","installed":true}]})"));
    // Codex has a login check but no plain install check. That is enough to settle it, so the list
    // is not fetched.
    f.checks(R"([{"id":"runtime.claude","level":"pass"},{"id":"runtime.codex.login","level":"pass"}])");
    QCoro::waitFor(m->probe(*f.store, 4));
    EXPECT_TRUE(f.runner->calls.empty());
    // A check for one runtime only must not leave the other one "checking…" for ever.
    f.checks(R"([{"id":"runtime.claude","level":"pass"}])");
    QCoro::waitFor(m->probe(*f.store, 4));
    EXPECT_EQ(f.runner->commands(), std::vector<std::string>{"runtimes ls"});
    ASSERT_EQ(m->runtimes().size(), 1u);
    EXPECT_TRUE(m->runtimesProbed());
    EXPECT_EQ(m->runtimeRow(*f.store, 4, "codex").status, "installed");

    auto early = f.model();
    QCoro::waitFor(early->probe(*f.store, 1));
    QCoro::waitFor(early->probe(*f.store, 1));
    // The counter belongs to the fixture and covers all four probes of this test. One search in
    // total means that the step 4 probes did not look for Python and that the second step 1 probe
    // reused the first result.
    EXPECT_EQ(f.pythonSearches, 1);
    EXPECT_EQ(early->pythonRow(1).status, "~/.local/bin/python3.12");
}

// A chosen interpreter is run before it is used; a cancel (the screen closing) ends the check
// under way, kills its interpreter and leaves the model as it was.
TEST(SetupProbe, ChosenInterpreterIsCheckedAndACancelKillsItsProbe) {
    QTemporaryDir dir;
    auto script = [&](const char* name, const std::string& body) {
        const std::string path = dir.filePath(QString::fromLatin1(name)).toStdString();
        // The stream is a temporary, so the file is closed at the end of this statement. That
        // matters because Linux refuses to execute a file that is still open for writing.
        std::ofstream(path) << "#!/bin/sh\n" << body;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    };
    const std::string pidFile = dir.filePath("pid").toStdString();
    const std::string good = script("good", "echo /opt/py/bin/python3.13\n");
    // The exec keeps the shell's process id for sleep, so the id written to the file is that of
    // the process which has to die. Without it, sleep would be a child with another id.
    const std::string slow = script("slow", "echo $$ > '" + pidFile + "'\nexec sleep 30\n");
    SetupFixture f;
    SetupPlatform platform = f.platform();
    platform.checkPython = SetupPlatform::system().checkPython;
    auto m = std::make_shared<SetupModel>(Environment{}, platform);
    // The model stores the path the interpreter prints about itself, not the path of the chosen
    // file.
    QCoro::waitFor(m->choosePython(good));
    EXPECT_EQ(m->chosenPython(), "/opt/py/bin/python3.13");
    EXPECT_EQ(m->pythonRow(1).status, "/opt/py/bin/python3.13");

    bool done = false;
    // Connecting starts the check and returns, which leaves the test free to cancel it midway.
    // waitFor would block here until the check had ended.
    QCoro::connect(m->choosePython(slow), m.get(), [&] { done = true; });
    pid_t pid = 0;
    // Waits up to 1000 times 10 ms, about 10 s, for the script to write its id. While the file is
    // missing or empty the read leaves pid at 0 and the loop goes on.
    for (int i = 0; i < 1000 && pid <= 0; ++i) {
        QCoreApplication::processEvents();
        usleep(10'000);
        std::ifstream(pidFile) >> pid;
    }
    ASSERT_GT(pid, 0);
    // Called only after the id is known, so the cancel meets an interpreter that is really
    // running.
    m->cancelProbes();
    // Far inside the probe's own 10 s limit.
    for (int i = 0; i < 300 && !done; ++i) {
        QCoreApplication::processEvents();
        usleep(10'000);
    }
    EXPECT_TRUE(done);
    // Signal 0 delivers nothing and just asks whether the process exists. A killed child that has
    // not been reaped still counts as existing, so this also requires that it was waited for.
    EXPECT_NE(::kill(pid, 0), 0) << "the interpreter under test was killed";
    EXPECT_EQ(m->chosenPython(), "/opt/py/bin/python3.13");
}

TEST(SetupRun, InstallerFailuresLandOnTheirRows) {
    struct Case {
        CLIInstallOutcome outcome;
        Kind row;
        std::string message;
        std::optional<std::string> hint, command;
    };
    // The first case has mixed capitals on purpose: a permission error is recognised whatever its
    // case, and its own hint and command replace the installer's "h" and "c". "disk full" is not
    // recognised, so "h" and "c" pass through. PythonMissing is the one outcome here that lands on
    // the Python row.
    const std::vector<Case> cases{
        {{CLIInstallOutcome::Failed{"Permission DENIED: ~/.tolvane", "h", "c"}},
         Kind::cli,
         "Permission DENIED: ~/.tolvane",
         "~/.tolvane is not writable by you; fix its ownership, then try again",
         R"(sudo chown -R "$USER" ~/.tolvane)"},
        // No quarantine here: the installer's own hint and command stand.
        {{CLIInstallOutcome::Failed{"Operation not permitted", "h", "c"}},
         Kind::cli,
         "Operation not permitted",
         "h",
         "c"},
        {{CLIInstallOutcome::Failed{"disk full", "h", "c"}}, Kind::cli, "disk full", "h", "c"},
        {{CLIInstallOutcome::NotBundled{}},
         Kind::cli,
         "This build carries no CLI",
         "Install a complete Tolvane package, then reopen it.",
         std::nullopt},
        {{CLIInstallOutcome::PythonMissing{"get python"}},
         Kind::python,
         "Python 3.12 or newer was not found",
         "get python",
         "brew install python@3.12"},
    };
    for (const Case& c : cases) {
        SetupFixture f;
        f.outcome = c.outcome;
        auto m = f.model();
        // A recognisable path, so that installedWith can show the chosen interpreter reached the
        // installer.
        m->setChosenPython("/usr/bin/python3.13");
        QCoro::waitFor(runSetup(m, *f.store, 1));
        ASSERT_TRUE(m->failure()) << c.message;
        EXPECT_EQ(*m->failure(), (SetupFailure{c.row, c.message, c.hint, c.command}));
        EXPECT_FALSE(m->busy());
        // A row kind left running would keep its row at "installing…" beside the failure.
        EXPECT_FALSE(m->running());
        EXPECT_EQ(f.installedWith, std::vector<std::optional<std::string>>{"/usr/bin/python3.13"});
        EXPECT_TRUE(f.runner->calls.empty());
    }
}

TEST(SetupRun, FirstRunInstallsInitialisesHostsAndRelaunches) {
    SetupFixture f;
    // The first value is the tool's path, the second the directory to put on PATH. The second
    // comes back below as the path hint and inside the toast's command.
    f.outcome = CLIInstallOutcome{CLIInstallOutcome::Installed{"/home/ada/.tolvane/bin/tolvane", "/home/ada/bin"}};
    f.runner->replies["version"] = ok(json(R"({"version":"1.2.0","schema":"tolvane/v1"})"));
    f.runner->replies["doctor"] = ok(json(R"({"checks":[{"id":"init.missing","level":"fail"}]})"));
    // The two file lists overlap and are out of order. Here /b and /a, then /a, /c and the number
    // 7 from the rehost reply, end up as /a, /b, /c: merged, sorted, without the duplicate and
    // without the non-string.
    f.runner->replies["init"] = ok(json(R"({"files":["/b","/a"]})"));
    f.runner->replies["server rehost app --app /opt/Tolvane/bin/Tolvane"] =
        ok(json(R"({"files_outside_home":["/a","/c",7]})"));
    auto m = f.model();
    QCoro::waitFor(runSetup(m, *f.store, 1));
    EXPECT_FALSE(m->failure());
    EXPECT_EQ(f.store->writtenFiles(), (std::vector<std::string>{"/a", "/b", "/c"}));
    // The version and doctor pair appears twice, before init and again after the rehost, so the
    // store ends with the state that setup produced and not the one it started from.
    const std::vector<std::string> expected{
        "version", "doctor", "init", "server rehost app --app /opt/Tolvane/bin/Tolvane", "version", "doctor"};
    EXPECT_EQ(f.runner->commands(), expected);
    ASSERT_TRUE(f.store->toast());
    EXPECT_EQ(f.store->toast()->message, "CLI installed");
    EXPECT_EQ(f.store->toast()->command, "export PATH=/home/ada/bin:\"$PATH\"");
    EXPECT_EQ(m->pathHint(), "/home/ada/bin");
}

TEST(SetupRun, InitAndRehostFailuresAndTheirFileLists) {
    SetupFixture f;
    f.runner->replies["init"] = failure("init_failed", "home locked", "unlock it");
    auto m = f.model();
    QCoro::waitFor(runSetup(m, *f.store, 4));
    // Message and hint come from the tool's error, while the command is the step that failed,
    // ready to be run by hand.
    EXPECT_EQ(*m->failure(), (SetupFailure{Kind::cli, "home locked", "unlock it", "tolvane init"}));
    EXPECT_FALSE(f.store->toast()) << "the failure is shown once, by the setup screen";

    // The value is text where a list is expected. It counts as no files and does not stop the run,
    // which goes on to the rehost.
    f.runner->replies["init"] = ok(json(R"({"files_outside_home":"none"})"));
    // An old entry is planted so that the empty list at the end proves the run replaced it.
    f.store->setWrittenFiles({"/old"});
    // This error has no message of its own, so the row shows a general one and leaves the hint
    // out.
    f.runner->replies["server rehost app --app /opt/Tolvane/bin/Tolvane"] = failure("x");
    QCoro::waitFor(runSetup(m, *f.store, 4));
    EXPECT_EQ(*m->failure(), (SetupFailure{Kind::cli, "Could not host tmux", std::nullopt,
                                           "tolvane server rehost app --app /opt/Tolvane/bin/Tolvane"}));
    EXPECT_FALSE(f.store->toast());
    EXPECT_TRUE(f.store->writtenFiles().empty());
}

TEST(SetupRun, RunsThatDoNothing) {
    SetupFixture f;
    f.store->setOnboarding(3);
    auto m = f.model();
    int busyChanges = 0;
    QObject::connect(m.get(), &SetupModel::changed, [&](SetupModel::Field field) {
        if (field == SetupModel::Field::busy) ++busyChanges;
    });
    QCoro::waitFor(runSetup(m, *f.store, 3));
    // Two changes are busy going on and off again. Even a run with nothing to do at step 3 must
    // release the flag, or the screen would stay blocked.
    EXPECT_EQ(busyChanges, 2);
    EXPECT_TRUE(f.runner->calls.empty());

    auto app = f.model({{"TOLVANE_MOCK", "1"}, {"TOLVANE_SETUP", "app"}});
    QCoro::waitFor(runSetup(app, *f.store, 1));
#ifdef Q_OS_MACOS
    EXPECT_TRUE(f.runner->calls.empty());
#else
    // No copy here has to be moved before setup: the run goes ahead.
    EXPECT_FALSE(f.runner->calls.empty());
    // Cleared so that the first command seen below belongs to the next run.
    f.runner->calls.clear();
#endif
    auto mock = f.model({{"TOLVANE_MOCK", "1"}});
    QCoro::waitFor(runSetup(mock, *f.store, 1));
    EXPECT_EQ(f.runner->commands().front(), "version");
    // Covers every run made on this fixture so far: the mock runs talk to the tool but leave the
    // installer alone.
    EXPECT_TRUE(f.installedWith.empty());

    // A tool that is still unusable after installing.
    SetupFixture g;
    // The installer reports success, yet the version call fails. The run must judge by the tool's
    // answer and not by the installer's word.
    g.outcome = CLIInstallOutcome{CLIInstallOutcome::Installed{"/x/tolvane", std::nullopt}};
    g.runner->replies["version"] = failure("broken");
    auto still = g.model();
    QCoro::waitFor(runSetup(still, *g.store, 2));
    EXPECT_EQ(still->failure()->message, "The CLI is still not usable");
    EXPECT_EQ(still->failure()->command, "tolvane version");
}

TEST(SetupRun, RealInstallScriptAndFakeTool) {
    QTemporaryDir dir;
    const std::string cli = dir.filePath("cli").toStdString();
    std::filesystem::create_directories(cli);
    for (const char* name : {"tolvane.pyz", "SHA256SUMS"}) std::ofstream(cli + "/" + name) << "x";
    // The lines this script prints carry the result: the path after "Installed" becomes the
    // store's tool, and the directory in the PATH line becomes the path hint.
    std::ofstream(cli + "/install.sh") << "#!/bin/sh\necho \"Installed " << testing::fakeTool
                                       << " (python: $4)\"\necho 'Add this directory to PATH: /tmp/tolvane bin'\n";
    // Set in this process so that the tool started by the run inherits it. It is removed straight
    // after the run to keep it out of later tests.
    qputenv("FAKE_TOLVANE_OUT",
            R"({"schema":"tolvane/v1","ok":true,"data":{"version":"1.3.0","schema":"tolvane/v1"}})");
    SetupFixture f;
    SetupPlatform platform = f.platform();
    platform.carriedCLI = [cli] { return std::optional(cli); };
    platform.install = SetupPlatform::system().install;
    platform.runner = SetupPlatform::system().runner;
    auto m = std::make_shared<SetupModel>(Environment{}, platform);
    m->setChosenPython("/usr/bin/python3");
    QCoro::waitFor(runSetup(m, *f.store, 1));
    qunsetenv("FAKE_TOLVANE_OUT");
    EXPECT_FALSE(m->failure()) << m->failure()->message;
    EXPECT_EQ(f.store->cli()->path(), testing::fakeTool);
    EXPECT_FALSE(f.store->onboarding());
    EXPECT_EQ(f.store->cliVersion(), "1.3.0");
    EXPECT_EQ(m->pathHint(), "/tmp/tolvane bin");
    // The directory contains a space and is therefore quoted, unlike /home/ada/bin in the
    // first-run test. "$PATH" stays outside the single quotes so that the shell expands it.
    EXPECT_EQ(f.store->toast()->command, "export PATH='/tmp/tolvane bin':\"$PATH\"");
}

}  // namespace
}  // namespace tolvane
