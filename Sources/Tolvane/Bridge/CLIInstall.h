#pragma once

#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Tolvane/Bridge/Shell.h"

namespace tolvane {

class ShellCancel;

// What installing the carried backend tool came to.
struct CLIInstallOutcome {
    struct Installed {
        std::string wrapper;                  // the installed command
        std::optional<std::string> pathHint;  // a folder to add to PATH
        bool operator==(const Installed&) const = default;
    };
    struct PythonMissing {
        std::string remedy;
        bool operator==(const PythonMissing&) const = default;
    };
    struct Failed {
        std::string message;
        std::string hint;
        std::string command;  // the installer command line to run in a terminal
        bool operator==(const Failed&) const = default;
    };
    struct NotBundled {
        bool operator==(const NotBundled&) const = default;
    };

    std::variant<Installed, PythonMissing, Failed, NotBundled> value;

    // The text shown to the operator.
    std::string message() const;
    bool operator==(const CLIInstallOutcome&) const = default;
};

namespace PythonLocator {

// Runs one interpreter probe: path and arguments to a result.
using Probe = std::function<ShellResult(const std::string&, const std::vector<std::string>&)>;

// Interpreter paths worth probing, best first, each once. Relative PATH entries are
// skipped: a probe must never run whatever "./python3" the current folder holds.
std::vector<std::string> candidates(const Environment& env, const std::string& home, bool developerToolsInstalled,
                                    const std::function<bool(const std::string&)>& fileExists = {});

// The real path of the first candidate that is Python 3.12 or newer. A cancel stops the
// search and ends the probe under way.
std::optional<std::string> locate(const std::vector<std::string>& candidates, const Probe& run = {},
                                  const ShellCancel* cancel = nullptr);

// The whole search with the process environment, off the calling thread.
QCoro::Task<std::optional<std::string>> locate(std::shared_ptr<ShellCancel> cancel = nullptr);

// Whether the interpreter the operator chose is Python 3.12 or newer: its real path if so.
QCoro::Task<std::optional<std::string>> check(std::string path, std::shared_ptr<ShellCancel> cancel = nullptr);

}  // namespace PythonLocator

namespace CLIInstaller {

extern const std::string pythonRemedy;

std::vector<std::string> command(const std::string& cli, const std::string& python);
Environment environment(const std::string& home, const Environment& base);
CLIInstallOutcome outcome(int status, const std::string& out, const std::string& err, bool timedOut,
                          const std::string& command);

// Installs the tool from the carried folder `cli` into `home`. No interpreter given: one
// is searched for. No carried folder: notBundled.
QCoro::Task<CLIInstallOutcome> install(std::optional<std::string> python, std::string home,
                                       std::optional<std::string> cli);
// The same from the application's own carried folder.
QCoro::Task<CLIInstallOutcome> install(std::optional<std::string> python, std::string home);

}  // namespace CLIInstaller
}  // namespace tolvane
