/*
 * Draws the strip of queued messages and turns its buttons into requests to the chat session.
 * update() is the single path from session to screen: it stores the effective queue, derives the
 * pending and visible lists, then refreshes the labels, rows, list height and edit panel in that
 * order. Buttons change no row themselves; they go through change() or set state on the session,
 * and the result shows at the next update(). Callbacks hold a guarded pointer to the strip, which
 * in turn holds guarded pointers to session and store.
 */
#include "Tolvane/Chat/ChatQueue.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "Tolvane/Bridge/CLICommands.h"
#include "Tolvane/Chat/AttachmentChips.h"
#include "Tolvane/Chat/ChatPaneModel.h"
#include "Tolvane/Chat/ChatQueueModel.h"
#include "Tolvane/Chat/ChatStyle.h"
#include "Tolvane/Conversation/ChatSession.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TIconButton.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/ToolTips.h"
#include "Tolvane/Platform/QtText.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

using T = P::TokenName;

}  // namespace

ChatQueue::ChatQueue(TermTarget target, std::optional<Unit> unit, ChatSession& chat, TolvaneStore& store,
                     QWidget* parent)
    : QWidget(parent), target_(std::move(target)), chat_(&chat), store_(&store) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(2);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(8, 6, 8, 0);
    count_ = new TText(QString(), TType::captionMedium, T::text2);
    count_->setToolTip(
        QStringLiteral("Messages are sent at the next ready point. Tab reaches Edit, Earlier, Later and "
                       "Remove; Space activates a control."));
    header->addWidget(count_);
    header->addStretch(1);
    scrollLabel_ = new TText(QString(), TType::caption, T::text3);
    header->addWidget(scrollLabel_);
    column->addLayout(header);

    // Created without a parent: setWidget() hands this container to the scroll area, and the
    // layouts do the same for the labels and the list.
    auto* list = new QWidget;
    rowsColumn_ = new QVBoxLayout(list);
    rowsColumn_->setContentsMargins(0, 0, 0, 0);
    rowsColumn_->setSpacing(0);
    list_ = new QScrollArea;
    list_->setAccessibleName(QStringLiteral("Queued messages"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setWidgetResizable(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setWidget(list);
    list_->viewport()->setAutoFillBackground(false);
    column->addWidget(list_);
    // Has to come last, since update() writes to the labels, the row layout and the scroll area
    // made above.
    update(std::move(unit));
}

// Once the session is gone this does nothing, and the strip keeps what it last showed. queue_ is
// set first because the edit panel and the row actions read it.
void ChatQueue::update(std::optional<Unit> unit) {
    if (!chat_) return;
    auto& chat = *chat_;
    queue_ = ChatPaneModel::effectiveQueue(chat.queueOverride(), unit);
    const auto pending = ChatQueueModel::pending(queue_);
    // The two lists differ: a delivered message stays visible until the conversation shows it, but
    // is not pending. Two waiting messages and one such delivered message give the header a 2 over
    // three rows.
    const auto visible = ChatQueueModel::visible(queue_, chat.deliveredQueueIDs(), unit, chat.history().items());
    setVisible(!visible.empty());
    header_ = QStringLiteral("Queue · ") + QString::number(pending.size());
    scroll_ = q(ChatQueueModel::scrollText(visible.size()));
    count_->setText(header_);
    scrollLabel_->setText(scroll_);
    updateRows(visible, pending);
    listHeight_ = static_cast<int>(ChatQueueModel::listHeight(visible.size()));
    list_->setFixedHeight(listHeight_);
    updateEditPanel();
}

// Matches the new list against the old rows by message id, so unchanged rows keep their widgets
// and keyboard focus is not lost on them. First and last come from the pending list, since
// reordering works on that list and not on the visible one.
void ChatQueue::updateRows(const std::vector<QueuedMessage>& visible, const std::vector<QueuedMessage>& pending) {
    const std::string firstID = pending.empty() ? "" : pending.front().id;
    const std::string lastID = pending.empty() ? "" : pending.back().id;
    std::vector<Row> next;
    for (size_t i = 0; i < visible.size(); ++i) {
        const QueuedMessage& m = visible[i];
        // Position and count are part of the key because the row's accessible name states them:
        // going from two messages to three makes every row again.
        const RowKey key{m, i, visible.size(), m.id == firstID, m.id == lastID};
        const auto old =
            std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) { return r.key.message.id == m.id; });
        if (old != rows_.end() && old->key == key) {
            next.push_back(*old);
            // Taking a reused row out of rows_ leaves there just the rows to delete. The copy into
            // next must come before this, as erase() invalidates the iterator.
            rows_.erase(old);
        } else {
            next.push_back({key, makeRow(key)});
        }
    }
    // Rows of messages that left the strip, or that show something else now, go.
    for (const Row& row : rows_) delete row.widget;
    for (size_t i = 0; i < next.size(); ++i) {
        // Inserting a widget that is already in the layout moves it, so working upwards from index
        // 0 leaves the rows in the new order.
        rowsColumn_->insertWidget(static_cast<int>(i), next[i].widget);
        // Disabling the row blocks all its buttons while a queue request runs. The busy state is
        // not in the key, so rows survive it, and a button disabled on its own stays so when the
        // row is enabled again.
        next[i].widget->setEnabled(!chat_->queueBusy());
    }
    rows_ = std::move(next);
}

