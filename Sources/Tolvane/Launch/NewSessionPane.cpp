/*
 * Shows a pending new session and swaps its view as the launch moves on. PendingSessionView::route
 * chooses NewSessionPane until the launch has a target and SessionWorkspace from then on. The pane
 * and its session bar share one SessionLaunch with the store: typed text goes into it and is saved
 * as a draft, and its changed signal leads back to refresh, which writes the state into the
 * widgets. Sending hands that launch to the store through a coroutine that does not depend on the
 * pane.
 */
#include "Tolvane/Launch/NewSessionPane.h"

#include <QApplication>
#include <QCoroTask>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "Tolvane/Chat/ChatEventRow.h"
#include "Tolvane/Chat/ChatPrompt.h"
#include "Tolvane/DesignSystem/Controls/TIconButton.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Painting.h"
#include "Tolvane/DesignSystem/Surfaces/OutlinedBox.h"
#include "Tolvane/DesignSystem/Surfaces/OverlayFocus.h"
#include "Tolvane/DesignSystem/TType.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Keyboard/ShellNotifications.h"
#include "Tolvane/Launch/SessionBar.h"
#include "Tolvane/Launch/SessionBarModel.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

// The launch can outlive the pane that began it, since a target makes route replace the pane. So
// the coroutine holds no pane: it keeps the launch alive by shared_ptr and watches the store by
// QPointer, both taken by value into its own frame.
QCoro::Task<void> launchInChat(QPointer<TolvaneStore> store, std::shared_ptr<SessionLaunch> session) {
    if (!store) co_return;
    co_await store->launchDraft(std::move(session), false);
}

// Whitespace alone counts as blank: " \n" is blank, " a" is not.
bool blank(const QString& text) { return text.trimmed().isEmpty(); }

}  // namespace

