#pragma once

// Every command of the shortcut table ends here: whether it can run now, and running it against
// the store; with the context the commands act on, stepping, answering and the two-press
// confirmation of commands that are hard to undo.

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Tolvane/Keyboard/Shortcuts.h"
#include "Tolvane/Model/Blocked.h"
#include "Tolvane/Model/Decision.h"
#include "Tolvane/Model/Unit.h"
#include "Tolvane/Store/Confirmation.h"
#include "Tolvane/Store/NeedsYou.h"

namespace tolvane {

class ShellState;
class TolvaneStore;

using HostUnit = std::pair<std::string, Unit>;

// What the commands reach above this layer or outside the store: the settings window, the
// tour, the evacuation snooze, the preview and the windows. Unset hooks do nothing.
struct ShellActionHooks {
    std::function<void(TolvaneStore&)> showSettings;
    std::function<void(TolvaneStore&)> hideSettings;
    std::function<void(TolvaneStore&, int stop)> startTour;
    std::function<void(double until)> snoozeEvacuation;
    std::function<bool()> previewOwnsKeys;
    std::function<void()> closeKeyWindow;
    // Whether the key being delivered is held past its first press: its repeats close nothing.
    std::function<bool()> keyHeld;
    std::function<void()> closeMainWindow;
    std::function<void(const QString&)> copyText;
    std::function<void(std::function<void()>)> later;  // the next turn of the main loop
    // Stands in for every command when it returns true (a recorder in tests).
    std::function<bool(ShortcutID, int n)> performInstead;
};

namespace ShellActions {

ShellActionHooks& hooks();

// Runs the command; `n` is the digit of a ranged chord, 0 otherwise.
void perform(ShortcutID id, TolvaneStore& store, int n = 0);
void perform(ShortcutID id, TolvaneStore& store, ShellState& shell, int n = 0);
// Whether the command can run now.
bool enabled(ShortcutID id, const TolvaneStore& store);
bool enabled(ShortcutID id, const TolvaneStore& store, const ShellState& shell);

// ---- Context ----
bool chatLive(const TolvaneStore& store);
bool draftOpen(const TolvaneStore& store);
std::optional<HostUnit> currentUnit(const TolvaneStore& store, const ShellState& shell);
std::optional<HostUnit> currentUnit(const TolvaneStore& store);
std::optional<std::string> currentHost(const TolvaneStore& store, const ShellState& shell);
// The Needs-you item the keys address: the one the pane shows as current, under the sidebar's
// filter.
std::optional<std::string> currentItemID(const TolvaneStore& store, const ShellState& shell);
std::optional<NeedsItem> currentAnswerItem(const TolvaneStore& store, const ShellState& shell);
bool canAcceptCurrent(const TolvaneStore& store, const ShellState& shell);
std::optional<std::string> lastReply(const TolvaneStore& store);
// Open decisions without a machine action, not moving or of unknown delivery, with a recommendation.
std::vector<std::pair<std::string, Decision>> recommendations(const TolvaneStore& store);
// What Accept All sends: the recommendations whose answer is not already on its way.
std::vector<std::pair<std::string, Decision>> acceptable(const TolvaneStore& store);
// The units of the sidebar, in its order.
std::vector<HostUnit> visibleUnits(const TolvaneStore& store);

// ---- Stepping and answering ----
void step(TolvaneStore& store, ShellState& shell, int delta);
void stepDecision(TolvaneStore& store, ShellState& shell, int delta);
void answerCurrent(TolvaneStore& store, ShellState& shell, std::optional<int> option);
// A decision's options that a digit numbers: all but those equal to the recommendation
// (trimmed, case-insensitive).
std::vector<std::string> numberedOptions(const Decision& decision);

// Runs "doctor" on the host and opens the checks sheet with its checks (none when the reply
// carries no report).
void runDoctor(TolvaneStore& store, const std::string& host);

}  // namespace ShellActions

}  // namespace tolvane
