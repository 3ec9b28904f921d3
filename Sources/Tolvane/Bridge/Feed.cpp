/*
 * Runs the status command as a child process on a thread of its own and passes its parsed lines to
 * receivers on the thread that created the feed. Calls on Feed are queued to the worker, which
 * owns the child, the line buffer and the restart state. The worker's signals fill a mailbox,
 * which deliver empties in time slices. A child that ends is started again after a growing delay;
 * delayed work carries a counter value and does nothing once that is out of date. With a fixtures
 * folder, a recorded file is replayed instead.
 */
#include "Tolvane/Bridge/Feed.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QSocketNotifier>
#include <QStringDecoder>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <expected>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "Tolvane/Bridge/CLIArgs.h"
#include "Tolvane/Bridge/ChildProcess.h"
#include "Tolvane/Bridge/MockCLI.h"
#include "Tolvane/Bridge/Shell.h"
#include "Tolvane/Bridge/StreamChild.h"

namespace tolvane {

namespace {

// Seconds to wait before each restart in a row: 1, 2, 5, then 10 for every further one.
constexpr std::array<double, 4> backOff = {1, 2, 5, 10};
constexpr std::string_view refreshRequest = "refresh\n";

// Absent when the file cannot be opened or read or holds malformed UTF-8. An empty file gives
// empty text, because inserting nothing marks the string stream as failed, not `in`.
std::optional<std::string> readUtf8File(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return std::nullopt;
    std::string text = bytes.str();
    QStringDecoder decoder(QStringDecoder::Utf8);
    [[maybe_unused]] QString checked = decoder.decode(QByteArrayView(text.data(), text.size()));
    if (decoder.hasError()) return std::nullopt;
    return text;
}

bool blank(std::string_view piece) { return piece.find_first_not_of(" \t") == std::string_view::npos; }

}  // namespace

// ---- FeedBuffer ----

void FeedBuffer::dropOverlong(const LogSink& log) {
    if (log) {
        log("Tolvane: feed line longer than " + std::to_string(limit_) + " bytes dropped");
    }
}

// Pieces may break anywhere: "ab" followed by "c\nd\n" gives "abc" and "d". The view handed to
// `line` points into bytes or buffer_, so it is valid only during that call. A line of exactly
// limit_ bytes still passes.
void FeedBuffer::append(std::string_view bytes, const std::function<void(std::string_view)>& line, const LogSink& log) {
    while (!bytes.empty()) {
        const size_t newline = bytes.find('\n');
        if (newline == std::string_view::npos) {
            if (skipping_) return;
            buffer_.append(bytes);
            if (buffer_.size() > limit_) {
                dropOverlong(log);
                buffer_.clear();
                buffer_.shrink_to_fit();
                // The rest of the dropped line is still to come and must not be taken for a line
                // of its own. With a limit of 4, "abcde" is dropped and logged once, then
                // "fg\nhi\n" gives only "hi".
                skipping_ = true;
            }
            return;
        }
        const auto head = bytes.substr(0, newline);
        bytes.remove_prefix(newline + 1);
        if (skipping_) {
            skipping_ = false;
            continue;
        }
        // Nothing is carried over, so the line can be handed on straight from the input without a
        // copy. Empty lines are skipped.
        if (buffer_.empty()) {
            if (head.size() > limit_) {
                dropOverlong(log);
            } else if (!head.empty()) {
                line(head);
            }
            continue;
        }
        buffer_.append(head);
        if (buffer_.size() > limit_) {
            dropOverlong(log);
        } else {
            line(buffer_);
        }
        buffer_.clear();
    }
}

// ---- FeedWorker ----

// Everything of a feed that changes, owned by the feed's thread.
// Its signals reach the feed, on the creating thread, through queued connections.
class FeedWorker final : public QObject {
    Q_OBJECT
public:
    FeedWorker(std::optional<std::string> path, std::optional<std::filesystem::path> fixtures, FeedSettings settings)
        : path_(std::move(path)),
          fixtures_(std::move(fixtures)),
          clock_(settings.clock ? settings.clock : systemFeedClock()),
          log_(settings.log),
          killGrace_(settings.killGrace),
          buffer_(settings.maxLine) {}

    ~FeedWorker() override { teardown(); }

    void start(int interval) {
        // A second start changes nothing, not even the interval; setInterval is the way to change
        // that while running.
        if (!stopped_) return;
        interval_ = interval;
        stopped_ = false;
        launch();
    }

