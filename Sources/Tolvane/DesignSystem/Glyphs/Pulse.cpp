#include "Tolvane/DesignSystem/Glyphs/Pulse.h"

#include <QEasingCurve>
#include <cmath>

namespace tolvane {

double pulseOpacity(double seconds, double from, double to, double half) {
    if (!(half > 0) || !std::isfinite(seconds) || seconds < 0) return from;
    const double u = std::fmod(seconds, 2 * half) / half;
    const double leg = u <= 1 ? u : 2 - u;
    static const QEasingCurve curve(QEasingCurve::InOutQuad);
    return from + (to - from) * curve.valueForProgress(leg);
}

PulseClock& PulseClock::shared() {
    static auto* clock = new PulseClock;
    return *clock;
}

PulseClock::PulseClock() {
    timer_.setInterval(33);
    connect(&timer_, &QTimer::timeout, this, &PulseClock::tick);
    elapsed_.start();
}

double PulseClock::now() const { return static_cast<double>(elapsed_.nsecsElapsed()) / 1e9; }

void PulseClock::hold() {
    if (holders_++ == 0) timer_.start();
}

void PulseClock::release() {
    if (holders_ > 0 && --holders_ == 0) timer_.stop();
}

}  // namespace tolvane

#include "moc_Pulse.cpp"