// Returns a widget without a parent; updateRows() puts it into the layout, which takes it over.
// The status label and the buttons are chosen separately, so a pending message that needs a file
// still gets its edit, move and remove buttons.
QWidget* ChatQueue::makeRow(const RowKey& key) {
    const QueuedMessage& m = key.message;
    QPointer<ChatQueue> self(this);
    auto* row = new QWidget;
    row->setFixedHeight(28);
    row->setAccessibleName(QStringLiteral("Queued message %1 of %2").arg(key.position + 1).arg(key.count));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(6, 0, 6, 0);
    line->setSpacing(4);
    // Line breaks become spaces to fit the fixed row height; the tooltip keeps the full text.
    auto* text = new TText(q(m.text).replace(QLatin1Char('\n'), QLatin1Char(' ')), TType::small, T::text2);
    text->setToolTip(plainToolTip(q(m.text)));
    // An ignored width hint keeps a long message from widening the row; the text takes the space
    // the other items leave.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(text, 1);
    if (m.attachments && !m.attachments->empty()) line->addWidget(new QueueAttachments(*m.attachments));
    line->addSpacing(4);
    if (ChatQueueModel::needsFile(m)) {
        TButton::Options options{TButtonKind::quiet, TButtonSize::sm};
        // needsFile() is true only when the error is set, so just its message has to be tested
        // here.
        options.help = m.error->message ? q(*m.error->message) : QStringLiteral("Attachment unavailable");
        line->addWidget(new TButton(QStringLiteral("Needs file"), options, [self, m] {
            if (!self || !self->chat_) return;
            Envelope failure;
            failure.ok = false;
            failure.error = m.error;
            self->chat_->setQueueFailure(failure);
            self->chat_->setQueueCommand(CLICommands::shown(CLICommands::queueList(self->target_.target)));
        }));
    } else {
        line->addWidget(new TText(q(ChatQueueModel::label(m.status)), TType::caption, T::text3));
    }
    if (m.status == "pending") {
        auto icon = [&](Glyph glyph, const char* symbol, const QString& help, std::function<void()> action,
                        bool enabled) {
            auto* button =
                new TIconButton(glyph, {QString::fromLatin1(symbol), TButtonSize::sm}, help, std::move(action));
            button->setAccessibleName(help);
            button->setEnabled(enabled);
            line->addWidget(button);
        };
        // The actions read the queue shown when pressed, so a row outlives revisions.
        auto move = [self, id = m.id](int delta) {
            if (!self) return;
            // At either end of the queue moved() returns nothing and no request is made. Otherwise
            // the full new order is sent: moving B earlier in A, B, C sends B, A, C.
            if (auto order = ChatQueueModel::moved(self->queue_, id, delta))
                self->change("reorder", std::nullopt, *order);
        };
        icon(
            Glyph::file, "pencil", QStringLiteral("Edit queued message"),
            [self, m] {
                if (!self || !self->chat_) return;
                self->chat_->setEditingMessage(m);
                self->chat_->setQueueEditText(m.text);
                // Keeps the revision the queue has when editing starts. change() sends this one
                // with the edit, even if queue_ has moved on by the time Save is pressed.
                self->chat_->setQueueEditRevision(self->queue_.revision);
            },
            true);
        icon(
            Glyph::arrowUp, "arrow.up", QStringLiteral("Move queued message earlier"), [move] { move(-1); },
            !key.first);
        icon(
            Glyph::arrowDown, "arrow.down", QStringLiteral("Move queued message later"), [move] { move(1); },
            !key.last);
        icon(
            Glyph::close, "xmark", QStringLiteral("Remove queued message"),
            [self, m] {
                if (self) self->change("cancel", m, {});
            },
            true);
    } else if (m.status == "delivery_unknown") {
        line->addWidget(new TButton(QStringLiteral("Open Terminal"), {TButtonKind::link, TButtonSize::sm}, [self] {
            if (self && self->store_) self->store_->setTerminalMode(self->target_.id(), true);
        }));
    }
    return row;
}

