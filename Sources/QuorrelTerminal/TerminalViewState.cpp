/*
 * Turns a terminal's delegate callbacks into announced property changes on an observable object,
 * and keeps a widget in step with that object. Reported values pass through publish() or
 * publishGuarded(), which queue the write for a later turn of the main thread; close, text
 * selection and clipboard requests call the host's handlers directly. Commands go the other way,
 * to the surface stored on attach, and do nothing while there is none. The widget listens to
 * `changed` and then applies controller, options, visibility and focus again. Focus is also
 * settled on a later turn, so the binding is read after the current changes are done.
 */
#include "QuorrelTerminal/TerminalViewState.h"

#include <QVBoxLayout>

#include "QuorrelTerminal/TerminalCallbacks.h"
#include "QuorrelTerminal/TerminalDebugLog.h"

namespace quorrel::view {

namespace {

std::shared_ptr<TerminalController> viewStateController(TerminalController::ConfigSource source, TerminalTheme theme,
                                                        TerminalConfiguration configuration) {
    return std::make_shared<TerminalController>(std::move(source), std::move(theme), std::move(configuration));
}

void viewStateTrace(const char* message) {
    TerminalDebugLog::log(TerminalDebugCategory::input, [message] { return std::string(message); });
}

}  // namespace

TerminalViewState::TerminalViewState(QObject* parent)
    : TerminalViewState(TerminalController::ConfigSource::none(), TerminalTheme::defaults(), TerminalConfiguration(),
                        parent) {}

TerminalViewState::TerminalViewState(const std::optional<std::string>& configFilePath, QObject* parent)
    : TerminalViewState(configFilePath ? TerminalController::ConfigSource::file(*configFilePath)
                                       : TerminalController::ConfigSource::none(),
                        TerminalTheme::defaults(), TerminalConfiguration(), parent) {}

TerminalViewState::TerminalViewState(TerminalController::ConfigSource source, TerminalTheme theme,
                                     TerminalConfiguration terminalConfiguration, QObject* parent)
    : TerminalViewState(viewStateController(std::move(source), std::move(theme), std::move(terminalConfiguration)),
                        parent) {}

TerminalViewState::TerminalViewState(std::shared_ptr<TerminalController> controller, QObject* parent)
    : QObject(parent), controller_(std::move(controller)) {
    // The other constructors end up here too, so controller_ is non-null from now on and
    // controller() can dereference it unchecked.
    if (!controller_)
        controller_ = viewStateController(TerminalController::ConfigSource::none(), TerminalTheme::defaults(),
                                          TerminalConfiguration());
}

// Both signals are emitted synchronously around the write: a `willChange` listener still reads the
// old value, a `changed` listener the new one.
void TerminalViewState::announce(const std::function<void()>& apply) {
    Q_EMIT willChange();
    apply();
    Q_EMIT changed();
}

void TerminalViewState::publish(std::function<void(TerminalViewState&)> apply) {
    // The state can be destroyed before the queued turn runs; the QPointer is null by then and the
    // report is dropped.
    QPointer<TerminalViewState> self(this);
    terminalRunOnMainNextTurn([self, apply = std::move(apply)] {
        if (self) self->announce([&] { apply(*self); });
    });
}

template <class Value>
void TerminalViewState::publishGuarded(Value TerminalViewState::*field, Value value) {
    QPointer<TerminalViewState> self(this);
    terminalRunOnMainNextTurn([self, field, value = std::move(value)] {
        // The comparison is made when the turn runs, not when the report arrives. If the same new
        // title is reported twice in a row, the first turn writes and announces it and the second
        // finds it equal and stays silent.
        if (!self || self->*field == value) return;
        self->announce([&] { self->*field = value; });
    });
}

void TerminalViewState::setSurfaceVisible(bool visible) {
    // An unchanged value sends no signals, so the attached widget is not made to apply everything
    // again.
    if (visible == surfaceVisible_) return;
    announce([&] { surfaceVisible_ = visible; });
}

void TerminalViewState::setConfiguration(TerminalSurfaceOptions options) {
    // Announced without a comparison; the view itself decides whether the new options call for a
    // rebuild.
    announce([&] { configuration = std::move(options); });
}

void TerminalViewState::terminalDidChangeTitle(const QString& t) { publishGuarded(&TerminalViewState::title, t); }

void TerminalViewState::terminalDidResize(const TerminalGridMetrics& metrics) {
    // `Value` is deduced from both the field and the argument, so the metrics must be wrapped to
    // match the optional field.
    publishGuarded(&TerminalViewState::surfaceSize, std::optional<TerminalGridMetrics>(metrics));
}

void TerminalViewState::terminalDidChangeFocus(bool focused) { publishGuarded(&TerminalViewState::isFocused, focused); }

void TerminalViewState::terminalDidRingBell() {
    // The time is taken when the bell rings, not when it is published. No guard here, since every
    // ring counts: two bells before the next turn raise bellCount by 2.
    publish([at = QDateTime::currentDateTime()](TerminalViewState& s) {
        ++s.bellCount;
        s.lastBellAt = at;
    });
}

void TerminalViewState::terminalDidRequestDesktopNotification(const QString& t, const QString& b) {
    // Title, body and time are written under one announcement, so a `changed` listener never sees
    // a mix of two notifications.
    publish([t, b, at = QDateTime::currentDateTime()](TerminalViewState& s) {
        s.lastDesktopNotificationTitle = t;
        s.lastDesktopNotificationBody = b;
        s.lastDesktopNotificationAt = at;
    });
}

void TerminalViewState::terminalDidChangeWorkingDirectory(const QString& d) {
    publishGuarded(&TerminalViewState::workingDirectory, std::optional<QString>(d));
}

void TerminalViewState::terminalDidUpdateScrollbar(const TerminalScrollbar& bar) {
    publishGuarded(&TerminalViewState::scrollbar, std::optional<TerminalScrollbar>(bar));
}

void TerminalViewState::terminalDidFinishCommand(std::optional<int> code, std::uint64_t ns) {
    // An absent exit code is written as well and replaces that of the previous command.
    publish([code, ns](TerminalViewState& s) {
        s.lastCommandExitCode = code;
        s.lastCommandDurationNanos = ns;
    });
}

void TerminalViewState::terminalDidClose(bool processAlive) {
    // The handler is copied before the call, so a host that replaces or clears onClose from inside
    // it does not destroy the function that is running. The two handlers below do the same.
    if (auto callback = onClose) callback(processAlive);
}

void TerminalViewState::terminalDidRequestTextSelection(const TerminalTextSelectionRequest& request) {
    if (auto callback = onTextSelectionRequest) callback(request);
}

void TerminalViewState::terminalDidRequestClipboardConfirmation(
    std::shared_ptr<TerminalClipboardConfirmationRequest> r) {
    if (auto callback = onClipboardConfirmationRequest) return callback(std::move(r));
    // With no handler set the request is still answered: a paste is confirmed, any other kind is
    // refused.
    r->respond(r->kind == TerminalClipboardRequestKind::paste);
}

void TerminalViewState::terminalDidAttachSurface(const TerminalSurface& surface) { surface_ = surface; }

// The call does not say which surface went away, so the stored one is judged by its own handle:
// while that is non-null, it stays.
void TerminalViewState::terminalDidDetachSurface() {
    // A late detach of an older surface leaves the newer, live one in place.
    if (surface_ && surface_->surface()) return;
    surface_.reset();
}

bool TerminalViewState::paste(const QString& text) {
    if (!surface_) {
        viewStateTrace("view state paste ignored: missing surface");
        return false;
    }
    return surface_->paste(text.toStdString());
}

bool TerminalViewState::sendKey(const TerminalKeyPress& press) {
    if (!surface_) {
        viewStateTrace("view state key ignored: missing surface");
        return false;
    }
    return surface_->sendKey(press);
}

bool TerminalViewState::performBindingAction(const QString& action) {
    return surface_ && surface_->performBindingAction(action.toStdString());
}

bool TerminalViewState::jumpToPrompt(std::int16_t delta) { return surface_ && surface_->jumpToPrompt(delta); }

bool TerminalViewState::scrollToRow(unsigned row) { return surface_ && surface_->scrollToRow(row); }

void TerminalViewState::sendMousePos(double x, double y, TerminalInputModifiers modifiers) {
    if (surface_) surface_->sendMousePos(x, y, modifiers.quorrelMods());
}

bool TerminalViewState::sendMouseButton(quorrel_input_mouse_state_e state, quorrel_input_mouse_button_e button,
                                        TerminalInputModifiers modifiers) {
    return surface_ && surface_->sendMouseButton(state, button, modifiers.quorrelMods());
}

void TerminalViewState::sendMouseScroll(double x, double y, TerminalScrollModifiers mods) {
    if (surface_) surface_->sendMouseScroll(x, y, mods.rawValue);
}

bool TerminalViewState::isMouseCaptured() const { return surface_ && surface_->isMouseCaptured(); }

void TerminalViewState::requestFocus() {
    // Set at once, so focusPending() is true before the first attempt; only a successful
    // tryFocus() clears it.
    pendingFocus_ = true;
    QPointer<TerminalViewState> self(this);
    terminalRunOnMainNextTurn([self] {
        if (self) self->tryFocus();
    });
}

void TerminalViewState::tryFocus() {
    // A missing or hidden view leaves the request pending, and TerminalSurfaceView::showEvent()
    // starts another attempt.
    if (!pendingFocus_ || !view_ || !view_->isVisible()) return;
    if (view_->acquireProgrammaticFocus()) pendingFocus_ = false;
}

bool TerminalViewState::announced(const std::function<bool(const TerminalController::WillChange&)>& change) {
    bool told = false;
    // The controller calls the lambda when it is about to make the change, and that emits
    // `willChange`. `told`, not the returned result, decides about `changed`, so the two signals
    // always come as a pair.
    const bool taken = change([&] {
        told = true;
        Q_EMIT willChange();
    });
    if (told) Q_EMIT changed();
    return taken;
}

void TerminalViewState::adopt(TerminalColorScheme scheme) {
    if (controller_->effectiveColorScheme() == scheme) return;
    announced([&](const auto& willChange) { return controller_->setColorScheme(scheme, willChange); });
}

bool TerminalViewState::setTheme(TerminalTheme theme) {
    return announced([&](const auto& willChange) { return controller_->setTheme(std::move(theme), willChange); });
}

bool TerminalViewState::setTerminalConfiguration(TerminalConfiguration configuration) {
    return announced([&](const auto& willChange) {
        return controller_->setTerminalConfiguration(std::move(configuration), willChange);
    });
}

TerminalSurfaceView::TerminalSurfaceView(TerminalViewState& state, QWidget* parent) : QWidget(parent), state_(&state) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The factory may be unset or return null; both cases fall back to a plain view.
    TerminalView* made = state.makePlatformView ? state.makePlatformView() : nullptr;
    // A plain view starts on the state's app, so no app of its own is made and dropped.
    view_ = made ? made : new TerminalView(state.configuration, state.sharedController());
    // Adding the view to the layout makes it a child of this widget, which then owns it, including
    // one from the factory.
    layout->addWidget(view_);
    configure(true);
    installFocusHook();
    synchronizeFocus();
    // Connected last, so followState() cannot run on a half-built widget.
    connect(&state, &TerminalViewState::changed, this, &TerminalSurfaceView::followState);
}

