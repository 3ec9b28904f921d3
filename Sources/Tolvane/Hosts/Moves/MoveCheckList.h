#pragma once

// The checks of a move preflight: open checks first by grade (the backend's order kept within
// a grade), each with its mark, headline and remedy, and the passed ones folded away.

#include <QWidget>
#include <vector>

#include "Tolvane/Model/Inventory.h"

namespace tolvane {

class MoveCheckList : public QWidget {
    Q_OBJECT
public:
    explicit MoveCheckList(const std::vector<Check>& checks, QWidget* parent = nullptr);
};

}  // namespace tolvane
