#pragma once

// The sheet in which the operator changes the permission mode of one host: the three modes,
// the units the change affects, when it applies, a typed confirmation and the undo offer.

#include <QPointer>

#include "Tolvane/DesignSystem/Controls/TField.h"
#include "Tolvane/DesignSystem/Surfaces/Sheet.h"
#include "Tolvane/Hosts/PermissionsModel.h"

class QVBoxLayout;

namespace tolvane {

class TRadioRow;

class PermissionsSheet : public TSheet {
    Q_OBJECT
public:
    // `onClose` closes the sheet; without one it clears the store's sheet (a sheet shown over
    // another sheet closes only itself).
    PermissionsSheet(PermissionChange change, TolvaneStore& store, QWidget* parent = nullptr,
                     std::function<void()> onClose = {});

    PermissionsModel& model() const { return *model_; }
    TSheetActions* actions() const { return actions_; }
    TField* confirmField() const { return field_; }
    const std::vector<TRadioRow*>& modeRows() const { return rows_; }
    // Rebuilds the parts that follow the model; runs queued after every change.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    PermissionsSheet(PermissionChange change, TolvaneStore& store, QWidget* content, QWidget* footer, QWidget* parent,
                     std::function<void()> onClose);
    QWidget* buildTop();
    QWidget* buildUndoOffer();
    void placeField();

    TolvaneStore& store_;
    std::function<void()> close_;
    PermissionsModel* model_;
    QVBoxLayout* contentBox_;
    QVBoxLayout* footerBox_;
    QPointer<QWidget> top_;
    QPointer<QWidget> errorBlock_;
    QPointer<TField> field_;
    std::optional<PermissionMode> fieldMode_;
    TSheetActions* actions_ = nullptr;
    std::vector<TRadioRow*> rows_;
    bool started_ = false;
};

}  // namespace tolvane
