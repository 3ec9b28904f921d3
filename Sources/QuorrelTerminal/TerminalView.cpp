#include "QuorrelTerminal/TerminalView.h"

#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>

#include "QuorrelTerminal/FrameRows.h"
#include "QuorrelTerminal/KeyTranslation.h"
#include "QuorrelTerminal/TerminalDebugLog.h"
#include "QuorrelTerminal/TerminalViewState.h"

namespace quorrel::view {

TerminalView::TerminalView(TerminalSurfaceOptions options, std::shared_ptr<TerminalController> controller,
                           QWidget* parent)
    : QWidget(parent),
      controller_(controller ? std::move(controller) : std::make_shared<TerminalController>()),
      core_(std::make_unique<TerminalSurfaceCoordinator>()) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    framePace_.setSingleShot(true);
    connect(&framePace_, &QTimer::timeout, this, &TerminalView::takeNewestFrame);
    QPointer<TerminalView> self(this);
    core_->isAttached = [self] { return self && self->isVisible(); };
    core_->scaleFactor = [self] { return self ? self->devicePixelRatioF() : 2.0; };
    core_->viewSize = [self] {
        return self ? TerminalSurfaceCoordinator::Size{double(self->width()), double(self->height())}
                    : TerminalSurfaceCoordinator::Size{0, 0};
    };
    core_->platformSetup = [self](quorrel_surface_config_s& c) {
        c.platform_tag = QUORREL_PLATFORM_MACOS;  // the core's tag for a host-drawn view
        c.platform.view = self.data();
    };
    core_->onPostRender = [self] {
        if (self) self->takeNewestFrame();
    };
    core_->onAttach = [self](quorrel_surface_t) {
        if (self) Q_EMIT self->surfaceAttached();
    };
    core_->onDetach = [self] {
        if (self) Q_EMIT self->surfaceDetached();
    };
    core_->onResize = [self](const TerminalGridMetrics& m) {
        if (self) Q_EMIT self->gridResized(m.columns, m.rows);
    };
    core_->onChildExited = [self](std::uint32_t code) {
        if (self) Q_EMIT self->childExited(static_cast<int>(code));
    };
    core_->bridge().onRendererHealth = [self](bool healthy, const QString& reason) {
        if (self) self->setRendererHealthy(healthy, reason);
    };
    core_->bridge().onUserPaste = [self](const QString& text) {
        if (self) self->pasteRead(text);
    };
    core_->bridge().onClose = [self](bool) {
        if (self)
            QMetaObject::invokeMethod(
                self, [self] { Q_EMIT self->closeRequested(); }, Qt::QueuedConnection);
    };
    core_->setConfiguration(std::move(options));
    core_->setController(controller_.get());
}

TerminalView::~TerminalView() { core_.reset(); }

void TerminalView::setController(std::shared_ptr<TerminalController> controller) {
    if (controller == controller_) return;
    core_->setController(controller.get());
    controller_ = std::move(controller);
}

std::optional<std::int32_t> TerminalView::foregroundPid() const { return core_->handle().foregroundPid(); }

std::optional<std::string> TerminalView::ttyName() const { return core_->handle().ttyName(); }

bool TerminalView::answerTmuxQuestion(std::uint64_t id, bool follow) {
    return core_->handle().answerTmuxQuestion(id, follow);
}

void TerminalView::setResizeThrottle(std::optional<double> milliseconds) {
    if (!milliseconds) return core_->setResizeThrottleInterval(std::nullopt);
    const double ms = std::isnan(*milliseconds) ? 0 : std::max(*milliseconds, 0.0);
    core_->setResizeThrottleInterval(ms / 1000.0);
}

void TerminalView::fitToSize() {
    if (core_->surface()) core_->synchronizeMetrics();
    else core_->rebuildIfReady();
    if (core_->surface()) core_->requestImmediateTick();
}

// Keys and text reach the core, which redraws by itself when the terminal changes: the tick
// only has to take the frame that follows.
void TerminalView::requestTick() { core_->requestFrameTick(); }

void TerminalView::answerInput() {
    answerUntil_ = frameClock() + inputAnswerNs;
    requestTick();
}

TerminalColorScheme TerminalView::appearanceColorScheme() const {
    return palette().color(QPalette::Window).lightnessF() < 0.5 ? TerminalColorScheme::dark
                                                                : TerminalColorScheme::light;
}

