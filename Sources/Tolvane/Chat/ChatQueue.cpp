#include "Tolvane/Chat/ChatQueue.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Tolvane/Chat/AttachmentChips.h"
#include "Tolvane/Chat/ChatPaneModel.h"
#include "Tolvane/Chat/ChatQueueModel.h"
#include "Tolvane/Chat/ChatStyle.h"
#include "Tolvane/Conversation/ChatSession.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TIconButton.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/Platform/QtText.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

using T = P::TokenName;

}  // namespace

ChatQueue::ChatQueue(TermTarget target, std::optional<Unit> unit, ChatSession& chat, TolvaneStore& store,
                     QWidget* parent)
    : QWidget(parent) {
    const MessageQueue queue = ChatPaneModel::effectiveQueue(chat.queueOverride(), unit);
    const auto pending = ChatQueueModel::pending(queue);
    const auto visible = ChatQueueModel::visible(queue, chat.deliveredQueueIDs(), unit, chat.history().items());
    setVisible(!visible.empty());
    if (visible.empty()) return;
    QPointer<ChatSession> session(&chat);
    QPointer<TolvaneStore> s(&store);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(2);

    header_ = QStringLiteral("Queue · ") + QString::number(pending.size());
    scroll_ = q(ChatQueueModel::scrollText(visible.size()));
    auto* header = new QHBoxLayout;
    header->setContentsMargins(8, 6, 8, 0);
    auto* count = new TText(header_, TType::captionMedium, T::text2);
    count->setToolTip(
        QStringLiteral("Messages are sent at the next ready point. Tab reaches Edit, Earlier, Later and "
                       "Remove; Space activates a control."));
    header->addWidget(count);
    header->addStretch(1);
    header->addWidget(new TText(scroll_, TType::caption, T::text3));
    column->addLayout(header);

    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const std::string firstID = pending.empty() ? "" : pending.front().id;
    const std::string lastID = pending.empty() ? "" : pending.back().id;
    for (size_t i = 0; i < visible.size(); ++i) {
        const QueuedMessage m = visible[i];
        auto* row = new QWidget;
        row->setFixedHeight(28);
        row->setAccessibleName(QStringLiteral("Queued message %1 of %2").arg(i + 1).arg(visible.size()));
        row->setEnabled(!chat.queueBusy());
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(6, 0, 6, 0);
        line->setSpacing(4);
        auto* text = new TText(q(m.text).replace(QLatin1Char('\n'), QLatin1Char(' ')), TType::small, T::text2);
        text->setToolTip(q(m.text));
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(text, 1);
        if (m.attachments && !m.attachments->empty()) line->addWidget(new QueueAttachments(*m.attachments));
        line->addSpacing(4);
        if (ChatQueueModel::needsFile(m)) {
            TButton::Options options{TButtonKind::quiet, TButtonSize::sm};
            options.help = m.error->message ? q(*m.error->message) : QStringLiteral("Attachment unavailable");
            const std::string name = target.target;
            line->addWidget(new TButton(QStringLiteral("Needs file"), options, [session, m, name] {
                if (!session) return;
                Envelope failure;
                failure.ok = false;
                failure.error = m.error;
                session->setQueueFailure(failure);
                session->setQueueCommand({"queue", "ls", name});
            }));
        } else {
            line->addWidget(new TText(q(ChatQueueModel::label(m.status)), TType::caption, T::text3));
        }
        if (m.status == "pending") {
            auto icon = [&](Glyph glyph, const QString& help, std::function<void()> action, bool enabled) {
                auto* button = new TIconButton(glyph, {std::nullopt, TButtonSize::sm}, help, std::move(action));
                button->setAccessibleName(help);
                button->setEnabled(enabled);
                line->addWidget(button);
            };
            const auto change = [session, s, target](std::string action, std::optional<QueuedMessage> message,
                                                     std::vector<std::string> order) {
                if (session && s)
                    session->changeQueue(action, std::move(message), std::move(order), std::nullopt, target, *s);
            };
            icon(
                Glyph::file, QStringLiteral("Edit queued message"),
                [session, m, queue] {
                    if (!session) return;
                    session->setEditingMessage(m);
                    session->setQueueEditText(m.text);
                    session->setQueueEditRevision(queue.revision);
                },
                true);
            icon(
                Glyph::arrowUp, QStringLiteral("Move queued message earlier"),
                [change, queue, m] {
                    if (auto order = ChatQueueModel::moved(queue, m.id, -1)) change("reorder", std::nullopt, *order);
                },
                m.id != firstID);
            icon(
                Glyph::arrowDown, QStringLiteral("Move queued message later"),
                [change, queue, m] {
                    if (auto order = ChatQueueModel::moved(queue, m.id, 1)) change("reorder", std::nullopt, *order);
                },
                m.id != lastID);
            icon(
                Glyph::close, QStringLiteral("Remove queued message"), [change, m] { change("cancel", m, {}); }, true);
        } else if (m.status == "delivery_unknown") {
            const std::string key = target.id();
            line->addWidget(
                new TButton(QStringLiteral("Open Terminal"), {TButtonKind::link, TButtonSize::sm}, [s, key] {
                    if (s) s->setTerminalMode(key, true);
                }));
        }
        rows->addWidget(row);
    }
    listHeight_ = static_cast<int>(ChatQueueModel::listHeight(visible.size()));
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setFixedHeight(listHeight_);
    column->addWidget(scroll);

    if (const auto& editing = chat.editingMessage()) {
        auto* panel = new QVBoxLayout;
        panel->setContentsMargins(6, 6, 6, 6);
        panel->setSpacing(4);
        auto* area = new QPlainTextEdit;
        area->setPlaceholderText(QStringLiteral("Message"));
        area->setPlainText(q(chat.queueEditText()));
        area->setFixedHeight(60);
        QObject::connect(area, &QPlainTextEdit::textChanged, area, [session, area] {
            if (session) session->setQueueEditText(area->toPlainText().toStdString());
        });
        panel->addWidget(area);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        buttons->addWidget(new TButton(QStringLiteral("Cancel"), {TButtonKind::quiet, TButtonSize::sm}, [session] {
            if (session) session->setEditingMessage(std::nullopt);
        }));
        auto* save =
            new TButton(QStringLiteral("Save"), {TButtonKind::secondary, TButtonSize::sm}, [session, s, target] {
                if (!session || !s || !session->editingMessage()) return;
                session->changeQueue("edit", session->editingMessage(), {}, session->queueEditRevision(), target, *s);
            });
        save->setEnabled(ChatQueueModel::canSave(queue, editing, chat.queueEditText(), chat.queueBusy()));
        QObject::connect(area, &QPlainTextEdit::textChanged, save, [save, area, queue, editing, &chat] {
            save->setEnabled(
                ChatQueueModel::canSave(queue, editing, area->toPlainText().toStdString(), chat.queueBusy()));
        });
        buttons->addWidget(save);
        panel->addLayout(buttons);
        column->addLayout(panel);
    }
}

void ChatQueue::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(shape, ChatStyle::color(T::surface));
    p.setPen(QPen(ChatStyle::color(T::border), 1));
    p.drawPath(shape);
}

}  // namespace tolvane
