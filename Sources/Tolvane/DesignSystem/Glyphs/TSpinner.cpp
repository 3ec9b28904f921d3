/*
 * Draws an open arc whose rotation and opacity depend only on elapsed seconds and the motion
 * preference. Both routes meet in spinnerLook: controls that paint their own spinner take the time
 * from the wall clock through spinnerLookNow, and TSpinner takes it from its looping animation.
 * The widget's first show chooses turning or breathing and sets the loop length, which look()
 * later uses to turn progress back into seconds.
 */
#include "Tolvane/DesignSystem/Glyphs/TSpinner.h"

#include <QDateTime>
#include <QPainter>
#include <cmath>

#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/Glyphs/Pulse.h"
#include "Tolvane/DesignSystem/Motion.h"
#include "Tolvane/DesignSystem/Painting.h"
#include "Tolvane/DesignSystem/ThemeState.h"

namespace tolvane {

namespace {
constexpr double turnSeconds = 1.2;
constexpr double breathSeconds = 0.8;
constexpr double lineWidth = 1.5;
}  // namespace

QPainterPath spinnerPath(const QRectF& frame, bool dashed) {
    QPainterPath path;
    // Qt's angles run counter-clockwise on screen: a clockwise trim is a negative sweep.
    path.arcMoveTo(frame, 0);
    // The sweep is 100.8 degrees, or 198 when dashed.
    path.arcTo(frame, 0, -(dashed ? 0.55 : 0.28) * 360.0);
    return path;
}

QPen spinnerPen(const QColor& color, bool dashed) {
    QPen pen(color, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    // Qt measures dashes in pen widths.
    if (dashed) pen.setDashPattern({2.0 / lineWidth, 3.0 / lineWidth});
    return pen;
}

SpinnerLook spinnerLook(double seconds, bool reduceMotion) {
    if (reduceMotion) return {0, pulseOpacity(seconds, 0.5, 1.0, breathSeconds)};
    // Negative times count as zero. For example, 1.5 s leaves 0.3 s of the second turn, which is
    // 90 degrees.
    return {std::fmod(std::max(seconds, 0.0), turnSeconds) / turnSeconds * 360.0, 1.0};
}

SpinnerLook spinnerLookNow() {
    // The remainder within a day keeps the number small. A day holds exactly 72,000 turns of 1.2 s
    // and 54,000 breaths of 1.6 s, so the wrap causes no jump.
    return spinnerLook(static_cast<double>(QDateTime::currentMSecsSinceEpoch() % 86'400'000) / 1000.0,
                       Motion::reduceMotion());
}

void paintSpinner(QPainter& p, const QPointF& centre, double size, const QColor& color, SpinnerLook look, bool dashed) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Multiplied into the painter's opacity, so a spinner inside a faded control fades with it.
    p.setOpacity(p.opacity() * look.opacity);
    // The origin moves to the centre before the rotation, so the arc spins in place; the frame
    // below is centred on that origin.
    p.translate(centre);
    p.rotate(look.rotation);
    p.setBrush(Qt::NoBrush);
    p.setPen(spinnerPen(color, dashed));
    p.drawPath(spinnerPath(QRectF(-size / 2, -size / 2, size, size), dashed));
    p.restore();
}

TSpinner::TSpinner(double size, Color color, bool dashed, QWidget* parent)
    : QWidget(parent), size_(size), color_(color), dashed_(dashed) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName("Working");
    motion_.setStartValue(0.0);
    motion_.setEndValue(1.0);
    motion_.setLoopCount(-1);
    connect(&motion_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&ThemeState::shared(), &ThemeState::revisionChanged, this, qOverload<>(&QWidget::update));
}

QColor TSpinner::resolvedColor() const { return resolved(color_); }

QSize TSpinner::sizeHint() const {
    const int s = static_cast<int>(std::lround(size_));
    return {s, s};
}

SpinnerLook TSpinner::look() const {
    // Previews draw end states: a still arc, fully opaque.
    if (motion_.state() != QAbstractAnimation::Running && motion_.currentLoop() == 0 && motion_.currentTime() == 0)
        return {};
    // The duration is one whole turn or breath, so progress 0.25 of a turning spinner is 0.3 s, or
    // 90 degrees.
    const double cycle = static_cast<double>(motion_.duration()) / 1000.0;
    const double t = motion_.currentValue().toDouble() * cycle;
    return spinnerLook(t, pulsing_);
}

void TSpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The choice is made once: a later show or a changed preference does not switch the motion.
    if (turning_ || pulsing_) return;
    if (Motion::reduceMotion()) {
        pulsing_ = true;
        motion_.setDuration(static_cast<int>(2 * breathSeconds * 1000));
    } else {
        turning_ = true;
        motion_.setDuration(static_cast<int>(turnSeconds * 1000));
    }
    // When this is skipped the animation stays at its start, and look() returns the still, opaque
    // arc even if pulsing_ is set.
    if (!Motion::instant()) motion_.start();
}

void TSpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintSpinner(p, QRectF(rect()).center(), size_, resolvedColor(), look(), dashed_);
}

}  // namespace tolvane

#include "moc_TSpinner.cpp"
