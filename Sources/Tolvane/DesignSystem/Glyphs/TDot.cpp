/*
 * Paints a circle whose opacity is worked out at paint time from a looping animation. The first
 * show of a pulsing dot sets dim_ and starts the animation; each value change asks for a repaint,
 * and opacity() turns the loop's progress into seconds for pulseOpacity. The colour is also
 * resolved while painting, so a theme change needs only an update.
 */
#include "Tolvane/DesignSystem/Glyphs/TDot.h"

#include <QPainter>
#include <cmath>

#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/Glyphs/Pulse.h"
#include "Tolvane/DesignSystem/Motion.h"
#include "Tolvane/DesignSystem/Painting.h"
#include "Tolvane/DesignSystem/ThemeState.h"

namespace tolvane {

namespace {
constexpr int breathMilliseconds = 800;
}

TDot::TDot(Color color, double size, bool pulse, QWidget* parent)
    : QWidget(parent), color_(color), size_(size), pulse_(pulse) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    motion_.setStartValue(0.0);
    motion_.setEndValue(1.0);
    // One loop covers both ways, so the jump from 1 back to 0 happens at full opacity and does not
    // show.
    motion_.setDuration(2 * breathMilliseconds);
    motion_.setLoopCount(-1);
    connect(&motion_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&ThemeState::shared(), &ThemeState::revisionChanged, this, qOverload<>(&QWidget::update));
}

QColor TDot::resolvedColor() const { return resolved(color_); }

void TDot::setColor(Color color) {
    color_ = color;
    update();
}

QSize TDot::sizeHint() const {
    const int s = std::max(1, static_cast<int>(std::lround(size_)));
    return {s, s};
}

double TDot::opacity() const {
    if (!dim_) return 1.0;
    // Without a running animation (previews) the dot shows its end state.
    if (motion_.state() != QAbstractAnimation::Running && motion_.currentTime() == 0 && motion_.currentLoop() == 0)
        return 0.5;
    // Progress 0.75 is 1.2 s, halfway through the return, so the opacity is 0.75.
    const double t = motion_.currentValue().toDouble() * 2 * breathMilliseconds / 1000.0;
    return pulseOpacity(t, 1.0, 0.5, breathMilliseconds / 1000.0);
}

void TDot::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!pulse_ || dim_) return;
    // Stays set, so hiding and showing the dot again does not restart the breath.
    dim_ = true;
    if (!Motion::instant()) motion_.start();
}

void TDot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity());
    p.setPen(Qt::NoPen);
    p.setBrush(resolvedColor());
    const QPointF c = QRectF(rect()).center();
    // Uses the unrounded size: a 6.5 dot is drawn 6.5 wide inside a 7 wide widget.
    p.drawEllipse(c, size_ / 2, size_ / 2);
}

}  // namespace tolvane

#include "moc_TDot.cpp"
