#pragma once

// The state of the permissions sheet of one host: the change being composed, its dry-run
// preview (only the newest one counts), the typed confirmation, the save and its undo toast.

#include <QCoroTask>
#include <QObject>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Hosts/PermissionMode.h"
#include "Tolvane/Model/Envelope.h"
#include "Tolvane/Model/HostHealth.h"
#include "Tolvane/Model/Inventory.h"

namespace tolvane {

class TolvaneStore;

class PermissionsModel : public QObject {
    Q_OBJECT
public:
    using Flags = std::map<std::string, std::map<std::string, std::vector<std::string>>>;

    // The undo offer of the footer: the mode to go back to and when and by whom it changed.
    struct UndoOffer {
        PermissionMode previous;
        std::string changed;  // "changed 5m ago by ada"
    };

    PermissionsModel(TolvaneStore& store, PermissionChange change, QObject* parent = nullptr);

    const std::string& host() const { return change_.host; }
    const PermissionChange& change() const { return change_; }
    const std::optional<PermissionPlan>& plan() const { return plan_; }
    const std::optional<PermissionChange>& reviewed() const { return reviewed_; }
    const std::optional<Envelope>& error() const { return error_; }
    const Flags& flags() const { return flags_; }
    bool busy() const { return busy_; }

    std::optional<std::string> current() const;
    bool unchanged() const;
    bool canSave() const;
    bool waitingForPreview() const { return !reviewed_ && !error_; }
    std::string title() const;
    std::string subtitle() const;
    std::string primaryLabel() const;
    std::optional<std::string> disabledReason() const;
    std::optional<std::string> flagsText(PermissionMode mode) const;
    std::string affectsText() const;  // the plan's units, "No running units"
    std::string errorMessage() const;
    std::string errorCommand() const;  // the change's own command line, whatever failed
    std::optional<UndoOffer> undoOffer() const;

    // Both run when the sheet is shown; a change of mode or apply starts a new preview.
    QCoro::Task<void> load();
    QCoro::Task<void> dryRun();
    void select(PermissionMode mode);
    void setApply(const std::string& apply);
    void setTyped(const std::string& typed);
    QCoro::Task<void> save();
    // Starts the two tasks as the sheet does when shown.
    void start();
    // Fire-and-forget forms for buttons: "Check again" and the primary action.
    void retry();
    void startSave();
    // The primary key: saves now, or once the preview on its way allows it; else why not.
    std::optional<std::string> requestSave();
    bool saveRequested() const { return saveRequested_; }

Q_SIGNALS:
    void changed();
    void dismissed();

private:
    void setChange(PermissionChange change);
    void previewIfKeyChanged(const PermissionChange& before);
    void updateStoreRecords(PermissionMode mode, bool stale);
    std::string savedMessage(const PermissionChange& saved, bool stale) const;

    TolvaneStore& store_;
    PermissionChange change_;
    std::optional<PermissionPlan> plan_;
    Flags flags_;
    bool busy_ = false;
    std::optional<PermissionChange> reviewed_;
    std::uint64_t reviewID_ = 0;
    std::optional<Envelope> error_;
    bool saveRequested_ = false;  // pressed while the preview was on its way
};

namespace PermissionsText {
// The label, and the id after " · " when they differ.
std::string subtitle(const std::string& label, const std::string& host);
// The toast of a saved change: "LABEL · MODE · N restart at next idle" and its hint.
std::string savedMessage(const std::string& label, PermissionMode mode, const std::string& apply,
                         const std::optional<PermissionPlan>& plan);
std::optional<std::string> savedHint(const std::optional<PermissionPlan>& plan);
}  // namespace PermissionsText

}  // namespace tolvane
