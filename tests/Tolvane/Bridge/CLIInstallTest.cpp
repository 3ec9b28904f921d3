#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoroTask>
#include <filesystem>
#include <fstream>
#include <set>

#include "Tolvane/Bridge/CLIInstall.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

// A scratch folder that lives as long as the object. The process id keeps parallel test runs
// apart, and the counter separates several folders within one process.
class TempDir {
public:
    TempDir()
        : path_(fs::temp_directory_path() /
                ("install-test-" + std::to_string(getpid()) + "-" + std::to_string(counter_++))) {
        fs::create_directories(path_);
    }
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }
    // Writes an executable shell script and returns its path; the name may include a subfolder,
    // and an existing script of that name is replaced. The stream is a temporary, so the file is
    // closed before anyone runs it: Linux refuses to execute a file that is still open for
    // writing.
    std::string script(const std::string& name, const std::string& body) const {
        const fs::path file = path_ / name;
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(file, fs::perms::owner_all);
        return file.string();
    }

private:
    static inline int counter_ = 0;
    fs::path path_;
};

// Versioned names come first, newest version first and in PATH order within a version, so
// /q/python3.13 beats /p/python3.12. The home folder and the fixed locations follow, and the plain
// python3 from PATH comes last because its name promises no version. /p stands twice in PATH but
// is listed once, and rel/python3.14 is left out although it is present, since its folder is
// relative. With the flag false, /usr/bin/python3 is left out too.
TEST(PythonLocator, CandidateOrder) {
    // Stands in for the file system, so the result does not depend on what this machine has
    // installed.
    const std::set<std::string> present = {"/p/python3.14",
                                           "/p/python3.12",
                                           "/p/python3",
                                           "/q/python3.13",
                                           "/h/.local/bin/python3.12",
                                           "/usr/local/bin/python3",
                                           "/usr/bin/python3",
                                           "/usr/bin/python3.12",
                                           "rel/python3.14"};
    auto exists = [&](const std::string& p) { return present.contains(p); };
    const Environment env = {{"PATH", "/p:rel:/q:/p:/usr/bin"}};
    EXPECT_EQ(PythonLocator::candidates(env, "/h", false, exists),
              (Words{"/p/python3.14", "/q/python3.13", "/p/python3.12", "/usr/bin/python3.12",
                     "/h/.local/bin/python3.12", "/usr/local/bin/python3", "/p/python3"}));
    // The system interpreter only with the developer tools; never a relative PATH entry.
    EXPECT_EQ(PythonLocator::candidates(env, "/h", true, exists).back(), "/usr/bin/python3");
    // Without PATH the built-in folders are searched.
    EXPECT_EQ(PythonLocator::candidates({}, "/h", true, exists),
              (Words{"/usr/bin/python3.12", "/h/.local/bin/python3.12", "/usr/local/bin/python3", "/usr/bin/python3"}));
}

// The interpreter folders are found by listing the real directory, while the predicate claims that
// every path under uv exists; no python3 file is ever created. Only the cpython folders count.
// Version 3.11 is still listed, because here the list only orders candidates and the probe judges
// their age.
TEST(PythonLocator, UvInterpretersNewestFirst) {
    TempDir home;
    for (const char* name : {"cpython-3.12.4-linux", "cpython-3.13.1-linux", "cpython-3.11.9-linux", "pypy-3.12"}) {
        fs::create_directories(home.path() / ".local/share/uv/python" / name / "bin");
    }
    const std::string base = (home.path() / ".local/share/uv/python").string();
    EXPECT_EQ(PythonLocator::candidates({{"PATH", ""}}, home.path().string(), false,
                                        [](const std::string& p) { return p.find("/uv/") != std::string::npos; }),
              (Words{base + "/cpython-3.13.1-linux/bin/python3", base + "/cpython-3.12.4-linux/bin/python3",
                     base + "/cpython-3.11.9-linux/bin/python3"}));
}