    void stop() {
        stopped_ = true;
        // Raising the counters turns a waiting restart or interval switch into a no-op, so nothing
        // launches after a stop followed by a new start except what that start asked for.
        ++generation_;
        ++switchToken_;
        cancelMockTimer();
        teardown();
    }

    void restart() {
        if (stopped_) return;
        relaunch();
    }

    void refresh() {
        if (stopped_) return;
        if (fixtures_) {
            emitMockBeats();
            return;
        }
        if (child_.running()) {
            // A running child is asked through its standard input, which keeps the stream and its
            // interval going.
            const auto written = child_.write(refreshRequest);
            if (written) return;
            // The pipe cannot take it now: the request is dropped, the stream keeps running.
            const int error = written.error();
            if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR) return;
        }
        // Reached when no child runs, for instance during a restart delay, or when the write
        // failed for good. The relaunch does not wait for the delay.
        relaunch();
    }

    void setInterval(int interval) {
        // Raised before the early return, so that going back to the current interval cancels a
        // waiting switch: at 5, asking for 10 and then 5 leaves 5 running untouched.
        ++switchToken_;
        if (interval == interval_ || stopped_) return;
        double delay = 0;
        if (lastRestart_) {
            // Keeps launches caused by interval changes at least switchSpacing apart. If the last
            // launch was 0.5 seconds ago, the wait is switchSpacing less 0.5; once the spacing has
            // passed, it is 0.
            delay = std::max(0.0, Feed::switchSpacing - (clock_->uptime() - *lastRestart_));
        }
        const auto token = switchToken_;
        clock_->after(this, delay, [this, token, interval] {
            // Tested again because a newer request, a stop or another change may have come during
            // the delay.
            if (token != switchToken_ || stopped_ || interval_ == interval) return;
            interval_ = interval;
            // Drops a restart still waiting for the old child, which would otherwise launch a
            // second time. attempt_ is left alone, unlike in relaunch.
            ++generation_;
            teardown();
            cancelMockTimer();
            launch();
        });
    }

Q_SIGNALS:
    void line(const tolvane::FeedLine& line);
    void upChanged(bool up);
    void intervalChanged(int seconds);

private:
    void relaunch() {
        // An explicit restart begins the delays from the shortest again.
        attempt_ = 0;
        ++generation_;
        teardown();
        cancelMockTimer();
        launch();
    }

    void log(const std::string& line) const {
        if (log_) log_(line);
    }

    // ---- the stream process ----

    void launch() {
        // Sent on every launch, even one that fails, so receivers learn the interval now in use.
        Q_EMIT intervalChanged(interval_);
        lastRestart_ = clock_->uptime();
        if (fixtures_) {
            playFixture();
            return;
        }
        if (!path_) {
            Q_EMIT upChanged(false);
            return;
        }
        const int generation = generation_;
        // A partial line left by the previous child must not be joined to the first output of the
        // new one.
        buffer_.clear();

        const std::vector<std::string> args = {
            "status", "--host", "all", "--watch", "--interval", std::to_string(interval_), "--json"};
        const auto started =
            child_.start(*path_, args, CLIArgs::environment(processEnvironment()),
                         {.chunk =
                              [this](std::string_view bytes) {
                                  buffer_.append(
                                      bytes, [this](std::string_view line) { handle(FeedParser::parse(line)); }, log_);
                              },
                          .end = {},
                          .exit =
                              [this](int) {
                                  // The child is torn down before the restart is planned, so
                                  // launch later finds child_ free.
                                  teardown();
                                  scheduleRestart(generation_);
                              }});
        if (!started) {
            log("Tolvane: feed failed to start: " + ChildProcess::describe(started.error()));
            // A child that could not start gets the same growing delays as one that ended.
            scheduleRestart(generation);
        }
    }

    void teardown() { child_.stop(); }

    void scheduleRestart(int generation) {
        Q_EMIT upChanged(false);
        // The clamp keeps the index inside backOff however often restarts fail.
        const double delay = backOff[static_cast<size_t>(std::clamp(attempt_, 0, 3))];
        ++attempt_;
        clock_->after(this, delay, [this, generation] {
            // A stop, relaunch or interval switch during the delay has raised generation_, so this
            // timer no longer applies.
            if (generation_ != generation || stopped_) return;
            ++generation_;
            launch();
        });
    }

