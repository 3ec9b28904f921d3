#pragma once

// The sheet in which the operator confirms moving one unit to another host: when it moves,
// the destination's permissions, what the preflight says travels and stays, the checks, and
// the Move button that the preflight enables.

#include <QPointer>
#include <vector>

#include "Tolvane/DesignSystem/Surfaces/Sheet.h"
#include "Tolvane/Hosts/Moves/MoveSheetModel.h"

class QVBoxLayout;

namespace tolvane {

class TCheck;
class TSegmented;
class TSheetStage;

class MoveSheet : public TSheet {
    Q_OBJECT
public:
    MoveSheet(PendingMove pending, TolvaneStore& store, QWidget* parent = nullptr);

    MoveSheetModel& model() const { return *model_; }
    TSheetActions* actions() const { return actions_; }
    TButton* checkAgainButton() const { return checkAgain_; }
    TSegmented* whenControl() const { return when_; }
    const std::vector<TCheck*>& leaveToggles() const { return toggles_; }
    // The destination's permissions sheet while it is open over this one.
    TSheet* permissionsSheet() const;
    void openPermissions();
    // Rebuilds the parts that follow the model; runs queued after every change.
    void refresh();

    // The plan sections of a report.
    static QWidget* carries(const MovePlan& movePlan);
    QWidget* leaves(const MovePlan& movePlan);
    static QWidget* plan(const MovePlan& movePlan);

protected:
    void showEvent(QShowEvent* event) override;

private:
    MoveSheet(PendingMove pending, TolvaneStore& store, QWidget* content, QWidget* footer, QWidget* parent);
    QWidget* buildContent();
    void refreshFooter();
    // The Move button shows busy: the move runs, or the first preflight has no report yet.
    bool moveBusy() const;
    void closePermissions();

    TolvaneStore& store_;
    MoveSheetModel* model_;
    QVBoxLayout* contentBox_;
    QVBoxLayout* footerBox_;
    QPointer<QWidget> body_;
    TSheetActions* actions_ = nullptr;
    TButton* checkAgain_ = nullptr;
    TSegmented* when_ = nullptr;
    std::vector<TCheck*> toggles_;
    QPointer<TSheetStage> permissionsStage_;
    bool started_ = false;
};

}  // namespace tolvane
