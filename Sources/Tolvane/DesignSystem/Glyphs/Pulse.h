// Breathing opacity and the one clock that drives every breathing dot.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <optional>

namespace tolvane {

// The opacity of a breathing animation after `seconds`: eases in and out from `from` to `to`
// over `half` seconds, then back, forever.
double pulseOpacity(double seconds, double from, double to, double half);

// One repaint clock for all busy dots, so many of them cost one timer. They breathe from full
// to half opacity and back, 1.6 s each way, eased, in one phase: the breath began when the
// clock was first held. The breath is drawn in steps of equal opacity, and the clock ticks
// when the next step is due (about six times a second), not at a frame rate. It ticks only
// while someone holds it.
class PulseClock : public QObject {
    Q_OBJECT
public:
    static constexpr double halfSeconds = 1.6;
    static constexpr int steps = 10;  // per way: a step is 1/20 of full opacity

    static PulseClock& shared();
    // Seconds since the clock was made.
    double now() const;
    // When the breath began, by `now`; it begins at the first hold (or this call).
    double breathStart();
    // The stepped opacity `seconds` into the breath, and the seconds until its next step.
    static double breath(double seconds);
    static double untilNextStep(double seconds);
    void hold();
    void release();
    int holders() const { return holders_; }
Q_SIGNALS:
    void tick();

private:
    PulseClock();
    void scheduleNextStep();
    QTimer timer_;
    QElapsedTimer elapsed_;
    std::optional<double> breathStart_;
    int holders_ = 0;
};

}  // namespace tolvane
