#pragma once

// Tab follows the screen: the focus stops under a widget in the order its layouts show them,
// put one after another in the window's tab chain. Qt appends every widget made later to the
// end of the chain, so a part built anew would otherwise be reached last.

#include <QString>
#include <optional>
#include <vector>

class QWidget;

namespace tolvane::FocusChain {

// Where the focus stands inside a part that is about to be built anew: the control's class, its
// accessible name, and which it is among the part's controls of that class with that name, and of
// that class at all.
struct Spot {
    const char* className = nullptr;
    QString name;
    int ordinal = 0;       // among those of the class and name
    int classOrdinal = 0;  // among those of the class
};
// The spot of `focused` under `part`; none when `part` does not hold it.
// With `shownOnly`, controls hidden on purpose (themselves or a parent) do not count: a part being
// replaced may still be under the same parent, hidden until its deferred delete.
std::optional<Spot> spotOf(const QWidget* part, const QWidget* focused, bool shownOnly = false);
// The control at that spot under a part built the same way: by class and name, else (a label that
// changed, "On" for "Off") by class alone; null when there is none.
QWidget* atSpot(QWidget* part, const Spot& spot, bool shownOnly = false);

// The widgets under `root` (itself excluded) that take the focus at all, in the order of its
// layouts (depth first); children outside every layout follow their siblings unless hidden.
std::vector<QWidget*> inLayoutOrder(QWidget* root);
// Puts `widgets` in the tab chain one after another, right after `anchor`. Widgets that take
// no focus are skipped; `anchor` must take some (Qt chains no others).
void follow(QWidget* anchor, const std::vector<QWidget*>& widgets);
// The first of the widgets under `root`, in layout order, that Tab stops at now.
QWidget* firstStop(QWidget* root);

// Parts that stand in for one another at one place of a screen (a composer and the read-only
// footer that replaces it) carry the same place name: when the one with the keys goes, the keys
// go to the other.
void setPlace(QWidget* part, const char* place);
QString placeOf(const QWidget* part);

}  // namespace tolvane::FocusChain