void TerminalView::updateColorScheme() {
    if (!core_) return;
    const TerminalColorScheme scheme = appearanceColorScheme();
    if (core_->surface())
        core_->handle().setColorScheme(scheme == TerminalColorScheme::dark ? QUORREL_COLOR_SCHEME_DARK
                                                                           : QUORREL_COLOR_SCHEME_LIGHT);
    if (!controller_) return;
    // A view state over the same app announces the change to its observers.
    auto* state = delegateAs<TerminalViewState>(core_->bridge().delegate);
    if (state && &state->controller() == controller_.get()) state->adopt(scheme);
    else controller_->setColorScheme(scheme);
}

QString TerminalView::screenText() const {
    quorrel_surface_t s = core_->surface();
    if (!s) return {};
    quorrel_selection_s all{{QUORREL_POINT_VIEWPORT, QUORREL_POINT_COORD_TOP_LEFT, 0, 0},
                            {QUORREL_POINT_VIEWPORT, QUORREL_POINT_COORD_BOTTOM_RIGHT, 0, 0},
                            false};
    quorrel_text_s text{};
    if (!quorrel_surface_read_text(s, all, &text)) return {};
    QString out = QString::fromUtf8(text.text, static_cast<qsizetype>(text.text_len));
    quorrel_surface_free_text(s, &text);
    return out;
}

