#pragma once

// Plain stacks the host sheets and panes are built from; spacings are scaled by the zoom.

#include <QWidget>

class QBoxLayout;

namespace tolvane {

// A widget with a margin-free vertical (or horizontal) box layout, spacing x z.
QWidget* hostColumn(double spacing, QWidget* parent = nullptr);
QWidget* hostRow(double spacing, QWidget* parent = nullptr);
QBoxLayout* boxOf(QWidget* stack);

}  // namespace tolvane
