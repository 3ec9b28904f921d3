/*
 * Backs the feed's clock with the standard library's clocks and single-shot Qt timers; every
 * caller gets the same instance, which holds no state.
 */
#include "Tolvane/Bridge/FeedClock.h"

#include <QTimer>
#include <chrono>
#include <cmath>

namespace tolvane {

namespace {

class SystemFeedClock final : public FeedClock {
public:
    double now() const override {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    }
    double uptime() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    void after(QObject* context, double seconds, std::function<void()> fire) override {
        // Rounded up so a delay is not cut short: 0.0004 s becomes 1 ms, not 0; a negative delay
        // becomes 0.
        const auto ms = static_cast<int>(std::ceil(std::max(0.0, seconds) * 1000));
        QTimer::singleShot(std::chrono::milliseconds(ms), Qt::PreciseTimer, context, std::move(fire));
    }
};

}  // namespace

std::shared_ptr<FeedClock> systemFeedClock() {
    static const auto clock = std::make_shared<SystemFeedClock>();
    return clock;
}

}  // namespace tolvane
