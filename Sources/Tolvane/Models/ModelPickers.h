#pragma once

// The sheet that changes a running unit's model, provider, effort and context limit, with the
// moment the change takes effect.

#include <QCoroTask>
#include <QPointer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Bridge/CLICommands.h"
#include "Tolvane/DesignSystem/Surfaces/Sheet.h"
#include "Tolvane/Model/Envelope.h"
#include "Tolvane/Model/ModelSelection.h"
#include "Tolvane/Model/Models.h"
#include "Tolvane/Model/Unit.h"

class QVBoxLayout;

namespace tolvane {

class ModelControls;
class TolvaneStore;

class ModelPickers : public TSheet {
    Q_OBJECT
public:
    ModelPickers(TolvaneStore& store, std::string host, Unit unit, std::function<void()> dismiss,
                 QWidget* parent = nullptr);

    // Loads the roster and the unit's settings (once, when the sheet is made).
    QCoro::Task<void> load();
    // Runs `set` with the changed options; closes on success.
    QCoro::Task<void> save();

    bool loaded() const { return loaded_; }
    bool busy() const { return busy_; }
    const ModelSelection& selection() const { return selection_; }
    void setSelection(const ModelSelection& selection);
    const std::string& apply() const { return apply_; }
    void setApply(std::string apply);
    const std::optional<Envelope>& error() const { return error_; }
    // The `set` line; a unit or value that would read as an option gives a failure.
    CLICommands::Line argv() const;
    QString infoText() const;
    ModelControls* controls() const { return controls_; }
    TSheetActions* actions() const { return actions_; }

private:
    void refresh();
    std::string runtime() const;

    TolvaneStore& store_;
    std::string host_;
    Unit unit_;
    std::function<void()> dismiss_;
    ModelSelection selection_;
    ModelSelection original_;
    std::vector<ModelEntry> models_;
    bool busy_ = false;
    bool loaded_ = false;
    std::string apply_ = "idle";
    std::optional<Envelope> error_;
    QWidget* content_ = nullptr;
    QWidget* body_ = nullptr;
    ModelControls* controls_ = nullptr;
    TSheetActions* actions_ = nullptr;
};

}  // namespace tolvane
