/*
 * Drives the sign-in of one runtime through command-line calls and keeps the latest outcome as a
 * snapshot or a failure. Real commands pass through run, which lets one run at a time and gives
 * its reply to apply; apply stores the decoded state or turns to fail. In mock mode start and
 * update write the snapshot themselves and run no command. The completion time is held apart from
 * the snapshot, so that recoveredLogin can compare it with a given moment.
 */
#include "Tolvane/Store/RuntimeSignInModel.h"

#include <QDateTime>
#include <QPointer>
#include <array>
#include <string_view>
#include <utility>

#include "Tolvane/Bridge/CLI.h"
#include "Tolvane/Bridge/CLICommands.h"

namespace tolvane {

namespace {

// The runtimes' vendors' sign-in pages: each host with its one allowed path.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> signInPages = {{
    {"claude.ai", "/oauth/authorize"},
    {"console.anthropic.com", "/oauth/authorize"},
    {"platform.claude.com", "/oauth/authorize"},
    {"claude.com", "/cai/oauth/authorize"},
    {"auth.openai.com", "/codex/device"},
}};

// What mock mode shows for a started attempt.
constexpr std::string_view mockSignInURL = "https://example.com/sign-in/abc";
constexpr std::string_view mockDeviceCode = "ABCD-EFGH";

// Hands the browser return code to an attempt; the code itself goes on standard input.
CLICommands::Line signInCodeArgs(const std::string& runtime, const std::string& attempt) {
    return CommandLine{"runtimes", "sign-in"}.name(runtime).option("--attempt", attempt).add("--stdin").words();
}

CLICommands::Line signInCancelArgs(const std::string& runtime, const std::string& attempt) {
    return CommandLine{"runtimes", "sign-in"}.name(runtime).option("--attempt", attempt).add("--cancel").words();
}

// Stands in for a reply that reports success but carries no decodable state, so that it takes the
// same path as other failures.
Envelope unreadableSignIn() {
    Envelope envelope;
    envelope.schema = std::string(protocolSchema);
    envelope.ok = false;
    envelope.error = CLIError{"internal", "internal", "Could not read sign-in state", std::nullopt, std::nullopt};
    envelope.warnings = std::vector<CLIWarning>{};
    return envelope;
}

}  // namespace

