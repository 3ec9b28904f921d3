#pragma once

// What the main window's root view derives from the store and the window state: its content,
// title, toast and sheet, and the selection after the terminal closes.

#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "Tolvane/DesignSystem/Surfaces/Toast.h"
#include "Tolvane/Store/AppSheet.h"
#include "Tolvane/Store/RowID.h"
#include "Tolvane/Store/Toast.h"

namespace tolvane {

class ShellState;
class TolvaneStore;

enum class RootContent { setup, settings, working };

namespace RootModel {

// The setup screen while a setup step is pending; the settings content at the tour's settings
// stop in mock mode; otherwise the working layout.
RootContent content(std::optional<int> onboarding, bool mock, std::optional<int> tourStep);
// "New <kind>" for a draft, else the selected terminal's title, else the sidebar page's name.
QString title(const TolvaneStore& store, const ShellState& shell);
QString pageName(SidebarPage page);
// The card for the store's toast: bad for errors, warn while a destructive shortcut is armed,
// else ok; the undo action before the retry, at most one.
TToastContent toast(const Toast& toast, bool armed, std::function<void()> undo, std::function<void()> close);
// The main window shows no sheet while the settings window is open.
std::optional<AppSheet> mainSheet(const TolvaneStore& store);
// With the terminal gone, a selected unit or pane row gives way to the page's own row.
std::optional<std::string> selectionAfterTerminalCleared(const std::optional<std::string>& selected, SidebarPage page);

}  // namespace RootModel

}  // namespace tolvane
