/*
 * Lays out the filter, the row list and a footer in one column, and redraws the rows when the
 * store, the shell state or the panel's selected id changes, and on a timer. These triggers go
 * through schedule, which folds a burst into one refresh from the event loop; refresh rebuilds the
 * rows and hands the panel a new key order if it differs. Showing the view registers its scroller
 * and order with the panel and hiding it removes the scroller, so refreshes of a hidden view leave
 * the panel's order alone.
 */
#include "Tolvane/Sidebar/SidebarView.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "Tolvane/DesignSystem/Glyphs/TSpinner.h"
#include "Tolvane/DesignSystem/Painting.h"
#include "Tolvane/DesignSystem/TType.h"
#include "Tolvane/Sidebar/SidebarFilter.h"
#include "Tolvane/Sidebar/SidebarList.h"
#include "Tolvane/Sidebar/SidebarTree.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

SidebarView::SidebarView(TolvaneStore& store, ShellState& shell, QWidget* parent)
    : QWidget(parent), store_(store), shell_(shell) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);
    filter_ = new SidebarFilter(shell_, this);
    auto* filterRow = new QVBoxLayout;
    filterRow->setContentsMargins(16, 0, 16, 4);
    filterRow->addWidget(filter_);
    column->addLayout(filterRow);
    list_ = new SidebarList(store_, shell_, this);
    // The stretch of 1 gives the list the spare height, which holds the footer at the bottom.
    column->addWidget(list_, 1);
    footer_ = new QVBoxLayout;
    footer_->setContentsMargins(0, 0, 0, 0);
    footer_->setSpacing(0);
    reconnecting_ = new QWidget(this);
    auto* notice = new QHBoxLayout(reconnecting_);
    notice->setContentsMargins(16, 10, 16, 10);
    notice->setSpacing(6);
    notice->addWidget(new TSpinner(12, P::TokenName::text2, false, reconnecting_));
    auto* text = new QLabel(QStringLiteral("Reconnecting…"), reconnecting_);
    text->setFont(tolvane::font(TType::small));
    QPalette pal = text->palette();
    pal.setColor(QPalette::WindowText, tokenColor(P::TokenName::text2));
    text->setPalette(pal);
    notice->addWidget(text);
    notice->addStretch();
    reconnecting_->setToolTip(QStringLiteral("The status feed is restarting · rows show their last state"));
    footer_->addWidget(reconnecting_);
    column->addLayout(footer_);

    connect(&store_, &TolvaneStore::changed, this, [this](TolvaneStore::Field) { schedule(); });
    connect(&shell_, &ShellState::changed, this, [this](ShellState::Field field) {
        // If clearing the request signals this field again, the nested call finds no request and
        // returns.
        if (field == ShellState::Field::detailsRequest) answerDetailsRequest();
        schedule();
    });
    connect(&shell_.panel(), &PanelSelection::changed, this, [this](PanelSelection::Field field) {
        if (field == PanelSelection::Field::id) schedule();
    });
    // Ages and "Not reporting" times move on without a change in the store.
    auto* ticker = new QTimer(this);
    ticker->setInterval(5000);
    connect(ticker, &QTimer::timeout, this, [this] { schedule(); });
    ticker->start();
    refresh();
}

SidebarView::~SidebarView() {
    // Children going away (the filter losing focus) must not reach this half-destroyed view.
    disconnect(&store_, nullptr, this, nullptr);
    disconnect(&shell_, nullptr, this, nullptr);
    disconnect(&shell_.panel(), nullptr, this, nullptr);
    // A hidden view has already removed its scroller in hideEvent.
    if (registered_) shell_.panel().removeScroller(listID_);
}

void SidebarView::setUsage(QWidget* usage) {
    usage->setParent(this);
    footer_->insertWidget(0, usage);
}

void SidebarView::schedule() {
    if (pending_) return;
    pending_ = true;
    // The store may be gone by the time the queued refresh runs (teardown).
    QPointer<TolvaneStore> store = &store_;
    // With this view as its context, the timer's call is dropped if the view is destroyed first.
    QTimer::singleShot(0, this, [this, store] {
        // An explicit refresh since the request already showed everything.
        if (!pending_) return;
        pending_ = false;
        if (store) refresh();
    });
}

int SidebarView::refresh() {
    // Clearing the flag turns a refresh that is still queued into a no-op, while a change that
    // arrives during the build can queue a new one.
    pending_ = false;
    const int drawn = list_->setRows(SidebarRows::build(store_, shell_, store_.clock().now(), &trees_));
    // The unit and pane rows are listed exactly in the panel's order; it is written out again
    // only when it changed, which a frame seldom does.
    const auto listed = [](const SidebarRow& row) {
        return row.kind == SidebarRow::Kind::unit || row.kind == SidebarRow::Kind::pane;
    };
    const auto& known = shell_.panel().order();
    size_t matched = 0;
    bool same = true;
    // With a known order of A, B, C, the rows A, B end the loop with `matched` at 2, short of 3,
    // so the size check below catches the shorter list. The rows A, B, C, D stop at D, where
    // `matched` already equals 3.
    for (const auto& row : list_->rows()) {
        if (!listed(row)) continue;
        if (matched == known.size() || known[matched] != row.key) {
            same = false;
            break;
        }
        ++matched;
    }
    if (registered_ && !(same && matched == known.size())) {
        std::vector<std::string> order;
        for (const auto& row : list_->rows()) {
            if (listed(row)) order.push_back(row.key);
        }
        shell_.panel().setOrder(std::move(order));
    }
    // Before the feed first spoke there is nothing to reconnect to: the first connection is
    // still being made.
    reconnecting_->setVisible(store_.feedHeard() && !store_.feedUp());
    return drawn;
}

void SidebarView::answerDetailsRequest() {
    const auto& request = shell_.detailsRequest();
    if (!request) return;
    const int index = list_->indexOf(request->key());
    // A request for a row that is not listed stays set instead of being used up.
    if (index < 0) return;
    if (const auto* unit = request->as<RowID::UnitRow>()) {
        // The open unit's workspace answers for the unit it shows.
        const auto& shown = store_.terminal();
        if (shown && shown->host == unit->host && shown->target == unit->name) return;
    } else if (!request->as<RowID::PaneRow>()) {
        return;
    }
    // Only the index is needed from here on, so nothing reads `request` after the shell has reset
    // it.
    shell_.setDetailsRequest(std::nullopt);
    list_->showDetails(index);
}

void SidebarView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (registered_) return;
    registered_ = true;
    QPointer<SidebarList> list(list_);
    shell_.panel().setScroller(listID_, [list](const std::string& key) {
        // The scroll runs from the event loop, not inside the panel's call, and the list may be
        // gone by then, hence the check when it fires.
        QTimer::singleShot(0, list, [list, key] {
            if (list) list->scrollTo(key);
        });
    });
    // Refreshes made while unregistered skipped the panel, so the order is set here, worked out
    // from the store and not from the list's last rows.
    shell_.panel().setOrder(SidebarTree::order(store_, shell_));
}

void SidebarView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!registered_) return;
    registered_ = false;
    shell_.panel().removeScroller(listID_);
}

void SidebarView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokenColor(P::TokenName::sidebar));
}

}  // namespace tolvane

#include "moc_SidebarView.cpp"
