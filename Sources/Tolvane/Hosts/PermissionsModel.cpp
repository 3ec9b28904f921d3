/*
 * Turns edits of a permission change into dry runs, and lets a save through only when the latest
 * accepted dry run matches what would be sent. Edits go through setChange, which starts a new
 * preview when mode or apply differs. dryRun keeps the plan and the reviewed change, canSave
 * compares that with the current change, and save runs the command, updates the store's records
 * and offers an undo. The coroutines can outlast the model, so each tests a guarded pointer after
 * its wait.
 */
#include "Tolvane/Hosts/PermissionsModel.h"

#include <QPointer>

#include "Tolvane/Bridge/CLIArgs.h"
#include "Tolvane/Bridge/Shell.h"
#include "Tolvane/DesignSystem/Activity/Fmt.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

std::string joinWith(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (const auto& part : parts) out += (out.empty() ? "" : separator) + part;
    return out;
}

// Used when the backend reports success but sends no plan that decodes, so that the sheet still
// has an error to show.
Envelope missingPreview() {
    Envelope envelope;
    envelope.schema = "tolvane/v1";
    envelope.ok = false;
    envelope.error = CLIError{"internal", "invalid_response",
                              "Permission preview was missing; check again before saving.", std::nullopt, std::nullopt};
    envelope.warnings = std::vector<CLIWarning>{};
    return envelope;
}

std::optional<PermissionPlan> decodePlan(const Envelope& reply) {
    return reply.data ? reply.data->decode<PermissionPlan>() : std::nullopt;
}

// The task lives in this coroutine's own frame until it finishes, so callers can drop the result.
// QCoro tasks start at once and run up to their first real wait before the call returns.
QCoro::Task<void> runDetached(QCoro::Task<void> task) { co_await std::move(task); }

}  // namespace

namespace PermissionsText {

std::string subtitle(const std::string& label, const std::string& host) {
    return label == host ? label : label + " · " + host;
}

// A missing plan counts as 0 restarts. Two units in will_restart with apply "idle" end the text in
// "2 restart at next idle"; any value but "now" and "idle" reads as next restart.
std::string savedMessage(const std::string& label, PermissionMode mode, const std::string& apply,
                         const std::optional<PermissionPlan>& plan) {
    const std::size_t restarts = plan && plan->will_restart ? plan->will_restart->size() : 0;
    const std::string when = apply == "now" ? "now" : apply == "idle" ? "at next idle" : "at next restart";
    return label + " · " + PermissionModes::label(mode) + " · " + std::to_string(restarts) + " restart " + when;
}

// Three unchanged units and one skip without a unit name, reason "busy", give "3 unchanged · unit:
// busy".
std::optional<std::string> savedHint(const std::optional<PermissionPlan>& plan) {
    if (!plan) return std::nullopt;
    std::vector<std::string> parts;
    if (plan->unchanged && !plan->unchanged->empty())
        parts.push_back(std::to_string(plan->unchanged->size()) + " unchanged");
    if (plan->skipped) {
        for (const auto& skip : *plan->skipped) {
            parts.push_back(skip.unit.value_or("unit") + ": " + skip.reason.value_or("skipped"));
        }
    }
    if (parts.empty()) return std::nullopt;
    return joinWith(parts, " · ");
}

}  // namespace PermissionsText

PermissionsModel::PermissionsModel(TolvaneStore& store, PermissionChange change, QObject* parent)
    : QObject(parent), store_(store), change_(std::move(change)) {}

// The mode held in the change wins over the store's, because dryRun replaces it with the one the
// backend reports. With neither, saving is blocked.
std::optional<std::string> PermissionsModel::current() const {
    if (change_.previous) return change_.previous;
    const auto permissions = store_.permissions(host());
    return permissions ? permissions->mode : std::nullopt;
}

bool PermissionsModel::unchanged() const {
    const auto now = current();
    return now && *now == rawValue(change_.mode);
}

