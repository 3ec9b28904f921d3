#include "Tolvane/DesignSystem/ScrollAnchor.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QFocusEvent>
#include <QLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <algorithm>

namespace tolvane {

ScrollAnchor ScrollAnchor::capture(int value, int view, const std::vector<Row>& rows) {
    ScrollAnchor anchor;
    anchor.atTop_ = value <= 0;
    const int bottom = value + std::max(view, 1);
    for (const Row& row : rows) {
        if (row.top + row.height <= value || row.top >= bottom) continue;
        anchor.rows_.push_back({row.id, row.top - value, row.height});
    }
    return anchor;
}

ScrollAnchor ScrollAnchor::capture(const QScrollBar& bar, const std::vector<Row>& rows) {
    return capture(bar.value(), bar.pageStep(), rows);
}

std::optional<int> ScrollAnchor::pointerY(const QWidget& viewport) {
    if (!viewport.isVisible() || !viewport.testAttribute(Qt::WA_UnderMouse)) return std::nullopt;
    const QPoint at = viewport.mapFromGlobal(QCursor::pos());
    if (!viewport.rect().contains(at)) return std::nullopt;
    return at.y();
}

std::optional<int> ScrollAnchor::value(const TopOf& topOf, std::optional<int> pointer) const {
    if (pointer) {
        for (const Row& row : rows_) {
            if (*pointer < row.top || *pointer >= row.top + row.height) continue;
            if (const auto top = topOf(row.id)) return *top - row.top;
        }
    }
    if (atTop_) return std::nullopt;
    for (const Row& row : rows_)
        if (const auto top = topOf(row.id)) return *top - row.top;
    return std::nullopt;
}

bool ScrollAnchor::restore(QScrollBar& bar, const TopOf& topOf, std::optional<int> pointer) const {
    const auto wanted = value(topOf, pointer);
    if (!wanted) return false;
    bar.setValue(std::clamp(*wanted, bar.minimum(), bar.maximum()));
    return true;
}

std::vector<ScrollAnchor::Row> ScrollAnchor::tableRows(const QTableWidget& table,
                                                       const std::function<std::string(int row)>& idOf) {
    std::vector<Row> rows;
    const bool pixels = table.verticalScrollMode() == QAbstractItemView::ScrollPerPixel;
    const int value = table.verticalScrollBar()->value();
    rows.reserve(size_t(std::max(table.rowCount(), 0)));
    for (int r = 0; r < table.rowCount(); ++r) {
        if (pixels) rows.push_back({idOf(r), table.rowViewportPosition(r) + value, table.rowHeight(r)});
        else rows.push_back({idOf(r), r, 1});
    }
    return rows;
}

void ScrollAnchor::keepTable(QTableWidget& table, const std::function<std::string(int row)>& idOf,
                             const std::function<void()>& rebuild) {
    QScrollBar& bar = *table.verticalScrollBar();
    std::optional<int> pointer = pointerY(*table.viewport());
    // At the top with the pointer elsewhere the list stays at the top: nothing to keep.
    if (bar.value() == bar.minimum() && !pointer) {
        rebuild();
        return;
    }
    const bool pixels = table.verticalScrollMode() == QAbstractItemView::ScrollPerPixel;
    const ScrollAnchor anchor = capture(bar, tableRows(table, idOf));
    // By row, the pointer stands in the row under it, counted from the first row in view.
    if (pointer && !pixels) {
        const int row = table.rowAt(*pointer);
        pointer = row >= 0 ? std::optional(row - bar.value()) : std::nullopt;
    }
    rebuild();
    if (anchor.empty()) return;
    // The bar's range follows the new rows once the view has laid them out.
    table.doItemsLayout();
    const auto rows = tableRows(table, idOf);
    anchor.restore(
        bar,
        [&rows](const std::string& id) -> std::optional<int> {
            for (const Row& row : rows)
                if (row.id == id) return row.top;
            return std::nullopt;
        },
        pointer);
}

namespace {

// Scrolls the areas `widget` lies in, innermost first, until it shows; a control larger than
// the view shows its top.
void bringIntoView(QWidget* widget) {
    for (QWidget* up = widget->parentWidget(); up && !up->isWindow(); up = up->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(up);
        if (!area || !area->widget() || !area->widget()->isAncestorOf(widget)) continue;
        const QRect in(widget->mapTo(area->viewport(), QPoint()), widget->size());
        if (area->viewport()->rect().contains(in)) continue;
        area->ensureWidgetVisible(widget, 0, std::min(8, std::max(0, (area->viewport()->height() - in.height()) / 2)));
    }
}

// A control the pointer pressed is where the pointer is: nothing scrolls under it.
class FocusInView final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn && static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->isVisible() && widget == QApplication::focusWidget()) bringIntoView(widget);
        }
        return false;
    }
};

}  // namespace