NewSessionPane::NewSessionPane(TolvaneStore& store, std::shared_ptr<SessionLaunch> session, QWidget* parent)
    : QWidget(parent), store_(store), session_(std::move(session)) {
    const double z = tolvane::z();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* scroll = new QScrollArea(this);
    // A focus stop of its own: a reader hears which new session this is.
    const std::string& kind = session_->state.kind;
    scroll->setAccessibleName(QStringLiteral("New ") + QString::fromStdString(kind));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* page = new QWidget(scroll);
    page->setMinimumHeight(200);
    // Kept as a member because showPending inserts the message row into this layout later.
    auto* rows = rows_ = new QVBoxLayout(page);
    rows->setContentsMargins(int(24 * z), int(24 * z), int(24 * z), int(24 * z));
    rows->setSpacing(int(12 * z));
    // This stretch and its twin below the summary share the spare height, which centres the texts
    // between them.
    rows->addStretch(1);
    title_ = new TText(QStringLiteral("What shall we work on?"), TType::title, P::TokenName::text, 1, page);
    QFont big = title_->font();
    big.setPointSizeF(22 * z);
    big.setWeight(QFont::Medium);
    title_->setFont(big);
    subtitle_ = new TText(QStringLiteral("Send a message to get started."), TType::body, P::TokenName::text3, 1, page);
    summary_ = new TText(QString(), TType::caption, P::TokenName::text3, 1, page);
    for (QWidget* w :
         {static_cast<QWidget*>(title_), static_cast<QWidget*>(subtitle_), static_cast<QWidget*>(summary_)}) {
        rows->addWidget(w);
    }
    rows->addStretch(1);
    scroll->setWidget(page);
    // setWidget switches the page's automatic background on, so this has to come after it.
    page->setAutoFillBackground(false);  // the pane's own canvas shows through
    column->addWidget(scroll, 1);

    auto* card = new OutlinedBox(16, P::TokenName::surface, P::TokenName::borderStrong, this);
    auto* cardRows = new QVBoxLayout(card);
    cardRows->setContentsMargins(0, 8, 0, 0);
    cardRows->setSpacing(0);
    // The chat's own composer text view, without file, image or slash-command handlers: files
    // and commands wait until the session exists.
    composer_ = new PromptTextView(card);
    composer_->setObjectName(QStringLiteral("composer"));
    composer_->setFixedHeight(88);
    // The stored draft goes in before textChanged is connected below, so loading it does not save
    // it again.
    composer_->setDraft(QString::fromStdString(session_->text));
    composer_->onSend = [this] { start(); };
    auto* prompt = new QHBoxLayout();
    prompt->setContentsMargins(14, 0, 14, 0);
    prompt->addWidget(composer_);
    cardRows->addLayout(prompt);
    commands_ = new TText(QStringLiteral("Commands are available after the session starts"), TType::caption,
                          P::TokenName::text3, 1, card);
    commands_->setContentsMargins(14, 0, 14, 0);
    cardRows->addWidget(commands_);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(4);
    buttons->setContentsMargins(10, 10, 10, 10);
    attach_ = new TIconButton(
        Glyph::plus, TIconButton::Options{.symbol = QStringLiteral("paperclip")},
        QStringLiteral("Attach files after the session starts"), [] {}, card);
    attach_->setEnabled(false);
    bar_ = new SessionBar(store_, session_, true, card);
    send_ = new TIconButton(
        Glyph::arrowUp, TIconButton::Options{.symbol = QStringLiteral("arrow.up")},
        QStringLiteral("Send and start session; Return"), [this] { start(); }, card);
    buttons->addWidget(attach_, 0, Qt::AlignBottom);
    buttons->addWidget(bar_, 1, Qt::AlignBottom);
    buttons->addWidget(send_, 0, Qt::AlignBottom);
    cardRows->addLayout(buttons);
    auto* margin = new QHBoxLayout();
    margin->setContentsMargins(int(16 * z), int(16 * z), int(16 * z), int(16 * z));
    margin->addWidget(card);
    column->addLayout(margin);

    // Typing goes from the editor to the launch, then to the saved draft, then to refresh. Refresh
    // writes the same text back into the editor; the equality test ends that circle. With "a"
    // typed over an empty draft the texts differ and are stored; a second signal for "a" finds
    // them equal and returns.
    connect(composer_, &QPlainTextEdit::textChanged, this, [this] {
        const std::string text = composer_->toPlainText().toStdString();
        if (text == session_->text) return;
        session_->text = text;
        store_.saveNewDraft(session_);
        refresh();
    });
    connect(session_.get(), &SessionLaunch::changed, this, &NewSessionPane::refresh);
    // The store is watched as well as the launch because the summary line is worked out from both.
    connect(&store_, &TolvaneStore::changed, this, &NewSessionPane::refresh);
    // Made for the user's New (a menu's choice, a chord): the composer takes the keys once it is on
    // screen, after the menu that chose it has handed them back to its button.
    autofocus_ = ShellState::shared().terminalAutofocus();
    // The composer is the context object, so the connection ends with it.
    connect(&ShellNotifications::shared(), &ShellNotifications::tolvaneFocusTerminal, composer_, [this] {
        if (composer_->window()->isVisible()) composer_->setFocus();
    });
    // Runs last, since refresh touches every label, the composer and the send button.
    refresh();
}

void NewSessionPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Reads the flag and clears it in one step, so a later show, after a switch away and back,
    // does not take the focus again.
    if (!std::exchange(autofocus_, false)) return;
    QPointer<PromptTextView> composer(composer_);
    // A zero timer waits for the next pass of the event loop, when the show and the menu's closing
    // have been dealt with. The pane as context cancels it if the pane goes first.
    QTimer::singleShot(0, this, [composer] {
        if (!composer || !composer->isVisible() || !composer->window()->isActiveWindow()) return;
        // An open popup or an overlay that holds the focus keeps the keys; the composer then goes
        // without its automatic focus.
        if (QApplication::activePopupWidget() || OverlayFocus::holder(composer->window())) return;
        composer->setFocus(Qt::OtherFocusReason);
    });
}

void NewSessionPane::refresh() {
    const SessionLaunch& s = *session_;
    const QString text = QString::fromStdString(s.text);
    composer_->setDraft(text);
    composer_->setComposerEnabled(!s.busy);
    // While the first message is on its way its row stands in for the title and subtitle.
    const bool pending = !s.pendingText.empty();
    title_->setVisible(!pending);
    subtitle_->setVisible(!pending);
    showPending(s.pendingText);
    summary_->setText(QString::fromStdString(SessionBarModel::newSessionSummary(s, store_)));
    // The test looks at the very first character: "/help" shows the note, " /help" does not.
    commands_->setVisible(text.startsWith(QLatin1Char('/')));
    send_->setActive(!text.isEmpty());
    // Whitespace cannot be sent, and a busy launch cannot be sent twice from the button.
    send_->setEnabled(!s.busy && !blank(text));
}

