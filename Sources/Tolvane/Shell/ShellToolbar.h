#pragma once

// The main window's toolbar: the draft's Chat / Terminal switch, the selected unit's switch,
// menu and Stop, "Accept all", the New chooser, search and the explorer toggle.

#include <QToolBar>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Keyboard/Shortcuts.h"
#include "Tolvane/Model/Unit.h"
#include "Tolvane/Store/TermTarget.h"

namespace tolvane {

class ShellState;
class TolvaneStore;

// What the toolbar shows, derived from the store and the window state.
struct ToolbarModel {
    bool draftSwitch = false;        // a draft without a target
    bool draftBusy = false;          // the draft's own launch is under way
    std::optional<TermTarget> term;  // the selected target
    bool unitSwitch = false;         // not for panes
    bool terminalMode = false;       // the switch reads "Terminal"
    std::optional<Unit> unit;        // the unit matching the target: its menu
    bool stop = false;               // in terminal view of a matched unit
    std::optional<int> acceptAll;    // the count, with two or more recommendations
    bool newEnabled = true;          // off while a launch is busy
    bool explorer = false;           // while a target is selected
    double zoom = 1;                 // the switches' widths follow it
};

ToolbarModel toolbarModel(const TolvaneStore& store, const ShellState& shell);
// Whether the toolbar built for `shown` still fits `next`; the unit menu follows the unit's
// frames itself, so a change of the unit other than its name keeps an open menu open.
bool sameToolbar(const ToolbarModel& shown, const ToolbarModel& next);

class ShellToolbar : public QToolBar {
    Q_OBJECT
public:
    ShellToolbar(TolvaneStore& store, ShellState& shell, QWidget* parent = nullptr);
    const ToolbarModel& model() const { return model_; }
    void rebuild();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void add(QWidget* widget);
    // A control's tooltip (and its name, when `named`) names the keys of `id` where the keys
    // are, and follows them.
    void hint(QWidget* widget, QString help, ShortcutID id, bool named = false);
    void showKeys();
    std::vector<std::function<void()>> hints_;
    // While a sheet or the palette is open the toolbar lies under their scrim: a click there
    // reaches no control (it closes the palette, as a click beside its card does).
    void refreshShield();
    QWidget* shield_ = nullptr;
    TolvaneStore& store_;
    QWidget* content_ = nullptr;
    ShellState& shell_;
    ToolbarModel model_;
    bool pending_ = false;
};

}  // namespace tolvane
