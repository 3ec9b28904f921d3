// The terminal view's pointer events, edit commands and the operations that drive it from code.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>

#include "QuorrelTerminal/KeyTranslation.h"
#include "QuorrelTerminal/TerminalDebugLog.h"
#include "QuorrelTerminal/TerminalView.h"

namespace quorrel::view {

namespace {

constexpr auto inputCategory = TerminalDebugCategory::input;

quorrel_input_mouse_button_e buttonOf(Qt::MouseButton b) {
    if (b == Qt::LeftButton) return QUORREL_MOUSE_LEFT;
    if (b == Qt::RightButton) return QUORREL_MOUSE_RIGHT;
    return QUORREL_MOUSE_MIDDLE;
}

// Bit 0 precise deltas; bits 1-2 the momentum phase (1 began, 2 stationary, 3 changed).
int scrollModsOf(const QWheelEvent& e) {
    // A trackpad update that carries a pixel delta gives 1 | (3 << 1) = 7; a plain notched wheel
    // has neither a pixel delta nor a phase and gives 0.
    int mods = e.pixelDelta().isNull() ? 0 : 1;
    switch (e.phase()) {
    case Qt::ScrollBegin: mods |= 1 << 1; break;
    case Qt::ScrollUpdate:
    case Qt::ScrollMomentum: mods |= 3 << 1; break;
    // The end of a scroll and a wheel without phases leave the momentum bits at 0.
    default: break;
    }
    return mods;
}

}  // namespace

// In an inactive window setFocus() only marks the widget to get focus on activation, and
// hasFocus() stays false, so that case counts as success. A false result makes
// TerminalViewState::tryFocus() keep its request pending.
bool TerminalView::acquireProgrammaticFocus() {
    if (!window()) return false;
    if (hasFocus()) return true;
    setFocus(Qt::OtherFocusReason);
    return hasFocus() || !window()->isActiveWindow();
}

bool TerminalView::paste(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    if (!core_->handle().paste(bytes.toStdString())) return false;
    answerInput();
    return true;
}

bool TerminalView::sendKey(const TerminalKeyPress& press) {
    // An open composition is committed first, so its text reaches the program ahead of this key.
    // The input method still holds its own state of that composition, hence the reset.
    if (hasMarkedText()) {
        commitMarkedText();
        if (auto* im = QGuiApplication::inputMethod()) im->reset();
    }
    const bool result = core_->handle().sendKey(press);
    if (surface()) answerInput();
    return result;
}

bool TerminalView::sendKey(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    // The made-up event has no text and no native key code, so keyPressOf() has just the key and
    // modifiers to go by. An empty result means nothing is sent.
    const QKeyEvent event(QEvent::KeyPress, key, modifiers);
    if (const auto press = keyPressOf(event)) return sendKey(*press);
    TerminalDebugLog::log(inputCategory, [key] {
        return TerminalDebugLog::text("surface key ignored: {} has no platform keycode",
                                      QKeySequence(key).toString().toStdString());
    });
    return false;
}

bool TerminalView::performBindingAction(const QString& action) {
    // A named local, so that it lives until the function returns and the action runs within its
    // scope.
    const UserInput user(*core_);
    const bool ok = core_->handle().performBindingAction(action.toStdString());
    if (surface()) answerInput();
    return ok;
}

bool TerminalView::isMouseCaptured() const { return core_->handle().isMouseCaptured(); }

void TerminalView::sendMousePos(double x, double y, Qt::KeyboardModifiers modifiers) {
    core_->handle().sendMousePos(x, y, TerminalInputModifiers::fromQt(modifiers));
    if (!surface()) return;
    // A drag moves a selection; a bare move over output is no answer to wait for.
    if (QGuiApplication::mouseButtons() != Qt::NoButton) answerInput();
    else requestTick();
}

bool TerminalView::sendMouseButton(quorrel_input_mouse_state_e state, quorrel_input_mouse_button_e button,
                                   Qt::KeyboardModifiers modifiers) {
    const UserInput user(*core_);  // a middle click pastes the selection
    const bool result = core_->handle().sendMouseButton(state, button, TerminalInputModifiers::fromQt(modifiers));
    if (surface()) answerInput();
    return result;
}

void TerminalView::sendMouseScroll(double dx, double dy, int scrollMods) {
    core_->handle().sendMouseScroll(dx, dy, scrollMods);
    if (surface()) answerInput();
}

QImage TerminalView::snapshotImage() {
    // A view without area gives a null image, which callers can test with isNull().
    if (width() <= 0 || height() <= 0) return {};
    return grab().toImage();
}

void TerminalView::copySelectedTextToClipboard() {
    const auto text = core_->handle().readSelection();
    // A missing and an empty selection both leave the clipboard's present content alone.
    if (!text || text->empty()) return;
    QGuiApplication::clipboard()->setText(QString::fromStdString(*text));
    TerminalDebugLog::log(inputCategory, [] { return std::string("selection copied to clipboard"); });
}

void TerminalView::pasteFromClipboard() {
    // The clipboard is read once, by the paste request itself.
    TerminalDebugLog::log(inputCategory, [] { return std::string("paste binding"); });
    performBindingAction(QStringLiteral("paste_from_clipboard"));
}

void TerminalView::selectAll() { performBindingAction(QStringLiteral("select_all")); }

// The test is whether a selection exists; `at` is only logged and handed back as the place for the
// menu.
std::optional<QPointF> TerminalView::selectionMenuPoint(QPointF at) const {
    const bool hit = core_->handle().hasSelection();
    TerminalDebugLog::log(inputCategory, [&] {
        return TerminalDebugLog::text("selection menu {} point={}x{}", hit ? "hit" : "miss",
                                      TerminalDebugLog::fixed(at.x(), 2), TerminalDebugLog::fixed(at.y(), 2));
    });
    if (hit) return at;
    return std::nullopt;
}

void TerminalView::mousePressEvent(QMouseEvent* e) {
    setFocus(Qt::MouseFocusReason);
    const QPointF p = e->position();
    if (e->button() == Qt::LeftButton) pendingSelectionMenuPoint_.reset();
    // The position goes ahead of the button, so the press applies where the pointer is now.
    sendMousePos(p.x(), p.y(), e->modifiers());
    if (e->button() == Qt::RightButton) {
        // The assignment in the condition is intended: it stores the hit for the release, or
        // clears an old point on a miss. On a hit the press is kept from the terminal, and
        // mouseReleaseEvent() holds back the matching release, so no lone half of a click is sent.
        if ((pendingSelectionMenuPoint_ = selectionMenuPoint(p))) return;
    }
    sendMouseButton(QUORREL_MOUSE_PRESS, buttonOf(e->button()), e->modifiers());
}

void TerminalView::mouseReleaseEvent(QMouseEvent* e) {
    const QPointF p = e->position();
    sendMousePos(p.x(), p.y(), e->modifiers());
    if (e->button() == Qt::RightButton && pendingSelectionMenuPoint_) {
        // Cleared before exec(), which runs a nested event loop in which further mouse events can
        // arrive at this view.
        pendingSelectionMenuPoint_.reset();
        QMenu menu(this);
        menu.addAction(tr("Copy"), this, &TerminalView::copySelectedTextToClipboard);
        menu.exec(e->globalPosition().toPoint());
        return;
    }
    sendMouseButton(QUORREL_MOUSE_RELEASE, buttonOf(e->button()), e->modifiers());
}

void TerminalView::mouseMoveEvent(QMouseEvent* e) {
    sendMousePos(e->position().x(), e->position().y(), e->modifiers());
}

void TerminalView::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    // With a button held the drag goes on outside the view.
    if (QGuiApplication::mouseButtons() != Qt::NoButton) return;
    // The point (-1, -1) lies outside the view, so the pointer no longer rests on a cell. A leave
    // event has no modifiers of its own, so they are read from the application.
    sendMousePos(-1, -1, QGuiApplication::keyboardModifiers());
}