void keepFocusInView() {
    static QPointer<QObject> watching;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (watching || !app) return;
    watching = new FocusInView(app);
    app->installEventFilter(watching);
}

// ---- ScrollAnchorKeeper ----

ScrollAnchorKeeper::ScrollAnchorKeeper(QScrollArea* area, RowsOf rows, ScrollAnchor::TopOf topOf)
    : QObject(area), area_(area), rowsOf_(std::move(rows)), topOf_(std::move(topOf)) {
    QScrollBar* bar = area->verticalScrollBar();
    // While the anchor waits for room (the bar's range not grown yet), a value the range forces
    // is no new anchor; the user's own scrolling always is.
    connect(bar, &QScrollBar::actionTriggered, this, [this] { waiting_ = false; });
    connect(bar, &QScrollBar::valueChanged, this, [this] {
        if (!restoring_ && !waiting_) capture();
    });
    if (area->widget()) area->widget()->installEventFilter(this);
    area->installEventFilter(this);
    if (area->isVisible()) restingAt_ = QCursor::pos();
}

std::optional<int> ScrollAnchorKeeper::heldY() {
    QWidget* viewport = area_->viewport();
    if (!pointerMoved_ && restingAt_ && QCursor::pos() != *restingAt_) pointerMoved_ = true;
    if (pointerMoved_) {
        if (const auto y = ScrollAnchor::pointerY(*viewport)) return y;
    }
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !area_->widget() || !area_->widget()->isAncestorOf(focus)) return std::nullopt;
    const int y = focus->mapTo(viewport, QPoint(0, focus->height() / 2)).y();
    if (y < 0 || y >= viewport->height()) return std::nullopt;
    return y;
}

void ScrollAnchorKeeper::capture() {
    if (!area_) return;
    anchor_ = ScrollAnchor::capture(*area_->verticalScrollBar(), rowsOf_());
    waiting_ = false;
}

void ScrollAnchorKeeper::put() {
    if (!area_ || anchor_.empty()) return;
    QScrollBar& bar = *area_->verticalScrollBar();
    const auto wanted = anchor_.value(topOf_, heldY());
    if (!wanted) return capture();
    restoring_ = true;
    bar.setValue(std::clamp(*wanted, bar.minimum(), bar.maximum()));
    restoring_ = false;
    waiting_ = bar.value() != *wanted;
    // The rows kept in place may leave the focused control outside the view (a card above it
    // grew): it comes back into view.
    if (QWidget* focus = QApplication::focusWidget();
        focus && area_->widget() && area_->widget()->isAncestorOf(focus)) {
        restoring_ = true;
        bringIntoView(focus);
        restoring_ = false;
    }
    if (!waiting_) capture();
}

void ScrollAnchorKeeper::restore() {
    if (!area_) return;
    // The layouts the change asked for, now, down to the rows; then the scroll area sizes its
    // content and its range.
    for (int round = 0; round < 4; ++round) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(area_, &request);
    if (anchor_.empty()) return capture();
    put();
}

bool ScrollAnchorKeeper::eventFilter(QObject* watched, QEvent* event) {
    // The area is looked at for these two events only: while it is being destroyed (the events
    // its children send as they go) it is a scroll area no more.
    const auto type = event->type();
    if (type != QEvent::Show && type != QEvent::Resize) return false;
    if (area_ && watched == area_ && type == QEvent::Show && !restingAt_) restingAt_ = QCursor::pos();
    // The content was laid out anew: its layout has placed the rows by now.
    if (area_ && watched == area_->widget() && type == QEvent::Resize && !restoring_) put();
    return false;
}

}  // namespace tolvane

#include "moc_ScrollAnchor.cpp"
