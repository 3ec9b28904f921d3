#pragma once

// A feed clock that only moves when a test says so. Delays that come due are handed to their
// context's thread in the order they fall due.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "Tolvane/Bridge/FeedClock.h"

namespace tolvane::testing {

class ManualFeedClock final : public FeedClock {
public:
    double now() const override {
        std::lock_guard guard(lock_);
        return wall_;
    }
    double uptime() const override {
        std::lock_guard guard(lock_);
        return uptime_;
    }
    void after(QObject* context, double seconds, std::function<void()> fire) override {
        std::lock_guard guard(lock_);
        if (seconds <= 0) {
            QMetaObject::invokeMethod(context, std::move(fire), Qt::QueuedConnection);
            return;
        }
        pending_.push_back({uptime_ + seconds, next_++, context, std::move(fire)});
    }

    // Moves both clocks forward and fires what came due.
    void advance(double seconds) {
        std::vector<Pending> due;
        {
            std::lock_guard guard(lock_);
            wall_ += seconds;
            uptime_ += seconds;
            auto split = std::stable_partition(pending_.begin(), pending_.end(),
                                               [&](const Pending& p) { return p.due > uptime_; });
            due.assign(std::make_move_iterator(split), std::make_move_iterator(pending_.end()));
            pending_.erase(split, pending_.end());
        }
        std::sort(due.begin(), due.end(), [](const Pending& a, const Pending& b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        for (auto& p : due) {
            if (p.context) QMetaObject::invokeMethod(p.context, std::move(p.fire), Qt::QueuedConnection);
        }
    }

    // Delays still waiting, from now, soonest first.
    std::vector<double> delays() const {
        std::lock_guard guard(lock_);
        std::vector<double> out;
        for (const auto& p : pending_) out.push_back(p.due - uptime_);
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    struct Pending {
        double due;
        unsigned long order;
        QPointer<QObject> context;
        std::function<void()> fire;
    };

    mutable std::mutex lock_;
    double wall_ = 1'700'000'000;
    double uptime_ = 1000;
    unsigned long next_ = 0;
    std::vector<Pending> pending_;
};

// Runs the event loop until `done` holds or `ms` of real time pass; says whether it held.
inline bool waitUntil(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace tolvane::testing
