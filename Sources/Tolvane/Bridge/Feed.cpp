#include "Tolvane/Bridge/Feed.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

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

namespace tolvane {

namespace {

constexpr std::array<double, 4> backOff = {1, 2, 5, 10};
constexpr std::string_view refreshRequest = "refresh\n";

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

int openPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// Puts `fd` on `target` in the child; dup2 onto itself would leave close-on-exec set.
void placeFd(int fd, int target) {
    if (fd == target) {
        ::fcntl(fd, F_SETFD, 0);
    } else {
        ::dup2(fd, target);
    }
}

// Starts the stream in its own process group, so stopping it reaches everything it started,
// and with a parent-death signal, so it ends with the application even after a crash.
// The error is the errno of the failed start.
std::expected<pid_t, int> spawnStream(const std::string& executable, const std::vector<std::string>& args,
                                      const Environment& env, int in, int out) {
    // Everything the child needs is built before fork: after it only async-signal-safe calls.
    std::vector<std::string> argStorage{executable};
    argStorage.insert(argStorage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStorage) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStorage;
    for (const auto& [key, value] : env) envStorage.push_back(key + "=" + value);
    std::vector<char*> envp;
    for (auto& e : envStorage) envp.push_back(e.data());
    envp.push_back(nullptr);

    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return std::unexpected(errno);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(null);
        return std::unexpected(error);
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);  // the application is already gone
        struct sigaction initial {};
        initial.sa_handler = SIG_DFL;
        for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &initial, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        placeFd(in, 0);
        placeFd(out, 1);
        placeFd(null, 2);
        ::execve(executable.c_str(), argv.data(), envp.data());
        int error = errno;
        [[maybe_unused]] auto written = ::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    const int forkError = errno;
    ::close(report[1]);
    ::close(null);
    if (pid < 0) {
        ::close(report[0]);
        return std::unexpected(forkError);
    }
    // The report pipe closes on exec; bytes on it are the errno of a failed exec.
    int error = 0;
    ssize_t n;
    do {
        n = ::read(report[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n == static_cast<ssize_t>(sizeof error)) {
        ChildProcess::wait(pid);
        return std::unexpected(error);
    }
    return pid;
}

// SIGTERM to the stream's group now; SIGKILL when it has not ended after `grace`; then reaped.
// The waiting happens on a thread of its own so the feed never blocks.
void terminateInBackground(pid_t pid, int pidfd, double grace) {
    if (::kill(-pid, SIGTERM) != 0) ::kill(pid, SIGTERM);
    std::thread([pid, pidfd, grace] {
        using Clock = std::chrono::steady_clock;
        const auto deadline =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(grace));
        int status = 0;
        bool ended = false;
        while (!(ended = ::waitpid(pid, &status, WNOHANG) == pid)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) break;
            if (pidfd >= 0) {
                pollfd p{pidfd, POLLIN, 0};
                ::poll(&p, 1, static_cast<int>(left.count()));
            } else {
                ::poll(nullptr, 0, static_cast<int>(std::min<long>(left.count(), 20)));
            }
        }
        if (!ended) {
            // Still running, so its id (and its group's) is still ours to signal.
            if (::kill(-pid, SIGKILL) != 0) ::kill(pid, SIGKILL);
            ChildProcess::wait(pid);
        }
        if (pidfd >= 0) ::close(pidfd);
    }).detach();
}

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
        if (!stopped_) return;
        interval_ = interval;
        stopped_ = false;
        launch();
    }

    void stop() {
        stopped_ = true;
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
        if (stdin_ >= 0) {
            const ssize_t n = ::write(stdin_, refreshRequest.data(), refreshRequest.size());
            if (n == static_cast<ssize_t>(refreshRequest.size())) return;
            // The pipe cannot take it now: the request is dropped, the stream keeps running.
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
        }
        relaunch();
    }

    void setInterval(int interval) {
        ++switchToken_;
        if (interval == interval_ || stopped_) return;
        double delay = 0;
        if (lastRestart_) {
            delay = std::max(0.0, Feed::switchSpacing - (clock_->uptime() - *lastRestart_));
        }
        const auto token = switchToken_;
        clock_->after(this, delay, [this, token, interval] {
            if (token != switchToken_ || stopped_ || interval_ == interval) return;
            interval_ = interval;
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
        Shell::ignoreSigpipe();
        buffer_.clear();

        const std::vector<std::string> args = {
            "status", "--host", "all", "--watch", "--interval", std::to_string(interval_), "--json"};
        int in[2] = {-1, -1};
        int out[2] = {-1, -1};
        std::expected<pid_t, int> started = std::unexpected(0);
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
            started = std::unexpected(errno);
        } else {
            started = spawnStream(*path_, args, CLIArgs::environment(processEnvironment()), in[0], out[1]);
        }
        closeFd(in[0]);
        closeFd(out[1]);
        if (!started) {
            closeFd(in[1]);
            closeFd(out[0]);
            log("Tolvane: feed failed to start: " + ChildProcess::describe(started.error()));
            scheduleRestart(generation);
            return;
        }

        pid_ = *started;
        reaped_ = false;
        stdin_ = in[1];
        stdout_ = out[0];
        ::fcntl(stdin_, F_SETFL, ::fcntl(stdin_, F_GETFL) | O_NONBLOCK);
        ::fcntl(stdout_, F_SETFL, ::fcntl(stdout_, F_GETFL) | O_NONBLOCK);

        readNotifier_ = new QSocketNotifier(stdout_, QSocketNotifier::Read, this);
        connect(readNotifier_, &QSocketNotifier::activated, this, [this] { readAvailable(64); });
        pidfd_ = openPidfd(pid_);
        if (pidfd_ >= 0) {
            exitNotifier_ = new QSocketNotifier(pidfd_, QSocketNotifier::Read, this);
            connect(exitNotifier_, &QSocketNotifier::activated, this, [this] { checkExit(); });
        } else {
            exitPoll_ = new QTimer(this);
            connect(exitPoll_, &QTimer::timeout, this, [this] { checkExit(); });
            exitPoll_->start(50);
        }
    }

    // Reads at most `rounds` chunks, so one busy stream cannot starve the feed's other work.
    // Returns false at end of file or on an error.
    bool readAvailable(int rounds) {
        std::array<char, 64 * 1024> chunk;
        for (int i = 0; i < rounds && stdout_ >= 0; ++i) {
            const ssize_t n = ::read(stdout_, chunk.data(), chunk.size());
            if (n > 0) {
                buffer_.append(
                    std::string_view(chunk.data(), static_cast<size_t>(n)),
                    [this](std::string_view line) { handle(FeedParser::parse(line)); }, log_);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
            if (readNotifier_) readNotifier_->setEnabled(false);
            return false;
        }
        return true;
    }

    void checkExit() {
        if (pid_ <= 0) return;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return;
        reaped_ = true;
        // What the stream wrote before it ended is still in the pipe (its final envelope among
        // it): read it all before letting go.
        while (stdout_ >= 0 && readAvailable(1024)) {
            pollfd p{stdout_, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0) break;
        }
        teardown();
        scheduleRestart(generation_);
    }

    void teardown() {
        delete readNotifier_;
        readNotifier_ = nullptr;
        closeFd(stdout_);
        closeFd(stdin_);
        delete exitNotifier_;
        exitNotifier_ = nullptr;
        delete exitPoll_;
        exitPoll_ = nullptr;
        if (pid_ > 0 && !reaped_) {
            terminateInBackground(pid_, pidfd_, killGrace_);
            pidfd_ = -1;
        }
        closeFd(pidfd_);
        pid_ = -1;
    }

    void scheduleRestart(int generation) {
        Q_EMIT upChanged(false);
        const double delay = backOff[static_cast<size_t>(std::clamp(attempt_, 0, 3))];
        ++attempt_;
        clock_->after(this, delay, [this, generation] {
            if (generation_ != generation || stopped_) return;
            ++generation_;
            launch();
        });
    }

    void handle(ParsedLine parsed) {
        auto& next = parsed.line;
        switch (next.kind()) {
        case FeedLine::Kind::host: {
            attempt_ = 0;
            Q_EMIT upChanged(true);
            const auto& id = next.host()->id;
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
            diff_.forget(next.hostError()->id);
            Q_EMIT upChanged(true);
            Q_EMIT line(std::move(next));
            break;
        case FeedLine::Kind::final: Q_EMIT line(std::move(next)); break;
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
                if (auto shifted = Fixtures::relativize(*value, clock_->now()).encode()) {
                    bytes = std::move(*shifted);
                }
            }
            auto parsed = FeedParser::parse(bytes);
            if (const auto* host = parsed.line.host()) {
                if (std::find(mockHosts_.begin(), mockHosts_.end(), host->id) == mockHosts_.end()) {
                    mockHosts_.push_back(host->id);
                }
            } else if (const auto* error = parsed.line.hostError()) {
                std::erase(mockHosts_, error->id);
            }
            handle(std::move(parsed));
        }
        scheduleMockBeats(++mockToken_);
    }

    void scheduleMockBeats(std::uint64_t token) {
        clock_->after(this, interval_, [this, token] {
            if (token != mockToken_) return;
            emitMockBeats();
            scheduleMockBeats(token);
        });
    }

    void emitMockBeats() {
        for (const auto& id : mockHosts_) Q_EMIT line(FeedLine{FeedLine::Beat{id, clock_->now()}});
    }

    void cancelMockTimer() { ++mockToken_; }

    const std::optional<std::string> path_;
    const std::optional<std::filesystem::path> fixtures_;
    const std::shared_ptr<FeedClock> clock_;
    const LogSink log_;
    const double killGrace_;

    pid_t pid_ = -1;
    int pidfd_ = -1;
    bool reaped_ = false;
    int stdin_ = -1;
    int stdout_ = -1;
    QSocketNotifier* readNotifier_ = nullptr;
    QSocketNotifier* exitNotifier_ = nullptr;
    QTimer* exitPoll_ = nullptr;

    FeedBuffer buffer_;
    FrameDiff diff_;
    int attempt_ = 0;
    bool stopped_ = true;
    int generation_ = 0;
    int interval_ = 5;
    std::optional<double> lastRestart_;
    std::uint64_t switchToken_ = 0;
    std::vector<std::string> mockHosts_;
    std::uint64_t mockToken_ = 0;
};

// ---- Feed ----

Feed::Feed(std::optional<std::string> path, std::optional<std::filesystem::path> fixtures, FeedSettings settings,
           QObject* parent)
    : StatusFeed(parent), path_(std::move(path)), fixtures_(std::move(fixtures)) {
    worker_ = new FeedWorker(path_, fixtures_, std::move(settings));
    worker_->moveToThread(&thread_);
    connect(worker_, &FeedWorker::line, this, &StatusFeed::line, Qt::QueuedConnection);
    connect(worker_, &FeedWorker::upChanged, this, &StatusFeed::upChanged, Qt::QueuedConnection);
    connect(worker_, &FeedWorker::intervalChanged, this, &StatusFeed::intervalChanged, Qt::QueuedConnection);
    QObject::connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.setObjectName("tolvane.feed");
    thread_.start();
}

Feed::~Feed() {
    QMetaObject::invokeMethod(
        worker_, [worker = worker_] { worker->stop(); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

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
    return [](std::optional<std::string> path,
              std::optional<std::filesystem::path> fixtures) -> std::unique_ptr<StatusFeed> {
        return std::make_unique<Feed>(std::move(path), std::move(fixtures));
    };
}

}  // namespace tolvane

#include "Feed.moc"
