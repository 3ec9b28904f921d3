/*
 * Builds the stack of notices shown with a conversation, and the footer that takes the composer's
 * place when the unit cannot be written to. Both lay out their widgets once, in the constructor,
 * from what ChatNoticesModel decides. Their buttons hold guarded pointers to the session and the
 * store, which may be gone by the time of a press. The notices view also keeps the shown widgets
 * by id, for scroll anchors, and the cards supplied from outside, for refreshing and focus; both
 * lists are tested entry by entry on each use.
 */
#include "Tolvane/Chat/ChatNotices.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

#include "Tolvane/Chat/ChatStyle.h"
#include "Tolvane/Conversation/ChatSession.h"
#include "Tolvane/DesignSystem/Controls/ControlPainting.h"
#include "Tolvane/DesignSystem/Controls/KeyCap.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/FocusChain.h"
#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"
#include "Tolvane/Platform/QtText.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

using T = P::TokenName;
using K = ChatNotice::Kind;

// With no retry given, the block gets an empty function while the label is filled in regardless.
// Only the commands notice passes one; the other callers place their own Retry button below the
// block.
ErrorBlockContent content(const NoticeBlock& block, std::function<void()> retry = {}) {
    ErrorBlockContent c;
    c.message = q(block.message);
    if (block.hint) c.hint = q(*block.hint);
    c.command = q(block.command);
    c.retry = std::move(retry);
    c.retryLabel = QStringLiteral("Try again");
    return c;
}

// A plain card for a decision or dialog while the inbox's own cards are not plugged in.
class PlainCard : public QWidget {
public:
    // The current flag changes nothing but the outline, which is drawn in the accent colour
    // instead of the border colour.
    PlainCard(const QString& title, const QString& text, bool current) : current_(current) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 10, 12, 10);
        column->addWidget(new TText(title, TType::captionMedium, T::text2));
        column->addWidget(new TText(text, TType::body, T::text, 0));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        p.fillPath(shape, ChatStyle::color(T::surface));
        p.setPen(QPen(ChatStyle::color(current_ ? T::accent : T::border), 1));
        p.drawPath(shape);
    }

private:
    bool current_;
};

// The button callbacks drop the returned task, so the arguments are taken by value: they live in
// the coroutine's own frame and outlast the press that started it. A session that is already gone
// makes this do nothing.
QCoro::Task<void> reconnect(QPointer<ChatSession> chat, TermTarget term, QPointer<TolvaneStore> store) {
    if (chat) co_await chat->open(term, store);
}

// Both pointers are needed before the first step, because the identity is computed from the store
// itself. If either is gone the coroutine ends without loading.
QCoro::Task<void> reloadCommands(QPointer<ChatSession> chat, TermTarget term, QPointer<TolvaneStore> store) {
    if (!chat || !store) co_return;
    co_await chat->composerCommands().load(term, ComposerCommands::identity(term, *store), store, true);
}

}  // namespace

