/*
 * Stacks the find bar, the header of an opened hit, the transcript and the dock or footer in one
 * column, and keeps them in step with the session, the store and the zoom. Most signals end in
 * refresh(), which gathers them into one later rebuild, while changes to the unit's session, the
 * queue or the draft are handled at once. The pane remembers the last session id, queue, frame
 * revision and command key, and acts when one of them differs. Session and store are held as
 * QPointers and can go away first, so the methods that use them check both before they start.
 */
#include "Tolvane/Chat/ChatPane.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "Tolvane/Bridge/CLI.h"
#include "Tolvane/Chat/ChatPaneModel.h"
#include "Tolvane/Chat/ChatStyle.h"
#include "Tolvane/Chat/ChatText.h"
#include "Tolvane/Chat/ConversationFindBar.h"
#include "Tolvane/Chat/TranscriptList.h"
#include "Tolvane/Conversation/ChatSession.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"
#include "Tolvane/DesignSystem/TType.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Platform/QtText.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"
#include "Tolvane/Workspace/FileDrops.h"

namespace tolvane {

namespace {

using T = P::TokenName;

// Takes its arguments by value because the coroutine can outlive the button that started it: the
// copies live in the coroutine's frame, and the QPointer tells whether the session still exists.
QCoro::Task<void> latest(QPointer<ChatSession> chat, TermTarget term, QPointer<TolvaneStore> store) {
    if (chat) co_await chat->latest(term, store);
}

QCoro::Task<void> showHit(QPointer<ChatSession> chat, HistoryHit hit, TermTarget term, QPointer<TolvaneStore> store) {
    if (chat) co_await chat->showHit(std::move(hit), term, store);
}

}  // namespace

ChatPane::ChatPane(TermTarget term, ChatSession& chat, TolvaneStore& store, QWidget* parent)
    : QWidget(parent), term_(std::move(term)), chat_(&chat), store_(&store) {
    setAccessibleName(QStringLiteral("Conversation with ") + q(term_.title));
    // The whole pane takes dropped files for its target, like the composer does.
    auto* body = new QWidget;
    column_ = new QVBoxLayout(body);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    dropZone_ = new FileDropZone(store, body);
    dropZone_->setTarget(term_, FileDestination::chat);
    dropZone_->setHighlightFromComposer(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(dropZone_);
    transcript_ = new TranscriptList(term_, chat, store);
    // The stretch gives the transcript the spare height; the header and the bottom part are added
    // without one.
    column_->addWidget(transcript_, 1);

    QPointer<ChatPane> self(this);
    auto later = [self] {
        if (self) self->refresh();
    };
    connect(&chat, &ChatSession::changed, this, [self](ChatSession::Field field) {
        if (!self) return;
        using F = ChatSession::Field;
        // A change of the session's own queue changes which queue is in effect, so the session is
        // told the new result of choosing between its copy and the unit's.
        if (field == F::queueOverride && self->chat_ && self->store_) {
            self->chat_->observeQueue(ChatPaneModel::effectiveQueue(self->chat_->queueOverride(),
                                                                    ChatPaneModel::unit(*self->store_, self->term_)),
                                      self->term_);
        }
        // A draft change goes to the command list and does not ask for a rebuild here, so typing
        // leaves the header alone.
        if (field == F::draft) self->commandsTask();
        if (field == F::contextSession || field == F::failure || field == F::unavailable || field == F::ended ||
            field == F::command) {
            self->refresh();
        }
    });
    connect(&chat.find(), &ConversationFind::changed, this, later);
    connect(&chat.history(), &ChatHistory::changed, this, later);
    connect(&chat.composerCommands(), &ComposerCommands::changed, this, [self] {
        if (self && self->chat_) self->chat_->persistDraft();
    });
    connect(&store, &TolvaneStore::changed, this, [self](TolvaneStore::Field field) {
        if (!self) return;
        using F = TolvaneStore::Field;
        // Frames of other hosts do not touch this pane.
        if (field == F::frames && self->store_) {
            const auto revision = self->store_->frameRevision(self->term_.host);
            if (revision == self->frameRevision_) return;
            self->frameRevision_ = revision;
        }
        if (field == F::frames || field == F::takenOver || field == F::historyHit || field == F::sessions) {
            // unitChanged() runs at once while refresh() only schedules, so the draft and the
            // queue are already switched when the widgets are rebuilt.
            self->unitChanged();
            self->refresh();
        }
    });
    connect(&ZoomState::shared(), &ZoomState::levelChanged, this, later);
    // These starting values are what unitChanged() compares with. Without them the first frame
    // would look like a change of session and select the draft again.
    const auto unit = ChatPaneModel::unit(store, term_);
    sessionID_ = unit ? unit->session_id : std::nullopt;
    unitQueue_ = unit ? unit->queue : std::nullopt;
    chat.observeQueue(ChatPaneModel::effectiveQueue(chat.queueOverride(), unit), term_);
    rebuildHeader();
    rebuildBottom();
    // Applies to a dock built during construction; rebuildBottom() does not pass this setting to a
    // dock it creates later.
    if (dock_) dock_->setAutofocus(ShellState::shared().terminalAutofocus());
    commandsTask();
}

// The cards are kept as well as handed on, because rebuildBottom() may delete the dock and must
// equip the next one with the same cards.
void ChatPane::setCards(NoticeCards cards) {
    cards_ = std::move(cards);
    if (dock_) dock_->setCards(cards_);
}

void ChatPane::setSessionBarFactory(ComposerDock::SessionBarFactory factory) {
    sessionBar_ = std::move(factory);
    if (dock_) {
        dock_->setSessionBarFactory(sessionBar_);
        dock_->refresh();
    }
}

// False when the event is not among the loaded items, and also when it is loaded but its text
// lacks the query. In both cases rebuildHeader() shows the hit's snippet instead.
bool ChatPane::hitVisible(const ChatSession& chat, const std::string& eventID) {
    auto& session = const_cast<ChatSession&>(chat);
    const auto& query = session.find().query();
    for (const auto& item : session.history().items()) {
        if (item.id() == eventID) return !FindText::occurrences(FindText::content(item.event), query).empty();
    }
    return false;
}

// Joins a burst of signals into one rebuild: the first sets pending_ and starts a zero timer, and
// the others return until it fires. The delay also matters for the header's own buttons, because a
// click can change the session and the rebuild deletes the header; run directly, it would delete
// the button inside its own click handler.
void ChatPane::refresh() {
    if (pending_) return;
    pending_ = true;
    QPointer<ChatPane> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->pending_ = false;
        self->rebuildHeader();
        self->rebuildBottom();
    });
}