std::int64_t TerminalView::steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool TerminalView::frameMustWait() {
    const std::int64_t now = frameClock();
    if (now < answerUntil_) {
        framePace_.stop();  // the frame taken now is the newest
        return false;
    }
    const std::int64_t wait = nextFrameAt_ - now;
    if (wait <= 0) return false;
    // Frames that come meanwhile are not queued: the one taken when the wait ends is the newest.
    if (!framePace_.isActive()) framePace_.start(int(std::min<std::int64_t>((wait + 999'999) / 1'000'000, 1000)));
    return true;
}

void TerminalView::spentOnFrame(std::int64_t since) {
    const std::int64_t now = frameClock();
    nextFrameAt_ = std::max(nextFrameAt_, now + (now - since));
}

void TerminalView::takeNewestFrame() {
    quorrel_surface_t s = core_->surface();
    if (!s || frameMustWait()) return;
    const std::int64_t started = frameClock();
    quorrel_frame_s f{};
    if (!quorrel_surface_frame(s, &f)) return;
    // The frame held keeps its pixels alive, so the same address is the same frame.
    const bool usable = f.pixels && f.width > 0 && f.height > 0 && f.stride >= f.width * 4 && f.width <= INT_MAX &&
                        f.height <= INT_MAX && f.stride <= INT_MAX;
    if (!usable || (!frame_.isNull() && (frame_.constBits() == f.pixels || f.serial == frameSerial_))) {
        quorrel_frame_free(&f);
        return;
    }
    nextFrameAt_ = started + frameIntervalNs;
    // Only the rows that differ from the frame held are painted again (a blink, a typed character,
    // a few lines of output): the core's changed area is narrowed to the rows whose pixels differ,
    // so a screen cleared to what it showed, or a change at its top and bottom, does not copy the
    // whole frame on the UI thread. A frame of another size is painted whole.
    const qreal dpr = devicePixelRatioF();
    const QImage next = sharedFrameImage(f, dpr);
    QRegion changed = rect();
    if (!frame_.isNull() && next.size() == frame_.size()) {
        QRect area = next.rect();  // the core no longer knows how far on this frame is
        quorrel_frame_rect_s r{};
        if (quorrel_frame_changed_since(&f, frameSerial_, &r)) area = QRect(r.x, r.y, r.width, r.height);
        changed = QRegion();
        for (const QRect& band : FrameRows::changed(frame_, next, area))
            changed += QRectF(band.x() / dpr, band.y() / dpr, band.width() / dpr, band.height() / dpr).toAlignedRect();
    }
    frame_ = next;
    frameSerial_ = f.serial;
    // With `window-vsync` the paint waits for the window's next update (Qt paces those to the
    // display and merges the frames in between); without it the frame is painted at once.
    if (!changed.isEmpty()) {
        if (quorrel_surface_window_vsync(s)) update(changed);
        else repaint(changed);
    }
    spentOnFrame(started);
    Q_EMIT frameReady();
}

QImage TerminalView::sharedFrameImage(const quorrel_frame_s& frame, qreal devicePixelRatio) {
    // Premultiplied BGRA in memory is Qt's premultiplied ARGB32 on little-endian machines. The
    // image reads the core's pixels in place and gives its reference back when the last copy goes.
    auto* held = new quorrel_frame_s(frame);
    QImage image(
        held->pixels, int(held->width), int(held->height), int(held->stride), QImage::Format_ARGB32_Premultiplied,
        [](void* p) {
            auto* f = static_cast<quorrel_frame_s*>(p);
            quorrel_frame_free(f);
            delete f;
        },
        held);
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

void TerminalView::setRendererHealthy(bool healthy, const QString& reason) {
    rendererProblem_ = healthy ? QString() : reason;
    if (healthy == rendererHealthy_) return;
    rendererHealthy_ = healthy;
    update();
    Q_EMIT rendererHealthChanged(healthy);
}

bool TerminalView::event(QEvent* e) {
    if (e->type() == QEvent::ShortcutOverride) {
        // A bare Ctrl chord, Ctrl with a shifted key that types a control character (Ctrl+_,
        // Ctrl+@, Ctrl+^, Ctrl+~, Ctrl+?) and any key the terminal binds are the terminal's
        // before the app's.
        auto* k = static_cast<QKeyEvent*>(e);
        const auto mods =
            k->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
        bool bound = false;
        bool controlCharacter = false;
        if (quorrel_surface_t s = surface()) {
            const auto layout = keymap ? keymap() : nullptr;
            TranslatedKey t = translateKey(*k, s, layout.get());
            quorrel_binding_flags_e flags{};
            bound = quorrel_surface_key_is_binding(s, t.event, &flags);
            controlCharacter = t.text.size() == 1 && QByteArrayView("_@^~?").contains(t.text.front());
        }
        if (mods == Qt::ControlModifier || (mods == (Qt::ControlModifier | Qt::ShiftModifier) && controlCharacter) ||
            bound) {
            e->accept();
            return true;
        }
    }
    // Tab and Backtab go to the terminal, not to focus navigation.
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            keyPressEvent(k);
            return true;
        }
    }
    return QWidget::event(e);
}

void TerminalView::paintEvent(QPaintEvent* e) {
    // The render trace tells when a frame reached the window and what the paint cost.
    QElapsedTimer took;
    took.start();
    const std::int64_t started = frameClock();
    paintFrame(e);
    spentOnFrame(started);
    TerminalDebugLog::log(TerminalDebugCategory::render, [&] {
        const QRect area = e->region().boundingRect();
        return TerminalDebugLog::text("painted frame={} area={}x{}+{}+{} ms={}", frameSerial_, area.width(),
                                      area.height(), area.x(), area.y(),
                                      TerminalDebugLog::fixed(double(took.nsecsElapsed()) / 1e6, 2));
    });
}

void TerminalView::paintFrame(QPaintEvent* e) {
    QPainter p(this);
    if (!rendererHealthy_) return paintRendererProblem(p);
    // Only what the frame leaves uncovered is filled (a frame a resize has not caught up with).
    const QRectF covered = frame_.isNull() ? QRectF() : QRectF(QPointF(0, 0), frame_.deviceIndependentSize());
    QRegion uncovered = e->region().subtracted(covered.toAlignedRect());
    for (const QRect& r : uncovered) p.fillRect(r, Qt::black);
    if (frame_.isNull()) return;
    // Each rectangle takes its own pixels of the frame: a small change copies a small area. The
    // frame already holds the window's background, so its pixels are copied, not blended: a
    // whole 4000x3400 frame is a copy the UI thread does in a few milliseconds.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    const qreal dpr = frame_.devicePixelRatio();
    // An opaque window's store is RGB32, which Qt fills from ARGB32 a pixel at a time: the same
    // bytes read as RGB32 are copied a row at a time. The window shows what it showed, as it
    // never shows alpha.
    const QImage opaque = opaqueView(frame_, backingStore());
    const QImage& source = opaque.isNull() ? frame_ : opaque;
    for (const QRect& r : e->region()) {
        const QRectF area = QRectF(r) & covered;
        if (area.isEmpty()) continue;
        p.drawImage(area, source, QRectF(area.topLeft() * dpr, area.size() * dpr));
    }
}

QImage TerminalView::opaqueView(const QImage& frame, QBackingStore* store) {
    const auto* target = store ? dynamic_cast<const QImage*>(store->paintDevice()) : nullptr;
    if (!target || target->format() != QImage::Format_RGB32 || frame.format() != QImage::Format_ARGB32_Premultiplied)
        return {};
    QImage view(frame.constBits(), frame.width(), frame.height(), frame.bytesPerLine(), QImage::Format_RGB32);
    view.setDevicePixelRatio(frame.devicePixelRatio());
    return view;
}

void TerminalView::paintRendererProblem(QPainter& p) {
    p.fillRect(rect(), QColor(0x20, 0x20, 0x20));
    p.setPen(QColor(0xe0, 0xe0, 0xe0));
    const QRect box = rect().adjusted(16, 16, -16, -16);
    p.drawText(box, Qt::AlignCenter | Qt::TextWordWrap,
               tr("The terminal cannot be shown: no usable graphics renderer (OpenGL through EGL) was found.\n"
                  "The program keeps running and still takes your keys."));
}

void TerminalView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    fitToSize();
    requestTick();
}

void TerminalView::setSurfaceVisible(bool visible) {
    hostVisible_ = visible;
    core_->setDisplayVisible(visible && isVisible());
}

void TerminalView::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    core_->setDisplayVisible(hostVisible_);
    fitToSize();
    updateColorScheme();
    requestTick();
}

void TerminalView::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    core_->releaseDisplayLink();
    core_->setFocus(false);
    // Nobody sees the frame: it goes, and the renderer gives back its own frames and their GPU
    // memory; the next frame after the view is shown again is painted whole.
    core_->setDisplayVisible(false);
    framePace_.stop();
    frame_ = QImage();
    frameSerial_ = 0;
}

