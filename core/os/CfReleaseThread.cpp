#include "os/CfReleaseThread.h"

#include <chrono>
#include <new>

#include "os/Log.h"
#include "os/LogSites.h"
#include "os/Thread.h"

namespace quorrel::os {

void releaseBatch(CfReleaseBatch& batch) noexcept {
    if (batch.count == 0 || !batch.objects) return;
    for (std::size_t i = 0; i < batch.count; ++i)
        if (batch.objects[i].release) batch.objects[i].release(batch.objects[i].object);
    if (batch.allocator)
        batch.allocator->deallocate(batch.objects, batch.count * sizeof(CfReleaseObject), alignof(CfReleaseObject));
    batch = {};
}

// ---------------------------------------------------------------------------

bool CfReleaseMailbox::push(CfReleaseBatch batch) {
    std::unique_lock lock(mutex_);
    if (length_ == capacity) {
        ++waitingProducers_;
        notFull_.wait(lock);
        --waitingProducers_;
        if (length_ == capacity) return false;
    }
    slots_[writeIndex_] = batch;
    writeIndex_ = (writeIndex_ + 1) % capacity;
    ++length_;
    return true;
}

std::optional<CfReleaseBatch> CfReleaseMailbox::pop() {
    std::lock_guard lock(mutex_);
    if (length_ == 0) return std::nullopt;
    CfReleaseBatch batch = slots_[readIndex_];
    slots_[readIndex_] = {};
    readIndex_ = (readIndex_ + 1) % capacity;
    --length_;
    if (waitingProducers_ > 0) notFull_.notify_one();
    return batch;
}

std::uint32_t CfReleaseMailbox::length() const {
    std::lock_guard lock(mutex_);
    return length_;
}

std::uint64_t CfReleaseMailbox::waitingProducers() const {
    std::lock_guard lock(mutex_);
    return waitingProducers_;
}

void CfReleaseMailbox::wakeProducersForTesting() {
    std::lock_guard lock(mutex_);
    notFull_.notify_all();
}

// ---------------------------------------------------------------------------

namespace {

std::atomic<CfReleaseThread::Notify> notifyFn{&uv_async_send};

// How often the thread looks at the stop request on its own, and how long
// stopping waits for the thread before it gives up on it.
constexpr std::uint64_t kStopPollMs = 100;
constexpr auto kStopWait = std::chrono::seconds(5);

log::ErrorValue uvError(int rc) { return log::ErrorValue(uv_err_name(rc)); }

}  // namespace

struct CfReleaseThread::State {
    std::pmr::memory_resource* allocator = nullptr;
    uv_loop_t loop{};
    uv_async_t wakeup{};
    uv_async_t stopHandle{};
    uv_timer_t stopPoll{};
    CfReleaseMailbox mailbox;
    std::atomic<bool> draining{false};

    pthread_t thread{};
    bool loopStopped = false;  // loop thread only
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> breakLoop{false};
    std::mutex exitLock;
    std::condition_variable exitCv;
    bool exited = false;
    bool joined = false;

