#pragma once

// The confirmation before a machine leaves the inventory ("host rm --force"); this Mac cannot
// be removed.

#include <QPointer>
#include <functional>
#include <memory>

#include "Tolvane/DesignSystem/Surfaces/Sheet.h"
#include "Tolvane/Model/Inventory.h"

namespace tolvane {

class TolvaneStore;

class RemoveHostSheet : public TSheet {
    Q_OBJECT
public:
    // `dismiss` closes the sheet, whether cancelled or confirmed.
    RemoveHostSheet(InventoryHost host, TolvaneStore& store, std::function<void()> dismiss, QWidget* parent = nullptr);
    TSheetActions* actions() const { return actions_; }
    // Hands the removal to the store and closes at once.
    void confirm();

private:
    using Self = std::shared_ptr<QPointer<RemoveHostSheet>>;
    RemoveHostSheet(InventoryHost host, TolvaneStore& store, std::function<void()> dismiss, Self self, QWidget* parent);

    const InventoryHost host_;
    TolvaneStore& store_;
    std::function<void()> dismiss_;
    TSheetActions* actions_;
};

}  // namespace tolvane