ChatNoticesView::ChatNoticesView(std::vector<ChatNotice> notices, TermTarget term, ChatSession& chat,
                                 TolvaneStore& store, const NoticeCards& cards, QWidget* parent)
    : QWidget(parent), notices_(std::move(notices)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(3, 3, 3, 3);
    column->setSpacing(12);
    QPointer<ChatSession> session(&chat);
    QPointer<TolvaneStore> s(&store);
    for (const auto& notice : notices_) {
        // Remembers where this notice's first layout item will land, since one notice may add two
        // items, a block and a row of buttons.
        const int before = column->count();
        // Every kind but a decision comes at most once: the kind is the notice's name, which
        // stays when notices come or go above it.
        std::string id = std::to_string(int(notice.kind)) + ":";
        // A decision is told apart by its id, or by its question when it has no id. If the kind's
        // value were 2 and the id "d7", the name would be "2:d7"; the other kinds end at the
        // colon.
        if (notice.decision) id += notice.decision->id.value_or(notice.decision->question.value_or(""));
        switch (notice.kind) {
        case K::decision: {
            // A missing factory and a factory that returns null both lead to the plain card. Only
            // supplied cards enter cards_, so a plain card is not refreshed or counted for focus.
            // A notice of this kind must carry a decision, which is read without a test.
            QWidget* card = cards.decision ? cards.decision(notice.host, *notice.decision, notice.current) : nullptr;
            if (card) cards_.emplace_back(card);
            if (!card) {
                card = new PlainCard(QStringLiteral("Decision"), q(notice.decision->question.value_or("")),
                                     notice.current);
            }
            column->addWidget(card);
            break;
        }
        case K::dialog: {
            QWidget* card = chat.dialog && cards.dialog ? cards.dialog(term, *chat.dialog, chat.dialogOutput) : nullptr;
            if (card) cards_.emplace_back(card);
            // Stays null when the plain card is used, and updateDialog then reports that it
            // changed nothing.
            dialogCard_ = card;
            if (!card) {
                card = new PlainCard(QStringLiteral("Waiting on a dialog"),
                                     q(chat.dialog ? chat.dialog->text.value_or("") : ""), false);
            }
            column->addWidget(card);
            break;
        }
        case K::commands: {
            std::function<void()> retry;
            // This retry loads the command list again, while the Retry button of the kinds under
            // default opens the conversation again.
            if (notice.block.retry) retry = [session, term, s] { reloadCommands(session, term, s); };
            column->addWidget(new ErrorBlock(content(notice.block, std::move(retry))));
            break;
        }
        case K::ended: {
            auto* row = new QHBoxLayout;
            row->addWidget(new TText(QStringLiteral("Conversation disconnected"), TType::caption, T::text3));
            row->addWidget(new TButton(QStringLiteral("Reconnect"), {TButtonKind::quiet, TButtonSize::sm},
                                       [session, term, s] { reconnect(session, term, s); }));
            row->addStretch(1);
            column->addLayout(row);
            break;
        }
        // The remaining kinds share one look. The repair row is added only when the model asks for
        // it, and Retry inside it only when the block allows one, so Open Terminal can stand
        // alone.
        default: {
            column->addWidget(new ErrorBlock(content(notice.block)));
            if (ChatNoticesModel::showsRepair(notice)) {
                auto* row = new QHBoxLayout;
                if (notice.block.retry) {
                    row->addWidget(new TButton(QStringLiteral("Retry"), {TButtonKind::quiet, TButtonSize::sm},
                                               [session, term, s] { reconnect(session, term, s); }));
                }
                const std::string key = term.id();
                row->addWidget(
                    new TButton(QStringLiteral("Open Terminal"), {TButtonKind::link, TButtonSize::sm}, [s, key] {
                        // The store is tested at the press, not when the button is made. The key
                        // was copied out of the target, so the callback needs nothing from this
                        // view.
                        if (s) s->setTerminalMode(key, true);
                    }));
                row->addStretch(1);
                column->addLayout(row);
            }
            break;
        }
        }
        // Only the first item of a notice is recorded, so a block stands for its button row too.
        // The disconnected line is a layout and has no widget, so it gets no entry and no anchor.
        if (column->count() > before)
            if (QWidget* shown = column->itemAt(before)->widget()) shown_.emplace_back(std::move(id), shown);
    }
}

// Positions are in this view's own coordinates and follow the order of the notices. A caller that
// scrolls a larger surface has to add the view's own offset.
std::vector<ScrollAnchor::Row> ChatNoticesView::anchorRows() const {
    std::vector<ScrollAnchor::Row> rows;
    for (const auto& [id, widget] : shown_)
        if (widget) rows.push_back({id, widget->mapTo(this, QPoint(0, 0)).y(), widget->height()});
    return rows;
}

std::optional<int> ChatNoticesView::topOf(const std::string& id) const {
    for (const auto& [known, widget] : shown_)
        if (known == id && widget) return widget->mapTo(this, QPoint(0, 0)).y();
    return std::nullopt;
}

void ChatNoticesView::refreshAges(const std::function<void(QWidget*)>& refresh) const {
    if (!refresh) return;
    for (const auto& card : cards_)
        if (card) refresh(card);
}

// Returns false when there is no supplied dialog card or no updater, which tells the caller that
// the card on screen still shows the old dialog.
bool ChatNoticesView::updateDialog(const NoticeCards& cards, const Blocked& blocked,
                                   const std::optional<std::string>& output) const {
    if (!dialogCard_ || !cards.updateDialog) return false;
    cards.updateDialog(dialogCard_, blocked, output);
    return true;
}

// The equality test is needed beside isAncestorOf, which is false for a widget and itself. The
// index counts all entries of cards_, and a null focus gives no index.
std::optional<size_t> ChatNoticesView::cardHolding(const QWidget* focus) const {
    for (size_t i = 0; focus && i < cards_.size(); ++i)
        if (cards_[i] && (cards_[i] == focus || cards_[i]->isAncestorOf(focus))) return i;
    return std::nullopt;
}

// Here the position counts live cards only and is clamped to the last one: with two left, a
// position of 5 picks the second. The card itself is the target when no finer one is offered, and
// null means that no card is left.
QWidget* ChatNoticesView::focusTarget(size_t at, const NoticeCards& cards) const {
    std::vector<QWidget*> live;
    for (const auto& card : cards_)
        if (card) live.push_back(card);
    if (live.empty()) return nullptr;
    QWidget* card = live[std::min(at, live.size() - 1)];
    QWidget* target = cards.focusTarget ? cards.focusTarget(card) : nullptr;
    return target ? target : card;
}