bool PermissionsModel::canSave() const {
    if (!current()) return false;
    if (change_.needsConfirmation() && change_.typed != host()) return false;
    // sameRequest leaves typing out, so the review stays valid while the host id is typed but
    // lapses with another mode or apply.
    if (!reviewed_ || !reviewed_->sameRequest(change_)) return false;
    return !unchanged();
}

std::string PermissionsModel::title() const { return "Permissions · " + store_.label(host()); }

std::string PermissionsModel::subtitle() const { return PermissionsText::subtitle(store_.label(host()), host()); }

std::string PermissionsModel::primaryLabel() const {
    if (change_.mode == PermissionMode::unattended) return "Turn on Full Access";
    return "Use " + PermissionModes::label(change_.mode);
}

// The first match wins, so the host id is asked for only once the preview is there.
std::optional<std::string> PermissionsModel::disabledReason() const {
    if (error_) return "The preview failed · check again";
    if (!current()) return "Reading the host's policy";
    if (unchanged()) return "Already " + PermissionModes::label(change_.mode);
    if (!reviewed_ || !reviewed_->sameRequest(change_)) return "Waiting for the preview";
    if (change_.needsConfirmation() && change_.typed != host()) return "Type " + host() + " to confirm";
    return std::nullopt;
}

// Gives one line per runtime, sorted by name as the map is; runtimes without flags for the mode
// are left out.
std::optional<std::string> PermissionsModel::flagsText(PermissionMode mode) const {
    std::vector<std::string> lines;
    for (const auto& [runtime, modes] : flags_) {
        const auto found = modes.find(std::string(rawValue(mode)));
        if (found != modes.end() && !found->second.empty())
            lines.push_back(runtime + ": " + joinWith(found->second, " "));
    }
    if (lines.empty()) return std::nullopt;
    return joinWith(lines, "\n");
}

std::string PermissionsModel::affectsText() const {
    if (!plan_ || !plan_->affected_units || plan_->affected_units->empty()) return "No running units";
    return joinWith(*plan_->affected_units, ", ");
}

std::string PermissionsModel::errorMessage() const {
    if (error_ && error_->error && error_->error->message) return *error_->error->message;
    return "Could not change policy";
}

std::string PermissionsModel::errorCommand() const {
    const auto words = change_.argv(false);
    if (!words) return {};
    return "tolvane " + Shell::join(CLIArgs::full(*words, std::nullopt));
}

// Needs a change time and a previous mode with a known name. For changed_at 1000 the offer stands
// at 87399 and is gone at 87400.
std::optional<PermissionsModel::UndoOffer> PermissionsModel::undoOffer() const {
    const auto permissions = store_.permissions(host());
    if (!permissions || !permissions->changed_at || !permissions->previous) return std::nullopt;
    const auto previous = permissionMode(*permissions->previous);
    const double now = store_.clock().now();
    if (!previous || now - *permissions->changed_at >= 86400) return std::nullopt;
    std::string changed = "changed " + Fmt::elapsed(permissions->changed_at, now) + " ago";
    if (permissions->changed_by) changed += " by " + *permissions->changed_by;
    return UndoOffer{*previous, changed};
}

void PermissionsModel::start() {
    // load runs up to its first wait inside this call and may change the apply value, which starts
    // a preview and raises reviewID_. Comparing the numbers avoids sending the same dry run twice.
    const std::uint64_t before = reviewID_;
    runDetached(load());
    if (reviewID_ == before) runDetached(dryRun());  // load may have started it already
}

void PermissionsModel::retry() { runDetached(dryRun()); }
void PermissionsModel::startSave() { runDetached(save()); }

// An empty result means there is nothing to tell: a save is running, starts now or waits for the
// preview.
std::optional<std::string> PermissionsModel::requestSave() {
    if (busy_) return std::nullopt;
    if (canSave()) {
        startSave();
        return std::nullopt;
    }
    // Only the wait for the preview holds it back: it saves when the preview comes, if then allowed.
    if (current() && !unchanged() && waitingForPreview()) {
        saveRequested_ = true;
        return std::nullopt;
    }
    return disabledReason();
}