    void handle(ParsedLine parsed) {
        auto& next = parsed.line;
        switch (next.kind()) {
        case FeedLine::Kind::host: {
            // A host line or a beat proves the stream works, so the next failure waits only 1
            // second again. A host error does not reset the count.
            attempt_ = 0;
            Q_EMIT upChanged(true);
            const auto& id = next.host()->id;
            // A line without a hash cannot be compared and is passed on in full. A repeated frame
            // goes out as a beat without a time, which spares receivers the unchanged content.
            if (!parsed.hash || diff_.isNew(id, *parsed.hash)) {
                Q_EMIT line(std::move(next));
            } else {
                Q_EMIT line(FeedLine{FeedLine::Beat{id, std::nullopt}});
            }
            break;
        }
        case FeedLine::Kind::beat:
            attempt_ = 0;
            Q_EMIT upChanged(true);
            Q_EMIT line(std::move(next));
            break;
        case FeedLine::Kind::hostError:
            // Without this, a host returning with the same frame as before could go out as a mere
            // beat, although receivers last heard of an error.
            diff_.forget(next.hostError()->id);
            Q_EMIT upChanged(true);
            Q_EMIT line(std::move(next));
            break;
        case FeedLine::Kind::final: Q_EMIT line(std::move(next)); break;
        // A line that cannot be decoded is only logged; the stream goes on.
        case FeedLine::Kind::invalid: log("Tolvane: feed decode error: " + next.invalid()->reason); break;
        }
    }

    // ---- replaying a fixture ----

    void playFixture() {
        const auto file = *fixtures_ / "status.jsonl";
        const auto text = readUtf8File(file);
        if (!text) {
            log("Tolvane: no fixture at " + file.string());
            Q_EMIT upChanged(false);
            return;
        }
        mockHosts_.clear();
        std::string_view rest = *text;
        while (!rest.empty()) {
            const size_t end = std::min(rest.find('\n'), rest.size());
            const auto piece = rest.substr(0, end);
            rest.remove_prefix(std::min(end + 1, rest.size()));
            if (blank(piece)) continue;
            std::string bytes(piece);
            // Fixture times are offsets from now.
            if (auto value = JSONValue::parse(piece)) {
                // If the shifted value cannot be encoded, or the line did not parse as JSON, the
                // original bytes go to the parser.
                if (auto shifted = Fixtures::relativize(*value, clock_->now()).encode()) {
                    bytes = std::move(*shifted);
                }
            }
            auto parsed = FeedParser::parse(bytes);
            // Collects the hosts to send beats for: each id once, and without those whose latest
            // line is an error. Host a, host b, then an error for a leaves only b.
            if (const auto* host = parsed.line.host()) {
                if (std::find(mockHosts_.begin(), mockHosts_.end(), host->id) == mockHosts_.end()) {
                    mockHosts_.push_back(host->id);
                }
            } else if (const auto* error = parsed.line.hostError()) {
                std::erase(mockHosts_, error->id);
            }
            handle(std::move(parsed));
        }
        // The new token ends an earlier chain of beats, so two never run side by side.
        scheduleMockBeats(++mockToken_);
    }

    void scheduleMockBeats(std::uint64_t token) {
        clock_->after(this, interval_, [this, token] {
            // Returning without scheduling again is what ends the chain.
            if (token != mockToken_) return;
            emitMockBeats();
            scheduleMockBeats(token);
        });
    }

    void emitMockBeats() {
        // Sent directly, not through handle, so beats neither repeat the up signal nor touch the
        // restart count.
        for (const auto& id : mockHosts_) Q_EMIT line(FeedLine{FeedLine::Beat{id, clock_->now()}});
    }

    void cancelMockTimer() { ++mockToken_; }

    const std::optional<std::string> path_;
    const std::optional<std::filesystem::path> fixtures_;
    const std::shared_ptr<FeedClock> clock_;
    const LogSink log_;
    const double killGrace_;

    // Must stay below killGrace_: members are initialised in the order of declaration, and this
    // one reads it.
    StreamChild child_{this, killGrace_};

    FeedBuffer buffer_;
    FrameDiff diff_;
    // Restarts planned since the stream last gave a host line or a beat; selects the delay in
    // backOff.
    int attempt_ = 0;
    bool stopped_ = true;
    // A waiting restart compares this with the value it was given. Code that replaces or ends the
    // child must raise it.
    int generation_ = 0;
    int interval_ = 5;
    // Uptime of the latest launch, counted for fixtures and failed starts too; absent until the
    // first one.
    std::optional<double> lastRestart_;
    std::uint64_t switchToken_ = 0;
    std::vector<std::string> mockHosts_;
    std::uint64_t mockToken_ = 0;
};

