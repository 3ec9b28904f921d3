/*
 * Carries bytes between a host and a terminal surface. Output, the exit notice and wait markers
 * are queued as jobs under lock_, and the worker runs them with that lock released. Without a
 * surface, output and the exit are held until setSurface binds one. Changing the surface raises
 * generation_, so older queued jobs skip their surface call, then waits for activeOperations_ to
 * reach zero, so no counted call still uses the old surface. Input and resizes go the other way,
 * to the handlers on the calling thread.
 */
#include "QuorrelTerminal/InMemoryTerminalSession.h"

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <span>

#include "QuorrelTerminal/TerminalDebugLog.h"

namespace quorrel::view {

namespace {

using namespace std::chrono_literals;

std::string bytesText(const QByteArray& b) {
    return TerminalDebugLog::describe(
        std::span(reinterpret_cast<const std::uint8_t*>(b.constData()), static_cast<std::size_t>(b.size())));
}

// Also false when no application object exists; the waits below then never tick.
bool onGuiThread() { return QCoreApplication::instance() && QThread::currentThread() == qApp->thread(); }

void writeToSurface(quorrel_surface_t surface, const QByteArray& bytes) {
    const auto start = std::chrono::steady_clock::now();
    quorrel_surface_write_buffer(surface, reinterpret_cast<const uint8_t*>(bytes.constData()),
                                 static_cast<size_t>(bytes.size()));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (took >= 0.5s)
        TerminalDebugLog::log(TerminalDebugCategory::output, [&] {
            return TerminalDebugLog::text("surface write slow bytes={} duration={}s", bytes.size(),
                                          TerminalDebugLog::fixed(took.count(), 3));
        });
}

}  // namespace

InMemoryTerminalSession::InMemoryTerminalSession(WriteHandler write, ResizeHandler resize,
                                                 bool suppressesPixelOnlyResizes)
    : writeHandler_(std::move(write)),
      resizeHandler_(std::move(resize)),
      suppressPixelOnly_(suppressesPixelOnlyResizes) {
    ops.write = writeToSurface;
    ops.processExit = [](quorrel_surface_t s, std::uint32_t code, std::uint64_t ms) {
        quorrel_surface_process_exit(s, code, ms);
    };
    ops.tick = [](quorrel_surface_t s) {
        if (quorrel_app_t app = quorrel_surface_app(s)) quorrel_app_tick(app);
    };
    // Started after ops is filled in, because the loop's jobs call through it.
    worker_ = std::thread([this] { workerLoop(); });
}

// The worker returns only once the queue is empty, so jobs left at this point are still taken and
// their done callbacks run before join returns. It must not run on the worker itself, which cannot
// join itself.
InMemoryTerminalSession::~InMemoryTerminalSession() {
    {
        std::lock_guard g(lock_);
        // Set under lock_ so that the worker cannot miss it between testing its wait condition and
        // going to sleep.
        stopping_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

void InMemoryTerminalSession::workerLoop() {
    std::unique_lock held(lock_);
    while (true) {
        changed_.wait(held, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;
        Job job = std::move(queue_.front());
        queue_.pop_front();
        // A job stamped with generation 3 is skipped once generation_ is 4, as its surface may be
        // gone. Its done still runs below, so a waiter is released even when the surface changed
        // in between.
        if (job.run && job.generation == generation_ && surface_) {
            quorrel_surface_t s = surface_;
            // Raised before the lock is released: an unbinding thread either sees this count and
            // waits, or has already changed the generation and the job was skipped.
            ++activeOperations_;
            held.unlock();
            job.run(s);
            held.lock();
            --activeOperations_;
            changed_.notify_all();
        }
        if (job.done) {
            // Runs unlocked so that the callback may use methods that take lock_.
            held.unlock();
            job.done();
            held.lock();
        }
    }
}

// The lock parameter only shows that the caller holds lock_. The job gets the generation current
// at this moment, tying it to the surface bound now. The worker and unbinding threads wait on the
// same condition variable, so notify_one could wake the wrong one.
void InMemoryTerminalSession::enqueue(std::unique_lock<std::mutex>&, std::function<void(quorrel_surface_t)> run,
                                      std::function<void()> done) {
    queue_.push_back({generation_, std::move(run), std::move(done)});
    changed_.notify_all();
}

void InMemoryTerminalSession::receive(const QByteArray& bytes) {
    {
        std::unique_lock held(lock_);
        if (surface_) {
            enqueue(held, [this, bytes](quorrel_surface_t s) { ops.write(s, bytes); });
        } else {
            pendingWrites_.append(bytes);
            // Trims from the front, counted in bytes: 1,048,570 held plus 10 new make 1,048,580,
            // so the oldest 4 go.
            if (pendingWrites_.size() > qsizetype(pendingLimit))
                pendingWrites_.remove(0, pendingWrites_.size() - qsizetype(pendingLimit));
        }
    }
    TerminalDebugLog::log(TerminalDebugCategory::output, [&] { return "terminal <- host " + bytesText(bytes); });
}

// Skips the queue and needs no surface: the handler runs on the caller's thread before this
// returns.
void InMemoryTerminalSession::sendInput(const QByteArray& bytes) {
    TerminalDebugLog::log(TerminalDebugCategory::input, [&] { return "host <- direct input " + bytesText(bytes); });
    if (writeHandler_) writeHandler_(bytes);
}

// Queued like output, so the exit reaches the surface after everything received earlier. While no
// surface is bound a single exit is held, and a second call replaces it.
void InMemoryTerminalSession::finish(std::uint32_t exitCode, std::uint64_t runtimeMilliseconds) {
    {
        std::unique_lock held(lock_);
        if (surface_)
            enqueue(held, [this, exitCode, runtimeMilliseconds](quorrel_surface_t s) {
                ops.processExit(s, exitCode, runtimeMilliseconds);
            });
        else pendingExit_ = {exitCode, runtimeMilliseconds};
    }
    TerminalDebugLog::log(TerminalDebugCategory::lifecycle, [&] {
        return TerminalDebugLog::text("process exit exitCode={} runtimeMs={}", exitCode, runtimeMilliseconds);
    });
}

// Only a snapshot: unlike readViewportText, this does not raise activeOperations_, so it does not
// hold off an unbinding.
quorrel_surface_t InMemoryTerminalSession::surface() {
    std::lock_guard g(lock_);
    return surface_;
}

// Enters and returns with lock_ held, but gives it up while waiting. surface_ is cleared first, so
// output arriving meanwhile goes to pendingWrites_ instead of the old surface. It must not be
// called from inside a job's run, whose own count would keep it waiting forever.
void InMemoryTerminalSession::unbindLocked(std::unique_lock<std::mutex>& held, quorrel_surface_t old) {
    surface_ = nullptr;
    ++generation_;
    const bool main = onGuiThread();
    while (activeOperations_ > 0) {
        if (main && old) {
            // A delivery may wait for room in the app mailbox, which only this thread drains.
            if (changed_.wait_for(held, 10ms, [this] { return activeOperations_ == 0; })) break;
            // Released for the tick because the worker needs lock_ to lower the count after its
            // call returns.
            held.unlock();
            ops.tick(old);
            held.lock();
        } else {
            changed_.wait(held, [this] { return activeOperations_ == 0; });
        }
    }
}

// Unbinds even when the same surface is set again, so every call starts a new generation and jobs
// still queued from the earlier one do not reach the surface.
void InMemoryTerminalSession::setSurface(quorrel_surface_t surface) {
    {
        std::unique_lock held(lock_);
        unbindLocked(held, surface_);
        surface_ = surface;
        if (surface) {
            // Held output is queued before the held exit, under the same lock that publishes
            // surface_, so a concurrent receive can only line up behind both. The exchanges empty
            // the held values, so a later surface does not get them again.
            if (!pendingWrites_.isEmpty()) {
                QByteArray bytes = std::exchange(pendingWrites_, {});
                enqueue(held, [this, bytes](quorrel_surface_t s) { ops.write(s, bytes); });
            }
            if (auto exit = std::exchange(pendingExit_, std::nullopt))
                enqueue(held,
                        [this, exit = *exit](quorrel_surface_t s) { ops.processExit(s, exit.first, exit.second); });
        }
    }
    TerminalDebugLog::log(TerminalDebugCategory::lifecycle, [&] {
        return TerminalDebugLog::text("in-memory session surface={}", surface ? "set" : "nil");
    });
}

void InMemoryTerminalSession::clearSurface(quorrel_surface_t expected) {
    {
        std::unique_lock held(lock_);
        // A late clear for surface A, arriving after B was bound, must leave B in place.
        if (surface_ != expected) {
            const bool current = surface_ != nullptr;
            held.unlock();
            TerminalDebugLog::log(TerminalDebugCategory::lifecycle, [&] {
                return TerminalDebugLog::text("in-memory session clear skipped expected={} current={}",
                                              expected ? "set" : "nil", current ? "set" : "nil");
            });
            return;
        }
        unbindLocked(held, expected);
    }
    TerminalDebugLog::log(TerminalDebugCategory::lifecycle,
                          [] { return std::string("in-memory session surface=nil matched"); });
}

// Queues a marker with no surface call and waits for its done, which runs after all earlier jobs,
// with or without a surface. Calling it on the worker would wait for a marker that only the worker
// can reach.
void InMemoryTerminalSession::waitForPendingOutput() {
    std::mutex doneLock;
    std::condition_variable doneSignal;
    bool done = false;
    {
        std::unique_lock held(lock_);
        enqueue(held, nullptr, [&] {
            // The notify happens under doneLock, so the waiter cannot return and destroy these
            // stack objects in the middle of it.
            std::lock_guard g(doneLock);
            done = true;
            doneSignal.notify_all();
        });
    }
    const bool main = onGuiThread();
    std::unique_lock wait(doneLock);
    while (!doneSignal.wait_for(wait, 10ms, [&] { return done; })) {
        if (!main) continue;
        // Unlocked for the tick so that the worker can signal meanwhile; the surface is fetched
        // anew each round because it may have changed.
        wait.unlock();
        if (quorrel_surface_t s = surface()) ops.tick(s);
        wait.lock();
    }
}

// Counts itself as an active operation, so an unbinding waits for the read while lock_ stays free.
// Blank rows keep their place: "a", "" and "b" give "a\n\nb".
std::optional<QString> InMemoryTerminalSession::readViewportText() {
    quorrel_surface_t s = nullptr;
    {
        std::lock_guard g(lock_);
        if (!surface_) return std::nullopt;
        s = surface_;
        ++activeOperations_;
    }
    std::optional<QString> out = QString();
    const quorrel_surface_size_s size = quorrel_surface_size(s);
    QStringList rows;
    // Zero columns would make columns - 1u wrap around; the loop is skipped and the result is an
    // empty string, not none.
    for (std::uint16_t y = 0; size.columns > 0 && y < size.rows; ++y) {
        const quorrel_selection_s row{{QUORREL_POINT_VIEWPORT, QUORREL_POINT_COORD_EXACT, 0, y},
                                      {QUORREL_POINT_VIEWPORT, QUORREL_POINT_COORD_EXACT, size.columns - 1u, y},
                                      false};
        quorrel_text_s text{};
        if (!quorrel_surface_read_text(s, row, &text)) {
            // One failed row discards the rows already read, so a partial screen is not returned.
            out.reset();
            break;
        }
        rows << (text.text && text.text_len ? QString::fromUtf8(text.text, qsizetype(text.text_len)) : QString());
        quorrel_surface_free_text(s, &text);
    }
    if (out) out = rows.join(QLatin1Char('\n'));
    {
        std::lock_guard g(lock_);
        --activeOperations_;
    }
    // Wakes an unbindLocked that is waiting for the count to reach zero.
    changed_.notify_all();
    return out;
}

void InMemoryTerminalSession::receiveBufferCallback(void* userdata, const uint8_t* bytes, size_t len) {
    if (!userdata || !bytes) return;
    auto* self = static_cast<InMemoryTerminalSession*>(userdata);
    // Copied so that the handler may keep the data after the callback returns.
    const QByteArray copy(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(len));
    TerminalDebugLog::log(TerminalDebugCategory::input, [&] { return "host <- terminal " + bytesText(copy); });
    if (self->writeHandler_) self->writeHandler_(copy);
}

void InMemoryTerminalSession::receiveResizeCallback(void* userdata, uint16_t columns, uint16_t rows, uint32_t widthPx,
                                                    uint32_t heightPx) {
    if (!userdata) return;
    TerminalDebugLog::log(TerminalDebugCategory::metrics, [&] {
        return TerminalDebugLog::text("receive resize cols={} rows={} pixels={}x{}", columns, rows, widthPx, heightPx);
    });
    // This callback carries no cell size; the zeros let dispatchResize fill in the last known one.
    static_cast<InMemoryTerminalSession*>(userdata)->dispatchResize({columns, rows, widthPx, heightPx, 0, 0});
}

// Zero pixel or cell sizes mean unknown and take the last values. After 80x24 at 800x480 with
// 10x20 cells, a report of 80x24 at 805x480 with zero cells becomes 10x20 again: the pixels differ
// but the grid does not, so it is dropped if pixel-only changes are suppressed. The first report
// counts as a grid change.
void InMemoryTerminalSession::dispatchResize(InMemoryTerminalViewport v) {
    bool gridChanged = true;
    {
        std::lock_guard g(resizeLock_);
        if (lastResize_) {
            const auto& last = *lastResize_;
            for (auto [mine, theirs] : {std::pair{&v.widthPixels, last.widthPixels},
                                        {&v.heightPixels, last.heightPixels},
                                        {&v.cellWidthPixels, last.cellWidthPixels},
                                        {&v.cellHeightPixels, last.cellHeightPixels}})
                if (*mine == 0) *mine = theirs;
            if (v == last) {
                TerminalDebugLog::log(TerminalDebugCategory::metrics, [&] {
                    return TerminalDebugLog::text("resize unchanged cols={} rows={} pixels={}x{} cell={}x{}", v.columns,
                                                  v.rows, v.widthPixels, v.heightPixels, v.cellWidthPixels,
                                                  v.cellHeightPixels);
                });
                return;
            }
            gridChanged = v.columns != last.columns || v.rows != last.rows;
        }
        // Stored even when the report is then suppressed, so the next one is compared with the
        // newest sizes. The lock ends before the handler runs, which may therefore dispatch again.
        lastResize_ = v;
    }
    if (suppressPixelOnly_ && !gridChanged) {
        TerminalDebugLog::log(TerminalDebugCategory::metrics, [&] {
            return TerminalDebugLog::text("resize sub-cell skipped cols={} rows={} pixels={}x{}", v.columns, v.rows,
                                          v.widthPixels, v.heightPixels);
        });
        return;
    }
    TerminalDebugLog::log(TerminalDebugCategory::metrics, [&] {
        return TerminalDebugLog::text("resize dispatched cols={} rows={} pixels={}x{} cell={}x{}", v.columns, v.rows,
                                      v.widthPixels, v.heightPixels, v.cellWidthPixels, v.cellHeightPixels);
    });
    if (resizeHandler_) resizeHandler_(v);
}

}  // namespace quorrel::view
