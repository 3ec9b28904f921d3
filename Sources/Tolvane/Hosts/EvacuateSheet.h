#pragma once

// The sheet that empties one host: the backend's dry-run plan of where each unit goes or why
// it stays, when the moves start, whether orchestrators go too, and the detached start.

#include <QPointer>

#include "Tolvane/DesignSystem/Surfaces/Sheet.h"
#include "Tolvane/Hosts/EvacuateModel.h"

class QBoxLayout;
class QVBoxLayout;

namespace tolvane {

class TSegmented;
class TSwitch;

class EvacuateSheet : public TSheet {
    Q_OBJECT
public:
    EvacuateSheet(std::string host, TolvaneStore& store, QWidget* parent = nullptr);

    EvacuateModel& model() const { return *model_; }
    TSheetActions* actions() const { return actions_; }
    TSwitch* includeSwitch() const { return include_; }
    TSegmented* whenControl() const { return when_; }
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    EvacuateSheet(std::string host, TolvaneStore& store, QWidget* content, QWidget* footer, QWidget* parent);
    QWidget* buildPlan();

    TolvaneStore& store_;
    EvacuateModel* model_;
    QBoxLayout* contentBox_;
    QBoxLayout* footerBox_;
    QPointer<QWidget> plan_;
    QPointer<QWidget> error_;
    TSwitch* include_ = nullptr;
    TSegmented* when_ = nullptr;
    TSheetActions* actions_ = nullptr;
    bool started_ = false;
};

}  // namespace tolvane
