#pragma once

// The toolbar's actions button of the shown unit: its menu (explorer, details, restart, moves,
// stop, close to history) and the unit's details popover, the panel of the sidebar row's Details.
// Both read the unit's latest record from the store and follow its frames while open.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

#include "Tolvane/DesignSystem/Controls/TMenu.h"
#include "Tolvane/Model/Unit.h"
#include "Tolvane/Platform/SystemLog.h"
#include "Tolvane/Store/TermTarget.h"

namespace tolvane {

class ShellState;
class TIconButton;
class TPopover;
class TolvaneStore;

class ChatUnitMenu : public QWidget {
    Q_OBJECT
public:
    ChatUnitMenu(TermTarget term, Unit unit, TolvaneStore& store, ShellState& shell, QWidget* parent = nullptr);

    static std::vector<TMenuItem> items(const TermTarget& term, const Unit& unit, TolvaneStore& store,
                                        std::function<void()> details);

    bool actionsOpen() const { return actionsOpen_; }
    bool detailsOpen() const { return details_; }
    void setActionsOpen(bool open);
    void setDetailsOpen(bool open);
    void setLogSink(LogSink sink) { log_ = std::move(sink); }
    TIconButton* button() const { return button_; }

private:
    void detailsRequested();
    // The unit's record of the latest frame; the last one seen while no frame lists it.
    const Unit& latest();
    void follow();
    void refresh();
    void refreshDetails();

    TermTarget term_;
    Unit unit_;
    TolvaneStore& store_;
    ShellState& shell_;
    TIconButton* button_;
    QPointer<TPopover> menu_;
    QPointer<TPopover> detailsPopover_;
    bool actionsOpen_ = false;
    bool details_ = false;
    bool following_ = false;
    // The session id the details were built with: "Copied" stands only for that one.
    std::optional<std::string> shownSession_;
    // The control whose keys the popover holds while a frame left it out of the details (Copy,
    // while a frame has no session id): it takes them back when it is shown again.
    QString waitingControl_;
    LogSink log_ = SystemLog::sink();
};

}  // namespace tolvane
