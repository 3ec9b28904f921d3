/*
 * Finds a Python interpreter, runs the carried install script with it, and turns the script's exit
 * status and output into one outcome value. The search builds an ordered list of paths and probes
 * them in turn until an interpreter confirms its own version and prints its real path. An install
 * checks for the carried folder first, then takes or searches for an interpreter, then runs the
 * script and reads its text. Building the arguments and environment and judging the result are
 * kept apart from running the process, so they depend only on their parameters.
 */
#include "Tolvane/Bridge/CLIInstall.h"

#include <QString>
#include <algorithm>
#include <filesystem>

#include "Tolvane/Bridge/BundledResources.h"
#include "Tolvane/Bridge/CLILocator.h"
#include "Tolvane/Bridge/ShellCancel.h"

namespace tolvane {

namespace {

// The interpreter judges itself: on an older version the assert fails, the exit status is not 0
// and locate moves on. realpath resolves links, so the answer names the interpreter itself.
constexpr const char* probeScript =
    "import os,sys; assert sys.version_info >= (3,12); print(os.path.realpath(sys.executable))";
constexpr const char* installerHint = "run it in a terminal to see why";

// Blank lines are dropped and a last line without a line break is kept: "a\n\nb" gives "a" and
// "b".
std::vector<std::string> nonEmptyOutputLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Decoding and encoding again replaces malformed bytes with U+FFFD, so later text handling gets
// valid UTF-8.
std::string utf8(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
}

// The token is dereferenced for the longer call, so a null one has to take the shorter call.
ShellResult probe(const std::string& path, const std::vector<std::string>& args, const ShellCancel* cancel) {
    if (cancel) return Shell::runSync(path, args, std::nullopt, 10, std::nullopt, {}, *cancel);
    return Shell::runSync(path, args, std::nullopt, 10, std::nullopt);
}

// The parameters are taken by value because they must live in the coroutine's frame across the
// co_await; references could dangle by then.
QCoro::Task<CLIInstallOutcome> runInstaller(std::string python, std::string home, std::string cli) {
    const auto args = CLIInstaller::command(cli, python);
    // Quoted for a shell, since this text is what a Failed outcome offers for running by hand. The
    // real run passes args as a list and needs no quoting.
    const std::string shown = "TOLVANE_HOME=" + Shell::q(home) + " /bin/sh " + Shell::join(args);
    // A named local: g++ 12 mishandles temporaries inside co_await expressions.
    Environment env = CLIInstaller::environment(home, processEnvironment());
    const ShellResult result = co_await Shell::run("/bin/sh", args, std::move(env), 120, std::nullopt);
    co_return CLIInstaller::outcome(result.status, utf8(result.out), result.err, result.timedOut, shown);
}

}  // namespace

std::string CLIInstallOutcome::message() const {
    // There is one overload for each alternative, so a new alternative in the variant fails to
    // compile until it gets its text here.
    struct {
        std::string operator()(const Installed& i) const {
            std::string text = "Installed " + i.wrapper;
            if (i.pathHint) text += ". Add this directory to PATH: " + *i.pathHint;
            return text;
        }
        std::string operator()(const PythonMissing& p) const { return p.remedy; }
        std::string operator()(const Failed& f) const { return f.message; }
        std::string operator()(const NotBundled&) const {
            return "This build carries no CLI; download a complete Tolvane app.";
        }
    } visitor;
    return std::visit(visitor, value);
}

// ---- PythonLocator ----

std::vector<std::string> PythonLocator::candidates(const Environment& env, const std::string& home,
                                                   bool developerToolsInstalled,
                                                   const std::function<bool(const std::string&)>& fileExists) {
    const auto exists = fileExists ? fileExists : [](const std::string& p) { return isExecutableFile(p); };
    std::vector<std::string> list;
    // Keeps the first occurrence of a path, so the order of the add calls below is the order of
    // preference.
    auto add = [&](const std::string& path) {
        if (std::find(list.begin(), list.end(), path) == list.end() && exists(path)) list.push_back(path);
    };

    auto pathValue = env.find("PATH");
    const std::string searchPath =
        Shell::path(pathValue == env.end() ? std::nullopt : std::optional<std::string>(pathValue->second));
    std::vector<std::string> folders;
    // min turns "not found" into the end of the text, so the last folder is handled like the
    // others. Empty pieces fail the "/" test too: "/usr/bin::bin" leaves only "/usr/bin".
    for (size_t start = 0; start <= searchPath.size();) {
        size_t end = std::min(searchPath.find(':', start), searchPath.size());
        std::string folder = searchPath.substr(start, end - start);
        if (folder.starts_with("/")) folders.push_back(folder);
        start = end + 1;
    }

    // The version is the outer loop, so python3.14 in the last folder comes before python3.12 in
    // the first.
    for (const char* name : {"python3.14", "python3.13", "python3.12"}) {
        for (const auto& folder : folders) add(folder + "/" + name);
    }
    add(home + "/.local/bin/python3.12");
    add("/opt/homebrew/bin/python3");
    add("/usr/local/bin/python3");
    add("/opt/homebrew/opt/python@3.12/bin/python3.12");
    for (const std::string& base :
         {home + "/.local/share/uv/python", home + "/Library/Application Support/uv/python"}) {
        std::vector<std::string> names;
        // With the error code overloads, a missing or unreadable folder ends the loop instead of
        // throwing.
        std::error_code error;
        for (std::filesystem::directory_iterator it(base, error), end; !error && it != end; it.increment(error)) {
            names.push_back(it->path().filename().string());
        }
        // Directory order is unspecified; sorting makes the result repeatable, and descending
        // order puts a cpython-3.13 folder before a cpython-3.12 one.
        std::sort(names.begin(), names.end(), std::greater<>());
        for (const auto& name : names) {
            // The prefix also lets through names such as cpython-3.10; the version probe turns
            // those down later.
            if (name.starts_with("cpython-3.1")) add(base + "/" + name + "/bin/python3");
        }
    }
    // A plain python3 does not tell its version, so these come after the versioned names. /usr/bin
    // is held back for the flag below, because its python3 may be a developer-tools stub.
    for (const auto& folder : folders) {
        if (folder != "/usr/bin") add(folder + "/python3");
    }
    if (developerToolsInstalled) add("/usr/bin/python3");
    return list;
}

// Probes run one at a time, in list order, and the first success ends the search. The token is
// looked at before each probe; a probe supplied through `run` does not receive it.
std::optional<std::string> PythonLocator::locate(const std::vector<std::string>& candidates, const Probe& run,
                                                 const ShellCancel* cancel) {
    for (const auto& path : candidates) {
        if (cancel && cancel->cancelled()) break;
        const ShellResult result = run ? run(path, {"-c", probeScript}) : probe(path, {"-c", probeScript}, cancel);
        if (result.status != 0 || result.timedOut) continue;
        const auto lines = nonEmptyOutputLines(utf8(result.out));
        // Only an absolute path counts as an answer, so an interpreter that exits with 0 but
        // prints something else is passed over.
        if (!lines.empty() && lines.front().starts_with("/")) return lines.front();
    }
    return std::nullopt;
}

QCoro::Task<std::optional<std::string>> PythonLocator::locate(std::shared_ptr<ShellCancel> cancel) {
    // The pool thread holds the token, so it outlives whoever cancels it.
    return Shell::onPool<std::optional<std::string>>([cancel = std::move(cancel)] {
        // The system interpreter is a real one here (no developer-tools stub to avoid).
        return locate(candidates(processEnvironment(), Shell::homeDirectory(), true), {}, cancel.get());
    });
}

// A list of one path sends the chosen interpreter through the same probe as the search. This
// function returns before the pool has run the work, so the lambda must own both the path and the
// token.
QCoro::Task<std::optional<std::string>> PythonLocator::check(std::string path, std::shared_ptr<ShellCancel> cancel) {
    return Shell::onPool<std::optional<std::string>>(
        [path = std::move(path), cancel = std::move(cancel)] { return locate({path}, {}, cancel.get()); });
}

// ---- CLIInstaller ----

const std::string CLIInstaller::pythonRemedy =
    "Install Python 3.12 or newer (https://www.python.org/downloads/, or `brew install "
    "python@3.12`), "
    "then check again or choose it.";

// Arguments for /bin/sh, with the script as the first one, so install.sh needs no execute
// permission.
std::vector<std::string> CLIInstaller::command(const std::string& cli, const std::string& python) {
    return {cli + "/install.sh", "--from", cli, "--python", python, "--no-init"};
}

// Starts from a copy of base and overrides it. PATH goes through Shell::path as it does in
// candidates, so the installer looks in the same folders as the search. An inherited
// TOLVANE_RELEASE_URL is not passed on.
Environment CLIInstaller::environment(const std::string& home, const Environment& base) {
    Environment env = base;
    env["TOLVANE_HOME"] = home;
    auto path = base.find("PATH");
    env["PATH"] = Shell::path(path == base.end() ? std::nullopt : std::optional<std::string>(path->second));
    env.erase("TOLVANE_RELEASE_URL");
    return env;
}

CLIInstallOutcome CLIInstaller::outcome(int status, const std::string& out, const std::string& err, bool timedOut,
                                        const std::string& command) {
    // Tested first, because the status and output of a run that was cut short say nothing
    // dependable.
    if (timedOut) return {CLIInstallOutcome::Failed{"The installer timed out", installerHint, command}};
    const auto lines = nonEmptyOutputLines(out);
    if (status == 0) {
        // Searching from the end makes the last matching line win over earlier progress output.
        auto installed = std::find_if(lines.rbegin(), lines.rend(),
                                      [](const std::string& l) { return l.starts_with("Installed "); });
        if (installed != lines.rend()) {
            std::string wrapper = installed->substr(std::string_view("Installed ").size());
            // "Installed /x/bin/tolvane (python: /usr/bin/python3)" becomes "/x/bin/tolvane".
            if (auto cut = wrapper.find(" (python: "); cut != std::string::npos) wrapper.resize(cut);
            const std::string_view marker = "Add this directory to PATH: ";
            auto hint =
                std::find_if(lines.rbegin(), lines.rend(), [&](const std::string& l) { return l.starts_with(marker); });
            std::optional<std::string> pathHint;
            if (hint != lines.rend()) pathHint = hint->substr(marker.size());
            return {CLIInstallOutcome::Installed{wrapper, pathHint}};
        }
    }
    // An exit status of 0 without an "Installed " line also ends up here and counts as a failure.
    const auto errLines = nonEmptyOutputLines(err);
    const std::string last = errLines.empty() ? std::string() : errLines.back();
    // These fragments are matched against the last error line only, so they must stay in step with
    // the wording the installer prints.
    for (const char* cause : {"3.12 or newer", "Python executable not found", "developer-tools stub"}) {
        if (last.find(cause) != std::string::npos) return {CLIInstallOutcome::PythonMissing{pythonRemedy}};
    }
    std::string message = last.empty() ? "The installer exited with status " + std::to_string(status) : last;
    return {CLIInstallOutcome::Failed{message, installerHint, command}};
}

QCoro::Task<CLIInstallOutcome> CLIInstaller::install(std::optional<std::string> python, std::string home,
                                                     std::optional<std::string> cli) {
    // Comes before the search, so no interpreter is started when there is nothing to install.
    if (!cli) co_return CLIInstallOutcome{CLIInstallOutcome::NotBundled{}};
    if (!python) python = co_await PythonLocator::locate();
    if (!python) co_return CLIInstallOutcome{CLIInstallOutcome::PythonMissing{pythonRemedy}};
    // An interpreter given by the caller is not probed here; if the installer refuses it with a
    // known cause, outcome turns that into PythonMissing.
    co_return co_await runInstaller(*python, home, *cli);
}

QCoro::Task<CLIInstallOutcome> CLIInstaller::install(std::optional<std::string> python, std::string home) {
    return install(std::move(python), std::move(home), BundledResources::carriedCLI());
}

}  // namespace tolvane
