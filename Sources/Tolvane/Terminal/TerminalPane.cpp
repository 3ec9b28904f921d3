/*
 * Stacks the rows of the pane in one column and keeps them in step with the store. Each row has a
 * sync method; the constructor runs them once, and later the store's changed signal runs the one
 * whose field has changed. The terminal host is replaced when identity() changes, while zoom and
 * theme changes are handed to the living host. In the other direction the host's callbacks carry
 * its end, drops, submits and failed pastes to the store. The send failure lies outside the column
 * and is placed by hand, so each resize has to place it again.
 */
#include "Tolvane/Terminal/TerminalPane.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "Tolvane/Conversation/ChatSession.h"
#include "Tolvane/DesignSystem/Chrome/WindowChrome.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"
#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Hosts/RuntimeSignInView.h"
#include "Tolvane/Launch/SessionBar.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"
#include "Tolvane/Terminal/TerminalHost.h"
#include "Tolvane/Terminal/TerminalPaneRows.h"
#include "Tolvane/Workspace/FileDrops.h"

namespace tolvane {

// Each zoom level is a tenth of the base size: level 0 gives 12 points and level 2 gives 14.4.
// Levels outside the zoom range are clamped first.
double TerminalPane::fontSize(int zoomLevel) {
    const int level = std::clamp(zoomLevel, ZoomState::minimumLevel, ZoomState::maximumLevel);
    return 12.0 * (10 + level) / 10.0;
}

// The store is kept by reference and must outlive the pane. The target is fixed for the pane's
// lifetime; only its generation can change.
TerminalPane::TerminalPane(TolvaneStore& store, TermTarget term, QWidget* parent)
    : QWidget(parent), store_(store), term_(std::move(term)) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    sessionBarSlot_ = new QWidget(this);
    auto* slot = new QVBoxLayout(sessionBarSlot_);
    slot->setContentsMargins(0, 0, 0, 0);
    column_->addWidget(sessionBarSlot_);
    signInSlot_ = new QWidget(this);
    new QVBoxLayout(signInSlot_);
    column_->addWidget(signInSlot_);

    banner_ = new QWidget(this);
    auto* row = new QHBoxLayout(banner_);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(8);
    row->addWidget(new QLabel(tr("Attach ended · the unit keeps running"), banner_));
    row->addStretch();
    // The button only asks the store. The new terminal comes when the store reports termGeneration
    // and rebuildHost finds a changed identity.
    row->addWidget(new TButton(
        tr("Reconnect"), {.kind = TButtonKind::secondary, .size = TButtonSize::sm},
        [this] { store_.reconnectTerminal(); }, banner_));
    column_->addWidget(banner_);

    auto* uploads = new FileTransferFeedback(store_, this);
    uploads->setTarget(term_.id());
    column_->addWidget(uploads);

    // A unit already running gets a launch record, so the session bar has something to show.
    adoptTerminalUnit(store_, term_);
    // The adoption above is not awaited, so the record may not exist yet. In that case this call
    // builds nothing, and the sessions branch below tries again.
    syncSessionBar();
    syncSignIn();
    syncBanner();
    rebuildHost();
    followChat();
    connect(&store_, &TolvaneStore::changed, this, [this](TolvaneStore::Field field) {
        if (field == TolvaneStore::Field::termEnded) syncBanner();
        if (field == TolvaneStore::Field::termGeneration) rebuildHost();
        if (field == TolvaneStore::Field::sessions) syncSessionBar();
        if (field == TolvaneStore::Field::frames) syncSignIn();
        if (field == TolvaneStore::Field::chat) followChat();
    });
    connect(&ZoomState::shared(), &ZoomState::levelChanged, this, [this](int level) {
        if (host_) host_->setFontSize(fontSize(level));
        // The padding around the sign-in follows the zoom, so it is measured again here.
        syncSignIn();
    });
    connect(&ThemeState::shared(), &ThemeState::revisionChanged, this, [this](int revision) {
        if (host_) host_->setThemeRevision(revision);
    });
}

QString TerminalPane::identity() const {
    return QString::fromStdString(term_.id()) + QLatin1Char('#') + QString::number(store_.termGeneration());
}

RuntimeSignInView* TerminalPane::signIn() const { return signIn_; }

ErrorBlock* TerminalPane::sendFailure() const { return sendFailure_; }

void TerminalPane::syncBanner() { banner_->setVisible(store_.termEnded()); }

void TerminalPane::syncSessionBar() {
    const auto it = store_.sessions().find(term_.id());
    // The bar is built once, as soon as a record exists, and then left alone; later sessions
    // changes stop here.
    if (it == store_.sessions().end() || sessionBar_) return;
    sessionBar_ = new SessionBar(store_, it->second, false, sessionBarSlot_);
    sessionBarSlot_->layout()->addWidget(sessionBar_);
}