    void stopLoop() {
        loopStopped = true;
        uv_stop(&loop);
    }
};

namespace {

using State = CfReleaseThread::State;

void wakeupCallback(uv_async_t* handle) {
    auto* s = static_cast<State*>(handle->data);
    if (s->stopRequested.load()) {
        s->stopLoop();
        return;
    }
    if (s->breakLoop.exchange(false)) {
        uv_stop(&s->loop);  // ends the run without a stop: the abrupt path
        return;
    }
    const bool drop = s->draining.load(std::memory_order_relaxed);
    while (auto batch = s->mailbox.pop()) {
        if (!drop) releaseBatch(*batch);
    }
}

void stopCallback(uv_async_t* handle) { static_cast<State*>(handle->data)->stopLoop(); }

void stopPollCallback(uv_timer_t* timer) {
    auto* s = static_cast<State*>(timer->data);
    if (s->stopRequested.load()) s->stopLoop();
}

void threadMain(void* arg) {
    auto* s = static_cast<State*>(arg);
    ::pthread_setname_np(::pthread_self(), "cf_release");

    uv_run(&s->loop, UV_RUN_DEFAULT);
    if (!s->loopStopped) {
        log::emit(log::Scope::cf_release_thread, log::Level::warning,
                  "abrupt cf release thread exit detected, starting vorpa to drain mailbox");
        s->draining.store(true);
        uv_run(&s->loop, UV_RUN_DEFAULT);
    }

    std::lock_guard lock(s->exitLock);
    s->exited = true;
    s->exitCv.notify_all();
}

void closeLoop(State* s) {
    auto noop = [](uv_handle_t*) {};
    uv_close(reinterpret_cast<uv_handle_t*>(&s->wakeup), noop);
    uv_close(reinterpret_cast<uv_handle_t*>(&s->stopHandle), noop);
    uv_close(reinterpret_cast<uv_handle_t*>(&s->stopPoll), noop);
    uv_run(&s->loop, UV_RUN_DEFAULT);
    uv_loop_close(&s->loop);
}

}  // namespace

std::expected<std::unique_ptr<CfReleaseThread>, Error> CfReleaseThread::start(std::pmr::memory_resource* allocator) {
    auto* s = new (std::nothrow) State;
    if (!s) return std::unexpected(Error::OutOfMemory);
    s->allocator = allocator;
    if (uv_loop_init(&s->loop) != 0) {
        delete s;
        return std::unexpected(Error::Unexpected);
    }
    uv_async_init(&s->loop, &s->wakeup, &wakeupCallback);
    uv_async_init(&s->loop, &s->stopHandle, &stopCallback);
    uv_timer_init(&s->loop, &s->stopPoll);
    s->wakeup.data = s->stopHandle.data = s->stopPoll.data = s;
    uv_timer_start(&s->stopPoll, &stopPollCallback, kStopPollMs, kStopPollMs);
    uv_unref(reinterpret_cast<uv_handle_t*>(&s->stopPoll));

    auto thread = startThread(&threadMain, s, /*detached=*/false);
    if (!thread) {
        closeLoop(s);
        delete s;
        return std::unexpected(thread.error());
    }
    s->thread = *thread;
    auto* owner = new (std::nothrow) CfReleaseThread(s);
    if (!owner) {
        // Unreachable in practice; the thread must still be ended before s goes.
        CfReleaseThread tmp(s);
        tmp.stop();
        return std::unexpected(Error::OutOfMemory);
    }
    return std::unique_ptr<CfReleaseThread>(owner);
}

CfReleaseThread::~CfReleaseThread() { stop(); }

CfReleaseMailbox& CfReleaseThread::mailbox() noexcept { return state_->mailbox; }

bool CfReleaseThread::draining() const noexcept { return state_ && state_->draining.load(); }

bool CfReleaseThread::handOver(CfReleaseBatch batch) {
    if (!state_->mailbox.push(batch)) {
        releaseBatch(batch);
        return false;
    }
    if (const int rc = notifyFn.load()(&state_->wakeup); rc != 0)
        log::emit(log::Scope::font_shaper, log::Level::warning,
                  "error notifying cf release thread to wake up, may stall err=", uvError(rc));
    return true;
}

void CfReleaseThread::stop() {
    State* s = state_;
    if (!s) return;
    state_ = nullptr;

    s->stopRequested.store(true);
    if (const int rc = notifyFn.load()(&s->stopHandle); rc != 0) log::fontShaperCfReleaseStopNotifyFailed(uvError(rc));

    bool ended;
    {
        std::unique_lock lock(s->exitLock);
        ended = s->exitCv.wait_for(lock, kStopWait, [s] { return s->exited; });
    }
    if (!ended) {
        // Stuck inside a release: leave it be rather than free what it uses.
        ::pthread_detach(s->thread);
        return;
    }
    ::pthread_join(s->thread, nullptr);
    closeLoop(s);
    delete s;
}

void CfReleaseThread::setNotifyForTesting(Notify notify) noexcept { notifyFn.store(notify ? notify : &uv_async_send); }

void CfReleaseThread::breakLoopForTesting() {
    state_->breakLoop.store(true);
    uv_async_send(&state_->wakeup);
}

}  // namespace quorrel::os
