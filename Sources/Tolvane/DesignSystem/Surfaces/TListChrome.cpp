/*
 * Applies the palette, row height, header style and column widths to an item view it is attached
 * to. polish() runs at construction and on every zoom or theme change, while column widths are
 * also redone when the viewport resizes or the column count changes. Because these passes repeat,
 * most steps first compare with the current value. Sidebars skip the header and column steps, and
 * views without a header skip them too.
 */
#include "Tolvane/DesignSystem/Surfaces/TListChrome.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFontDatabase>
#include <QHeaderView>
#include <QListView>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTreeView>
#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/DesignSystem/ZoomState.h"

namespace tolvane {

namespace {

// Rows of one fixed height for views without a header to set it.
class RowHeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Set by applyRows(), which must lay the view out again after changing it.
    int height = 32;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(height);
        return s;
    }
};

QHeaderView* columnHeader(QAbstractItemView* view) {
    if (auto* table = qobject_cast<QTableView*>(view)) return table->horizontalHeader();
    if (auto* tree = qobject_cast<QTreeView*>(view)) return tree->header();
    return nullptr;
}

}  // namespace

TListChrome::TListChrome(QAbstractItemView* view, bool sidebar, std::optional<double> tableWidth)
    : QObject(view), view_(view), sidebar_(sidebar), tableWidth_(tableWidth) {
    // The viewport is watched rather than the view, because its width is what the columns fill and
    // a scroll bar can change it alone. This object is a child of the view and goes with it.
    view->viewport()->installEventFilter(this);
    connect(&ZoomState::shared(), &ZoomState::levelChanged, this, &TListChrome::polish);
    connect(&ThemeState::shared(), &ThemeState::revisionChanged, this, &TListChrome::polish);
    if (QHeaderView* header = columnHeader(view)) {
        // Forced, so new columns get their widths even if the remembered width and count would
        // match.
        connect(header, &QHeaderView::sectionCountChanged, this, [this] { applyColumns(true); });
    }
    polish();
}

double TListChrome::rowHeight(bool sidebar, double z) { return (sidebar ? 32.0 : 36.0) * z; }

// Splits a table's width by fixed shares that add up to 1, after taking off 32 and a gap of 16
// between columns. For 1000 and four columns 920 remain, giving 276, 156, 156 and 331. At least
// 240 is shared out, so a width of 100 gives 72, 40, 40 and 86. Other column counts have no shares
// and return nothing, as does a width that is zero, negative or not a number.
std::optional<std::vector<int>> TListChrome::columnWidths(double width, int columns) {
    static constexpr double four[] = {0.30, 0.17, 0.17, 0.36};
    static constexpr double five[] = {0.23, 0.19, 0.26, 0.12, 0.20};
    if (!(width > 0) || (columns != 4 && columns != 5)) return std::nullopt;
    const double available = std::max(width - 32 - 16.0 * (columns - 1), 240.0);
    std::vector<int> out;
    for (int i = 0; i < columns; ++i) {
        const double f = columns == 4 ? four[i] : five[i];
        out.push_back(static_cast<int>(std::min(10000.0, std::floor(available * f))));
    }
    return out;
}

// Without a value, the viewport's width is used again.
void TListChrome::setTableWidth(std::optional<double> width) {
    tableWidth_ = width;
    applyColumns(false);
}

void TListChrome::polish() {
    if (!view_) return;
    applyPalette();
    applyRows();
    if (!sidebar_) applyHeader();
    applyColumns(false);
}

void TListChrome::applyPalette() {
    using enum P::TokenName;
    QPalette pal = view_->palette();
    const QColor background = P::color(sidebar_ ? P::TokenName::sidebar : canvas);
    // All three groups get the same colours, so the list does not change when its window loses
    // focus.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Base, background);
        pal.setColor(group, QPalette::Window, background);
        pal.setColor(group, QPalette::Text, P::color(text));
        // Sidebar rows draw their own selection; a table's selected rows keep the theme's
        // unemphasised selection, with or without the focus.
        pal.setColor(group, QPalette::Highlight, sidebar_ ? QColor(Qt::transparent) : P::color(active));
        pal.setColor(group, QPalette::HighlightedText, P::color(text));
    }
    view_->setPalette(pal);
    view_->viewport()->setAutoFillBackground(true);
    if (view_->alternatingRowColors()) view_->setAlternatingRowColors(false);
    if (sidebar_) {
        view_->setFrameShape(QFrame::NoFrame);
        view_->setAttribute(Qt::WA_MacShowFocusRect, false);
        // The grid, indentation and spacing are set only when they differ, which spares a needless
        // layout or repaint on each polish.
        if (auto* table = qobject_cast<QTableView*>(view_.data()); table && table->showGrid())
            table->setShowGrid(false);
        if (auto* tree = qobject_cast<QTreeView*>(view_.data()); tree && tree->indentation() != 0)
            tree->setIndentation(0);
        if (auto* list = qobject_cast<QListView*>(view_.data()); list && list->spacing() != 0) list->setSpacing(0);
    }
}

