#pragma once

#include <QObject>
#include <functional>
#include <memory>

namespace tolvane {

// Time and delays for the status feed. The feed never reads the time or sleeps by itself,
// so tests can move time forward without waiting for back-offs and intervals.
class FeedClock {
public:
    virtual ~FeedClock() = default;

    // Seconds since 1970 (time stamps).
    virtual double now() const = 0;
    // Seconds on a clock that never jumps (delays, the time since the last launch).
    virtual double uptime() const = 0;
    // Calls `fire` on `context`'s thread once `seconds` of uptime have passed; never when
    // `context` is gone by then. Called on `context`'s thread.
    virtual void after(QObject* context, double seconds, std::function<void()> fire) = 0;
};

// The real clock: system time and Qt timers.
std::shared_ptr<FeedClock> systemFeedClock();

}  // namespace tolvane