// The child view is destroyed after this body, by the QWidget base, and can still lose focus then;
// the hook has to be gone before that. view_ is null if the view was deleted earlier.
TerminalSurfaceView::~TerminalSurfaceView() {
    // A view on its way out writes nothing more into the host's focus state.
    if (view_) view_->focusBridge.onFocusChange = nullptr;
}

void TerminalSurfaceView::followState() {
    if (!state_ || !view_) return;
    configure(false);
    installFocusHook();
    synchronizeFocus();
}

void TerminalSurfaceView::configure(bool initial) {
    TerminalViewState& state = *state_;
    // The delegate is set first, so whatever the calls below make the view report already reaches
    // the state.
    if (initial) view_->setDelegate(&state);
    if (state.attachedView() != view_) state.attach(view_);
    if (view_->controller() != &state.controller()) view_->setController(state.sharedController());
    view_->setConfiguration(state.configuration);  // rebuilds only for options that are not equivalent
    // A reference into the view's coordinator holding the visibility last declared by the host.
    // The comparison is with that, so setSurfaceVisible() is called only when the host's wish
    // changes.
    auto& declared = view_->coordinator().hostDeclaredDisplayVisible;
    if (declared != state.isSurfaceVisible()) {
        declared = state.isSurfaceVisible();
        view_->setSurfaceVisible(state.isSurfaceVisible());
    }
}