// Gathers everything the footer's layout depends on into one value, which the constructor then
// reads. Zoom belongs to it because the margins are scaled by it. Without a problem the block
// keeps its defaults.
ReadOnlyFooter::Look ReadOnlyFooter::look(const TermTarget& term, const std::optional<Unit>& unit,
                                          const ChatSession& chat) {
    Look look;
    if (const auto problem = ChatNoticesModel::footerProblem(chat, term)) {
        look.problem = problem->kind;
        look.block = problem->block;
    }
    look.status = ChatNoticesModel::footerStatus(unit);
    look.takeOver = ChatNoticesModel::canTakeOver(unit);
    look.zoom = ChatStyle::zoom();
    return look;
}

ReadOnlyFooter::ReadOnlyFooter(TermTarget term, std::optional<Unit> unit, ChatSession& chat, TolvaneStore& store,
                               QWidget* parent)
    : QWidget(parent), look_(look(term, unit, chat)) {
    const double z = look_.zoom;
    // It stands where the composer stood: the keys that were typing there land here when the unit
    // stops, where a letter or Return does nothing, and go back to the composer when it returns.
    FocusChain::setPlace(this, "chatFoot");
    // The footer has to accept focus itself, or keys typed after the composer is gone would not
    // arrive at keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    markAsTyping(this);
    auto* column = new QVBoxLayout(this);
    // The casts drop the fraction: a zoom of 1.1 turns 24 into 26.4 and so 26, and 12 into 13.
    column->setContentsMargins(static_cast<int>(24 * z), static_cast<int>(12 * z), static_cast<int>(24 * z),
                               static_cast<int>(12 * z));
    column->setSpacing(8);
    QPointer<ChatSession> session(&chat);
    QPointer<TolvaneStore> s(&store);
    const auto& problem = look_.problem;
    // An ended conversation gets a quiet line instead of an error block. Retry further down
    // depends on the block's flag, not on which of the two was shown.
    if (problem == K::ended) {
        column->addWidget(new TText(QStringLiteral("Conversation disconnected"), TType::caption, T::text2));
    } else if (problem) {
        column->addWidget(new ErrorBlock(content(look_.block)));
    }
    auto* row = new QHBoxLayout;
    status_ = q(look_.status);
    // A unit without a status text would leave the footer nameless to a screen reader, so it is
    // then called "Read only".
    setAccessibleName(status_.isEmpty() ? QStringLiteral("Read only") : status_);
    setAccessibleDescription(QStringLiteral("This conversation cannot be written to now"));
    row->addWidget(new TText(status_, TType::caption, T::text2));
    row->addStretch(1);
    if (problem && look_.block.retry) {
        row->addWidget(new TButton(QStringLiteral("Retry"), {TButtonKind::quiet, TButtonSize::sm},
                                   [session, term, s] { reconnect(session, term, s); }));
    }
    const std::string key = term.id();
    row->addWidget(new TButton(QStringLiteral("Open Terminal"), {TButtonKind::link, TButtonSize::sm}, [s, key] {
        if (s) s->setTerminalMode(key, true);
    }));
    if (look_.takeOver) {
        TButton::Options options{TButtonKind::secondary, TButtonSize::sm};
        options.help = KeyCap::help(QStringLiteral("Enable typing for this agent conversation"), std::nullopt);
        row->addWidget(new TButton(QStringLiteral("Take over"), options, [s, term] {
            // The takeover key is asked of the store at the press, so it reflects the store's
            // state at that moment.
            if (s) s->insertTakenOver(s->takeoverKey(term));
        }));
    }
    column->addLayout(row);
}

// Shift is not counted as a chord, so Shift+A is swallowed like a plain A, while Ctrl+A goes to
// the base class. Accepting the event is what stops Qt from offering the key to the parent
// widgets.
void ReadOnlyFooter::keyPressEvent(QKeyEvent* event) {
    // Tab and chords go on as anywhere; a plain key typed here is kept from everything behind.
    const bool chord = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (chord || tab) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

// The ring is drawn by paintEvent from the focus state, so gaining or losing focus has to ask for
// a repaint; otherwise an old ring could stay or a new one not appear.
void ReadOnlyFooter::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void ReadOnlyFooter::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void ReadOnlyFooter::paintEvent(QPaintEvent*) {
    if (!focusRingShown(hasFocus(), this)) return;
    QPainter painter(this);
    paintFocusRing(painter, QRectF(rect()).adjusted(6, 6, -6, -6), 6);
}

// The search goes through all depths, so a TButton nested in another child is listed along with
// those in the footer's own row.
std::vector<QString> ReadOnlyFooter::buttons() const {
    std::vector<QString> out;
    for (auto* button : findChildren<TButton*>()) out.push_back(button->label());
    return out;
}

}  // namespace tolvane

#include "moc_ChatNotices.cpp"