// The find bar is kept for as long as find stays open, so a rebuild does not reset it. The hit
// header is thrown away and built anew each time, which is why it needs no update path.
void ChatPane::rebuildHeader() {
    if (!chat_ || !store_) return;
    auto& chat = *chat_;
    const bool findOpen = chat.find().open();
    if (findOpen && !findBar_) {
        findBar_ = new ConversationFindBar(term_, chat.find(), *store_);
        column_->insertWidget(0, findBar_);
    } else if (!findOpen && findBar_) {
        delete findBar_;
        findBar_ = nullptr;
    }
    delete hitHeader_;
    hitHeader_ = nullptr;
    if (!chat.contextSession()) return;
    const double z = ChatStyle::zoom();
    hitHeader_ = new QWidget;
    auto* column = new QVBoxLayout(hitHeader_);
    column->setContentsMargins(static_cast<int>(24 * z), static_cast<int>(4 * z), static_cast<int>(24 * z),
                               static_cast<int>(4 * z));
    auto* banner = new QHBoxLayout;
    banner->addWidget(new TText(QStringLiteral("Earlier conversation · read only"), TType::caption, T::text3));
    banner->addStretch(1);
    // With a unit in the store there is a live conversation to go back to; without one the button
    // closes the terminal instead.
    const bool live = ChatPaneModel::unit(*store_, term_).has_value();
    QPointer<ChatSession> session(chat_);
    QPointer<TolvaneStore> s(store_);
    const TermTarget term = term_;
    banner->addWidget(new TButton(live ? QStringLiteral("Return to latest") : QStringLiteral("Close history"),
                                  {TButtonKind::quiet, TButtonSize::sm}, [live, session, s, term] {
                                      if (live) {
                                          latest(session, term, s);
                                      } else if (s) {
                                          s->closeTerminal();
                                      }
                                  }));
    column->addLayout(banner);
    if (const auto& failure = chat.failure()) {
        const CLIError* error = failure->error ? &*failure->error : nullptr;
        ErrorBlockContent content;
        content.message =
            error && error->message ? q(*error->message) : QStringLiteral("Could not load this history match");
        content.hint = error && error->hint ? q(*error->hint) : QStringLiteral("Search again to refresh this anchor.");
        content.command = q(ChatPaneModel::commandLine(chat.command(), term_.host));
        content.retryLabel = QStringLiteral("Try again");
        // Without a retry callback the block has nothing to run again, which is meant for a
        // refused name, where a repeat cannot help.
        if (!Envelopes::refusedName(failure)) {
            content.retry = [session, s, term] {
                // The hit is read from the store at the time of the click, so a retry follows the
                // hit that is open then, not the one the header was built for.
                if (s && s->historyHit()) showHit(session, *s->historyHit(), term, s);
            };
        }
        column->addWidget(new ErrorBlock(content));
    }
    // The snippet stands in for the match for as long as the transcript cannot show it, and goes
    // away with the rebuild that follows once the history has loaded the event.
    if (const auto& hit = store_->historyHit(); hit && !hitVisible(chat, hit->event_id)) {
        auto* snippet =
            new ChatText(ChatText::plain(q(hit->snippet), tolvane::font(TType::small, z), ChatStyle::color(T::text2)));
        snippet->mark(FindText::snippet(*hit, chat.find().query()), std::nullopt);
        // Caps the snippet at three text lines plus two pixels.
        snippet->setMaximumHeight(
            static_cast<int>(QFontMetricsF(tolvane::font(TType::small, z)).lineSpacing() * 3 + 2));
        column->addWidget(snippet);
    }
    // The find bar, when present, holds index 0, so the header goes to 1; either way it lands
    // above the transcript.
    column_->insertWidget(findBar_ ? 1 : 0, hitHeader_);
}

