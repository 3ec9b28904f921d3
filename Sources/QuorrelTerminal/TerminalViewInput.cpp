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
    int mods = e.pixelDelta().isNull() ? 0 : 1;
    switch (e.phase()) {
    case Qt::ScrollBegin: mods |= 1 << 1; break;
    case Qt::ScrollUpdate:
    case Qt::ScrollMomentum: mods |= 3 << 1; break;
    default: break;
    }
    return mods;
}

}  // namespace

bool TerminalView::acquireProgrammaticFocus() {
    if (!window()) return false;
    if (hasFocus()) return true;
    setFocus(Qt::OtherFocusReason);
    return hasFocus() || !window()->isActiveWindow();
}

bool TerminalView::paste(const QString& text) {
    quorrel_surface_t s = surface();
    if (!s) return false;
    const QByteArray bytes = text.toUtf8();
    quorrel_surface_text(s, bytes.constData(), static_cast<size_t>(bytes.size()));
    requestTick();
    return true;
}

bool TerminalView::sendKey(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    quorrel_surface_t s = surface();
    if (!s) return false;
    if (hasMarkedText()) {
        commitMarkedText();
        if (auto* im = QGuiApplication::inputMethod()) im->reset();
    }
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    TranslatedKey down = translateKey(press);
    if (down.event.keycode == 0) {
        TerminalDebugLog::log(inputCategory, [key] {
            return TerminalDebugLog::text("surface key ignored: {} has no platform keycode", int(key));
        });
        return false;
    }
    const bool result = quorrel_surface_key(s, down.event);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    TranslatedKey up = translateKey(release);
    up.event.text = nullptr;
    quorrel_surface_key(s, up.event);
    requestTick();
    return result;
}

bool TerminalView::performBindingAction(const QString& action) {
    quorrel_surface_t s = surface();
    if (!s) return false;
    const QByteArray bytes = action.toUtf8();
    const bool ok = quorrel_surface_binding_action(s, bytes.constData(), static_cast<size_t>(bytes.size()));
    requestTick();
    return ok;
}

bool TerminalView::isMouseCaptured() const {
    quorrel_surface_t s = core_->surface();
    return s && quorrel_surface_mouse_captured(s);
}

void TerminalView::sendMousePos(double x, double y, Qt::KeyboardModifiers modifiers) {
    quorrel_surface_t s = surface();
    if (!s) return;
    const auto mods = modsFromQt(modifiers);
    TerminalDebugLog::log(inputCategory, [&] {
        return TerminalDebugLog::text("surface mousePos x={} y={} mods={}", TerminalDebugLog::fixed(x, 2),
                                      TerminalDebugLog::fixed(y, 2), TerminalDebugLog::hex2(mods));
    });
    quorrel_surface_mouse_pos(s, x, y, mods);
    requestTick();
}

bool TerminalView::sendMouseButton(quorrel_input_mouse_state_e state, quorrel_input_mouse_button_e button,
                                   Qt::KeyboardModifiers modifiers) {
    quorrel_surface_t s = surface();
    if (!s) return false;
    const bool result = quorrel_surface_mouse_button(s, state, button, modsFromQt(modifiers));
    TerminalDebugLog::log(inputCategory, [&] {
        return TerminalDebugLog::text("surface mouseButton state={} button={} result={}",
                                      TerminalDebugLog::describeMouseState(state), int(button), result);
    });
    requestTick();
    return result;
}

void TerminalView::sendMouseScroll(double dx, double dy, int scrollMods) {
    quorrel_surface_t s = surface();
    if (!s) return;
    TerminalDebugLog::log(inputCategory, [&] {
        return TerminalDebugLog::text("surface scroll x={} y={} mods={}", TerminalDebugLog::fixed(dx, 2),
                                      TerminalDebugLog::fixed(dy, 2), scrollMods);
    });
    quorrel_surface_mouse_scroll(s, dx, dy, scrollMods);
    requestTick();
}

QImage TerminalView::snapshotImage() {
    if (width() <= 0 || height() <= 0) return {};
    return grab().toImage();
}

void TerminalView::copySelectedTextToClipboard() {
    quorrel_surface_t s = surface();
    quorrel_text_s text{};
    if (!s || !quorrel_surface_read_selection(s, &text)) return;
    if (text.text && text.text_len > 0)
        QGuiApplication::clipboard()->setText(QString::fromUtf8(text.text, static_cast<qsizetype>(text.text_len)));
    quorrel_surface_free_text(s, &text);
}

void TerminalView::pasteFromClipboard() {
    const QString text = QGuiApplication::clipboard()->text();
    if (!text.isEmpty())
        TerminalDebugLog::log(inputCategory, [&] {
            return TerminalDebugLog::text("paste binding bytes={} lines={}", text.toUtf8().size(),
                                          text.count(QLatin1Char('\n')) + 1);
        });
    performBindingAction(QStringLiteral("paste_from_clipboard"));
}

void TerminalView::selectAll() { performBindingAction(QStringLiteral("select_all")); }

std::optional<QPointF> TerminalView::selectionMenuPoint(QPointF at) const {
    quorrel_surface_t s = core_->surface();
    if (s && quorrel_surface_has_selection(s)) return at;
    return std::nullopt;
}

void TerminalView::mousePressEvent(QMouseEvent* e) {
    setFocus(Qt::MouseFocusReason);
    const QPointF p = e->position();
    if (e->button() == Qt::LeftButton) pendingSelectionMenuPoint_.reset();
    sendMousePos(p.x(), p.y(), e->modifiers());
    if (e->button() == Qt::RightButton) {
        if ((pendingSelectionMenuPoint_ = selectionMenuPoint(p))) return;
    }
    sendMouseButton(QUORREL_MOUSE_PRESS, buttonOf(e->button()), e->modifiers());
}

void TerminalView::mouseReleaseEvent(QMouseEvent* e) {
    const QPointF p = e->position();
    sendMousePos(p.x(), p.y(), e->modifiers());
    if (e->button() == Qt::RightButton && pendingSelectionMenuPoint_) {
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
    sendMousePos(-1, -1, QGuiApplication::keyboardModifiers());
}

void TerminalView::wheelEvent(QWheelEvent* e) {
    const bool precise = !e->pixelDelta().isNull();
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
    const QString text = std::exchange(markedText_, {});
    quorrel_surface_t s = surface();
    if (!s) return;
    quorrel_surface_preedit(s, nullptr, 0);
    if (text.isEmpty()) return;
    const QByteArray bytes = text.toUtf8();
    quorrel_surface_text(s, bytes.constData(), static_cast<size_t>(bytes.size()));
}

void TerminalView::unmarkText() {
    if (!hasMarkedText()) return;
    markedText_.clear();
    if (quorrel_surface_t s = surface()) quorrel_surface_preedit(s, nullptr, 0);
}

}  // namespace quorrel::view
