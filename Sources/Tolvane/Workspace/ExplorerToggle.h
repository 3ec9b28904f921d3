#pragma once

// The toolbar button that shows and hides the explorer; it follows the store's explorerOpen
// in its look and in what accessibility reads.

#include "Tolvane/DesignSystem/Controls/TIconButton.h"

namespace tolvane {

class TolvaneStore;

class ExplorerToggle : public TIconButton {
    Q_OBJECT
public:
    explicit ExplorerToggle(TolvaneStore& store, QWidget* parent = nullptr);

    QString accessibleValue() const override;

private:
    void sync();

    TolvaneStore& store_;
};

}  // namespace tolvane
