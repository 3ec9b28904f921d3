#pragma once

// One machine in the hosts table: name with the "this Mac" chip, SSH alias, permission badge,
// whether the status feed hears from it, backend version, and its "More" menu of actions.

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/Controls/ControlEnvironment.h"
#include "Tolvane/DesignSystem/Controls/TMenu.h"
#include "Tolvane/Model/Inventory.h"

namespace tolvane {

class TIconButton;
class TolvaneStore;

// The status cell of a machine, from its latest frame and the feed's staleness.
struct HostRowStatus {
    QString word;
    P::TokenName color;
    bool ring = false;  // a ring in the status colour, else a dot in `dot`
    P::TokenName dot = P::TokenName::text4;
};
HostRowStatus hostRowStatus(const TolvaneStore& store, const std::string& id);

class HostTableRow : public QWidget {
    Q_OBJECT
public:
    HostTableRow(TolvaneStore& store, InventoryHost host, bool doctorBusy, std::function<void()> onRemove,
                 std::function<void()> onDoctor, QWidget* parent = nullptr);

    // Permissions…, Update, Doctor, Remove…
    static std::vector<TMenuItem> items(TolvaneStore& store, const InventoryHost& host, bool doctorBusy,
                                        std::function<void()> onRemove, std::function<void()> onDoctor);
    std::vector<TMenuItem> items() const;

    const InventoryHost& host() const { return host_; }
    // A new record or frame: the cells follow, hover and menu state stay.
    void update(InventoryHost host, bool doctorBusy);
    void setHover(bool on);
    bool hovered() const { return hover_; }
    bool menuOpen() const { return menuOpen_; }
    void toggleMenu();
    TIconButton* moreButton() const { return more_; }
    // "Host", the ssh alias, … for accessibility: the cells' labels joined.
    QString accessibleText() const;
    QWidget* statusCell() const { return status_; }

    // The fixed columns after the host's, shared by the header row and every data row.
    enum class Column { ssh, permissions, status, version };
    static QString title(Column column);
    // The table's width for the column, widened where this font needs more room for a word
    // the column shows whole: its title, or any status word.
    static int width(Column column);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void rebuild();

    TolvaneStore& store_;
    InventoryHost host_;
    bool doctorBusy_;
    std::function<void()> onRemove_;
    std::function<void()> onDoctor_;
    bool hover_ = false;
    bool menuOpen_ = false;
    AnimatedFlag hoverLook_;
    QWidget* cells_ = nullptr;
    QWidget* status_ = nullptr;
    TIconButton* more_ = nullptr;
    QWidget* popup_ = nullptr;
};

}  // namespace tolvane
