/*
 * Holds the options of one evacuation and the dry-run plan that matches them. Changing an option
 * emits changed() and starts load(), which asks the CLI for a plan and stores either the plan or
 * the error. loadedKey_ records which options the plan answers, and loading() compares it with the
 * current ones, so confirm() refuses to start from an outdated plan.
 */
#include "Tolvane/Hosts/EvacuateModel.h"

#include <QPointer>
#include <algorithm>

#include "Tolvane/Bridge/CLIArgs.h"
#include "Tolvane/Bridge/CLICommands.h"
#include "Tolvane/Bridge/Shell.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

// Takes the task by value so that this coroutine's frame holds it until it finishes, while
// startLoad() returns without waiting.
QCoro::Task<void> runEvacuateLoad(QCoro::Task<void> task) { co_await std::move(task); }

}  // namespace

EvacuateModel::EvacuateModel(TolvaneStore& store, std::string host, QObject* parent)
    : QObject(parent), store_(store), host_(std::move(host)) {}

void EvacuateModel::setInclude(bool on) {
    if (on == include_) return;
    include_ = on;
    Q_EMIT changed();
    startLoad();
}

void EvacuateModel::setWhen(const std::string& when) {
    if (when == when_) return;
    when_ = when;
    Q_EMIT changed();
    startLoad();
}

std::string EvacuateModel::requestKey() const { return std::string(include_ ? "true" : "false") + ":" + when_; }

// The plan list wins over the units list when a reply carries both; with neither, the result is
// empty.
std::vector<EvacuatePlan::Item> EvacuateModel::items() const {
    if (plan_.plan) return *plan_.plan;
    if (plan_.units) return *plan_.units;
    return {};
}

int EvacuateModel::moving() const {
    const auto all = items();
    return int(std::count_if(all.begin(), all.end(), [](const auto& item) { return item.to.has_value(); }));
}

// True before the first load too, as loadedKey_ is still empty. With "false:idle" loaded,
// switching to "now" makes the key "false:now", which no longer matches. An error ends the loading
// state without a key.
bool EvacuateModel::loading() const { return loadedKey_ != requestKey() && !error_; }

std::vector<std::string> EvacuateModel::argv(bool dry) const {
    const auto line = CLICommands::evacuate(host_, when_, include_, dry);
    return line.value_or(std::vector<std::string>{"evacuate", host_});
}

std::string EvacuateModel::title() const { return "Evacuate " + store_.label(host_); }

std::string EvacuateModel::primaryLabel() const {
    const int n = moving();
    return "Evacuate " + std::to_string(n) + (n == 1 ? " unit" : " units");
}

std::optional<std::string> EvacuateModel::disabledReason() const {
    if (moving() == 0) return "Nothing can move";
    return std::nullopt;
}

std::string EvacuateModel::errorMessage() const {
    const auto& e = error_ ? error_->error : std::nullopt;
    return e && e->message ? *e->message : "Could not plan the evacuation";
}

std::string EvacuateModel::errorCommand() const {
    return "tolvane " + Shell::join(CLIArgs::full(argv(true), std::nullopt));
}

void EvacuateModel::startLoad() { runEvacuateLoad(load()); }

QCoro::Task<void> EvacuateModel::load() {
    const std::string key = requestKey();
    loadedKey_.reset();
    error_.reset();
    Q_EMIT changed();
    QPointer<EvacuateModel> self(this);
    const auto line = CLICommands::evacuate(host_, when_, include_, true);
    std::shared_ptr<CLIRunner> runner = store_.cli();
    // If the command could not be built, its error serves as the reply and nothing is run, so both
    // kinds of failure take the same path below.
    Envelope reply = line ? Envelope{} : line.error();
    if (line) reply = co_await runner->run(*line, std::nullopt);
    // A newer load owns the sheet.
    if (!self || requestKey() != key) co_return;
    if (reply.ok == true) {
        const auto plan = reply.data ? reply.data->decode<EvacuatePlan>() : std::nullopt;
        // A successful reply without a decodable plan counts as loaded and empty.
        plan_ = plan.value_or(EvacuatePlan{});
        loadedKey_ = key;
    } else {
        plan_ = EvacuatePlan{};
        error_ = reply;
    }
    Q_EMIT changed();
}

bool EvacuateModel::confirm() {
    // The plan on show must belong to the current options and move at least one unit.
    if (loading() || moving() == 0) return false;
    return store_.detach(argv(false), std::nullopt).ok == true;
}

}  // namespace tolvane

#include "moc_EvacuateModel.cpp"