// Tables take the height from their vertical header, other views from a delegate. At z = 1.25 a
// table row is 45 high and a sidebar row 40.
void TListChrome::applyRows() {
    const int height = static_cast<int>(std::lround(rowHeight(sidebar_, z())));
    if (auto* table = qobject_cast<QTableView*>(view_.data())) {
        QHeaderView* rows = table->verticalHeader();
        rows->setSectionResizeMode(QHeaderView::Fixed);
        // The minimum is only ever lowered, so it cannot stand above the wanted height: at z = 0.5
        // a table row is 18.
        rows->setMinimumSectionSize(std::min(rows->minimumSectionSize(), height));
        if (rows->defaultSectionSize() != height) rows->setDefaultSectionSize(height);
        return;
    }
    // The delegate class has no Q_OBJECT, so qobject_cast could not tell it apart; dynamic_cast
    // can.
    auto* delegate = dynamic_cast<RowHeightDelegate*>(view_->itemDelegate());
    if (!delegate) {
        // Only the default delegate is replaced; a view with its own keeps its row heights (its
        // own class, whether or not it declares a meta-object of its own).
        if (view_->itemDelegate() && typeid(*view_->itemDelegate()) != typeid(QStyledItemDelegate)) return;
        // setItemDelegate() does not take ownership, so the view is made the parent to delete it.
        delegate = new RowHeightDelegate(view_);
        view_->setItemDelegate(delegate);
    }
    if (delegate->height != height) {
        delegate->height = height;
        // The view keeps the positions it computed from the old size hints until it is laid out
        // again.
        view_->doItemsLayout();
    }
    // With all rows the same height, the tree can measure one row instead of each.
    if (auto* tree = qobject_cast<QTreeView*>(view_.data())) tree->setUniformRowHeights(true);
}

void TListChrome::applyHeader() {
    QHeaderView* header = columnHeader(view_);
    if (!header) return;
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setPointSizeF(11 * z());
    f.setWeight(QFont::Medium);
    header->setFont(f);
    QPalette pal = header->palette();
    pal.setColor(QPalette::ButtonText, P::color(P::TokenName::text3));
    pal.setColor(QPalette::WindowText, P::color(P::TokenName::text3));
    header->setPalette(pal);
}

// Sizes the columns for the given table width or, without one, the viewport's. Unless forced, it
// does nothing while width and column count match the last call, so widths the user has dragged
// survive a zoom or theme change; a new width resets them.
void TListChrome::applyColumns(bool force) {
    if (sidebar_ || !view_) return;
    QHeaderView* header = columnHeader(view_);
    if (!header) return;
    const double width = tableWidth_ ? *tableWidth_ : view_->viewport()->width();
    if (!(width > 0)) return;
    const int n = header->count();
    if (!force && sizedWidth_ == width && sizedColumns_ == n) return;
    // Remembered before the share lookup, so a column count without shares is not looked up again
    // on every call.
    sizedWidth_ = width;
    sizedColumns_ = n;
    const auto widths = columnWidths(width, n);
    if (!widths) return;
    // Interactive mode lets the widths be set from code and still be dragged by the user, between
    // the limits below.
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setMinimumSectionSize(32);
    header->setMaximumSectionSize(10000);
    // The widths leave room for gaps between columns that an item view does not draw: the
    // last column takes what is left, so the header row reaches the table's right edge.
    header->setStretchLastSection(false);
    // Shares go by position on screen: logicalIndex() maps each visual place to its section, so
    // moved columns take the share of their new place.
    for (int i = 0; i < n; ++i) header->resizeSection(header->logicalIndex(i), (*widths)[static_cast<size_t>(i)]);
    header->setStretchLastSection(true);
}

bool TListChrome::eventFilter(QObject* watched, QEvent* event) {
    // A fixed table width does not change with the viewport, so applyColumns() then returns early.
    // The event itself is passed on, as the view needs it for its own layout.
    if (event->type() == QEvent::Resize && view_ && watched == view_->viewport()) applyColumns(false);
    return QObject::eventFilter(watched, event);
}

}  // namespace tolvane

#include "moc_TListChrome.cpp"