void TerminalView::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::PaletteChange) updateColorScheme();
}

void TerminalView::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    core_->setFocus(true);
    if (auto hook = focusBridge.onFocusChange) hook(true);
}

void TerminalView::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    // The core releases what is held as the focus leaves; keys let go of later elsewhere (or
    // here, after the focus came back) have had their release.
    sentPresses_.clear();
    core_->setFocus(false);
    if (auto hook = focusBridge.onFocusChange) hook(false);
}

bool TerminalView::keyStaysOut(const QKeyEvent& e) const {
    return isLayoutSwitchKey(e) || (hasMarkedText() && isModifierKey(e));
}

void TerminalView::keyPressEvent(QKeyEvent* e) {
    if (!surface()) return QWidget::keyPressEvent(e);
    if (keyStaysOut(*e)) return;
    // A dead key no input method took is composed here, as X composes it for other programs.
    std::string composed;
    const auto step = hasMarkedText() ? TerminalCompose::Step::pass : compose_.feed(e->nativeVirtualKey(), composed);
    if (step == TerminalCompose::Step::composing) return;
    const auto layout = keymap ? keymap() : nullptr;
    TranslatedKey k = translateKey(*e, surface(), layout.get());
    if (step == TerminalCompose::Step::composed) {
        k.text = QByteArray::fromStdString(composed);
        k.event.text = k.text.constData();
    }
    // While the input method composes, the key is only news to the core (its bindings, a
    // protocol that reports every key); the composed result comes as text.
    k.event.composing = hasMarkedText();
    {
        const UserInput user(*core_);
        core_->handle().sendKeyEvent(k.event);
    }
    sentPresses_[pressIdOf(*e)] = k.event.composing;
    answerInput();
}

TerminalView::PressId TerminalView::pressIdOf(const QKeyEvent& e) {
    // A physical key by its scan code, which stays the same across a layout switch; a
    // synthetic event has none, so its Qt key tells it from others held with it.
    return {e.nativeScanCode(), e.nativeScanCode() != 0 ? 0 : e.key()};
}

void TerminalView::keyReleaseEvent(QKeyEvent* e) {
    if (!surface()) return QWidget::keyReleaseEvent(e);
    // A release follows its press only: the key may read as another after a layout switch, and
    // the focus may have come here while it was down.
    const auto sent = sentPresses_.find(pressIdOf(*e));
    if (sent == sentPresses_.end()) return;
    const bool composing = sent->second;
    if (!e->isAutoRepeat()) sentPresses_.erase(sent);
    const auto layout = keymap ? keymap() : nullptr;
    TranslatedKey k = translateKey(*e, surface(), layout.get());  // a release carries no text
    k.event.composing = composing;
    core_->handle().sendKeyEvent(k.event);
    answerInput();
}

void TerminalView::inputMethodEvent(QInputMethodEvent* e) {
    if (!surface()) return;
    // What an input method commits was typed (a composition, a dead key): it goes in as key
    // text, never as a paste with its brackets and checks.
    if (!e->commitString().isEmpty()) typeCommittedText(e->commitString());
    markedText_ = e->preeditString();
    core_->handle().preedit(markedText_.toStdString());
    e->accept();
    answerInput();
}

QVariant TerminalView::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (query == Qt::ImCursorRectangle && surface()) {
        const TerminalImePoint p = core_->handle().imePoint();
        return QRectF(p.x, p.y, p.width, p.height).toRect();
    }
    if (query == Qt::ImEnabled) return true;
    return QWidget::inputMethodQuery(query);
}

}  // namespace quorrel::view

#include "moc_TerminalView.cpp"
