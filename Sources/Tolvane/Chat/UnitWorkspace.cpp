#include "Tolvane/Chat/UnitWorkspace.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include "Tolvane/Chat/ChatPane.h"
#include "Tolvane/Chat/ChatPaneModel.h"
#include "Tolvane/Conversation/ChatSession.h"
#include "Tolvane/Sidebar/LaneDetail.h"
#include "Tolvane/Store/TolvaneStore.h"
#include "Tolvane/Store/UnitAdoption.h"
#include "Tolvane/Store/UnitRoles.h"

namespace tolvane {

namespace {

// Out of the layout and hidden at once, deleted once the event that may be running in it
// returns: a pane goes because of something done inside it (a command that opens the Terminal,
// a card's button), and that code goes on after the store changed. It drops the keyboard focus
// instead of passing it along the window's chain; the pane that comes takes it when the focus
// rules say so.
void retirePane(QWidget* widget) {
    if (!widget) return;
    if (QWidget* focused = QApplication::focusWidget(); focused && (focused == widget || widget->isAncestorOf(focused)))
        focused->clearFocus();
    if (QWidget* parent = widget->parentWidget(); parent && parent->layout()) parent->layout()->removeWidget(widget);
    widget->hide();
    widget->deleteLater();
}

QWidget* placeholder(const QString& text) {
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

}  // namespace

UnitWorkspace::UnitWorkspace(TermTarget term, TolvaneStore& store, WorkspacePanes panes, QWidget* parent)
    : QWidget(parent), term_(std::move(term)), store_(&store), panes_(std::move(panes)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&store, &TolvaneStore::changed, this, [this] { update(); });
    update();
}

UnitWorkspace::~UnitWorkspace() {
    ++generation_;
    // The panes go first: closing the conversation announces changes that their views would
    // otherwise redraw for while Qt takes them down.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    // Leaving the screen closes the conversation while this target is still the selected one.
    if (store_ && selected()) {
        if (auto* session = chat()) session->close();
    }
}

ChatSession* UnitWorkspace::chat() const { return store_ ? dynamic_cast<ChatSession*>(store_->chat().get()) : nullptr; }

ChatPane* UnitWorkspace::chatPane() const { return qobject_cast<ChatPane*>(pane_.data()); }

bool UnitWorkspace::selected() const { return store_->terminal() && store_->terminal()->id() == term_.id(); }

QWidget* UnitWorkspace::laneDetail(const Unit& unit) {
    QWidget* below = nullptr;
    if (auto* session = chat(); session && !UnitRoles::isCommand(unit)) below = newChatPane(*session);
    return new LaneDetail(term_, unit, *store_, below);
}

ChatPane* UnitWorkspace::newChatPane(ChatSession& session) {
    auto* pane = new ChatPane(term_, session, *store_);
    pane->setCards(panes_.cards);
    if (panes_.sessionBar) pane->setSessionBarFactory(panes_.sessionBar);
    return pane;
}

void UnitWorkspace::update() {
    if (!store_) return;
    const auto choice = WorkspaceModel::pane(*store_, term_);
    if (!built_ || choice != shown_) {
        built_ = true;
        shown_ = choice;
        retirePane(pane_);
        QWidget* next = nullptr;
        if (choice == WorkspacePane::terminal) {
            next = panes_.terminal ? panes_.terminal(term_) : placeholder(QStringLiteral("Terminal"));
        } else if (choice == WorkspacePane::lane) {
            const auto unit = ChatPaneModel::unit(*store_, term_);
            if (panes_.lane && unit) next = panes_.lane(term_, *unit);
            else if (unit) next = laneDetail(*unit);
            else next = placeholder(QStringLiteral("Lane detail"));
        } else if (auto* session = chat()) {
            next = newChatPane(*session);
        } else {
            next = placeholder(QString());
        }
        pane_ = next;
        layout()->addWidget(next);
    }
    // Both identities are taken before either task starts: a task that changes the store runs
    // this again at once, and must find them current.
    const auto identity = WorkspaceModel::conversationIdentity(*store_, term_);
    const bool reopened = identity != identity_;
    identity_ = identity;
    const auto dialog = WorkspaceModel::dialogIdentity(*store_, term_);
    const bool prompted = dialog != dialog_;
    dialog_ = dialog;
    // A conversation opened now reads the dialog once it has opened; the dialog task reads only
    // a new prompt of a conversation already open, so each prompt is read once.
    if (reopened) {
        conversationTask(++generation_);
    } else if (prompted && dialog_) {
        dialogTask();
    }
}

QCoro::Task<void> UnitWorkspace::conversationTask(int generation) {
    QPointer<UnitWorkspace> self(this);
    QPointer<TolvaneStore> store = store_;
    ++runs_;
    auto live = [&] { return self && store && self->generation_ == generation; };
    if (!live() || !selected()) co_return;
    auto* session = chat();
    if (!session) co_return;
    QPointer<ChatSession> chat(session);
    chat->close();
    if (!store->chatVisible()) co_return;
    const bool terminal = WorkspaceModel::terminalMode(*store, term_);
    if (const auto hit = store->historyHit();
        hit && hit->host == term_.host && hit->unit == term_.target && !terminal) {
        co_await chat->showHit(*hit, term_, store);
        co_return;
    }
    ensureSession();
    if (!live() || !selected() || !chat) co_return;
    const auto unit = ChatPaneModel::unit(*store, term_);
    if (terminal || !store->chatVisible() || (unit && UnitRoles::isCommand(*unit))) co_return;
    const TermTarget term = term_;
    co_await chat->open(term, store);
    if (!chat || !store) co_return;
    const auto after = ChatPaneModel::unit(*store, term);
    // Not inside the co_await: GCC 12 destroys a ?: temporary there twice.
    std::optional<Blocked> blocked;
    if (after) blocked = after->blocked;
    co_await chat->readDialog(term, blocked, store.data());
}

QCoro::Task<void> UnitWorkspace::dialogTask() {
    QPointer<TolvaneStore> store = store_;
    if (!store || WorkspaceModel::terminalMode(*store, term_) || store->historyHit()) co_return;
    auto* session = chat();
    if (!session) co_return;
    const auto unit = ChatPaneModel::unit(*store, term_);
    std::optional<Blocked> blocked;  // see above: no ?: temporary inside co_await
    if (unit) blocked = unit->blocked;
    co_await session->readDialog(term_, blocked, store.data());
}

void UnitWorkspace::ensureSession() {
    if (store_->sessions().contains(term_.id())) return;
    const auto unit = ChatPaneModel::unit(*store_, term_);
    if (!unit) return;
    // Not awaited: the roster lookup finishes on its own when the workspace goes away.
    adoptUnit(*store_, term_, *unit);
}

}  // namespace tolvane

namespace tolvane {

WorkspaceHost::WorkspaceHost(TolvaneStore& store, QWidget* fallback, WorkspacePanes panes, QWidget* parent)
    : QWidget(parent), store_(&store), fallback_(fallback), panes_(std::move(panes)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    fallback_->setParent(this);
    layout->addWidget(fallback_);
    connect(&store, &TolvaneStore::changed, this, [this](TolvaneStore::Field field) {
        if (field == TolvaneStore::Field::terminal) sync();
    });
    sync();
}

void WorkspaceHost::sync() {
    if (!store_) return;
    const auto& target = store_->terminal();
    if (workspace_ && target && workspace_->term().id() == target->id()) return;
    if (workspace_) {
        // It follows the store no more: a retired workspace makes no pane.
        disconnect(store_, nullptr, workspace_, nullptr);
        retirePane(workspace_);
    }
    if (!target) {
        fallback_->show();
        return;
    }
    fallback_->hide();
    workspace_ = new UnitWorkspace(*target, *store_, panes_);
    layout()->addWidget(workspace_);
}

}  // namespace tolvane

#include "moc_UnitWorkspace.cpp"