// Three outcomes: no sign-in wanted removes the view, another runtime replaces it, and the same
// runtime only gets new options, so the existing widget is kept.
void TerminalPane::syncSignIn() {
    const auto wanted = terminalSignIn(store_, term_);
    const double padding = fontSize(ZoomState::shared().level());  // 12 x the zoom factor
    signInSlot_->layout()->setContentsMargins(QMargins() + qRound(padding));
    signInSlot_->setVisible(wanted.has_value());
    // signIn_ is a QPointer and turns null when its widget is deleted, which is what lets the
    // checks below see that a new one is needed.
    if (signIn_ && (!wanted || signInRuntime_ != wanted->runtime)) delete signIn_;
    if (!wanted) return;
    if (signIn_) {
        signIn_->setOptions(wanted->options);
        return;
    }
    signIn_ = new RuntimeSignInView(store_, term_.host, wanted->runtime, wanted->options, signInSlot_);
    signInRuntime_ = wanted->runtime;
    signInSlot_->layout()->addWidget(signIn_);
}

// The store can swap its chat, so the old connection is dropped before a new one is made;
// otherwise a former chat would still drive the overlay. The cast gives null for no chat or one of
// another type. The final sync runs in either case, to clear the old chat's failure or show one
// the new chat already has.
void TerminalPane::followChat() {
    disconnect(chatConnection_);
    if (auto* chat = dynamic_cast<ChatSession*>(store_.chat().get())) {
        chatConnection_ = connect(chat, &ChatSession::changed, this, [this](ChatSession::Field field) {
            if (field == ChatSession::Field::sendFailure || field == ChatSession::Field::failedSendTargetID ||
                field == ChatSession::Field::failedSendCommand)
                syncSendFailure();
        });
    }
    syncSendFailure();
}

// Always rebuilt from nothing: deleting the overlay also deletes the error block inside it, and
// both QPointers become null. With no failure for this target the method ends there.
void TerminalPane::syncSendFailure() {
    const auto* chat = dynamic_cast<const ChatSession*>(store_.chat().get());
    const auto content = chat ? terminalSendFailure(*chat, term_) : std::nullopt;
    delete failureOverlay_;
    if (!content) return;
    failureOverlay_ = new TokenBackground(P::TokenName::surface, this);
    auto* box = new QVBoxLayout(failureOverlay_);
    box->setContentsMargins(16, 16, 16, 16);
    sendFailure_ = new ErrorBlock(*content, failureOverlay_);
    box->addWidget(sendFailure_);
    placeSendFailure();
    // A child added to a parent that is already visible stays hidden until shown, and raise puts
    // it above the terminal it overlaps.
    failureOverlay_->show();
    failureOverlay_->raise();
}

// The failure sits over the foot of the pane, as wide as the pane.
void TerminalPane::placeSendFailure() {
    if (!failureOverlay_) return;
    // An overlay wanting 120 pixels in a pane 500 high sits at y 380. In a pane only 80 high it is
    // cut to 80 and starts at y 0, never above the top edge.
    const int height = std::min(failureOverlay_->sizeHint().height(), this->height());
    failureOverlay_->setGeometry(0, this->height() - height, width(), height);
}

void TerminalPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeSendFailure();
}

// Does nothing while target and generation are unchanged, so a repeated signal does not tear down
// a running terminal. Otherwise the old host is deleted before the new one is made, so the two
// never run side by side.
void TerminalPane::rebuildHost() {
    if (host_ && identity_ == identity()) return;
    identity_ = identity();
    delete host_;
    TerminalHostOptions o;
    o.term = term_;
    // Without a launch record freshRuntime stays empty and underway stays false.
    if (const auto it = store_.sessions().find(term_.id()); it != store_.sessions().end()) {
        o.freshRuntime = it->second->state.runtime;
        o.underway = it->second->submitted;
    }
    o.cli = store_.cli() ? store_.cli()->path() : std::nullopt;
    o.mock = store_.mock();
    o.fontSize = fontSize(ZoomState::shared().level());
    o.autofocus = ShellState::shared().terminalAutofocus();
    // The callbacks hold a QPointer rather than this, so a call that comes after the pane is gone
    // does nothing.
    QPointer<TerminalPane> self(this);
    o.onEnded = [self] {
        // The end is recorded only while the store still shows this target; otherwise a terminal
        // the user has left would mark another one as ended.
        if (self && self->store_.terminal() == self->term_) self->store_.setTermEnded(true);
    };
    o.onDrop = [self](const QList<QUrl>& urls) {
        if (!self) return;
        std::vector<std::string> paths;
        for (const QUrl& u : urls) paths.push_back(u.toLocalFile().toStdString());
        self->store_.dropFiles(std::move(paths));
    };
    o.onSubmit = [self] {
        if (!self) return;
        // Looked up at the time of the submit, because the record may have been added after this
        // host was built.
        if (const auto it = self->store_.sessions().find(self->term_.id()); it != self->store_.sessions().end())
            it->second->markSubmitted();
    };
    o.onPasteFailed = TerminalPane::pasteFailedToast(store_);
    host_ = new TerminalHost(std::move(o), this);
    host_->setContentsMargins(10, 6, 0, 4);
    // Appending puts the host in its right place each time, since all the other rows were added in
    // the constructor. The stretch gives it the height they leave over.
    column_->addWidget(host_, 1);
}

// The returned function keeps a reference to the store and nothing of the pane, so it may outlive
// the pane but not the store.
std::function<void(const QString&)> TerminalPane::pasteFailedToast(TolvaneStore& store) {
    return [&store](const QString& reason) {
        Toast told;
        told.message = reason.toStdString();
        told.error = true;
        store.setToast(std::move(told), 6);
    };
}

}  // namespace tolvane

#include "moc_TerminalPane.cpp"
