#pragma once

// The state of the add-a-machine sheet: the agent-guided setup (a setup prompt to copy or to
// start an orchestrator with) and the manual add over SSH, with its health view afterwards.

#include <QCoroTask>
#include <QObject>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Hosts/PermissionMode.h"
#include "Tolvane/Model/Envelope.h"
#include "Tolvane/Model/Inventory.h"

namespace tolvane {

class TolvaneStore;

// A failure shown inline at the bottom of a sheet.
struct SheetError {
    std::string message;
    std::optional<std::string> hint;
    std::optional<std::string> command;
    bool operator==(const SheetError&) const = default;
};

namespace AddHostRules {
// 1 to 32 lowercase letters, digits and hyphens, no leading hyphen, and not "all" or "auto".
bool validHostID(const std::string& id);
// The mode's detail line and its caveat.
std::string modeDetail(PermissionMode mode);
std::string modeCaveat(PermissionMode mode);
// The five health checks of a ready machine that the previews show.
std::vector<Check> healthSample();
}  // namespace AddHostRules

class AddHostModel : public QObject {
    Q_OBJECT
public:
    // Puts the prompt on the clipboard; tests hand in their own.
    using Copy = std::function<void(const std::string&)>;

    AddHostModel(TolvaneStore& store, std::string previewState = {}, Copy copy = {}, QObject* parent = nullptr);

    // The form, as typed.
    std::string runtime = "claude";
    std::string hint;
    std::string id;
    std::string ssh;
    std::string label;

    bool manual() const { return manual_; }
    void setManual(bool on);
    PermissionMode mode() const { return mode_; }
    // Choosing a mode always empties the typed confirmation.
    void setMode(PermissionMode mode);
    const std::string& typed() const { return typed_; }
    void setTyped(std::string typed);
    // Edits of the plain text fields.
    void edited();

    const std::vector<Check>& checks() const { return checks_; }
    const std::optional<SheetError>& error() const { return error_; }
    bool busy() const { return busy_; }
    bool copied() const { return copied_; }
    bool added() const { return added_; }

    bool idValid() const;
    std::optional<std::string> idError() const;
    bool valid() const;
    std::optional<std::string> disabledReason() const;
    std::string title() const;
    std::string confirmLabel() const;
    std::vector<std::string> addArguments() const;

    QCoro::Task<void> prepare(bool copy);
    QCoro::Task<void> add();
    QCoro::Task<void> recheck();
    // The primary button: the manual add while "Connect manually" is open, else the setup.
    void primary();
    void startRecheck();
    void applyPreview();

Q_SIGNALS:
    void changed();
    void dismissed();

private:
    void setError(const Envelope& reply, std::string message, std::string hint, const std::vector<std::string>& words);

    TolvaneStore& store_;
    std::string previewState_;
    Copy copy_;
    bool manual_ = false;
    PermissionMode mode_ = PermissionMode::ask;
    std::string typed_;
    std::vector<Check> checks_;
    std::optional<SheetError> error_;
    bool busy_ = false;
    bool copied_ = false;
    bool added_ = false;
};

}  // namespace tolvane
