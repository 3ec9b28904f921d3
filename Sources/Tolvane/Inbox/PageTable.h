#pragma once

// The table of an Inbox page of rows (History, Moves): the table in its finish, the page's
// empty state in their place while there are no rows, its context menu and activation, and a
// rebuild that follows the store.

#include <QString>
#include <functional>
#include <vector>

#include "Tolvane/DesignSystem/Controls/TMenu.h"

class QTableWidget;
class QWidget;

namespace tolvane {

class ShellState;
class TolvaneStore;

struct PageTableColumn {
    QString title;
    int width;
};

struct PageTable {
    QTableWidget* table = nullptr;
    QWidget* finish = nullptr;
    QWidget* emptyState = nullptr;

    // Sizes the table to `rows` rows and shows it, or the empty state when there are none.
    void setRows(int rows) const;
};

namespace PageTables {

// Lays the table out in `page`, 20 pt in from its edges: one row selected at a time, no row
// numbers, the last column stretched. A context-menu request shows `menu` of the row under
// the pointer (nothing when it gives no items); activating a row (double click, Return)
// calls `activated` with its index.
PageTable make(QWidget* page, const std::vector<PageTableColumn>& columns, const QString& emptyText,
               std::function<std::vector<TMenuItem>(int row)> menu, std::function<void(int row)> activated);

// Calls `rebuild` once, on the next turn of the event loop, after any run of changes to the
// store's frames or inventory or to the filter text.
void rebuildOnChanges(QWidget* page, TolvaneStore& store, ShellState& shell, std::function<void()> rebuild);

}  // namespace PageTables

}  // namespace tolvane