void PermissionsModel::setChange(PermissionChange change) {
    const PermissionChange before = change_;
    // Replaced before the signal and the preview, since dryRun takes its snapshot from change_. An
    // equal change causes neither.
    change_ = std::move(change);
    if (change_ == before) return;
    // A save asked for goes with the change it was asked for, not with another mode or apply.
    if (!before.sameRequest(change_)) saveRequested_ = false;
    Q_EMIT changed();
    previewIfKeyChanged(before);
}

// Typed text and previous are not compared, so typing sends no command for each key.
void PermissionsModel::previewIfKeyChanged(const PermissionChange& before) {
    if (before.mode == change_.mode && before.apply == change_.apply) return;
    runDetached(dryRun());
}

QCoro::Task<void> PermissionsModel::load() {
    const auto permissions = store_.permissions(host());
    PermissionChange next = change_;
    // The store's mode replaces the one the sheet was opened with, and apply is worked out again
    // from it. If that turns "next-restart" into "idle", setChange starts the preview.
    next.previous = permissions ? permissions->mode : std::nullopt;
    next.apply = PermissionModes::apply(next.previous, next.mode);
    setChange(std::move(next));

    const auto args = CLICommands::hostShow(host());
    // The model can be destroyed while the command runs, so no member may be read after the wait
    // before this pointer is tested.
    QPointer<PermissionsModel> self(this);
    // GCC 12 miscompiles a co_await inside a conditional expression.
    Envelope reply = args ? Envelope{} : args.error();
    if (args) reply = co_await store_.cli()->run(*args, std::nullopt);
    if (!self) co_return;
    if (reply.ok == true) {
        const auto show = reply.data ? reply.data->decode<HostShow>() : std::nullopt;
        flags_ = show && show->permissions && show->permissions->flags ? *show->permissions->flags : Flags{};
    } else {
        error_ = reply;
        store_.show(reply, args.value_or(CLICommands::Words{"host", "show", host()}), std::nullopt);
    }
    Q_EMIT changed();
}

QCoro::Task<void> PermissionsModel::dryRun() {
    const PermissionChange snapshot = change_;
    // The new number makes replies to earlier runs stale, and clearing reviewed_ blocks saving
    // until a preview succeeds.
    const std::uint64_t id = ++reviewID_;
    reviewed_.reset();
    plan_.reset();
    Q_EMIT changed();

    const auto args = snapshot.argv(true);
    QPointer<PermissionsModel> self(this);
    // GCC 12 miscompiles a co_await inside a conditional expression.
    Envelope reply = args ? Envelope{} : args.error();
    if (args) reply = co_await store_.cli()->run(*args, std::nullopt);
    // Only the newest run counts, and only if the change still asks for the same thing. The
    // pointer test comes first because the others read members.
    if (!self || reviewID_ != id || !change_.sameRequest(snapshot)) co_return;

    const auto plan = reply.ok == true ? decodePlan(reply) : std::nullopt;
    if (plan) {
        // The confirmation was typed against another starting mode, so it is thrown away and has
        // to be given again.
        if (plan->from && plan->from != change_.previous) {
            change_.previous = plan->from;
            change_.typed.clear();
        }
        plan_ = plan;
        reviewed_ = snapshot;
        error_.reset();
    } else {
        error_ = reply.ok == true ? missingPreview() : reply;
        store_.show(*error_, args.value_or(CLICommands::Words{}), std::nullopt);
    }
    Q_EMIT changed();
    // The flag is cleared whatever canSave says, so a press that is not allowed now does not fire
    // after a later preview.
    if (std::exchange(saveRequested_, false) && canSave()) startSave();
}

void PermissionsModel::select(PermissionMode mode) {
    if (mode == change_.mode) return;
    PermissionChange next = change_;
    next.mode = mode;
    // The confirmation belonged to the mode left behind. The apply value also returns to the
    // default for the new mode, dropping one picked by hand.
    next.typed.clear();
    const auto permissions = store_.permissions(host());
    next.apply = PermissionModes::apply(permissions ? permissions->mode : std::nullopt, mode);
    setChange(std::move(next));
}

