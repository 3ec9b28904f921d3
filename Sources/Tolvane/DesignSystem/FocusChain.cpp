/*
 * Walks widget trees for two jobs. One lists focusable widgets in layout order and links them into
 * the tab chain; the other records where the focus stands in a part and finds the matching control
 * in its rebuilt copy. The second goes by findChildren() order and not layout order, so spotOf()
 * and atSpot() must count by the same rules, including the same `shownOnly`.
 */
#include "Tolvane/DesignSystem/FocusChain.h"

#include <QLayout>
#include <QWidget>
#include <algorithm>

namespace tolvane::FocusChain {

namespace {

void visit(QWidget* widget, std::vector<QWidget*>& out, bool inLayout);

void visitLayout(QLayout* layout, std::vector<QWidget*>& out, std::vector<QWidget*>& seen) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* w = item->widget()) {
            seen.push_back(w);
            visit(w, out, true);
        } else if (QLayout* inner = item->layout()) {
            visitLayout(inner, out, seen);
        }
    }
}

void visitChildren(QWidget* parent, std::vector<QWidget*>& out) {
    std::vector<QWidget*> seen;
    // Layout items go first, in layout order; `seen` then keeps the loop over the children from
    // listing them twice.
    if (parent->layout()) visitLayout(parent->layout(), out, seen);
    for (QObject* child : parent->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w->isWindow() || std::ranges::find(seen, w) != seen.end()) continue;
        visit(w, out, false);
    }
}

// A hidden widget a layout holds keeps its place (it may show again, a send button that waits
// for text); one outside every layout is on its way out.
void visit(QWidget* widget, std::vector<QWidget*>& out, bool inLayout) {
    if (widget->isHidden() && !inLayout) return;
    // A widget with a focus proxy is left out, since the focus goes to the proxy, but its children
    // are still visited.
    if (widget->focusPolicy() != Qt::NoFocus && !widget->focusProxy()) out.push_back(widget);
    visitChildren(widget, out);
}

bool tabStop(const QWidget* w) {
    return (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisible() && !w->focusProxy();
}

// Hidden on purpose, itself or a parent under `part`: on its way out. A control made a moment ago
// is not shown yet either, but it is no one's to skip.
bool putAway(const QWidget* w, const QWidget* part) {
    for (; w && w != part; w = w->parentWidget()) {
        // Both flags are needed: show() sets the first one too, and a new widget that was never
        // shown carries the second.
        if (w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->testAttribute(Qt::WA_WState_Hidden)) return true;
    }
    return false;
}

}  // namespace

std::optional<Spot> spotOf(const QWidget* part, const QWidget* focused, bool shownOnly) {
    if (!part || !focused) return std::nullopt;
    // The class name points into the class's static meta-object, so it stays valid after the
    // widget is deleted.
    Spot spot{focused->metaObject()->className(), focused->accessibleName()};
    for (const QWidget* w : part->findChildren<QWidget*>()) {
        // Checked before the hidden test, so a focused control is found even when put away. The
        // ordinals count those before it: in buttons "On", "Off", "On" with the last focused,
        // `ordinal` is 1 and `classOrdinal` 2.
        if (w == focused) return spot;
        if (shownOnly && putAway(w, part)) continue;
        if (qstrcmp(w->metaObject()->className(), spot.className) != 0) continue;
        ++spot.classOrdinal;
        if (w->accessibleName() == spot.name) ++spot.ordinal;
    }
    return std::nullopt;
}

QWidget* atSpot(QWidget* part, const Spot& spot, bool shownOnly) {
    if (!part) return nullptr;
    int named = 0, counted = 0;
    QWidget* byClass = nullptr;
    for (QWidget* w : part->findChildren<QWidget*>()) {
        if (shownOnly && putAway(w, part)) continue;
        if (qstrcmp(w->metaObject()->className(), spot.className) != 0) continue;
        // `named` advances only on a matching name, because && stops before the increment
        // otherwise.
        if (w->accessibleName() == spot.name && named++ == spot.ordinal) return w;
        // Only remembered, since a later control may still match by name as well.
        if (counted++ == spot.classOrdinal) byClass = w;
    }
    return byClass;
}

std::vector<QWidget*> inLayoutOrder(QWidget* root) {
    std::vector<QWidget*> out;
    if (root) visitChildren(root, out);
    return out;
}

void follow(QWidget* anchor, const std::vector<QWidget*>& widgets) {
    QWidget* previous = anchor;
    for (QWidget* w : widgets) {
        // Skipped widgets leave `previous` alone, so the chain closes over them. With a null
        // anchor the first usable widget starts the chain.
        if (!w || w->focusPolicy() == Qt::NoFocus || w == previous) continue;
        if (previous) QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

QWidget* firstStop(QWidget* root) {
    const auto all = inLayoutOrder(root);
    const auto found = std::ranges::find_if(all, tabStop);
    return found == all.end() ? nullptr : *found;
}

void setPlace(QWidget* part, const char* place) {
    if (part) part->setProperty("tolvaneFocusPlace", QString::fromLatin1(place));
}

QString placeOf(const QWidget* part) { return part ? part->property("tolvaneFocusPlace").toString() : QString(); }

}  // namespace tolvane::FocusChain