void TerminalView::wheelEvent(QWheelEvent* e) {
    const bool precise = !e->pixelDelta().isNull();
    // Qt counts 120 angle units for one wheel notch, so an angle delta of 240 becomes 2.0 steps. A
    // pixel delta is passed on unscaled, and scrollModsOf() sets bit 0 by the same test, so the
    // unit and the flag agree.
    const QPointF delta = precise ? QPointF(e->pixelDelta()) : QPointF(e->angleDelta()) / 120.0;
    sendMousePos(e->position().x(), e->position().y(), e->modifiers());
    sendMouseScroll(delta.x(), delta.y(), scrollModsOf(*e));
    e->accept();
}

void TerminalView::contextMenuEvent(QContextMenuEvent* e) {
    // The selection menu opens on the right release; the terminal program owns the rest.
    e->accept();
}

void TerminalView::commitMarkedText() {
    // The text is taken out before any call to the core, so hasMarkedText() no longer sees it
    // during those calls. Without a surface it is dropped.
    const QString text = std::exchange(markedText_, {});
    if (!surface()) return;
    // The preedit is cleared before the text is typed, so the composition is not displayed beside
    // its committed form.
    core_->handle().preedit({});
    // A composition cut short is typed, like any committed text.
    if (!text.isEmpty()) typeCommittedText(text);
}

void TerminalView::typeCommittedText(const QString& text) {
    // Must outlive the press below, because event.text points into this string's buffer.
    const std::string utf8 = text.toStdString();
    quorrel_input_key_s event{};
    event.action = QUORREL_INPUT_PRESS;
    event.keycode = 0xFFFF;  // no physical key
    event.text = utf8.c_str();
    // The first whole code point, not the first UTF-16 unit: "é" gives 0xE9, a surrogate pair
    // gives its one combined value, and empty text gives 0.
    event.unshifted_codepoint = text.toUcs4().value(0);
    core_->handle().sendKeyEvent(event);
    // The keys that made the text are the input method's, and their releases never come here:
    // a program that reports releases gets the text's own at once.
    event.action = QUORREL_INPUT_RELEASE;
    // The release keeps the press's key code and code point but carries no text, since the press
    // has already delivered it.
    event.text = nullptr;
    core_->handle().sendKeyEvent(event);
    answerInput();
}

// Discards the composition without typing it, unlike commitMarkedText().
void TerminalView::unmarkText() {
    if (!hasMarkedText()) return;
    markedText_.clear();
    if (surface()) core_->handle().preedit({});
}

}  // namespace quorrel::view