// ---- Feed ----

Feed::Feed(std::optional<std::string> path, std::optional<std::filesystem::path> fixtures, FeedSettings settings,
           QObject* parent)
    : StatusFeed(parent),
      path_(std::move(path)),
      fixtures_(std::move(fixtures)),
      slice_(settings.slice),
      mailbox_(settings.coalesce) {
    // settings can be moved only here, after the initialisers above have read slice and coalesce.
    // The worker gets no parent, because Qt does not move an object with a parent to another
    // thread.
    worker_ = new FeedWorker(path_, fixtures_, std::move(settings));
    worker_->moveToThread(&thread_);
    // Runs on the feed's thread; the first item after a delivery asks for the next one. The
    // feed outlives its thread (the destructor waits for it), so `this` is safe here.
    const auto schedule = [this](bool first) {
        if (first) QMetaObject::invokeMethod(this, &Feed::deliver, Qt::QueuedConnection);
    };
    // A direct connection runs the lambda on the thread that emits, so the mailbox is filled there
    // and only the request to deliver crosses threads.
    connect(
        worker_, &FeedWorker::line, worker_, [this, schedule](const FeedLine& line) { schedule(mailbox_.post(line)); },
        Qt::DirectConnection);
    connect(
        worker_, &FeedWorker::upChanged, worker_, [this, schedule](bool up) { schedule(mailbox_.postUp(up)); },
        Qt::DirectConnection);
    connect(
        worker_, &FeedWorker::intervalChanged, worker_,
        [this, schedule](int seconds) { schedule(mailbox_.postInterval(seconds)); }, Qt::DirectConnection);
    // The worker is deleted as its thread finishes, so its destructor does not run on the creating
    // thread.
    QObject::connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.setObjectName("tolvane.feed");
    thread_.start();
}

Feed::~Feed() {
    // Blocks until the worker has stopped, after the calls queued before it. It would deadlock if
    // the feed were destroyed on its own thread.
    QMetaObject::invokeMethod(
        worker_, [worker = worker_] { worker->stop(); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

void Feed::deliver() {
    // Becomes null when a receiver deletes the feed during one of the signals below; no member may
    // be touched after that.
    QPointer<Feed> self(this);
    QElapsedTimer spent;
    spent.start();
    while (auto item = mailbox_.takeFirst()) {
        switch (item->kind) {
        case FeedMailbox::Item::Kind::line: Q_EMIT line(item->line); break;
        case FeedMailbox::Item::Kind::up: Q_EMIT upChanged(item->up); break;
        case FeedMailbox::Item::Kind::interval: Q_EMIT intervalChanged(item->interval); break;
        }
        // A receiver may end the feed (a new launch): the rest is no longer anybody's.
        if (!self) return;
        // The rest waits for the next turn. A line posted once the mailbox is empty asks for
        // its own delivery, so only a mailbox left with items needs one asked here.
        if (spent.nsecsElapsed() >= std::chrono::nanoseconds(slice_).count() && mailbox_.pending() > 0) {
            QMetaObject::invokeMethod(this, &Feed::deliver, Qt::QueuedConnection);
            return;
        }
    }
}

// Queued calls run on the worker's thread in the order they were made, so the worker's state needs
// no lock. They return at once, before the work is done.
void Feed::post(std::function<void(FeedWorker&)> work) {
    QMetaObject::invokeMethod(
        worker_, [worker = worker_, work = std::move(work)] { work(*worker); }, Qt::QueuedConnection);
}

void Feed::start(int interval) {
    post([interval](FeedWorker& w) { w.start(interval); });
}
void Feed::stop() {
    post([](FeedWorker& w) { w.stop(); });
}
void Feed::restart() {
    post([](FeedWorker& w) { w.restart(); });
}
void Feed::refresh() {
    post([](FeedWorker& w) { w.refresh(); });
}
void Feed::setInterval(int interval) {
    post([interval](FeedWorker& w) { w.setInterval(interval); });
}

FeedFactory processFeedFactory() {
    // The feed it returns belongs to the caller and launches nothing until start is called.
    return [](std::optional<std::string> path,
              std::optional<std::filesystem::path> fixtures) -> std::unique_ptr<StatusFeed> {
        return std::make_unique<Feed>(std::move(path), std::move(fixtures));
    };
}

}  // namespace tolvane

#include "Feed.moc"
#include "moc_Feed.cpp"