void PermissionsModel::setApply(const std::string& apply) {
    PermissionChange next = change_;
    next.apply = apply;
    setChange(std::move(next));
}

void PermissionsModel::setTyped(const std::string& typed) {
    PermissionChange next = change_;
    next.typed = typed;
    setChange(std::move(next));
}

// Changes copies of both store collections and sets them back. A host without a permissions record
// is left alone; none is created.
void PermissionsModel::updateStoreRecords(PermissionMode mode, bool stale) {
    auto frames = store_.frames();
    const auto frame = frames.find(host());
    if (frame != frames.end() && frame->second.permissions) {
        frame->second.permissions->mode = std::string(rawValue(mode));
        frame->second.permissions->policy_stale = stale;
        store_.setFrames(std::move(frames));
    }
    auto inventory = store_.inventory();
    for (InventoryHost& entry : inventory) {
        if (entry.id != host() || !entry.permissions) continue;
        entry.permissions->mode = std::string(rawValue(mode));
        entry.permissions->policy_stale = stale;
        store_.setInventory(std::move(inventory));
        break;
    }
}

QCoro::Task<void> PermissionsModel::save() {
    if (!canSave() || busy_) co_return;
    busy_ = true;
    Q_EMIT changed();
    const PermissionChange snapshot = change_;
    const auto before = store_.permissions(host());
    // Read before the command runs, because updateStoreRecords overwrites it and the undo needs
    // the old mode.
    const PermissionMode earlier =
        before && before->mode ? permissionMode(*before->mode).value_or(PermissionMode::ask) : PermissionMode::ask;

    const auto args = snapshot.argv(false);
    QPointer<PermissionsModel> self(this);
    TolvaneStore* store = &store_;
    Envelope reply = args ? Envelope{} : args.error();
    if (args) reply = co_await store->action(*args, std::nullopt, false);
    if (!self) co_return;
    busy_ = false;

    const auto plan = decodePlan(reply);
    const bool stale = plan && plan->policy_stale.value_or(false);
    const bool partial = reply.error && reply.error->code == "partial";
    // A "partial" error with a stale policy counts as saved, to be applied once the host is
    // reachable. Other failures keep the sheet open and skip the record update and the toast.
    if (reply.ok != true && !(partial && stale)) {
        error_ = reply;
        Q_EMIT changed();
        co_return;
    }

    updateStoreRecords(snapshot.mode, stale);
    Toast toast;
    toast.message = stale ? "Saved · " + store_.label(host()) + " applies it when reachable"
                          : PermissionsText::savedMessage(store_.label(host()), snapshot.mode, snapshot.apply, plan);
    toast.hint = PermissionsText::savedHint(plan);
    const std::string host = snapshot.host;
    // The toast can outlast the model, so the lambda holds copies and a guarded store pointer
    // instead of this.
    toast.undo = [store = QPointer<TolvaneStore>(store), host, earlier, saved = snapshot.mode] {
        if (!store) return;
        // Undoing a lowered mode raises it, which needs confirmation, so it opens a sheet: saved
        // ask is rank 0, earlier unattended rank 2. Undoing a raise from ask to auto_ runs the
        // command directly.
        if (PermissionModes::rank(saved) < PermissionModes::rank(earlier)) {
            store->setSheet(AppSheet::permissionUndo(host, std::string(rawValue(earlier))));
            return;
        }
        const PermissionChange back{.host = host, .mode = earlier, .apply = "idle"};
        if (const auto words = back.argv(false)) store->perform(*words, std::nullopt);
    };
    store_.setToast(std::move(toast), 30);
    Q_EMIT changed();
    // Comes last, because the sheet closes on it and the model is the sheet's child.
    Q_EMIT dismissed();
}

}  // namespace tolvane

#include "moc_PermissionsModel.cpp"
