/*
 * Runs the preflight and the move as coroutines and keeps the state the sheet draws from. Each
 * check takes a fresh id, and its reply is used only if that id and the timing are still current.
 * A move starts only when the newest check has succeeded for the chosen timing and its report
 * allows the move. The changed signal announces new state, and a successful move then emits
 * dismissed.
 */
#include "Tolvane/Hosts/Moves/MoveSheetModel.h"

#include <QPointer>

#include "Tolvane/Bridge/CLIArgs.h"
#include "Tolvane/Bridge/Shell.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

// Holds the task in its own frame until it finishes, so the caller can drop the result. The task
// has already run to its first wait by then, so checking is true when startCheck returns.
QCoro::Task<void> moveRunDetached(QCoro::Task<void> task) { co_await std::move(task); }

}  // namespace

MoveSheetModel::MoveSheetModel(TolvaneStore& store, PendingMove pending, QObject* parent)
    : QObject(parent), store_(store), state_{.pending = std::move(pending)} {}

std::string MoveSheetModel::title() const {
    return "Move " + state_.pending.source.name + " → " + store_.label(state_.pending.to);
}

std::string MoveSheetModel::subtitle() const {
    if (checking_ && !state_.report) return "Checking…";
    std::string text = state_.pending.source.host + " → " + state_.pending.to;
    const auto& plan = state_.report ? state_.report->plan : std::nullopt;
    if (plan && plan->workspace && plan->workspace->lands_at) text += " · " + *plan->workspace->lands_at;
    return text;
}

std::string MoveSheetModel::primaryLabel() const { return state_.afterBlockers() ? "Move after it finishes" : "Move"; }

bool MoveSheetModel::canPress() const {
    return !checking_ && !busy_ && checkedWhen_ == state_.when && state_.canMove();
}

// The order matters: an old error stays set during a new check, and the check is then the reason
// to show.
std::optional<std::string> MoveSheetModel::disabledReason() const {
    if (checking_) return "Checking the destination";
    if (error_) return "Preflight failed";
    if (state_.canMove()) return std::nullopt;
    return "A check failed · leave the item behind or fix it";
}

std::string MoveSheetModel::errorMessage() const {
    if (error_ && error_->error && error_->error->message) return *error_->error->message;
    return "Preflight failed";
}

std::string MoveSheetModel::errorCommand() const {
    const auto words = moveCheckArgs(state_.pending, state_.when);
    if (!words) return {};
    return "tolvane " + Shell::join(CLIArgs::full(*words, std::nullopt));
}

void MoveSheetModel::setWhen(const std::string& when) {
    if (when == state_.when) return;
    state_.when = when;
    Q_EMIT changed();
    startCheck();
}

// Needs no new preflight: canMove weighs the held report against leave again on each call.
void MoveSheetModel::setLeave(const std::string& id, bool on) {
    if (on == state_.leave.contains(id)) return;
    if (on) state_.leave.insert(id);
    else state_.leave.erase(id);
    Q_EMIT changed();
}

QCoro::Task<void> MoveSheetModel::check() {
    QPointer<MoveSheetModel> self(this);
    checking_ = true;
    checkedWhen_.reset();
    const QUuid token = QUuid::createUuid();
    checkID_ = token;
    const std::string when = state_.when;
    Q_EMIT changed();
    const auto words = moveCheckArgs(state_.pending, when);
    Envelope reply;
    if (words) {
        std::shared_ptr<CLIRunner> runner = store_.cli();
        reply = co_await runner->run(*words, std::nullopt);
    } else {
        reply = words.error();
    }
    // The model may be gone after the wait, so self is tested before any member. If idle is
    // switched to now during a check, the idle reply finds another id here and leaves checking set
    // for the newer check to clear.
    if (!self || checkID_ != token || state_.when != when) co_return;
    checking_ = false;
    applyReport(reply, when);
    if (reply.ok != true) store_.show(reply, words.value_or(std::vector<std::string>{"move", "check"}), std::nullopt);
    Q_EMIT changed();
}

// A success without data leaves no report, so the move stays disabled; a failure drops the old
// report.
void MoveSheetModel::applyReport(const Envelope& reply, const std::string& when) {
    if (reply.ok == true) {
        state_.report = reply.data ? reply.data->decode<MoveReport>() : std::nullopt;
        checkedWhen_ = when;
        error_.reset();
        return;
    }
    error_ = reply;
    state_.report.reset();
}

QCoro::Task<void> MoveSheetModel::move() {
    if (!canPress()) co_return;
    QPointer<MoveSheetModel> self(this);
    const auto words = state_.argv();
    if (!words) {
        error_ = words.error();
        Q_EMIT changed();
        co_return;
    }
    busy_ = true;
    Q_EMIT changed();
    Envelope reply = co_await store_.action(*words, std::nullopt, false);
    if (!self) co_return;
    busy_ = false;
    if (reply.ok == true) {
        // This goes out first, because the slot for dismissed closes the sheet and may delete this
        // model; no member is touched after that.
        Q_EMIT changed();
        Q_EMIT dismissed();
        co_return;
    }
    error_ = std::move(reply);
    Q_EMIT changed();
}

void MoveSheetModel::startCheck() { moveRunDetached(check()); }
void MoveSheetModel::startMove() { moveRunDetached(move()); }

}  // namespace tolvane

#include "moc_MoveSheetModel.cpp"
