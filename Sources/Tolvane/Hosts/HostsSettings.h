#pragma once

// The Hosts pane of the settings window: a table of every machine the backend knows, one
// section per machine (sessions at once, runtime sign-ins), "Add…", and an empty state.

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Model/Inventory.h"

class QVBoxLayout;

namespace tolvane {

class HostSlotsRow;
class HostTableRow;
class TSheetStage;
class TolvaneStore;

class HostsSettings : public QWidget {
    Q_OBJECT
public:
    explicit HostsSettings(TolvaneStore& store, QWidget* parent = nullptr);

    // The inventory entries that have an id, in inventory order.
    static std::vector<InventoryHost> listed(const TolvaneStore& store);
    // A column title: micro style, text3, one line.
    static QWidget* header(const QString& title);

    HostTableRow* row(const std::string& id) const;
    HostSlotsRow* slotsRow(const std::string& id) const;
    bool empty() const { return rows_.empty(); }
    const std::optional<InventoryHost>& removing() const { return removing_; }
    void setRemoving(std::optional<InventoryHost> host);
    const std::optional<std::string>& doctorBusy() const { return doctorBusy_; }
    // Runs the doctor for one machine and opens the checks sheet with its checks.
    QCoro::Task<void> doctor(std::string id);
    TSheetStage* stage() const { return stage_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void reload();
    void refreshRows();
    QWidget* buildTable(const std::vector<InventoryHost>& hosts);
    QWidget* buildSection(const InventoryHost& host);

    TolvaneStore& store_;
    QVBoxLayout* box_;
    QPointer<QWidget> body_;
    std::vector<std::string> ids_;
    std::map<std::string, QPointer<HostTableRow>> rows_;
    std::map<std::string, QPointer<HostSlotsRow>> slots_;
    std::optional<InventoryHost> removing_;
    std::optional<std::string> doctorBusy_;
    TSheetStage* stage_;
};

}  // namespace tolvane
