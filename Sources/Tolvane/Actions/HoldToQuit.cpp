/*
 * Runs the hold as a small state machine on delayed callbacks. keyDown notes the start time and
 * calls begin, which raises the panel, fills the bar and schedules fire; fire then quits or
 * cancels, and released cancels after a short wait. Queued callbacks are not stopped but outdated:
 * each carries a generation number, and raising the matching counter makes it do nothing. Clock,
 * timers, modifier state and quitting come from HoldToQuitPlatform where its functions are set,
 * else from Qt.
 */
#include "Tolvane/Actions/HoldToQuit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QVariantAnimation>

#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/TType.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Keyboard/ChordText.h"
#include "Tolvane/Platform/Preferences.h"

namespace tolvane {

namespace {

constexpr double holdSeconds = 1.0;
constexpr double fadeDelay = 1.5;

}  // namespace

QuitHUD::QuitHUD(QWidget* parent) : QWidget(parent) {
    // Never a window for the keys either: where the keyboard follows the pointer, a panel that
    // appears under it would take the held keys and their release from the app.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                   Qt::WindowTransparentForInput);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(248, 76);
}

void QuitHUD::setProgress(double progress) {
    if (progress == progress_) return;
    progress_ = progress;
    update();
}

QString QuitHUD::text() const { return QStringLiteral("Hold %1 to Quit").arg(chordLabel(chord_)); }

void QuitHUD::setChord(const QString& chord) {
    if (chord == chord_) return;
    chord_ = chord;
    update();
}

void QuitHUD::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so that the one-pixel border, centred on the path, stays inside the
    // widget.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(card, 10, 10);
    p.fillPath(shape, P::color(P::TokenName::raised));
    p.setPen(QPen(P::color(P::TokenName::border), 1));
    p.drawPath(shape);
    const double zf = z();
    const QFont font = tolvane::font(TType::title, zf);
    const QString text = this->text();
    const QFontMetricsF fm(font);
    const double gap = 12 * zf;
    // Text, gap and the 4-pixel bar are centred as one block.
    const double total = fm.height() + gap + 4;
    const double top = (height() - total) / 2;
    p.setFont(font);
    p.setPen(P::color(P::TokenName::text));
    p.drawText(QRectF(0, top, width(), fm.height()), Qt::AlignHCenter | Qt::AlignVCenter, text);
    const QRectF track((width() - 176) / 2.0, top + fm.height() + gap, 176, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(P::color(P::TokenName::border));
    p.drawRoundedRect(track, 2, 2);
    p.setBrush(P::color(P::TokenName::accent));
    // The filled part grows from the left: a progress of 0.5 covers 88 of the 176 pixels.
    p.drawRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * progress_, track.height())), 2, 2);
}

HoldToQuit::HoldToQuit(HoldToQuitPlatform platform, QObject* parent)
    : QObject(parent), platform_(std::move(platform)) {}

HoldToQuit& HoldToQuit::shared() {
    static HoldToQuit* instance = new HoldToQuit;  // lives for the process
    return *instance;
}

bool HoldToQuit::enabled() const {
    Preferences& defaults = platform_.defaults ? *platform_.defaults : Preferences::standard();
    const auto value = defaults.value("holdToQuit");
    if (value) {
        if (const bool* b = std::get_if<bool>(&*value)) return *b;
    }
    return true;
}

bool HoldToQuit::isQuitKeyDown(const KeyEvent& event) {
    if (!event.characters || event.lowered() != QStringLiteral("q")) return false;
    // The flags within chordMask have to be command alone; flags outside the mask are ignored.
    return (event.flags & KeyFlags::chordMask) == KeyFlags::command;
}

bool HoldToQuit::keyDown(const KeyEvent& event) {
    if (!enabled() || !isQuitKeyDown(event)) return false;
    if (releasePending_) {
        // A repeat says the key never went up; a fresh press after a real key-up starts over.
        releasePending_ = false;
        // Outdates the cancel that the key-up has queued.
        ++releaseGeneration_;
        // Clears startedAt_, so the test below no longer sees a hold and a new one starts with its
        // full second.
        if (!event.isRepeat) cancel();
    }
    // Also consumes repeats when no hold is running, so a key kept down after a cancel cannot
    // start another hold until it is pressed afresh.
    if (holding() || event.isRepeat) return true;
    startedAt_ = uptime();
    chord_ = event.shiftForCommand ? QStringLiteral("⇧⌘Q") : QStringLiteral("⌘Q");
    begin();
    return true;
}

// The panel has no parent to delete it. If it is already gone, the QPointer is null and the delete
// does nothing.
HoldToQuit::~HoldToQuit() { delete panel_; }

bool HoldToQuit::shouldTerminate(const std::optional<KeyEvent>& currentEvent) {
    // fire sets confirmed_ before it asks to quit, so the request that results passes here.
    // Requests that do not come from the quit chord pass as well.
    if (confirmed_ || !enabled() || !currentEvent || !isQuitKeyDown(*currentEvent)) return true;
    keyDown(*currentEvent);
    return false;
}

void HoldToQuit::released() {
    if (!holding()) return;
    releasePending_ = true;
    const int generation = ++releaseGeneration_;
    after(repeatGrace, [this, generation] {
        // A newer key-up, a repeat or a cancel has raised the number by now, and this wait then
        // has no say.
        if (generation != releaseGeneration_ || !releasePending_) return;
        releasePending_ = false;
        cancel();
    });
}

