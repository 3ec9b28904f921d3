#pragma once

// The toolbar's actions button of the shown unit: its menu (explorer, details, restart, moves,
// stop, close to history) and the unit's details popover, the panel of the sidebar row's Details.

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

    TermTarget term_;
    Unit unit_;
    TolvaneStore& store_;
    ShellState& shell_;
    TIconButton* button_;
    QPointer<TPopover> menu_;
    QPointer<TPopover> detailsPopover_;
    bool actionsOpen_ = false;
    bool details_ = false;
    LogSink log_ = SystemLog::sink();
};

}  // namespace tolvane
