/*
 * Builds bare box-layout stacks and hands back their layout for filling.
 */
#include "Tolvane/Hosts/HostLayouts.h"

#include <QBoxLayout>

#include "Tolvane/DesignSystem/ZoomState.h"

namespace tolvane {

namespace {

QWidget* hostStack(QBoxLayout::Direction direction, double spacing, QWidget* parent) {
    auto* widget = new QWidget(parent);
    auto* box = new QBoxLayout(direction, widget);
    box->setContentsMargins(0, 0, 0, 0);
    // Cut to a whole number: 6 at zoom 1.25 is 7.5, so 7.
    box->setSpacing(int(spacing * z()));
    return widget;
}

}  // namespace

QWidget* hostColumn(double spacing, QWidget* parent) { return hostStack(QBoxLayout::TopToBottom, spacing, parent); }
QWidget* hostRow(double spacing, QWidget* parent) { return hostStack(QBoxLayout::LeftToRight, spacing, parent); }
// Unchecked cast: stack must carry a QBoxLayout, as those from hostColumn() and hostRow() do.
QBoxLayout* boxOf(QWidget* stack) { return static_cast<QBoxLayout*>(stack->layout()); }

}  // namespace tolvane