TEST(PythonLocator, ProbeTakesTheFirstAbsoluteRealPath) {
    TempDir dir;
    // Each script shows one way to be passed over: a failing status, a relative path, and nothing
    // but blank lines. The good one prints a blank line first and more text afterwards, so the
    // first non-blank line must be taken. The last script would also succeed, which proves that
    // the search stops at the first hit.
    const Words candidates = {
        dir.script("old", "echo 'AssertionError' >&2; exit 1"),
        dir.script("relative", "echo 'bin/python3'"),
        dir.script("empty", "echo; echo"),
        dir.script("good", "printf '\\n/opt/py/bin/python3.13\\nmore\\n'"),
        dir.script("later", "echo /later"),
    };
    EXPECT_EQ(PythonLocator::locate(candidates), "/opt/py/bin/python3.13");
    EXPECT_EQ(PythonLocator::locate({candidates[0], candidates[1], candidates[2]}), std::nullopt);
    // A timed-out probe is passed over even when it printed a path.
    auto timedOut = [](const std::string&, const Words&) { return ShellResult{0, "/x\n", "", true}; };
    // The replacement runner reports status 0 and a valid path with the timed-out flag set, so
    // that flag alone must cause the rejection.
    EXPECT_EQ(PythonLocator::locate({"/a"}, timedOut), std::nullopt);
}

// This machine's Python (3.11) is too old for the tool.
TEST(PythonLocator, RealOldInterpreterFailsTheProbe) {
    if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
    // Asks the interpreter for its version independently of the locator, so the expectation below
    // applies only where it really is too old.
    const ShellResult version = Shell::runSync(
        "/usr/bin/python3", {"-c", "import sys; print(sys.version_info >= (3,12))"}, std::nullopt, 10, std::nullopt);
    if (version.out != "False\n") GTEST_SKIP() << "system Python is new enough";
    EXPECT_EQ(PythonLocator::locate({"/usr/bin/python3"}), std::nullopt);
}

TEST(CLIInstaller, CommandAndEnvironment) {
    EXPECT_EQ(CLIInstaller::command("/r/cli", "/py"),
              (Words{"/r/cli/install.sh", "--from", "/r/cli", "--python", "/py", "--no-init"}));
    // The release URL must be dropped so that the script installs from the folder given by --from.
    // Unrelated variables such as A pass through, and PATH is filled in although the input has
    // none.
    EXPECT_EQ(CLIInstaller::environment("/h/.tolvane", {{"TOLVANE_RELEASE_URL", "u"}, {"A", "b"}}),
              (Environment{{"A", "b"},
                           {"TOLVANE_HOME", "/h/.tolvane"},
                           {"PATH", "/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"}}));
}

TEST(CLIInstaller, OutcomeTable) {
    using O = CLIInstallOutcome;
    const std::string hint = "run it in a terminal to see why";
    const std::string cmd = "TOLVANE_HOME=/h /bin/sh /c/install.sh";
    struct Case {
        int status;
        std::string out, err;
        bool timedOut;
        O expected;
    };
    // The last "Installed" line wins, and its "(python: ...)" note is cut off: the first row
    // yields /x/tolvane and not /old. Status 0 without such a line is a failure, and so is status
    // 3 with one. The failure text is the last non-blank line of standard error, here "boom" and
    // not "warning". Three different wordings all mean that Python is missing and lead to the same
    // remedy. A timeout overrides whatever was printed.
    const Case cases[] = {
        {0,
         "Installed /old\nAdd this directory to PATH: /x\nInstalled /x/tolvane (python: /py "
         "3.13)\nmore\n",
         "",
         false,
         {O::Installed{"/x/tolvane", "/x"}}},
        {0, "Installed /x/tolvane\n", "", false, {O::Installed{"/x/tolvane", std::nullopt}}},
        {0, "done\n", "", false, {O::Failed{"The installer exited with status 0", hint, cmd}}},
        {3, "Installed /x/tolvane\n", "warning\nboom\n\n", false, {O::Failed{"boom", hint, cmd}}},
        {1, "", "Python 3.12 or newer is required\n", false, {O::PythonMissing{CLIInstaller::pythonRemedy}}},
        {1, "", "error: Python executable not found\n", false, {O::PythonMissing{CLIInstaller::pythonRemedy}}},
        {1, "", "found the developer-tools stub\n", false, {O::PythonMissing{CLIInstaller::pythonRemedy}}},
        {-2, "Installed /x\n", "", true, {O::Failed{"The installer timed out", hint, cmd}}},
    };
    // Both streams are attached to the assertion because the rows have no names of their own.
    for (const auto& c : cases) {
        EXPECT_EQ(CLIInstaller::outcome(c.status, c.out, c.err, c.timedOut, cmd), c.expected) << c.out << c.err;
    }
    EXPECT_EQ((O{O::Installed{"/x/tolvane", "/x"}}.message()), "Installed /x/tolvane. Add this directory to PATH: /x");
    EXPECT_EQ((O{O::Installed{"/x/tolvane", std::nullopt}}.message()), "Installed /x/tolvane");
    EXPECT_EQ(O{O::NotBundled{}}.message(), "This build carries no CLI; download a complete Tolvane app.");
    EXPECT_EQ(CLIInstaller::pythonRemedy,
              "Install Python 3.12 or newer (https://www.python.org/downloads/, or `brew install "
              "python@3.12`), then check again or choose it.");
}

