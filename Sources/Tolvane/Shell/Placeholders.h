#pragma once

// The setup screen and the settings content, built with the shell's own brand views.

#include <QWidget>

namespace tolvane {

class TolvaneStore;

// The first-run setup screen at a step.
QWidget* makeOnboarding(TolvaneStore& store, int step, QWidget* parent = nullptr);
// The settings panes.
QWidget* makeSettingsView(TolvaneStore& store, QWidget* parent = nullptr);

}  // namespace tolvane
