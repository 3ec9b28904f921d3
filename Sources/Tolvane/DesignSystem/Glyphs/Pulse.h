// Breathing opacity and the one clock that drives every breathing dot.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace tolvane {

// The opacity of a breathing animation after `seconds`: eases in and out from `from` to `to`
// over `half` seconds, then back, forever.
double pulseOpacity(double seconds, double from, double to, double half);

// One repaint clock for all pulsing views, so many of them cost one timer. It ticks only
// while someone holds it.
class PulseClock : public QObject {
    Q_OBJECT
public:
    static PulseClock& shared();
    // Seconds since the clock was made.
    double now() const;
    void hold();
    void release();
    int holders() const { return holders_; }
Q_SIGNALS:
    void tick();

private:
    PulseClock();
    QTimer timer_;
    QElapsedTimer elapsed_;
    int holders_ = 0;
};

}  // namespace tolvane