void TerminalSurfaceView::installFocusHook() {
    // The hook holds a copy of the binding, so it must be installed again whenever focusBinding_
    // is replaced. Writing only on a difference keeps a focus change that came from the binding
    // from being written back to it.
    view_->focusBridge.onFocusChange = [binding = focusBinding_](bool focused) {
        if (binding && binding->read() != focused) binding->write(focused);
    };
}

void TerminalSurfaceView::synchronizeFocus() {
    if (!focusBinding_) return;
    QPointer<TerminalView> view(view_);
    // The closure owns a copy of the binding and a guarded view pointer, and does not touch this
    // widget, which may be gone by then. read() runs in that later turn, so the latest value
    // written before it wins.
    terminalRunOnMainNextTurn([view, binding = *focusBinding_] {
        if (!view || !view->isVisible()) return;
        const bool wanted = binding.read();
        if (wanted && !view->hasFocus()) view->setFocus(Qt::OtherFocusReason);
        else if (!wanted && view->hasFocus()) view->clearFocus();
    });
}

TerminalSurfaceView& TerminalSurfaceView::terminalFocused(TerminalFocusBinding binding) {
    focusBinding_ = std::move(binding);
    installFocusHook();
    synchronizeFocus();
    return *this;
}

TerminalSurfaceView& TerminalSurfaceView::terminalFocusOnAppear(TerminalFocusBinding binding) {
    focusOnAppear_ = true;
    terminalFocused(std::move(binding));
    // A visible widget gets no show event for this call, so the binding is written here. The
    // synchronization queued by terminalFocused() runs later and reads this true.
    if (isVisible()) focusBinding_->write(true);
    return *this;
}

void TerminalSurfaceView::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Written before the synchronization is queued, which then finds focus wanted and gives it to
    // the view.
    if (focusOnAppear_ && focusBinding_) focusBinding_->write(true);
    synchronizeFocus();
    // A focus request made before the view was shown is tried again now.
    if (state_ && state_->focusPending() && view_ && state_->attachedView() == view_) state_->requestFocus();
}

}  // namespace quorrel::view

#include "moc_TerminalViewState.cpp"
