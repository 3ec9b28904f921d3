#pragma once

// Confirms bringing a frozen move back on its source: the destination is declared down and the
// move rolled back.

#include <functional>

#include "Tolvane/DesignSystem/Surfaces/Sheet.h"
#include "Tolvane/Model/Move.h"

namespace tolvane {

class TolvaneStore;

class BringBackSheet : public TSheet {
    Q_OBJECT
public:
    // `dismiss` closes the sheet.
    BringBackSheet(TolvaneStore& store, MoveRecord move, std::function<void()> dismiss, QWidget* parent = nullptr);
    // Runs `move rollback` (when the move names its id and destination) and closes.
    void confirm();
    TSheetActions* actions() const { return actions_; }

private:
    TolvaneStore& store_;
    MoveRecord move_;
    std::function<void()> dismiss_;
    TSheetActions* actions_ = nullptr;
};

}  // namespace tolvane
