/*
 * Fills one column with the pane for the sidebar's current page and swaps that pane when the page
 * changes. The shell's change signal leads to refresh, which maps the page to a route and does
 * nothing if that route is already shown. Otherwise it retires the old pane and builds a new one,
 * so a pane's own view state does not outlast a switch.
 */
#include "Tolvane/Inbox/DetailView.h"

#include <QPainter>

#include "Tolvane/DesignSystem/ColorTokens.h"
#include "Tolvane/DesignSystem/Controls/ControlPainting.h"
#include "Tolvane/Inbox/CardParts.h"
#include "Tolvane/Inbox/HistoryPane.h"
#include "Tolvane/Inbox/MovesPane.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

DetailView::DetailView(TolvaneStore& store, ShellState& shell, DetailPanes panes, QWidget* parent)
    : QWidget(parent), store_(store), shell_(shell), panes_(std::move(panes)) {
    CardParts::column(this, 0);
    connect(&shell_, &ShellState::changed, this, [this](ShellState::Field f) {
        if (f == ShellState::Field::page) refresh();
    });
    refresh();
}

DetailView::Route DetailView::route(const ShellState& shell) {
    switch (shell.page()) {
    case SidebarPage::moves: return Route::moves;
    case SidebarPage::history: return Route::history;
    default: return Route::needsYou;
    }
}

void DetailView::refresh() {
    const Route next = route(shell_);
    // route_ starts as needsYou, so without built_ a first call on that page would return here
    // with no pane made.
    if (built_ && next == route_) return;
    built_ = true;
    route_ = next;
    // Deleted later, so a page change raised from inside the old pane can still return through it.
    if (pane_) pane_->deleteLater();
    pane_ = make(next);
    layout()->addWidget(pane_);
    pane_->show();
}

QWidget* DetailView::make(Route r) {
    switch (r) {
    case Route::moves: return new MovesPane(store_, shell_);
    case Route::history: return new HistoryPane(store_, shell_);
    case Route::needsYou: break;
    }
    return new NeedsYouPane(store_, shell_, panes_.firstSteps);
}

void DetailView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokenColor(P::TokenName::canvas));
}

}  // namespace tolvane

#include "moc_DetailView.cpp"