// The started draft's message as a chat row of its own, rebuilt only when the text changes.
void NewSessionPane::showPending(const std::string& text) {
    // Going from "hi" to "hi" keeps the row, "hi" to "yo" deletes it and builds another below, and
    // "hi" to an empty text deletes it and stops at the return.
    if (pending_ && (text.empty() || pending_->inputs().item.event.text.value_or("") != text)) {
        delete pending_;
        pending_ = nullptr;
    }
    if (text.empty() || pending_) return;
    TranscriptEvent event;
    event.id = "draft-first";
    event.kind = "user";
    event.text = text;
    pending_ = new ChatEventRow(ChatRowInputs{ChatItem(std::move(event), nullptr)}, {});
    // Looking up the summary's index puts the row just above it. The row is made without a place
    // in the window; inserting it gives it to the page, which then owns it.
    rows_->insertWidget(rows_->indexOf(summary_), pending_);
}

QString NewSessionPane::summary() const { return summary_->text(); }
QString NewSessionPane::heading() const {
    return pending_ ? QString::fromStdString(pending_->inputs().item.event.text.value_or("")) : title_->text();
}
// Asks whether the note would show if the pane did, so the answer holds while the pane itself is
// hidden.
bool NewSessionPane::commandsNoteShown() const { return commands_->isVisibleTo(this); }

// The composer's Return and the send button both end here. The returned task is dropped; a QCoro
// task runs on to its end without its handle.
void NewSessionPane::start() { launchInChat(QPointer<TolvaneStore>(&store_), session_); }

void NewSessionPane::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The scroll area and its page leave their background unpainted, so this fill is what lies
    // behind them.
    p.fillRect(rect(), tokenColor(P::TokenName::canvas));
}

// ---- Session workspace ----

SessionWorkspace::SessionWorkspace(TolvaneStore& store, std::shared_ptr<SessionLaunch> session, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setAccessibleName(QStringLiteral("Session options"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The bar's chips scroll sideways in a strip of their own, so this area scrolls up and down
    // only.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* page = new QWidget(scroll);
    auto* rows = new QVBoxLayout(page);
    rows->setContentsMargins(0, 0, 0, 0);
    // With false the bar paints its own background and may fold to one line once the session is
    // submitted.
    bar_ = new SessionBar(store, std::move(session), false, page);
    rows->addWidget(bar_);
    rows->addStretch(1);
    scroll->setWidget(page);
    page->setAutoFillBackground(false);  // the pane's own canvas shows through
    column->addWidget(scroll);
}

void SessionWorkspace::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokenColor(P::TokenName::canvas));
}

// ---- Routing ----

PendingSessionView::PendingSessionView(TolvaneStore& store, QWidget* parent) : QWidget(parent), store_(store) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    connect(&store_, &TolvaneStore::changed, this, [this](TolvaneStore::Field field) {
        if (field == TolvaneStore::Field::pendingSession) route();
    });
    // A session that is already pending shows at once. Nobody can be connected to activeChanged
    // yet, so an owner reads active() after construction.
    route();
}

bool PendingSessionView::active() const { return shown_ != nullptr; }

void PendingSessionView::route() {
    const auto& pending = store_.pendingSession();
    const bool started = pending && pending->target.has_value();
    // Most store changes end here, which keeps the composer with its caret and focus. A rebuild
    // needs another launch, or the same launch gaining or losing its target: the pointer is then
    // equal but started differs from shownStarted_.
    if (pending == shownLaunch_ && started == shownStarted_ && (shown_ != nullptr) == (pending != nullptr)) return;
    const bool wasActive = active();
    // Deleted later because the change may come from a handler of the very pane being replaced.
    if (shown_) shown_->deleteLater();
    shown_ = nullptr;
    shownLaunch_ = pending;
    shownStarted_ = started;
    if (pending) {
        shown_ = started ? static_cast<QWidget*>(new SessionWorkspace(store_, pending, this))
                         : static_cast<QWidget*>(new NewSessionPane(store_, pending, this));
        column_->addWidget(shown_);
    }
    setVisible(shown_ != nullptr);
    // Sent last, so a listener that asks shown() sees the new widget. Going from the draft pane to
    // the workspace stays active and sends nothing.
    if (wasActive != active()) Q_EMIT activeChanged(active());
}

}  // namespace tolvane

#include "moc_NewSessionPane.cpp"
