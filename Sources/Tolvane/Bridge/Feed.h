#pragma once

#include <QObject>
#include <QThread>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Tolvane/Bridge/FeedClock.h"
#include "Tolvane/Bridge/FeedLine.h"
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
};

// Keeps the backend's status stream ("status --host all --watch") running and hands its
// classified lines to the thread that created the feed (the main thread). All its state lives
// on its own thread "tolvane.feed"; the public operations return at once and run there in
// call order. With a fixtures folder it replays "status.jsonl" instead of running the tool.
class Feed {
public:
    Feed(std::optional<std::string> path, std::optional<std::filesystem::path> fixtures,
         std::function<void(FeedLine)> onLine, std::function<void(bool)> onState, std::function<void(int)> onInterval,
         FeedSettings settings = {});
    // Ends the stream process too: a feed never leaves a stray `status` behind.
    ~Feed();

    Feed(const Feed&) = delete;
    Feed& operator=(const Feed&) = delete;

    const std::optional<std::string>& path() const { return path_; }
    const std::optional<std::filesystem::path>& fixtures() const { return fixtures_; }

    void start(int interval);
    void stop();
    void restart();
    // Asks the stream for fresh frames (or, replaying a fixture, beats at once).
    void refresh();
    // Changes the watch interval, relaunching no sooner than 30 s after the previous launch.
    void setInterval(int interval);

    static constexpr double switchSpacing = 30;

private:
    void post(std::function<void(FeedWorker&)> work);

    const std::optional<std::string> path_;
    const std::optional<std::filesystem::path> fixtures_;
    QObject receiver_;  // lives on the creating thread; callbacks are delivered through it
    QThread thread_;
    FeedWorker* worker_ = nullptr;  // deleted on its own thread when the thread finishes
};

}  // namespace tolvane
