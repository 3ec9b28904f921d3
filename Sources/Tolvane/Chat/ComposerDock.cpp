#include "Tolvane/Chat/ComposerDock.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "Tolvane/Bridge/CLICommands.h"
#include "Tolvane/Chat/AttachmentChips.h"
#include "Tolvane/Chat/ChatPaneModel.h"
#include "Tolvane/Chat/ChatPrompt.h"
#include "Tolvane/Chat/ChatQueue.h"
#include "Tolvane/Chat/ChatStyle.h"
#include "Tolvane/Chat/SlashPopup.h"
#include "Tolvane/Chat/WorkspaceModel.h"
#include "Tolvane/Conversation/ChatSession.h"
#include "Tolvane/DesignSystem/Controls/ControlEnvironment.h"
#include "Tolvane/DesignSystem/Controls/KeyCap.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TIconButton.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/FocusChain.h"
#include "Tolvane/DesignSystem/Surfaces/OutlinedBox.h"
#include "Tolvane/DesignSystem/Surfaces/OverlayFocus.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Keyboard/ShellNotifications.h"
#include "Tolvane/Keyboard/Shortcuts.h"
#include "Tolvane/Platform/QtText.h"
#include "Tolvane/Sidebar/SidebarList.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"
#include "Tolvane/Workspace/FileDrops.h"

namespace tolvane {

namespace {

// The notices take the height of their cards at the width they are shown at, up to a limit,
// and scroll past it. Measured at their preferred width, wrapped text would leave the cards too
// tall, with blank bands inside them, or too short.
class NoticesScroll final : public QScrollArea {
public:
    explicit NoticesScroll(double limit) : limit_(limit) {}

    void setNotices(QWidget* view) {
        setWidget(view);
        view->installEventFilter(this);
        fit();
    }

    // Before it has a width of its own, the cards' preferred height stands in.
    void fit() {
        const QWidget* view = widget();
        if (!view) return;
        const int needed =
            width_ > 0 && view->hasHeightForWidth() ? view->heightForWidth(width_) : view->sizeHint().height();
        setFixedHeight(static_cast<int>(std::min<double>(limit_, needed)));
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        if (event->size().width() == width_) return;
        width_ = event->size().width();
        fit();
    }

    // A card changes after it is shown (an answer queued, a reply field opened): the area
    // follows it, else the card would be cut off or squeezed into the old height.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget() && event->type() == QEvent::LayoutRequest) fit();
        return QScrollArea::eventFilter(watched, event);
    }

private:
    double limit_;
    int width_ = 0;
};

using T = P::TokenName;

// A 5 pt dot in the accent colour before the activity line.
class Dot : public QWidget {
public:
    Dot() { setFixedSize(5, 5); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(ChatStyle::color(T::accent));
        p.setPen(Qt::NoPen);
        p.drawEllipse(rect());
    }
};

std::shared_ptr<SessionLaunch> launchOf(const TolvaneStore& store, const TermTarget& term) {
    const auto it = store.sessions().find(term.id());
    return it == store.sessions().end() ? nullptr : it->second;
}

// While the session is being started or changed (a model switch, say) the backend would refuse
// a message, so the composer holds it.
bool launchBusy(const TolvaneStore& store, const TermTarget& term) {
    const auto launch = launchOf(store, term);
    return launch && launch->busy;
}

}  // namespace

