#pragma once

// Tab follows the screen: the focus stops under a widget in the order its layouts show them,
// put one after another in the window's tab chain. Qt appends every widget made later to the
// end of the chain, so a part built anew would otherwise be reached last.

#include <vector>

class QWidget;

namespace tolvane::FocusChain {

// The widgets under `root` (itself excluded) that take the focus at all, in the order of its
// layouts (depth first); children outside every layout follow their siblings unless hidden.
std::vector<QWidget*> inLayoutOrder(QWidget* root);
// Puts `widgets` in the tab chain one after another, right after `anchor`. Widgets that take
// no focus are skipped; `anchor` must take some (Qt chains no others).
void follow(QWidget* anchor, const std::vector<QWidget*>& widgets);
// The first of the widgets under `root`, in layout order, that Tab stops at now.
QWidget* firstStop(QWidget* root);

}  // namespace tolvane::FocusChain
