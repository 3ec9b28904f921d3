// A terminal without a child process: the host feeds its output and receives its input. Output
// that arrives before a surface exists is kept (the newest 1 MiB) and delivered when one does;
// every delivery runs in order on one worker thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "quorrel.h"

namespace quorrel::view {

struct InMemoryTerminalViewport {
    std::uint16_t columns = 0, rows = 0;
    std::uint32_t widthPixels = 0, heightPixels = 0, cellWidthPixels = 0, cellHeightPixels = 0;
    bool operator==(const InMemoryTerminalViewport&) const = default;
};

class InMemoryTerminalSession {
public:
    using WriteHandler = std::function<void(const QByteArray&)>;
    using ResizeHandler = std::function<void(const InMemoryTerminalViewport&)>;
    struct SurfaceOps {
        std::function<void(quorrel_surface_t, const QByteArray&)> write;
        std::function<void(quorrel_surface_t, std::uint32_t, std::uint64_t)> processExit;
        std::function<void(quorrel_surface_t)> tick;
    };
    static constexpr std::size_t pendingLimit = 1'048'576;

    InMemoryTerminalSession(WriteHandler write, ResizeHandler resize, bool suppressesPixelOnlyResizes = false);
    ~InMemoryTerminalSession();
    InMemoryTerminalSession(const InMemoryTerminalSession&) = delete;
    InMemoryTerminalSession& operator=(const InMemoryTerminalSession&) = delete;

    void receive(const QByteArray& bytes);
    void receive(const QString& text) { receive(text.toUtf8()); }
    void sendInput(const QByteArray& bytes);
    void finish(std::uint32_t exitCode, std::uint64_t runtimeMilliseconds);
    // The visible screen, rows joined by "\n"; none without a surface or on a failed read.
    std::optional<QString> readViewportText();
    // Returns once everything queued so far has run; on the main thread it keeps ticking the
    // surface's app every 10 ms meanwhile.
    void waitForPendingOutput();
    bool suppressesPixelOnlyResizes() const { return suppressPixelOnly_; }

    void setSurface(quorrel_surface_t surface);
    void clearSurface(quorrel_surface_t expected);
    quorrel_surface_t surface();

    static void receiveBufferCallback(void* userdata, const uint8_t* bytes, size_t len);
    static void receiveResizeCallback(void* userdata, uint16_t columns, uint16_t rows, uint32_t widthPx,
                                      uint32_t heightPx);
    void dispatchResize(InMemoryTerminalViewport viewport);

    // Tests replace the core calls.
    SurfaceOps ops;

private:
    struct Job {
        std::uint64_t generation;
        std::function<void(quorrel_surface_t)> run;  // null: a marker that only signals
        std::function<void()> done;
    };
    void enqueue(std::unique_lock<std::mutex>& held, std::function<void(quorrel_surface_t)> run,
                 std::function<void()> done = {});
    void unbindLocked(std::unique_lock<std::mutex>& held, quorrel_surface_t old);
    void workerLoop();

    WriteHandler writeHandler_;
    ResizeHandler resizeHandler_;
    const bool suppressPixelOnly_;
    std::mutex resizeLock_;
    std::optional<InMemoryTerminalViewport> lastResize_;

    std::mutex lock_;
    std::condition_variable changed_;
    quorrel_surface_t surface_ = nullptr;
    std::uint64_t generation_ = 0;
    int activeOperations_ = 0;
    QByteArray pendingWrites_;
    std::optional<std::pair<std::uint32_t, std::uint64_t>> pendingExit_;
    std::deque<Job> queue_;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace quorrel::view