ComposerDock::ComposerDock(TermTarget term, ChatSession& chat, TolvaneStore& store, QWidget* parent)
    : QWidget(parent), term_(std::move(term)), chat_(&chat), store_(&store) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(24, 10, 24, 12);
    column_->setSpacing(12);
    box_ = new OutlinedBox(16, T::surface, T::borderStrong);
    box_->setMaximumWidth(720);
    boxColumn_ = new QVBoxLayout(box_);
    boxColumn_->setContentsMargins(0, 0, 0, 0);
    boxColumn_->setSpacing(0);
    prompt_ = new PromptTextView;
    auto* promptHolder = new QWidget;
    auto* promptRow = new QHBoxLayout(promptHolder);
    promptRow->setContentsMargins(14, 8, 14, 0);
    promptRow->addWidget(prompt_);
    boxColumn_->addWidget(promptHolder);
    // The upload line of this target stays on top; it draws nothing without a transfer.
    feedback_ = new FileTransferFeedback(store);
    feedback_->setTarget(term_.id());
    feedback_->setMaximumWidth(720);
    column_->addWidget(feedback_);
    // Above the box: notices and the status lines, made afresh on change, then the queue strip,
    // which keeps its rows and edit field.
    upper_ = new QWidget;
    upper_->setMaximumWidth(720);
    upperColumn_ = new QVBoxLayout(upper_);
    upperColumn_->setContentsMargins(0, 0, 0, 0);
    upperColumn_->setSpacing(12);
    queue_ = new ChatQueue(term_, ChatPaneModel::unit(store, term_), chat, store);
    upperColumn_->addWidget(queue_);
    column_->addWidget(upper_);
    column_->addWidget(box_, 0, Qt::AlignHCenter);
    attachments_ = new ComposerAttachments(chat, std::nullopt);
    boxColumn_->insertWidget(0, attachments_);
    makeButtons();

    QPointer<ComposerDock> self(this);
    prompt_->onSend = [self] {
        if (!self || !self->chat_ || !self->store_ || self->chat_->sending()) return;
        // A command is sent by its list: typed while the list loads, it goes once the list is in.
        if (self->chat_->draft().starts_with("/") && self->chat_->composerCommands().loading()) {
            self->sendWhenReady_ = self->chat_->draft();
            return;
        }
        self->chat_->send(self->term_, *self->store_);
    };
    prompt_->onCommandKey = [self](QKeyEvent* event) { return self && self->commandKey(event); };
    prompt_->onFiles = [self](std::vector<std::string> paths) {
        if (self && self->store_) self->store_->insertFiles(std::move(paths), self->term_, FileDestination::chat);
    };
    prompt_->onImage = [self](QByteArray png) {
        if (self && self->chat_ && self->store_)
            self->chat_->attachImage(png.toStdString(), self->term_, *self->store_);
    };
    prompt_->onFileHover = [self](bool hovering) {
        if (!self || !self->store_) return;
        if (hovering) {
            self->store_->setFileDropHover(self->term_.id());
        } else if (self->store_->fileDropHover() == self->term_.id()) {
            self->store_->setFileDropHover(std::nullopt);
        }
    };
    prompt_->onFocusChange = [self](bool focused) {
        if (self) self->setComposerFocused(focused);
    };
    connect(prompt_, &PromptTextView::draftEdited, this, [self](const QString& text) {
        if (self && self->chat_) self->chat_->setDraft(text.toStdString());
    });
    connect(&ShellNotifications::shared(), &ShellNotifications::tolvaneFocusTerminal, this, [self] {
        if (self && self->prompt_->isVisible()) self->prompt_->setFocus(Qt::OtherFocusReason);
    });
    connect(&chat, &ChatSession::changed, this, [self](ChatSession::Field field) {
        if (!self || field == ChatSession::Field::queueEditText) return;
        self->refresh();
    });
    connect(&chat.composerCommands(), &ComposerCommands::changed, this, [self] {
        if (!self) return;
        self->sendWhenLoaded();
        // A terminal command sent now switches the unit to its Terminal, which deletes this dock.
        if (self) self->refresh();
    });
    connect(&chat.history(), &ChatHistory::changed, this, [self] {
        if (self) self->refresh();
    });
    connect(&store, &TolvaneStore::changed, this, [self](TolvaneStore::Field field) {
        using F = TolvaneStore::Field;
        if (!self) return;
        self->refreshAges();
        // Frames of other hosts do not touch this composer.
        if (field == F::frames && self->store_) {
            const auto revision = self->store_->frameRevision(self->term_.host);
            if (revision == self->frameRevision_) return;
            self->frameRevision_ = revision;
            if (self->frameInputs() == self->shownFrameInputs_) return;
        }
        if (field == F::terminalModes && self->store_ && WorkspaceModel::terminalMode(*self->store_, self->term_))
            self->dropWaitingCommand();
        if (field == F::frames || field == F::sessions || field == F::commandPreview) self->refresh();
    });
    connect(&ZoomState::shared(), &ZoomState::levelChanged, this, [self] {
        if (self) self->refresh();
    });
    // The composer and the read-only footer stand at one place of the pane: the keys go from one
    // to the other as they replace each other, and to the text view here.
    FocusChain::setPlace(this, "chatFoot");
    setFocusProxy(prompt_);
    rebuildUpper();
    rebuildBox();
}

void ComposerDock::setLimits(double noticeLimit, double popupLimit) {
    if (noticeLimit == noticeLimit_ && popupLimit == popupLimit_) return;
    noticeLimit_ = noticeLimit;
    popupLimit_ = popupLimit;
    refresh();
}

