#pragma once

// The first-run setup: the five checks of this machine (Python, the backend tool, tmux and
// the two agent runtimes), the probe that fills in what the store does not know, and the run
// that installs the carried backend tool, initialises it and hosts the tmux server.

#include <QCoroTask>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Bridge/CLI.h"
#include "Tolvane/Bridge/CLIInstall.h"
#include "Tolvane/Bridge/ShellCancel.h"
#include "Tolvane/Model/RuntimeRow.h"
#include "Tolvane/Platform/ProcessEnvironment.h"
#include "Tolvane/Store/Observable.h"

namespace tolvane {

class TolvaneStore;

enum class SetupRowState { pending, running, pass, warn, fail };

struct SetupRow {
    enum class Kind { python, cli, tmux, claude, codex };
    Kind kind = Kind::python;
    SetupRowState state = SetupRowState::pending;
    std::string status;
    std::optional<std::string> info;
    std::optional<std::string> code;
    std::optional<std::string> shortStatus;
    bool operator==(const SetupRow&) const = default;
};

struct SetupFailure {
    SetupRow::Kind row = SetupRow::Kind::cli;
    std::string message;
    std::optional<std::string> hint;
    std::optional<std::string> command;
    bool operator==(const SetupFailure&) const = default;
};

// What the setup needs of the machine; tests hand in their own.
struct SetupPlatform {
    // Whether this copy of the application may own the tmux server where it is.
    std::function<bool()> canHostServer;
    // The path handed to `server rehost app --app`.
    std::function<std::string()> appPath;
    // The carried backend tool folder, when the application has a complete one.
    std::function<std::optional<std::string>()> carriedCLI;
    std::function<QCoro::Task<CLIInstallOutcome>(std::optional<std::string> python, std::string home,
                                                 std::optional<std::string> cli)>
        install;
    // The interpreter search and the check of one chosen interpreter; both end early when
    // their token is cancelled.
    std::function<QCoro::Task<std::optional<std::string>>(std::shared_ptr<ShellCancel> cancel)> locatePython;
    std::function<QCoro::Task<std::optional<std::string>>(std::string path, std::shared_ptr<ShellCancel> cancel)>
        checkPython;
    // A real runner for an installed tool; `previous` is the runner it replaces.
    std::function<std::shared_ptr<CLIRunner>(const std::string& path, const std::shared_ptr<CLIRunner>& previous)>
        runner;
    std::string home;  // the user's home folder, shown as "~"

    static SetupPlatform system();
};

class SetupModel : public QObject {
    Q_OBJECT
public:
    enum class Field { python, runtimes, runtimesProbed, busy, running, failure, filesOpen, pathHint, chosenPython };
    Q_ENUM(Field)

    explicit SetupModel(const Environment& env, SetupPlatform platform = SetupPlatform::system(),
                        QObject* parent = nullptr);
    ~SetupModel() override;

    // Absent: not looked for yet; present but empty: none found; else the interpreter.
    TOLVANE_OBSERVABLE(python, Python, std::optional<std::optional<std::string>>);
    TOLVANE_OBSERVABLE(runtimes, Runtimes, std::vector<RuntimeRow>);
    TOLVANE_OBSERVABLE(runtimesProbed, RuntimesProbed, bool) = false;
    TOLVANE_OBSERVABLE(busy, Busy, bool) = false;
    TOLVANE_OBSERVABLE(running, Running, std::optional<SetupRow::Kind>);
    TOLVANE_OBSERVABLE(failure, Failure, std::optional<SetupFailure>);
    TOLVANE_OBSERVABLE(filesOpen, FilesOpen, bool) = false;
    TOLVANE_OBSERVABLE(pathHint, PathHint, std::optional<std::string>);
    TOLVANE_OBSERVABLE(chosenPython, ChosenPython, std::optional<std::string>);

public:
    const std::optional<std::string>& preview() const { return preview_; }
    bool mock() const { return mock_; }
    bool needsAppMove() const;
    const SetupPlatform& platform() const { return platform_; }

    SetupRow pythonRow(int step) const;
    SetupRow cliRow(const TolvaneStore& store, int step) const;
    SetupRow tmuxRow(const TolvaneStore& store, int step) const;
    SetupRow runtimeRow(const TolvaneStore& store, int step, const std::string& runtime) const;
    // The five rows in screen order.
    std::vector<SetupRow> rows(const TolvaneStore& store, int step) const;

    QCoro::Task<void> probe(TolvaneStore& store, int step);
    QCoro::Task<void> run(TolvaneStore& store, int step);
    // Checks the interpreter the operator chose and installs with it from then on.
    QCoro::Task<void> choosePython(std::string path);
    // Ends the interpreter probes under way (their children are killed) and drops what they
    // would have found; later probes run normally.
    void cancelProbes();
    void showPathHint(TolvaneStore& store) const;

    static std::optional<std::string> commandIn(const std::string& remedy);
    static std::optional<std::string> tailoredHint(const std::string& message);
    std::optional<std::string> tailoredCommand(const std::string& message) const;

Q_SIGNALS:
    void changed(tolvane::SetupModel::Field field);

private:
    QCoro::Task<void> initialise(TolvaneStore& store, int step);
    void finish();

    SetupPlatform platform_;
    std::shared_ptr<ShellCancel> probes_ = std::make_shared<ShellCancel>();
    std::optional<std::string> preview_;
    bool mock_ = false;
};

// Runs the model's setup and probe while keeping the model alive to the end: the screen that
// owns it may go away when a relaunch clears the setup step.
QCoro::Task<void> runSetup(std::shared_ptr<SetupModel> model, TolvaneStore& store, int step);
QCoro::Task<void> probeSetup(std::shared_ptr<SetupModel> model, TolvaneStore& store, int step);

}  // namespace tolvane
