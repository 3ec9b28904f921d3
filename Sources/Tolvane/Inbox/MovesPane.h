#pragma once

// The Moves page: the moves the hosts report, those that need the operator first, with their
// actions in the row and in its context menu.

#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/DesignSystem/Controls/TMenu.h"
#include "Tolvane/Inbox/PageTable.h"
#include "Tolvane/Sidebar/PanelNav.h"

class QFontMetrics;
class QMenu;
class QTableWidget;

namespace tolvane {

class BringBackSheet;
class ShellState;
class TSheetStage;
class TolvaneStore;

class MovesPane : public QWidget {
    Q_OBJECT
public:
    MovesPane(TolvaneStore& store, ShellState& shell, QWidget* parent = nullptr);

    const std::vector<PanelNav::MoveRow>& rows() const { return rows_; }
    QTableWidget* table() const { return table_.table; }
    bool empty() const { return rows_.empty(); }
    // The context menu of a row.
    std::vector<TMenuItem> menuItems(const MoveRecord& move);
    // Row actions.
    void details(const MoveRecord& move);
    void resume(const MoveRecord& move);
    void retryRoute(const MoveRecord& move);
    void bringBack(const MoveRecord& move);
    void moveTo(const MoveRecord& move, const std::string& host);
    // The "Move options" menu of a rolled-back or frozen move: another host to send it to (a
    // submenu), or bringing it back; then its details.
    void fillMoveOptions(const MoveRecord& move, QMenu& menu);
    // The primary action (double click, Return) of a row id.
    void primary(const std::string& rowID);
    BringBackSheet* rollbackSheet() const;
    // "from → to" when it fits `width`, else "from →" over "to".
    static QString routeText(const QString& from, const QString& to, const QFontMetrics& metrics, int width);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Ctrl+Alt+B on a frozen move's row (the table's selected row, or the row of a focused
    // control) brings it back, as its "Bring Back…" entry does.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void fill();
    std::string cellKey(const MoveRecord& move) const;
    // Each route cell in the variant that fits the Route column.
    void fitRoutes();
    QWidget* actionsCell(const MoveRecord& move);

    TolvaneStore& store_;
    ShellState& shell_;
    std::vector<PanelNav::MoveRow> rows_;
    PageTable table_;
    TSheetStage* stage_;
};

}  // namespace tolvane