std::optional<QUrl> browserURL(const RuntimeSignInState& state) {
    if (!state.active() || !state.url) return std::nullopt;
    // Strict mode makes a malformed URL invalid instead of repairing it.
    const QUrl url(QString::fromStdString(*state.url), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https")) return std::nullopt;
    // port() is -1 when the URL names no port, so even an explicit ":443" is refused.
    if (!url.userName().isEmpty() || !url.password().isEmpty() || url.port() != -1 || url.hasFragment())
        return std::nullopt;
    if (url.userInfo(QUrl::FullyEncoded).size() > 0) return std::nullopt;
    const std::string host = url.host(QUrl::FullyEncoded).toStdString();
    const std::string path = url.path(QUrl::FullyEncoded).toStdString();
    for (const auto& [allowedHost, allowedPath] : signInPages) {
        if (host == allowedHost) {
            // Each host is listed once, so a wrong path settles the answer without looking
            // further.
            if (path != allowedPath) return std::nullopt;
            return url;
        }
    }
    return std::nullopt;
}

RuntimeSignInModel::RuntimeSignInModel(std::string host, std::string runtime, std::function<double()> now)
    : host(std::move(host)), runtime(std::move(runtime)), now_(std::move(now)) {
    // Times are in seconds with a fraction: 1500 ms becomes 1.5. A caller that supplies its own
    // clock must use the unit of the times it passes as `since`.
    if (!now_) now_ = [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000; };
}

void RuntimeSignInModel::setOpenOnArrival(bool on) {
    if (openOnArrival_ == on) return;
    openOnArrival_ = on;
    Q_EMIT changed();
}

void RuntimeSignInModel::setSnapshot(std::optional<RuntimeSignInState> state) {
    if (snapshot_ == state) return;
    snapshot_ = std::move(state);
    Q_EMIT changed();
}

void RuntimeSignInModel::setBusy(bool busy) {
    if (busy_ == busy) return;
    busy_ = busy;
    Q_EMIT changed();
}

std::optional<std::string> RuntimeSignInModel::commandHost() const {
    return host.empty() ? std::nullopt : std::optional(host);
}

// The plain words serve when the command builder returns no command, so there is a list to run or
// show in either case.
std::vector<std::string> RuntimeSignInModel::statusArgs() const {
    return CLICommands::runtimesSignInStatus(runtime).value_or(
        std::vector<std::string>{"runtimes", "sign-in-status", runtime});
}

QCoro::Task<void> RuntimeSignInModel::request(std::vector<std::string> args, std::shared_ptr<CLIRunner> cli) {
    co_await run(std::move(args), std::move(cli), std::nullopt);
}

QCoro::Task<void> RuntimeSignInModel::recheck(std::shared_ptr<CLIRunner> cli) {
    co_await run(statusArgs(), std::move(cli), std::nullopt);
}

QCoro::Task<void> RuntimeSignInModel::run(std::vector<std::string> args, std::shared_ptr<CLIRunner> cli,
                                          std::optional<std::string> input) {
    // A call made while another command is running is dropped, not queued.
    if (busy_) co_return;
    // The model may be destroyed while the command runs; after the await no member may be touched
    // until this pointer has been checked.
    QPointer<RuntimeSignInModel> self(this);
    setBusy(true);
    // Noted before the input is moved away, since apply needs it later to choose which command a
    // failure shows.
    const bool secret = input.has_value();
    Envelope reply;
    if (secret) reply = co_await cli->runInput(args, commandHost(), std::move(*input));
    else reply = co_await cli->run(args, commandHost());
    if (!self) co_return;
    // The result is stored before busy is cleared, so a listener woken by the end of busy finds
    // the new state.
    apply(reply, args, secret);
    setBusy(false);
}

void RuntimeSignInModel::apply(const Envelope& reply, const std::vector<std::string>& args, bool secret) {
    if (reply.ok != true) {
        fail(reply, args, secret);
        return;
    }
    const auto state = reply.data ? reply.data->decode<RuntimeSignInState>() : std::nullopt;
    if (!state) {
        fail(unreadableSignIn(), args, secret);
        return;
    }
    // Remembers the running attempt so that its end can be recognised: an active "a1" followed by
    // signed_in for "a1" stamps the completion time.
    if (state->active()) observedAttempt_ = state->attempt;
    // The attempt must be present, because two empty optionals compare equal and a signed_in reply
    // without an attempt would otherwise count as completed.
    if (state->state == "signed_in" && state->attempt && observedAttempt_ == state->attempt) {
        completedAt_ = now_();
        observedAttempt_.reset();
    }
    // A failure that goes away has to be announced even when the snapshot stays the same.
    const bool hadFailure = failure_.has_value();
    failure_.reset();
    if (snapshot_ != state) {
        snapshot_ = state;
        Q_EMIT changed();
    } else if (hadFailure) {
        Q_EMIT changed();
    }
}

void RuntimeSignInModel::fail(Envelope failure, const std::vector<std::string>& args, bool secret) {
    // A command that carried a browser return code is never shown: the status check stands in.
    std::vector<std::string> shown = secret ? statusArgs() : args;
    // The same failure of the same command is not announced again. The last snapshot is left in
    // place beside a failure.
    if (failure_ == failure && failedCommand_ == shown) return;
    failure_ = std::move(failure);
    failedCommand_ = std::move(shown);
    Q_EMIT changed();
}

QCoro::Task<void> RuntimeSignInModel::start(std::shared_ptr<CLIRunner> cli, bool mock) {
    if (busy_) co_return;
    // A completion from an earlier attempt must not make recoveredLogin true for the new one.
    completedAt_.reset();
    setOpenOnArrival(!mock);
    if (!mock) {
        auto words = CLICommands::runtimesSignIn(runtime);
        if (!words) {
            // No command could be built, so the shown one is put together by hand and nothing is
            // run.
            fail(words.error(), {"runtimes", "sign-in", runtime}, false);
            co_return;
        }
        co_await run(std::move(*words), std::move(cli), std::nullopt);
        co_return;
    }
    observedAttempt_ = "preview";
    RuntimeSignInState state;
    state.runtime = runtime;
    state.installed = true;
    state.state = "waiting";
    state.attempt = "preview";
    state.url = std::string(mockSignInURL);
    state.device_code = std::string(mockDeviceCode);
    setSnapshot(std::move(state));
}

QCoro::Task<void> RuntimeSignInModel::update(std::shared_ptr<CLIRunner> cli, bool mock,
                                             std::optional<std::string> code) {
    // Without an active attempt there is nothing to finish or cancel, and the call does nothing.
    if (!snapshot_ || !snapshot_->attempt || !snapshot_->active() || busy_) co_return;
    if (!mock) {
        const std::string attempt = *snapshot_->attempt;
        // A code finishes the attempt; no code cancels it. The code is left out of the words and
        // reaches the runner as input.
        auto words = code ? signInCodeArgs(runtime, attempt) : signInCancelArgs(runtime, attempt);
        if (!words) {
            fail(words.error(), statusArgs(), false);
            co_return;
        }
        co_await run(std::move(*words), std::move(cli), std::move(code));
        co_return;
    }
    RuntimeSignInState state;
    state.runtime = runtime;
    state.installed = true;
    state.logged_in = code.has_value();
    state.state = code ? "signed_in" : "cancelled";
    // Set before setSnapshot announces the change, so that listeners already see the login as
    // recovered.
    if (code) completedAt_ = now_();
    setSnapshot(std::move(state));
}

bool RuntimeSignInModel::recoveredLogin(std::optional<double> since) const {
    // With `since` at 100, a completion at 120 counts and one at 90 does not; without `since` the
    // bound is 0.
    return snapshot_ && snapshot_->state == "signed_in" && completedAt_ && *completedAt_ >= since.value_or(0);
}

std::string RuntimeSignInModel::statusLabel(bool blocked, std::optional<double> since) const {
    // An active attempt shows its own label even while blocked; otherwise being blocked outranks
    // the snapshot, including a missing one.
    if (blocked && (!snapshot_ || !snapshot_->active()))
        return recoveredLogin(since) ? "Ready to restart" : "Sign-in required";
    if (!snapshot_) return "Checking sign-in…";
    return snapshot_->label();
}

}  // namespace tolvane

#include "moc_RuntimeSignInModel.cpp"
