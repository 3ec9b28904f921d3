/*
 * Computes eased opacities as functions of elapsed time and drives repaints with a single-shot
 * timer armed for the next visible change. The first hold fixes the breath's start and arms the
 * timer; each timeout emits tick, then measures the wait to the following step on the same elapsed
 * clock, until the last release stops it. The drawn level and the wait both come from breathAt and
 * must round alike, or ticks would fall where nothing changes.
 */
#include "Tolvane/DesignSystem/Glyphs/Pulse.h"

#include <QEasingCurve>
#include <algorithm>
#include <cmath>

namespace tolvane {

double pulseOpacity(double seconds, double from, double to, double half) {
    // Written as a negation so that a NaN half is turned away as well as zero and negative ones.
    if (!(half > 0) || !std::isfinite(seconds) || seconds < 0) return from;
    // Folds time into 0 to 2, then mirrors the second way: with half 0.8, 1.2 s gives u 1.5 and
    // leg 0.5, so 1.0 to 0.5 yields 0.75.
    const double u = std::fmod(seconds, 2 * half) / half;
    const double leg = u <= 1 ? u : 2 - u;
    static const QEasingCurve curve(QEasingCurve::InOutQuad);
    return from + (to - from) * curve.valueForProgress(leg);
}

namespace {

// In and out quadratic easing and its inverse, on 0 to 1.
double easeInOut(double x) { return x < 0.5 ? 2 * x * x : 1 - 2 * (1 - x) * (1 - x); }
double easeInOutInverse(double v) { return v <= 0.5 ? std::sqrt(v / 2) : 1 - std::sqrt((1 - v) / 2); }

// How far the breath has gone from full towards half opacity, 0 to 1, and whether it goes on.
struct BreathAt {
    double amount;
    bool dimming;
    double cycle;  // seconds into the current cycle
};

BreathAt breathAt(double seconds) {
    constexpr double half = PulseClock::halfSeconds;
    const double cycle = std::fmod(std::max(0.0, seconds), 2 * half);
    const bool dimming = cycle < half;
    return {easeInOut(dimming ? cycle / half : 2 - cycle / half), dimming, cycle};
}

}  // namespace

double PulseClock::breath(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return 1.0;
    const double step = std::round(breathAt(seconds).amount * steps) / steps;
    return 1.0 - 0.5 * step;
}

double PulseClock::untilNextStep(double seconds) {
    constexpr double half = halfSeconds;
    if (!std::isfinite(seconds) || seconds < 0) return 0;
    const BreathAt at = breathAt(seconds);
    // Steps change halfway between their amounts.
    const double level = std::round(at.amount * steps);
    double next;
    if (at.dimming) {
        const double edge = (level + 0.5) / steps;
        // At level 10 the edge is 1.05, which is out of reach, so the next change is on the way
        // back, where the amount falls through 0.95: about 1.85 s into the cycle.
        next = edge < 1 ? half * easeInOutInverse(edge) : 2 * half - half * easeInOutInverse((steps - 0.5) / steps);
    } else {
        const double edge = (level - 0.5) / steps;
        // At level 0 the next change lies in the following cycle, about 3.45 s counted from this
        // one's start.
        next = edge > 0 ? 2 * half - half * easeInOutInverse(edge) : 2 * half + half * easeInOutInverse(0.5 / steps);
    }
    return std::max(0.0, next - at.cycle);
}

PulseClock& PulseClock::shared() {
    static auto* clock = new PulseClock;
    return *clock;
}

PulseClock::PulseClock() {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Listeners run first and may release the last hold; the count is therefore checked
        // afterwards.
        Q_EMIT tick();
        if (holders_ > 0) scheduleNextStep();
    });
    elapsed_.start();
}

double PulseClock::now() const { return static_cast<double>(elapsed_.nsecsElapsed()) / 1e9; }

double PulseClock::breathStart() {
    // Kept after the last release, so a later hold rejoins the same phase.
    if (!breathStart_) breathStart_ = now();
    return *breathStart_;
}

void PulseClock::scheduleNextStep() {
    // A millisecond past the step, so the tick finds it taken.
    const double wait = untilNextStep(now() - breathStart()) + 0.001;
    timer_.start(int(std::clamp(std::ceil(wait * 1000), 1.0, 1000.0)));
}

void PulseClock::hold() {
    if (holders_++ == 0) scheduleNextStep();
}

void PulseClock::release() {
    // A release without a matching hold is ignored, so the count cannot go negative.
    if (holders_ > 0 && --holders_ == 0) timer_.stop();
}

}  // namespace tolvane

#include "moc_Pulse.cpp"
