#pragma once

// Stand-ins for the views of subsystems not built yet (setup, settings, palette), taking the
// same inputs as the views that replace them.

#include <QWidget>

class QLabel;

namespace tolvane {

class ShellState;
class TolvaneStore;

// The first-run setup screen at a step.
QWidget* makeOnboarding(int step, QWidget* parent = nullptr);
// The settings panes.
QWidget* makeSettingsView(QWidget* parent = nullptr);

// The command palette's card over its own backdrop; a click on the backdrop closes it.
class CommandPaletteView : public QWidget {
    Q_OBJECT
public:
    CommandPaletteView(TolvaneStore& store, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    TolvaneStore& store_;
    QWidget* card_;
};

}  // namespace tolvane