TEST(CLIInstaller, InstallRunsTheCarriedScript) {
    TempDir dir;
    // The space in the folder name shows that the path reaches the script as one argument and is
    // quoted in the command offered to the user.
    const std::string cli = (dir.path() / "my cli").string();
    // The script sees its home and no release URL, and reports like the real one.
    dir.script("my cli/install.sh",
               "[ -z \"${TOLVANE_RELEASE_URL+x}\" ] || exit 9\n"
               "echo \"Installed $TOLVANE_HOME/bin/tolvane (python: $4)\"\n"
               "echo \"Add this directory to PATH: $TOLVANE_HOME/bin\"");
    // Set in the process itself, so the script's first line can tell whether install removes it.
    // The ${VAR+x} form there notices even an empty variable. The script's $4 is the interpreter,
    // following --from, the folder and --python.
    setenv("TOLVANE_RELEASE_URL", "https://example.invalid", 1);
    const std::string home = (dir.path() / "home").string();
    // Blocks until the coroutine has finished, so the script has ended before its outcome is
    // compared or the script is replaced.
    const auto outcome = QCoro::waitFor(CLIInstaller::install("/py", home, cli));
    unsetenv("TOLVANE_RELEASE_URL");
    EXPECT_EQ(outcome, (CLIInstallOutcome{CLIInstallOutcome::Installed{home + "/bin/tolvane", home + "/bin"}}));

    // Overwrites the script in place, so the same call now meets a failing installer.
    dir.script("my cli/install.sh", "echo 'nope: Python 3.12 or newer needed' >&2; exit 1");
    EXPECT_EQ(QCoro::waitFor(CLIInstaller::install("/py", home, cli)),
              (CLIInstallOutcome{CLIInstallOutcome::PythonMissing{CLIInstaller::pythonRemedy}}));

    // Nothing is printed this time, so the failure text has to fall back to the exit status.
    dir.script("my cli/install.sh", "exit 4");
    const auto failed = QCoro::waitFor(CLIInstaller::install("/py", home, cli));
    // The command in the outcome is meant for pasting into a terminal. It therefore repeats
    // TOLVANE_HOME as an assignment and quotes the folder with the space.
    EXPECT_EQ(failed,
              (CLIInstallOutcome{CLIInstallOutcome::Failed{
                  "The installer exited with status 4", "run it in a terminal to see why",
                  "TOLVANE_HOME=" + Shell::q(home) + " /bin/sh " + Shell::join(CLIInstaller::command(cli, "/py"))}}));

    EXPECT_EQ(QCoro::waitFor(CLIInstaller::install("/py", home, std::nullopt)),
              (CLIInstallOutcome{CLIInstallOutcome::NotBundled{}}));
}

}  // namespace
}  // namespace tolvane
