#pragma once

// The sign-in of one agent runtime on one host, shared by every view that shows that pair:
// starts, advances and cancels an attempt through the backend, keeps the last state it
// reported and the last failure, and remembers that an attempt it watched completed. The
// store holds one per host and runtime (`TolvaneStore::runtimeSignIn`).

#include <QCoroTask>
#include <QObject>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Bridge/CLI.h"
#include "Tolvane/Model/Envelope.h"
#include "Tolvane/Model/RuntimeSignInState.h"

namespace tolvane {

// The sign-in page of an active state when it may be opened in a browser: https, no user,
// password, port or fragment, and a host with its one path from the table of sign-in pages.
std::optional<QUrl> browserURL(const RuntimeSignInState& state);

class RuntimeSignInModel : public QObject {
    Q_OBJECT
public:
    // `now` gives seconds since 1970 (the system clock when absent). An empty host is this
    // machine: its commands carry no host.
    RuntimeSignInModel(std::string host, std::string runtime, std::function<double()> now = {});

    const std::string host;
    const std::string runtime;

    const std::optional<RuntimeSignInState>& snapshot() const { return snapshot_; }
    const std::optional<Envelope>& failure() const { return failure_; }
    bool busy() const { return busy_; }
    const std::optional<double>& completedAt() const { return completedAt_; }
    bool openOnArrival() const { return openOnArrival_; }
    void setOpenOnArrival(bool on);
    const std::vector<std::string>& failedCommand() const { return failedCommand_; }
    // Mock previews fill the state from a fixture.
    void setSnapshot(std::optional<RuntimeSignInState> state);

    // `runtimes sign-in RUNTIME`; in mock mode a waiting placeholder attempt, no command.
    QCoro::Task<void> start(std::shared_ptr<CLIRunner> cli, bool mock);
    // With a code: hands the browser return code to the active attempt (on standard input).
    // Without: cancels it. Nothing without an active attempt or while busy.
    QCoro::Task<void> update(std::shared_ptr<CLIRunner> cli, bool mock, std::optional<std::string> code);
    // Runs one sign-in command and applies its reply; dropped while another one runs.
    QCoro::Task<void> request(std::vector<std::string> args, std::shared_ptr<CLIRunner> cli);
    // `runtimes sign-in-status RUNTIME`.
    QCoro::Task<void> recheck(std::shared_ptr<CLIRunner> cli);

    // A watched attempt completed at or after `since` (absent: 0) and the state is signed in.
    bool recoveredLogin(std::optional<double> since) const;
    std::string statusLabel(bool blocked, std::optional<double> since) const;

    std::vector<std::string> statusArgs() const;

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> run(std::vector<std::string> args, std::shared_ptr<CLIRunner> cli,
                          std::optional<std::string> input);
    void apply(const Envelope& reply, const std::vector<std::string>& args, bool secret);
    void fail(Envelope failure, const std::vector<std::string>& args, bool secret);
    void setBusy(bool busy);
    std::optional<std::string> commandHost() const;

    std::function<double()> now_;
    std::optional<RuntimeSignInState> snapshot_;
    std::optional<Envelope> failure_;
    bool busy_ = false;
    std::optional<double> completedAt_;
    std::optional<std::string> observedAttempt_;
    bool openOnArrival_ = false;
    std::vector<std::string> failedCommand_;
};

}  // namespace tolvane
