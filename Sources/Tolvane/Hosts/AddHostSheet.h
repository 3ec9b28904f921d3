#pragma once

// The add-a-machine sheet: an agent-guided setup (copy the setup prompt, or start an
// orchestrator with it) above a manual add over SSH, which turns into the new machine's health.

#include <QPointer>
#include <vector>

#include "Tolvane/DesignSystem/Surfaces/Sheet.h"
#include "Tolvane/Hosts/AddHostModel.h"

class QBoxLayout;
class QVBoxLayout;

namespace tolvane {

class TButton;
class TField;
class TRadioRow;

class AddHostSheet : public TSheet {
    Q_OBJECT
public:
    AddHostSheet(TolvaneStore& store, std::string previewState = {}, AddHostModel::Copy copy = {},
                 QWidget* parent = nullptr);

    AddHostModel& model() const { return *model_; }
    TSheetActions* actions() const { return actions_; }
    TButton* copyButton() const { return copy_; }
    TButton* recheckButton() const { return recheck_; }
    TField* idField() const { return idField_; }
    TField* confirmField() const { return confirm_; }
    const std::vector<TRadioRow*>& modeRows() const { return rows_; }
    // Rebuilds what follows the model; runs queued after every change.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    AddHostSheet(TolvaneStore& store, AddHostModel* model, QWidget* content, QWidget* footer, QWidget* parent);
    QWidget* buildAgentSection();
    QWidget* buildManualSection();
    void rebuildModes();
    void placeConfirm();
    void rebuildStatus();
    void rebuildFooter();
    void showHealth();
    // The sheet opens with the keys in the field a name is typed into: "Which machine?", or the
    // host id while the manual fields are open.
    void chooseFirstField();

    TolvaneStore& store_;
    AddHostModel* model_;
    QBoxLayout* contentBox_;
    QBoxLayout* footerBox_;
    QPointer<QWidget> entry_;
    QPointer<QWidget> status_;
    QPointer<QWidget> footerRow_;
    QPointer<QWidget> modes_;
    QBoxLayout* manualBox_ = nullptr;
    QPointer<TField> idField_;
    QPointer<TField> hintField_;
    QPointer<TField> confirm_;
    std::optional<PermissionMode> confirmMode_;
    QPointer<TButton> copy_;
    QPointer<TButton> recheck_;
    TSheetActions* actions_ = nullptr;
    std::vector<TRadioRow*> rows_;
    bool healthShown_ = false;
    bool previewed_ = false;
};

}  // namespace tolvane
