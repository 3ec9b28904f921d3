#include "QuorrelTerminal/TerminalViewState.h"

#include <QTimer>

#include "QuorrelTerminal/TerminalDebugLog.h"

namespace quorrel::view {

TerminalViewState::TerminalViewState(QObject* parent)
    : TerminalViewState(std::make_unique<TerminalController>(TerminalController::ConfigSource::none(),
                                                             TerminalTheme::defaults(), TerminalConfiguration()),
                        parent) {}

TerminalViewState::TerminalViewState(std::unique_ptr<TerminalController> controller, QObject* parent)
    : QObject(parent), controller_(std::move(controller)) {}

void TerminalViewState::later(std::function<void(TerminalViewState&)> update) {
    QPointer<TerminalViewState> self(this);
    QTimer::singleShot(0, this, [self, update = std::move(update)] {
        if (!self) return;
        update(*self);
        Q_EMIT self->changed();
    });
}

void TerminalViewState::terminalDidChangeTitle(const QString& t) {
    later([t](TerminalViewState& s) { s.title = t; });
}
void TerminalViewState::terminalDidChangeWorkingDirectory(const QString& d) {
    later([d](TerminalViewState& s) { s.workingDirectory = d; });
}
void TerminalViewState::terminalDidRingBell() {
    later([at = QDateTime::currentDateTime()](TerminalViewState& s) {
        ++s.bellCount;
        s.lastBellAt = at;
    });
}
void TerminalViewState::terminalDidUpdateScrollbar(const TerminalScrollbar& bar) {
    later([bar](TerminalViewState& s) { s.scrollbar = bar; });
}
void TerminalViewState::terminalDidRequestDesktopNotification(const QString& t, const QString& b) {
    later([t, b](TerminalViewState& s) {
        s.lastDesktopNotificationTitle = t;
        s.lastDesktopNotificationBody = b;
    });
}
void TerminalViewState::terminalDidFinishCommand(std::optional<int> code, std::uint64_t ns) {
    later([code, ns](TerminalViewState& s) {
        s.lastCommandExitCode = code;
        s.lastCommandDurationNanos = ns;
    });
}
void TerminalViewState::terminalDidClose(bool processAlive) {
    if (onClose) onClose(processAlive);
}
void TerminalViewState::terminalDidRequestClipboardConfirmation(
    std::shared_ptr<TerminalClipboardConfirmationRequest> r) {
    if (onClipboardConfirmationRequest) return onClipboardConfirmationRequest(std::move(r));
    r->respond(r->kind == TerminalClipboardRequestKind::paste);
}

void TerminalViewState::requestFocus() {
    pendingFocus_ = true;
    QPointer<TerminalViewState> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->tryFocus();
    });
}

void TerminalViewState::tryFocus() {
    if (!pendingFocus_ || !view_ || !view_->isVisible()) return;
    if (view_->acquireProgrammaticFocus()) pendingFocus_ = false;
}

void TerminalViewState::adopt(TerminalColorScheme scheme) {
    TerminalController* c = view_ ? view_->controller() : controller_.get();
    if (!c || c->effectiveColorScheme() == scheme) return;
    c->setColorScheme(scheme, [this] { Q_EMIT changed(); });
}

TerminalSurfaceView::TerminalSurfaceView(TerminalViewState& state, QWidget* parent) : QWidget(parent), state_(&state) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new TerminalView(state.configuration, state.takeController(), this);
    view_->setDelegate(&state);
    layout->addWidget(view_);
    state.attach(view_);
}

void TerminalSurfaceView::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (state_ && state_->focusPending()) state_->requestFocus();
}

bool TerminalViewState::paste(const QString& text) {
    if (view_ && view_->surface()) return view_->paste(text);
    TerminalDebugLog::log(TerminalDebugCategory::input,
                          [] { return std::string("view state paste ignored: missing surface"); });
    return false;
}

bool TerminalViewState::sendKey(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    if (view_ && view_->surface()) return view_->sendKey(key, modifiers);
    TerminalDebugLog::log(TerminalDebugCategory::input,
                          [] { return std::string("view state key ignored: missing surface"); });
    return false;
}

}  // namespace quorrel::view