void ComposerDock::setSessionBarFactory(SessionBarFactory factory) {
    sessionBar_ = std::move(factory);
    // The next refresh makes the bar of the new factory.
    delete bar_;
    barLaunch_ = nullptr;
}

void ComposerDock::setComposerFocused(bool focused) {
    if (focused_ == focused) return;
    focused_ = focused;
    refresh();
}

bool ComposerDock::slashOpen() const {
    if (!chat_ || !store_) return false;
    return ChatPaneModel::slashOpen(chat_->draft(), chat_->composerCommands().dismissed(), focused_,
                                    store_->commandPreview().has_value());
}

std::vector<ComposerCommand> ComposerDock::slashMatches() const {
    if (!chat_) return {};
    return ChatPaneModel::slashMatches(chat_->draft(), chat_->composerCommands().rows());
}

bool ComposerDock::commandKey(QKeyEvent* event) {
    if (!chat_) return false;
    return SlashKeys::commandKey(*chat_, slashMatches(), slashOpen(), *event, [this](const QString& text) {
        announced_ = text;
        if (popup_) popup_->setAccessibleDescription(text);
    });
}

void ComposerDock::completeCommand(const ComposerCommand& command) {
    if (chat_) SlashKeys::complete(*chat_, command);
}

void ComposerDock::refresh() {
    // Coalesce the bursts of changes a single action makes into one rebuild.
    if (pending_) return;
    pending_ = true;
    QPointer<ComposerDock> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->pending_ = false;
        self->rebuildUpper();
        self->rebuildBox();
    });
}

QWidget* ComposerDock::noticesArea() const { return notices_; }

SlashPopup* ComposerDock::popup() const { return popup_.data(); }

bool ComposerDock::sendingShown() const { return chat_ && chat_->sending(); }

ComposerDock::FrameInputs ComposerDock::frameInputs() const {
    if (!store_) return {};
    return {ChatPaneModel::unit(*store_, term_), ChatPaneModel::proposals(store_->decisions(), term_)};
}

ComposerDock::~ComposerDock() { dropWaitingCommand(); }

// A command still waiting for its list when the composer goes (another unit picked, the Terminal
// shown) is not sent, then or later; the user hears so rather than finding the Return lost.
void ComposerDock::dropWaitingCommand() {
    if (!sendWhenReady_) return;
    const std::string waiting = *std::exchange(sendWhenReady_, std::nullopt);
    if (!store_) return;
    const std::string command = waiting.substr(0, waiting.find_first_of(" \n"));
    Toast toast;
    toast.message = command + " was not sent to " + (term_.title.empty() ? term_.target : term_.title);
    toast.hint = "Its commands were still loading.";
    store_->setToast(std::move(toast), 6);
}

void ComposerDock::sendWhenLoaded() {
    if (!sendWhenReady_ || !chat_ || !store_) return;
    // The session's composer serves another unit now, or the unit's Terminal is shown: this
    // composer is going, its command with it; it is never typed into the terminal unasked.
    if (chat_->draftTarget() != term_.id() || WorkspaceModel::terminalMode(*store_, term_)) {
        dropWaitingCommand();
        return;
    }
    const auto& commands = chat_->composerCommands();
    // Only this unit's list, once in (or failed), decides.
    if (commands.loading() || commands.identity() != ComposerCommands::identity(term_, *store_) ||
        (!commands.ready() && !commands.failure()))
        return;
    const std::string wanted = *std::exchange(sendWhenReady_, std::nullopt);
    // Not after a failed load (the popup says so), nor for a draft changed since Return.
    if (commands.ready() && chat_->draft() == wanted && !chat_->sending()) chat_->send(term_, *store_);
}

void ComposerDock::refreshAges() {
    auto* view = notices_ ? qobject_cast<ChatNoticesView*>(notices_->widget()) : nullptr;
    if (view) view->refreshAges(cards_.refreshAge);
}

