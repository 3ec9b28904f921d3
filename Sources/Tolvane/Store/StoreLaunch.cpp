// Launch, shutdown and wake of the store.
#include <QPointer>
#include <algorithm>
#include <charconv>

#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

// TOLVANE_FIRSTRUN forces a setup step when it is a decimal integer from 1 to 4.
std::optional<int> forcedStep(const Environment& env) {
    const auto value = env.find("TOLVANE_FIRSTRUN");
    if (value == env.end() || value->second.empty()) return std::nullopt;
    const std::string& text = value->second;
    int step = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), step);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (step < 1 || step > 4) return std::nullopt;
    return step;
}

}  // namespace

QCoro::Task<void> TolvaneStore::launch() {
    QPointer<TolvaneStore> self(this);
    const QUuid id = QUuid::createUuid();
    launchID_ = id;
    if (feed_) feed_->stop();
    setFeedUp(false);
    rosterCache_.clear();
    touched(Field::rosterCache);

    if (auto step = forcedStep(environment())) {
        setOnboarding(step);
        co_return;
    }
    std::shared_ptr<CLIRunner> runner = cli_;
    if (!runner->path()) {
        setOnboarding(1);
        co_return;
    }

    const Words versionArgs{"version"};
    Envelope version = co_await runner->run(versionArgs, std::nullopt);
    if (!self || launchID_ != id) co_return;
    if (version.ok != true) {
        show(version, versionArgs, std::nullopt);
        setOnboarding(2);
        co_return;
    }
    const auto info = version.data ? version.data->decode<VersionInfo>() : std::nullopt;
    setCliVersion(info && info->version ? *info->version : std::string("unknown"));
    if (!info || info->schema != protocolSchema || !Schema::version(cliVersion_, "1.0.0")) {
        setOnboarding(2);
        co_return;
    }

    const Words doctorArgs{"doctor"};
    Envelope doctor = co_await runner->run(doctorArgs, std::nullopt);
    if (!self || launchID_ != id) co_return;
    const auto report = doctor.data ? doctor.data->decode<CheckReport>() : std::nullopt;
    setDoctorChecks(report && report->checks ? *report->checks : std::vector<Check>{});
    for (const auto& check : doctorChecks_) {
        if (grade(check) == gradeFail && (check.id == "tmux.missing" || check.id == "tmux.version")) {
            setOnboarding(3);
            co_return;
        }
    }
    for (const auto& check : doctorChecks_) {
        if (grade(check) == gradeFail && check.id == "init.missing") {
            setOnboarding(4);
            co_return;
        }
    }
    if (doctor.ok != true) show(doctor, doctorArgs, std::nullopt);
    setOnboarding(std::nullopt);
    co_await reloadInventory();
    if (!self || launchID_ != id) co_return;
    co_await reloadFramework();
    if (!self || launchID_ != id) co_return;

    std::optional<std::string> path = mock_ ? std::nullopt : runner->path();
    feed_ = platform_.feeds(std::move(path), fixtures_);
    if (feed_) {
        // A feed speaks only while its launch is the current one.
        connect(feed_.get(), &StatusFeed::line, this, [this, id](const FeedLine& line) {
            if (launchID_ == id) apply(line);
        });
        connect(feed_.get(), &StatusFeed::upChanged, this, [this, id](bool up) {
            if (launchID_ != id) return;
            setFeedUp(up);
            setFeedHeard(true);
        });
        connect(feed_.get(), &StatusFeed::intervalChanged, this, [this, id](int seconds) {
            if (launchID_ == id) setFeedInterval(seconds);
        });
    }
    touched(Field::feed);
    if (feed_) feed_->start(5);
}

void TolvaneStore::shutdown() {
    chat_->close();
    launchID_ = QUuid::createUuid();
    if (feed_) feed_->stop();
    keepUnconfirmedAnswers();
    // Nothing may hold the quit back for a call's whole time limit.
    if (platform_.endCalls) platform_.endCalls();
    notifier_->flush();
    if (platform_.releaseAssertion) platform_.releaseAssertion();
}

void TolvaneStore::wake() {
    if (feed_) feed_->restart();
    perform({"tick"}, std::nullopt);
}

}  // namespace tolvane