// Chooses one of three states. An earlier conversation has neither dock nor footer, even where the
// operator could write; otherwise the right to compose decides between the two. Widgets of the
// state being left are deleted and their pointers cleared, since the accessors hand these pointers
// out.
void ChatPane::rebuildBottom() {
    if (!chat_ || !store_) return;
    auto& chat = *chat_;
    const bool context = chat.contextSession().has_value();
    const bool compose = store_->canCompose(term_);
    const std::string key = context ? "none" : compose ? "dock" : "footer";
    dropZone_->setEnabledZone(compose);
    // A dock that still fits is kept and only gets new limits, because a new one would lose what
    // the widget holds, such as its focus.
    if (key == "dock" && dock_) {
        updateLimits();
        return;
    }
    // Most frames of the unit's host change other units: the footer stays as it is.
    const auto unit = ChatPaneModel::unit(*store_, term_);
    if (key == "footer" && footer_ && footer_->shown() == ReadOnlyFooter::look(term_, unit, chat)) return;
    delete footer_;
    footer_ = nullptr;
    // With the key "dock" this point is reached only when there is no dock yet, so nothing has to
    // be deleted for it.
    if (key != "dock") {
        delete dock_;
        dock_ = nullptr;
    }
    bottomKey_ = key;
    if (key == "footer") {
        footer_ = new ReadOnlyFooter(term_, unit, chat, *store_);
        column_->addWidget(footer_);
    } else if (key == "dock") {
        dock_ = new ComposerDock(term_, chat, *store_);
        dock_->setPopupHost(this);
        dock_->setCards(cards_);
        if (sessionBar_) dock_->setSessionBarFactory(sessionBar_);
        column_->addWidget(dock_);
        updateLimits();
    }
}

// The limits depend on the pane's height, the number of lines in the draft, the zoom and the
// unit's activity, so they are worked out again on a resize and whenever the bottom is rebuilt.
void ChatPane::updateLimits() {
    if (!dock_ || !chat_ || !store_) return;
    const double prompt = ChatPaneModel::promptHeight(chat_->draft(), ChatStyle::zoomLevel());
    const auto unit = ChatPaneModel::unit(*store_, term_);
    const auto activity = unit ? unit->activity : std::nullopt;
    dock_->setLimits(ChatPaneModel::noticeLimit(height(), prompt, activity),
                     ChatPaneModel::popupLimit(height(), prompt));
}

void ChatPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateLimits();
}

void ChatPane::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), ChatStyle::color(T::canvas)); }

// Acts on differences from the last seen unit, since a frame often brings none for this one. A
// unit that disappears counts as a change too, because its session id and queue become empty.
void ChatPane::unitChanged() {
    if (!chat_ || !store_) return;
    const auto unit = ChatPaneModel::unit(*store_, term_);
    const auto session = unit ? unit->session_id : std::nullopt;
    if (session != sessionID_) {
        sessionID_ = session;
        chat_->selectDraft(term_, *store_);
    }
    const auto queue = unit ? unit->queue : std::nullopt;
    if (!(queue == unitQueue_)) {
        unitQueue_ = queue;
        // The override must go before the effective queue is computed, or the old copy would win
        // again. With an override of revision 5, a feed at 4 leaves it in place; a feed at 5 drops
        // it, and the unit's queue is observed.
        if (ChatPaneModel::feedCaughtUp(chat_->queueOverride(), queue)) chat_->setQueueOverride(std::nullopt);
        chat_->observeQueue(ChatPaneModel::effectiveQueue(chat_->queueOverride(), unit), term_);
    }
    commandsTask();
}

// The command list is asked for once "/" starts the draft of a target that can compose.
void ChatPane::commandsTask() {
    if (!chat_ || !store_) return;
    const std::string identity = ComposerCommands::identity(term_, *store_);
    const bool slash = chat_->draft().starts_with("/");
    const bool compose = store_->canCompose(term_);
    // Going from "/c" to "/co" leaves the key equal and asks for nothing. Removing the slash,
    // losing the right to compose or a new identity changes it and leads to loadCommands().
    const std::string key = identity + "|" + (slash ? "true" : "false") + "|" + (compose ? "true" : "false");
    if (key == commandsIdentity_) return;
    commandsIdentity_ = key;
    loadCommands(identity, slash && compose);
}

// The identity is taken by value so that it stays valid across the suspension. The list is told
// the current identity in each case, even when nothing is to be loaded.
QCoro::Task<void> ChatPane::loadCommands(std::string identity, bool load) {
    QPointer<ChatSession> chat = chat_;
    if (!chat) co_return;
    chat->composerCommands().invalidate(identity);
    if (load) co_await chat->composerCommands().load(term_, identity, store_, false);
}

}  // namespace tolvane

#include "moc_ChatPane.cpp"
