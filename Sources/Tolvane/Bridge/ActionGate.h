#pragma once

#include <coroutine>
#include <deque>
#include <mutex>

class QObject;

namespace tolvane {

// A first-come, first-served async semaphore: at most `limit` holders at once. A waiter is
// resumed on its own thread's event loop once a slot is handed to it. Waiting cannot be
// cancelled; every completed `enter` must be paired with exactly one `leave`.
class ActionGate {
public:
    static constexpr int defaultLimit = 4;

    explicit ActionGate(int limit = defaultLimit) : limit_(limit) {}
    ActionGate(const ActionGate&) = delete;
    ActionGate& operator=(const ActionGate&) = delete;

    class Entry {
    public:
        explicit Entry(ActionGate& gate) : gate_(gate) {}
        bool await_ready();
        bool await_suspend(std::coroutine_handle<> handle);
        void await_resume() const noexcept {}

    private:
        ActionGate& gate_;
    };

    // co_await gate.enter(): takes a slot, waiting in arrival order when all are in use.
    Entry enter() { return Entry(*this); }
    // Hands the slot to the longest waiter, or frees it.
    void leave();

    int limit() const { return limit_; }
    int running() const;
    int waiting() const;

private:
    struct Waiter {
        std::coroutine_handle<> handle;
        QObject* context;  // lives in the waiter's thread; resumption is posted to it
    };

    const int limit_;
    mutable std::mutex mutex_;
    int running_ = 0;
    std::deque<Waiter> waiting_;
};

}  // namespace tolvane
