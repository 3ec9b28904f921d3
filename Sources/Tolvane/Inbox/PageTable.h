#pragma once

// The table of an Inbox page of rows (History, Moves): the table in its finish, the page's
// empty state in their place while there are no rows, its context menu and activation, and a
// rebuild that follows the store and keeps rows, their selection and their focused controls by
// the identity of what they show.

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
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

    // What the table shows and what the user chose, by row identity.
    struct Rows {
        std::vector<std::string> keys;        // per table row: its id, made unique
        std::optional<std::string> selected;  // the key the user selected, listed or not
        // Where the keys were handed when the focused row went, while nothing is selected: the
        // row now in its place, current but not chosen.
        std::optional<std::string> current;
        bool syncing = false;
    };
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();

    // Shows the rows `ids` name, in this order, and lets `fill` write their cells (table row i
    // is ids[i]). A row listed before keeps its place in the table's model, so its cell
    // widgets, selection and position in view go with it whatever comes or goes above; a row
    // that went is removed. The selection stays on the row the user chose, and is none while
    // that row is not listed. A focused control in a cell made anew gets the focus back in its
    // new cell. The empty state shows while there are no rows.
    void setRows(const std::vector<std::string>& ids, const std::function<void()>& fill) const;
    // The index of the selected row, while it is listed.
    std::optional<int> selectedRow() const;
    // The row the keys address: the row of the focused control in a cell, else the selected row.
    std::optional<int> keyRow() const;
    // Puts `make`'s widget in the cell unless the one there was made for the same `key`, so a
    // frame that changes nothing in a cell leaves its controls, focus and open menus alone.
    void keepCellWidget(int row, int column, const QString& key, const std::function<QWidget*()>& make) const;
};

namespace PageTables {

// Lays the table out in `page`, 20 pt in from its edges, named `name` for a screen reader: one
// row selected at a time, no row numbers, the last column stretched. A context-menu request shows `menu` of the row
// under the pointer (nothing when it gives no items); activating the selected row (double click, Return) calls
// `activated` with its index.
PageTable make(QWidget* page, const QString& name, const std::vector<PageTableColumn>& columns,
               const QString& emptyText, std::function<std::vector<TMenuItem>(int row)> menu,
               std::function<void(int row)> activated);

// Calls `rebuild` once, on the next turn of the event loop, after any run of changes to the
// store's frames or inventory or to the filter text.
void rebuildOnChanges(QWidget* page, TolvaneStore& store, ShellState& shell, std::function<void()> rebuild);

}  // namespace PageTables

}  // namespace tolvane
