#pragma once

#include <QObject>
#include <QThread>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Tolvane/Bridge/FeedClock.h"
#include "Tolvane/Bridge/FeedLine.h"
#include "Tolvane/Bridge/FeedMailbox.h"
#include "Tolvane/Bridge/StatusFeed.h"
#include "Tolvane/Platform/SystemLog.h"

namespace tolvane {

class FeedWorker;

// Cuts a byte stream into lines. A line longer than the limit is dropped whole (with one log
// line), so a stream that never ends a line cannot grow memory without bound.
class FeedBuffer {
public:
    static constexpr size_t defaultLimit = 16 * 1024 * 1024;

    explicit FeedBuffer(size_t limit = defaultLimit) : limit_(limit) {}

    // Hands every complete, non-empty line (without its newline; a carriage return stays) to
    // `line`, in order; keeps the unfinished rest.
    void append(std::string_view bytes, const std::function<void(std::string_view)>& line, const LogSink& log);
    size_t pending() const { return buffer_.size(); }
    // Forgets the unfinished rest (a new stream starts on a line of its own).
    void clear() {
        buffer_.clear();
        skipping_ = false;
    }

private:
    void dropOverlong(const LogSink& log);

    size_t limit_;
    std::string buffer_;
    bool skipping_ = false;  // inside a line that was too long: drop up to its newline
};

// Tuning of a feed; the defaults are the production values, tests shorten them.
struct FeedSettings {
    std::shared_ptr<FeedClock> clock = systemFeedClock();
    LogSink log = SystemLog::sink();
    size_t maxLine = FeedBuffer::defaultLimit;
    double killGrace = 2.0;  // after SIGTERM to the stream's process group, before SIGKILL
    // A host's frame still waiting for the main thread gives way to its newer one.
    bool coalesce = true;
    // How long the main thread hands on lines in one turn of its event loop (at least one line
    // a turn): the rest wait for the next turn, so a burst of a large fleet does not hold up
    // input and painting behind it.
    std::chrono::microseconds slice{4000};
};

// Keeps the backend's status stream ("status --host all --watch") running and signals its
// classified lines on the thread that created the feed (the main thread). All its state lives
// on its own thread "tolvane.feed"; the public operations return at once and run there in
// call order. With a fixtures folder it replays "status.jsonl" instead of running the tool.
// Lines reach the main thread through a mailbox: whatever arrived while the main thread was
// busy comes in as few turns of its event loop as the slice allows, with only the newest frame
// of each host.
class Feed final : public StatusFeed {
    Q_OBJECT
public:
    Feed(std::optional<std::string> path, std::optional<std::filesystem::path> fixtures, FeedSettings settings = {},
         QObject* parent = nullptr);
    // Ends the stream process too: a feed never leaves a stray `status` behind.
    ~Feed() override;

    Feed(const Feed&) = delete;
    Feed& operator=(const Feed&) = delete;

    const std::optional<std::string>& path() const { return path_; }
    const std::optional<std::filesystem::path>& fixtures() const { return fixtures_; }

    void start(int interval) override;
    void stop() override;
    void restart() override;
    // Asks the stream for fresh frames (or, replaying a fixture, beats at once).
    void refresh() override;
    // Changes the watch interval, relaunching no sooner than 30 s after the previous launch.
    void setInterval(int interval) override;

    static constexpr double switchSpacing = 30;

private:
    void post(std::function<void(FeedWorker&)> work);
    // Signals what the mailbox holds; main thread.
    void deliver();

    const std::optional<std::string> path_;
    const std::optional<std::filesystem::path> fixtures_;
    const std::chrono::microseconds slice_;
    FeedMailbox mailbox_;  // before the thread: the worker posts into it until it ends
    QThread thread_;
    FeedWorker* worker_ = nullptr;  // deleted on its own thread when the thread finishes
};

// Makes real feeds: the status stream of the tool at the path, or the fixtures replayed.
FeedFactory processFeedFactory();

}  // namespace tolvane
