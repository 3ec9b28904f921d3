#pragma once

// Stand-ins for the views of subsystems not built yet (setup, settings), taking the same
// inputs as the views that replace them.

#include <QWidget>

class QLabel;

namespace tolvane {

class ShellState;
class TolvaneStore;

// The first-run setup screen at a step.
QWidget* makeOnboarding(int step, QWidget* parent = nullptr);
// The settings panes.
QWidget* makeSettingsView(QWidget* parent = nullptr);

}  // namespace tolvane
