#pragma once

// The History page: closed sessions of every host, newest first, to resume in a terminal or
// forget after a confirming second press.

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/DesignSystem/Controls/TMenu.h"
#include "Tolvane/Inbox/PageTable.h"
#include "Tolvane/Model/Envelope.h"
#include "Tolvane/Sidebar/PanelNav.h"

class QTableWidget;

namespace tolvane {

class ShellState;
class TolvaneStore;

class HistoryPane : public QWidget {
    Q_OBJECT
public:
    HistoryPane(TolvaneStore& store, ShellState& shell, QWidget* parent = nullptr);

    const std::vector<PanelNav::HistoryRow>& rows() const { return rows_; }
    QTableWidget* table() const { return table_.table; }
    std::vector<TMenuItem> menuItems(const PanelNav::HistoryRow& row);
    void resume(const PanelNav::HistoryRow& row);
    // The first press arms and shows a toast; a second one with the same message within 4 s
    // forgets.
    void forget(const PanelNav::HistoryRow& row);
    void primary(const std::string& rowID);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void fill();
    // The Resume and Forget buttons of the row with `rowID`.
    QWidget* actionsCell(const std::string& rowID, bool resumable, const QString& session);
    // The row with that id as listed now, or none.
    const PanelNav::HistoryRow* listed(const std::string& rowID) const;
    static QCoro::Task<void> resumeTask(QPointer<HistoryPane> self, TolvaneStore* store, ShellState* shell,
                                        PanelNav::HistoryRow row);
    // Runs a row's command; where the backend's reply says no more than that it worked, the
    // toast names the session (`done`) rather than a bare "Done".
    static QCoro::Task<Envelope> runNamed(QPointer<TolvaneStore> store, std::vector<std::string> words,
                                          std::string host, std::string done);

    TolvaneStore& store_;
    ShellState& shell_;
    std::vector<PanelNav::HistoryRow> rows_;
    PageTable table_;
};

}  // namespace tolvane