void ComposerDock::rebuildUpper() {
    if (!chat_ || !store_) return;
    auto& chat = *chat_;
    shownFrameInputs_ = frameInputs();
    const auto& unit = shownFrameInputs_.unit;
    const auto notices = ChatNoticesModel::notices(chat, term_, shownFrameInputs_.proposals, slashOpen());
    const auto activity = unit ? unit->activity : std::nullopt;
    UpperLook look{notices,
                   std::nullopt,
                   std::nullopt,
                   chat.sending(),
                   ChatPaneModel::isBusy(activity) ? ChatPaneModel::activityLabel(*activity) : std::string(),
                   ChatStyle::zoom(),
                   noticeLimit_};
    // A dialog read again goes into its kept card, so a card under the focus is not made anew;
    // only a plain card shows it through a rebuild.
    const bool dialogInPlace = cards_.dialog && cards_.updateDialog;
    if (!dialogInPlace) {
        look.dialog = chat.dialog;
        look.dialogOutput = chat.dialogOutput;
    }
    auto* shownView = notices_ ? qobject_cast<ChatNoticesView*>(notices_->widget()) : nullptr;
    const auto dialogKept = [&] {
        return !dialogInPlace || !chat.dialog ||
               (shownView && shownView->updateDialog(cards_, *chat.dialog, chat.dialogOutput));
    };
    if (lines_ && shownUpper_ == look && dialogKept()) {
        refreshAges();
        queue_->update(unit);
        upper_->setVisible(!lines_->isHidden() || !queue_->isHidden());
        return;
    }
    shownUpper_ = std::move(look);
    // The notices in view stay where they were when the new ones are laid out.
    auto* oldView = notices_ ? qobject_cast<ChatNoticesView*>(notices_->widget()) : nullptr;
    const ScrollAnchor anchor =
        oldView ? ScrollAnchor::capture(*notices_->verticalScrollBar(), oldView->anchorRows()) : ScrollAnchor{};
    const auto pointer = notices_ ? ScrollAnchor::pointerY(*notices_->viewport()) : std::nullopt;
    // The keys on a card that goes (an answered dialog) pass to the next card, else the composer.
    const QWidget* focus = QApplication::focusWidget();
    const bool focusLeaves = focus && lines_ && lines_->isAncestorOf(focus);
    const size_t focusedCard = oldView ? oldView->cardHolding(focus).value_or(0) : 0;
    delete lines_;
    lines_ = new QWidget;
    auto* column = new QVBoxLayout(lines_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    notices_ = nullptr;
    if (!notices.empty()) {
        auto* view = new ChatNoticesView(notices, term_, chat, *store_, cards_);
        auto* scroll = new NoticesScroll(noticeLimit_);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        // A focus stop of its own: a screen reader hears what the cards in it are.
        scroll->setAccessibleName(QStringLiteral("Notices"));
        scroll->setNotices(view);
        notices_ = scroll;
        column->addWidget(scroll);
        if (!anchor.empty()) {
            // Once the new notices have their size.
            QPointer<QScrollArea> kept(scroll);
            QTimer::singleShot(0, scroll, [kept, view, anchor, pointer] {
                if (!kept || kept->widget() != view) return;
                if (view->layout()) view->layout()->activate();
                QEvent request(QEvent::LayoutRequest);
                QCoreApplication::sendEvent(kept, &request);
                anchor.restore(
                    *kept->verticalScrollBar(), [view](const std::string& id) { return view->topOf(id); }, pointer);
            });
        }
    }
    if (chat.sending()) column->addWidget(new TText(QStringLiteral("Sending…"), TType::caption, T::text3));
    activity_.clear();
    if (ChatPaneModel::isBusy(activity)) {
        activity_ = q(ChatPaneModel::activityLabel(*activity));
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(new Dot, 0, Qt::AlignVCenter);
        row->addWidget(new TText(activity_, TType::caption, T::text3));
        row->addStretch(1);
        column->addLayout(row);
    }
    // Placed before it is shown: a widget without a parent would open as a window of its own,
    // which closes every open popover.
    upperColumn_->insertWidget(0, lines_);
    const bool hasLines = column->count() > 0;
    lines_->setVisible(hasLines);
    queue_->update(unit);
    upper_->setVisible(hasLines || !queue_->isHidden());
    if (focusLeaves) handOnFocus(focusedCard);
}

void ComposerDock::handOnFocus(size_t card) {
    auto* view = notices_ ? qobject_cast<ChatNoticesView*>(notices_->widget()) : nullptr;
    QWidget* next = view ? view->focusTarget(card, cards_) : nullptr;
    if (!next || !next->isVisibleTo(window())) next = prompt_;
    next->setFocus(Qt::OtherFocusReason);
}

void ComposerDock::rebuildBox() {
    if (!chat_ || !store_) return;
    auto& chat = *chat_;
    const double z = ChatStyle::zoom();
    const auto unit = ChatPaneModel::unit(*store_, term_);
    const bool busyLaunch = launchBusy(*store_, term_);
    const auto launch = launchOf(*store_, term_);

    attachments_->update(unit ? unit->attachment_support : std::nullopt);

    prompt_->setDraft(q(chat.draft()));
    prompt_->setFixedHeight(static_cast<int>(ChatPaneModel::promptHeight(chat.draft(), ChatStyle::zoomLevel())));
    prompt_->setArgumentHint(q(ChatPaneModel::commandHint(chat.draft(), chat.composerCommands().rows()).value_or("")));
    prompt_->setComposerEnabled(!chat.sending() && !busyLaunch);
    prompt_->setFont(ChatStyle::font(14 * z));

    updateButtons(unit, launch, busyLaunch);
    rebuildPopup();
}

// The row is made once: the session bar's chooser is a child of it and must stay open while
// status frames and history arrive.
void ComposerDock::makeButtons() {
    buttons_ = new QWidget;
    buttonRow_ = new QHBoxLayout(buttons_);
    buttonRow_->setContentsMargins(10, 0, 10, 10);
    buttonRow_->setSpacing(4);
    QPointer<ComposerDock> self(this);
    const auto& attachRow = Shortcuts::find(ShortcutID::attachFiles);
    attach_ = new TIconButton(Glyph::plus, {QStringLiteral("paperclip"), TButtonSize::md},
                              attachRow.noKeyReason.value_or(QStringLiteral("Attach files or images")), [self] {
                                  if (self && self->chat_ && self->store_)
                                      self->chat_->chooseAttachments(self->term_, *self->store_);
                              });
    // The tooltip says why there is no key; a reader hears what the button does.
    attach_->setAccessibleName(QStringLiteral("Attach files or images"));
    buttonRow_->addWidget(attach_, 0, Qt::AlignBottom);
    // Holds the session bar when there is one, and the row's free space either way.
    barSlot_ = new QWidget;
    auto* slotRow = new QHBoxLayout(barSlot_);
    slotRow->setContentsMargins(0, 0, 0, 0);
    buttonRow_->addWidget(barSlot_, 1, Qt::AlignBottom);
    send_ = new TIconButton(Glyph::arrowUp, {QStringLiteral("arrow.up"), TButtonSize::md}, QString(), [self] {
        if (self && self->chat_ && self->store_) self->chat_->send(self->term_, *self->store_);
    });
    buttonRow_->addWidget(send_, 0, Qt::AlignBottom);
    boxColumn_->addWidget(buttons_);
}

void ComposerDock::updateButtons(const std::optional<Unit>& unit, const std::shared_ptr<SessionLaunch>& launch,
                                 bool busyLaunch) {
    auto& chat = *chat_;
    attach_->setEnabled(!chat.sending());
    updateSessionBar(launch);
    updateInterrupt(unit);
    const auto activity = unit ? unit->activity : std::nullopt;
    ChatPaneModel::SendState state;
    state.loading = chat.loading();
    state.sending = chat.sending();
    state.draft = chat.draft();
    state.attachments = chat.draftAttachments().size();
    state.launchBusy = busyLaunch;
    state.commandsReady = chat.composerCommands().ready();
    const QString sendText = ChatPaneModel::isBusy(activity)
                                 ? QStringLiteral("Queue message; Return (Shift Return for a newline)")
                                 : QStringLiteral("Send; Return (Shift Return for a newline)");
    const QString help = KeyCap::help(sendText, Shortcuts::keyText(ShortcutID::chatSend));
    send_->setToolTip(help);
    send_->setAccessibleName(help);
    send_->setActive(ChatPaneModel::sendActive(state));
    send_->setEnabled(!ChatPaneModel::sendDisabled(state));
}

// The bar follows its launch and the store by itself; it is made anew only for another launch.
void ComposerDock::updateSessionBar(const std::shared_ptr<SessionLaunch>& launch) {
    const auto wanted = sessionBar_ ? launch : nullptr;
    if (bar_ && barLaunch_ == wanted) return;
    delete bar_;
    barLaunch_ = wanted;
    if (!wanted) return;
    bar_ = sessionBar_(wanted);
    if (bar_) {
        barSlot_->layout()->addWidget(bar_);
        // The bar lays itself out again as its chips and lines change: the interrupt fits anew.
        bar_->installEventFilter(this);
    }
    fitInterrupt();
}

bool ComposerDock::eventFilter(QObject* watched, QEvent* event) {
    if (watched == bar_.data() && event->type() == QEvent::LayoutRequest) fitInterrupt();
    return QWidget::eventFilter(watched, event);
}

void ComposerDock::updateInterrupt(const std::optional<Unit>& unit) {
    auto& chat = *chat_;
    const auto activity = unit ? unit->activity : std::nullopt;
    const bool shown = activity.value_or("") == "working" || chat.interrupting();
    const bool supported = !unit || unit->interrupt_supported.value_or(true);
    if (interrupt_ && (!shown || interruptSupported_ != supported)) {
        delete interrupt_;
        interrupt_ = nullptr;
    }
    if (!shown) return;
    if (!interrupt_) {
        QPointer<ComposerDock> self(this);
        TButton::Options options{TButtonKind::secondary, TButtonSize::sm};
        options.key = Shortcuts::keyText(ShortcutID::interruptTurn);
        options.help = supported ? QStringLiteral("Interrupt this turn; keep the conversation")
                                 : QStringLiteral("Turn interruption is unavailable for this unit; open Terminal");
        interrupt_ = new TButton(QStringLiteral("Interrupt"), options, [self] {
            if (self && self->chat_ && self->store_) self->chat_->interrupt(self->term_, *self->store_);
        });
        interruptSupported_ = supported;
        buttonRow_->insertWidget(buttonRow_->indexOf(send_), interrupt_, 0, Qt::AlignBottom);
    }
    interrupt_->setLoading(chat.interrupting());
    interrupt_->setEnabled(!chat.interrupting() && supported);
    fitInterrupt();
}

// Chords with written-out key names are long: rather than crowd the session bar's chips, the
// interrupt button drops its key hint as in compact surroundings (its tooltip keeps the key).
void ComposerDock::fitInterrupt() {
    if (!interrupt_ || !buttonRow_) return;
    bool crowded = false;
    if (bar_) {
        const QMargins box = boxColumn_->contentsMargins();
        const QMargins row = buttonRow_->contentsMargins();
        const int room = box_->width() - box.left() - box.right() - row.left() - row.right() -
                         3 * buttonRow_->spacing() - attach_->sizeHint().width() - send_->sizeHint().width() -
                         interrupt_->fullSizeHint().width();
        crowded = bar_->sizeHint().width() > room;
    }
    // Runs on every update of the composer: the look changes only when the answer does.
    if (crowded == tCompact(interrupt_)) return;
    setTCompact(interrupt_, crowded);
    interrupt_->updateGeometry();
    interrupt_->update();
}

void ComposerDock::rebuildPopup() {
    delete popup_;
    if (!chat_ || !store_ || !slashOpen()) return;
    QPointer<ComposerDock> self(this);
    const QString recovery =
        q(ChatPaneModel::commandLine(CLICommands::shown(CLICommands::unitCommands(term_.target, true)), term_.host));
    auto retry = [self]() -> void {
        if (!self || !self->chat_ || !self->store_) return;
        auto& commands = self->chat_->composerCommands();
        commands.load(self->term_, ComposerCommands::identity(self->term_, *self->store_), self->store_, true);
    };
    QWidget* host = popupHost_ ? popupHost_.data() : parentWidget();
    popup_ = new SlashPopup(
        chat_->composerCommands(), slashMatches(), recovery, popupLimit_,
        [self](const ComposerCommand& command) {
            if (self) self->completeCommand(command);
        },
        retry, host ? host : this);
    placePopup();
    popup_->show();
    popup_->raise();
}

void ComposerDock::placePopup() {
    if (!popup_) return;
    QWidget* host = popup_->parentWidget();
    const QPoint topLeft = box_->mapTo(host, QPoint(0, 0));
    const int width = std::min(box_->width(), 520);
    popup_->setFixedWidth(std::max(width, 240));
    popup_->adjustSize();
    const int h = popup_->sizeHint().height();
    popup_->setGeometry(topLeft.x(), topLeft.y() - 8 - h, popup_->width(), h);
}

void ComposerDock::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    box_->setFixedWidth(std::min(720, width() - 48));
    if (upper_) upper_->setFixedWidth(std::min(720, width() - 48));
    fitInterrupt();
    placePopup();
}

void ComposerDock::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    placePopup();
}

void ComposerDock::setAutofocus(bool on) { autofocus_ = on; }

// A pane is put on screen a turn after it is made: the prompt can take the focus only then.
void ComposerDock::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!autofocus_) return;
    autofocus_ = false;
    QPointer<ComposerDock> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->prompt_->isVisible() && keysFreeForChosenPane(self->window()))
            self->prompt_->setFocus(Qt::OtherFocusReason);
    });
}

}  // namespace tolvane

#include "moc_ComposerDock.cpp"
