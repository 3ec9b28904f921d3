#include "Tolvane/Inbox/DetailView.h"

#include <QPainter>

#include "Tolvane/DesignSystem/ColorTokens.h"
#include "Tolvane/DesignSystem/Controls/ControlPainting.h"
#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"
#include "Tolvane/Inbox/CardParts.h"
#include "Tolvane/Inbox/HistoryPane.h"
#include "Tolvane/Inbox/MovesPane.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

QWidget* note(const QString& text) {
    return new EmptyState(32, 16, {CardParts::text(text, TType::body, P::TokenName::text2, 0)});
}

}  // namespace

DetailView::DetailView(TolvaneStore& store, ShellState& shell, DetailPanes panes, QWidget* parent)
    : QWidget(parent), store_(store), shell_(shell), panes_(std::move(panes)) {
    CardParts::column(this, 0);
    connect(&store_, &TolvaneStore::changed, this, [this](TolvaneStore::Field f) {
        using F = TolvaneStore::Field;
        if (f == F::pendingSession || f == F::terminal || f == F::sessions) refresh();
    });
    connect(&shell_, &ShellState::changed, this, [this](ShellState::Field f) {
        if (f == ShellState::Field::page) refresh();
    });
    refresh();
}

DetailView::Route DetailView::route(const TolvaneStore& store, const ShellState& shell) {
    if (const auto& pending = store.pendingSession())
        return pending->target ? Route::sessionWorkspace : Route::newSession;
    if (store.terminal()) return Route::unitWorkspace;
    switch (shell.page()) {
    case SidebarPage::moves: return Route::moves;
    case SidebarPage::history: return Route::history;
    default: return Route::needsYou;
    }
}

void DetailView::refresh() {
    const Route next = route(store_, shell_);
    std::string identity;
    if (next == Route::unitWorkspace) identity = store_.terminal()->id();
    if (next == Route::sessionWorkspace || next == Route::newSession)
        identity = std::to_string(reinterpret_cast<std::uintptr_t>(store_.pendingSession().get()));
    if (built_ && next == route_ && identity == identity_) return;
    built_ = true;
    route_ = next;
    identity_ = identity;
    if (pane_) pane_->deleteLater();
    pane_ = make(next);
    layout()->addWidget(pane_);
    pane_->show();
}

QWidget* DetailView::make(Route r) {
    switch (r) {
    case Route::sessionWorkspace:
        if (panes_.sessionWorkspace) return panes_.sessionWorkspace(store_.pendingSession());
        return note(QStringLiteral("Starting the session\u2026"));
    case Route::newSession:
        if (panes_.newSession) return panes_.newSession(store_.pendingSession());
        return note(QStringLiteral("New session"));
    case Route::unitWorkspace:
        if (panes_.unitWorkspace) return panes_.unitWorkspace(*store_.terminal());
        return note(
            CardParts::qs(store_.terminal()->title.empty() ? store_.terminal()->target : store_.terminal()->title));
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