// The edit field is made when an edit starts and kept until it ends, so focus, caret and
// typing survive every other change; it takes the session's text only when that differs.
void ChatQueue::updateEditPanel() {
    const auto& editing = chat_->editingMessage();
    if (!editing) {
        // Deleting the panel deletes the field and the button in it, so all three pointers are
        // cleared together. A null editPanel_ is also what makes the next edit build a new panel.
        delete editPanel_;
        editPanel_ = nullptr;
        editArea_ = nullptr;
        save_ = nullptr;
        return;
    }
    if (!editPanel_) {
        QPointer<ChatQueue> self(this);
        editPanel_ = new QWidget;
        auto* panel = new QVBoxLayout(editPanel_);
        panel->setContentsMargins(6, 6, 6, 6);
        panel->setSpacing(4);
        editArea_ = new QPlainTextEdit;
        editArea_->setPlaceholderText(QStringLiteral("Message"));
        editArea_->setFixedHeight(60);
        panel->addWidget(editArea_);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        buttons->addWidget(new TButton(QStringLiteral("Cancel"), {TButtonKind::quiet, TButtonSize::sm}, [self] {
            if (self && self->chat_) self->chat_->setEditingMessage(std::nullopt);
        }));
        save_ = new TButton(QStringLiteral("Save"), {TButtonKind::secondary, TButtonSize::sm}, [self] {
            if (!self || !self->chat_ || !self->chat_->editingMessage()) return;
            self->change("edit", self->chat_->editingMessage(), {});
        });
        buttons->addWidget(save_);
        panel->addLayout(buttons);
        layout()->addWidget(editPanel_);
        // Connected after save_ exists, because the handler uses it, and setPlainText() below
        // already triggers the handler.
        connect(editArea_, &QPlainTextEdit::textChanged, this, [self] {
            if (!self || !self->chat_) return;
            self->chat_->setQueueEditText(self->editArea_->toPlainText().toStdString());
            self->save_->setEnabled(ChatQueueModel::canSave(self->queue_, self->chat_->editingMessage(),
                                                            self->chat_->queueEditText(), self->chat_->queueBusy()));
        });
    }
    const QString text = q(chat_->queueEditText());
    // The handler above writes this same text back to the session, so the next comparison finds
    // them equal. Setting it on each update would throw the caret back to the start.
    if (editArea_->toPlainText() != text) editArea_->setPlainText(text);
    save_->setEnabled(ChatQueueModel::canSave(queue_, editing, chat_->queueEditText(), chat_->queueBusy()));
}

// Only an edit carries a revision; reorder and cancel pass none. The order list is filled for a
// reorder and empty otherwise.
void ChatQueue::change(const std::string& action, std::optional<QueuedMessage> message,
                       std::vector<std::string> order) {
    if (!chat_ || !store_) return;
    const std::optional<std::int64_t> revision =
        action == "edit" ? chat_->queueEditRevision() : std::optional<std::int64_t>();
    chat_->changeQueue(action, std::move(message), std::move(order), revision, target_, *store_);
}

void ChatQueue::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset centres the one-pixel border inside the widget: a line at 0.5 covers 0
    // to 1, where one at 0 would be half cut off.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(shape, ChatStyle::color(T::surface));
    p.setPen(QPen(ChatStyle::color(T::border), 1));
    p.drawPath(shape);
}

}  // namespace tolvane

#include "moc_ChatQueue.cpp"
