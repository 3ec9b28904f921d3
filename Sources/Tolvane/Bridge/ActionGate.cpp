/*
 * Hands out slots to coroutines under one mutex. co_await first tries await_ready, and
 * await_suspend queues the coroutine when no slot is free. leave passes a slot on by posting the
 * resume to the waiter's event loop, so the coroutine never runs inside leave or under the lock.
 */
#include "Tolvane/Bridge/ActionGate.h"

#include <QMetaObject>
#include <QObject>

namespace tolvane {

bool ActionGate::Entry::await_ready() {
    std::lock_guard lock(gate_.mutex_);
    if (gate_.running_ < gate_.limit_ && gate_.waiting_.empty()) {
        ++gate_.running_;
        return true;
    }
    return false;
}

bool ActionGate::Entry::await_suspend(std::coroutine_handle<> handle) {
    // Tested again under the lock: a slot may have been freed since await_ready.
    std::lock_guard lock(gate_.mutex_);
    if (gate_.running_ < gate_.limit_ && gate_.waiting_.empty()) {
        ++gate_.running_;
        return false;
    }
    // The QObject belongs to the thread that waits, so that thread needs a running event loop. The
    // resume is queued to this same thread and so cannot run before this function has returned.
    gate_.waiting_.push_back({handle, new QObject()});
    return true;
}

void ActionGate::leave() {
    Waiter next{};
    {
        std::lock_guard lock(mutex_);
        if (waiting_.empty()) {
            if (running_ > 0) --running_;
            return;
        }
        // The slot passes to the waiter; `running_` stays as it is.
        next = waiting_.front();
        waiting_.pop_front();
    }
    QObject* context = next.context;
    std::coroutine_handle<> handle = next.handle;
    QMetaObject::invokeMethod(
        context,
        [context, handle] {
            context->deleteLater();
            handle.resume();
        },
        Qt::QueuedConnection);
}

int ActionGate::running() const {
    std::lock_guard lock(mutex_);
    return running_;
}

int ActionGate::waiting() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(waiting_.size());
}

}  // namespace tolvane