void HoldToQuit::cancel() {
    releasePending_ = false;
    ++releaseGeneration_;
    // A waiting key-up is dropped in any case; the bar and the fade are touched only if a hold was
    // running.
    if (!holding()) return;
    startedAt_.reset();
    // Outdates the fire scheduled by begin, which would otherwise still arrive at the end of the
    // second.
    ++fireGeneration_;
    animateProgress(0, reduceMotion() ? 0.06 : 0.12, true);
    const int generation = ++fadeGeneration_;
    after(fadeDelay, [this, generation] { hide(generation); });
}

void HoldToQuit::begin() {
    ++fadeGeneration_;  // a pending fade no longer applies
    show();
    // A panel still up from a cancelled hold may show a partly filled bar, and animateProgress
    // starts from the value it finds.
    if (panel_) panel_->setProgress(0);
    animateProgress(1, holdSeconds, false);
    const int generation = ++fireGeneration_;
    // This timer decides the quit, not the animation, so the hold also works when no panel is
    // shown.
    after(holdSeconds, [this, generation] { fire(generation); });
    // Connects once for the object's life; without an application object yet, the next hold tries
    // again.
    if (!resignObserved_ && qGuiApp) {
        resignObserved_ = true;
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive) cancel();
        });
    }
}

void HoldToQuit::fire(int generation) {
    if (generation != fireGeneration_) return;
    if (releasePending_) {
        // Whether Q is still down is known once the key-up's repeat comes or does not.
        after(repeatGrace, [this, generation] { fire(generation); });
        return;
    }
    // Qt reports ⌘ as ControlModifier on macOS by default; elsewhere it is the Ctrl key.
    const bool commandDown = platform_.commandDown
                                 ? platform_.commandDown()
                                 : QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
    // Leaves 10 ms for a timer that fires early: 0.992 s still counts as held, 0.98 s cancels.
    if (startedAt_ && uptime() - *startedAt_ >= 0.99 && commandDown) {
        confirmed_ = true;
        if (platform_.terminate) platform_.terminate();
        else QCoreApplication::quit();
        return;
    }
    cancel();
}

void HoldToQuit::show() {
    // Widgets need a QApplication; under a plainer application object the hold runs without its
    // panel.
    if (!platform_.showPanel || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    if (!panel_) panel_ = new QuitHUD;
    panel_->setChord(chord_);
    QScreen* screen = nullptr;
    if (QWidget* active = QApplication::activeWindow()) screen = active->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        panel_->move(area.center() - QPoint(panel_->width() / 2, panel_->height() / 2));
    }
    // A panel that is still fading out keeps its present opacity and is brought back up from
    // there.
    if (!panel_->isVisible()) {
        alpha_ = 0;
        panel_->setWindowOpacity(0);
        panel_->show();
    }
    animateAlpha(1, reduceMotion() ? 0.06 : 0.12, {});
}

void HoldToQuit::hide(int generation) {
    if (generation != fadeGeneration_ || !panel_) return;
    // A hold that raised the panel again before the fade ended keeps it on screen.
    animateAlpha(0, reduceMotion() ? 0.1 : 0.2, [this] {
        if (panel_ && alpha_ == 0) panel_->hide();
    });
}

bool HoldToQuit::reduceMotion() const { return platform_.reduceMotion && platform_.reduceMotion(); }

void HoldToQuit::animateAlpha(double to, double seconds, std::function<void()> done) {
    if (!panel_) return;
    // Finished animations delete themselves and the QPointer turns null, so this reaches only one
    // still running.
    if (fadeAnimation_) fadeAnimation_->stop();
    // Set to the target at once, so a fade-out's end can tell whether a newer fade-in has replaced
    // it.
    alpha_ = to;
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(panel_->windowOpacity());
    animation->setEndValue(to);
    animation->setDuration(int(seconds * 1000));
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        if (panel_) panel_->setWindowOpacity(v.toDouble());
    });
    if (done) connect(animation, &QVariantAnimation::finished, this, std::move(done));
    fadeAnimation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void HoldToQuit::animateProgress(double to, double seconds, bool easeIn) {
    if (!panel_) return;
    if (progressAnimation_) progressAnimation_->stop();
    auto* animation = new QVariantAnimation(this);
    // Starts from what the bar shows: a hold cancelled at 0.6 runs back from 0.6 without a jump.
    animation->setStartValue(panel_->progress());
    animation->setEndValue(to);
    animation->setDuration(int(seconds * 1000));
    animation->setEasingCurve(easeIn ? QEasingCurve::InQuad : QEasingCurve::Linear);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        if (panel_) panel_->setProgress(v.toDouble());
    });
    progressAnimation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

double HoldToQuit::uptime() const {
    if (platform_.uptime) return platform_.uptime();
    // Starts at the first call, so that reading is near zero; only differences between readings
    // are used.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return double(timer.nsecsElapsed()) / 1e9;
}

void HoldToQuit::after(double seconds, std::function<void()> work) {
    // In the Qt case, this object is the timer's context, so work still queued is dropped when it
    // is destroyed.
    if (platform_.after) platform_.after(seconds, std::move(work));
    else QTimer::singleShot(int(seconds * 1000), this, std::move(work));
}

}  // namespace tolvane

#include "moc_HoldToQuit.cpp"
