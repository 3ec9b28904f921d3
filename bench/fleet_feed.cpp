// The main thread under a large status feed: the application in mock mode (its store, the main
// window with the sidebar and the selected unit's chat) and a Needs You inbox beside it, fed
// through the real status feed by a stand-in backend that reports 20 hosts of 50 units with one
// changed frame per host per second. Reports the share of main-thread time spent busy; the
// longest stretch without a return to the event loop, and the part of it the application's own
// events made (which leaves out pauses of the machine); how late an idle thread of the process
// wakes (those pauses alone); the resident memory over the run; the delay from a frame leaving
// the backend to the store showing it; and how often any host read as not reporting. Targets:
// busy under 10 %, no stall over 16 ms, flat memory, no lag.
//
// The run lasts TOLVANE_FLEET_SECONDS seconds (60 by default; the first 10 warm up).
// TOLVANE_FLEET_INJECT_MS spins the main thread once for that long, to check the probe.
// TOLVANE_FLEET_TRACE=<ms> prints, for each stall longer than that, the events that made it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Tolvane/Bridge/Feed.h"
#include "Tolvane/Inbox/NeedsYouPane.h"
#include "Tolvane/Platform/Preferences.h"
#include "Tolvane/Shell/MainWindow.h"
#include "Tolvane/Shell/SystemEvents.h"
#include "Tolvane/Shell/TolvaneApp.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace {

using namespace tolvane;
namespace fs = std::filesystem;

constexpr int fleetHosts = 20;
constexpr int fleetUnits = 50;

double wallNow() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

std::string hostID(int host) { return "h" + std::to_string(host); }

// When the stand-in backend started: the units that do not change keep their times from it.
double streamStart() {
    static const double start = wallNow();
    return start;
}

std::string unitJSON(int host, int i, int tick, double now) {
    const std::string name = hostID(host) + "-unit-" + std::to_string(i);
    // The unit of this tick changes; the others stay as they were.
    const bool changed = i == tick % fleetUnits;
    const char* activity = changed && tick / fleetUnits % 2 ? "idle" : (i % 3 == 0 ? "working" : "idle");
    std::string parent;
    if (i % 5 != 0)
        parent = R"(,"parent":")" + hostID(host) + ":" + hostID(host) + "-unit-" + std::to_string(i - i % 5) + "\"";
    return R"({"id":")" + hostID(host) + ":" + name + R"(","name":")" + name +
           R"(","role":"agent","kind":"agent","runtime":"claude","server":"tolvane","target":")" + name +
           R"(:0.0","pane_id":"%)" + std::to_string(i) + R"(","activity":")" + activity +
           R"(","reason":"editing files","since":)" + std::to_string(changed ? now : streamStart() - 600) +
           R"(,"last_message":"Ran the test suite: 412 passed, 3 skipped.","session_id":"s-)" + name +
           R"(","model":"opus","effort":"high","ctx_tokens":)" + std::to_string(40000 + i * 97 + (changed ? tick : 0)) +
           R"(,"ctx_window":200000,"dir":"/home/dev/src/project-)" + std::to_string(i % 7) + "\"" + parent + "}";
}

std::string frameLine(int host, int tick) {
    const double now = wallNow();
    std::string units;
    for (int i = 0; i < fleetUnits; ++i) {
        if (i) units += ',';
        units += unitJSON(host, i, tick, now);
    }
    const std::string id = hostID(host);
    return R"({"schema":"tolvane/v1","host":")" + id + R"(","event":{"type":"host","host":")" + id + R"(","ts":)" +
           std::to_string(now) + R"(,"data":{"id":")" + id + R"(","label":"Host )" + id +
           R"(","reachable":true,"metrics":{"mem_free_pct":41.5},"capacity":{"used":3,"slots":8},"units":[)" + units +
           R"(],"other":[],"decisions":[],"events":[]}}})" + "\n";
}

// The stand-in backend: "status --watch" prints one changed frame per host every second until
// the feed ends it (its process group is killed, or the pipe closes).
int runStatusStream() {
    auto next = std::chrono::steady_clock::now();
    for (int tick = 1;; ++tick) {
        for (int h = 0; h < fleetHosts; ++h) {
            const std::string line = frameLine(h, tick);
            if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size()) return 0;
        }
        if (std::fflush(stdout) != 0) return 0;
        next += std::chrono::seconds(1);
        std::this_thread::sleep_until(next);
    }
}

std::string selfPath() { return fs::read_symlink("/proc/self/exe").string(); }

double residentMB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The fixtures of the mock runner with the generated fleet as its host list, written into `dir`.
void writeFleetFixtures(const fs::path& dir) {
    fs::remove_all(dir);
    fs::copy(fs::path(TOLVANE_SOURCE_DIR) / "Fixtures", dir, fs::copy_options::recursive);
    std::string hosts;
    for (int h = 0; h < fleetHosts; ++h) {
        if (h) hosts += ',';
        hosts += R"({"id":")" + hostID(h) + R"(","label":"Host )" + hostID(h) + R"(","local":)" +
                 (h == 0 ? "true" : "false") + R"(,"slots":8,"heavy_slots":2})";
    }
    std::ofstream(dir / "host-ls.json") << R"({"schema":"tolvane/v1","ok":true,"command":"host ls","data":{"hosts":[)"
                                        << hosts << "]}}";
}

// The events the main thread handled since the last beat, each with the class of its receiver,
// its type and how long it took. Their sum is the part of a stall the application's own work
// made; the rest is time outside any event: the loop's own bookkeeping, or the thread not
// running at all (waiting for a core, or the machine itself paused). With
// TOLVANE_FLEET_TRACE=<ms> a later beat prints them, so a stall names its parts.
class EventTrace {
public:
    static EventTrace& instance() {
        static EventTrace trace;
        return trace;
    }
    bool printing() const { return thresholdNs_ > 0; }
    void setThresholdMs(int ms) { thresholdNs_ = static_cast<qint64>(ms) * 1'000'000; }
    qint64 now() const { return clock_.nsecsElapsed(); }
    void add(const char* receiver, int type, qint64 start) {
        const qint64 ns = now() - start;
        entriesNs_ += ns;
        if (printing() && entries_.size() < 4096) entries_.push_back({receiver, type, ns});
        if (!measuring_ || !printing()) return;
        Totals& totals = totals_[std::string(receiver) + "/" + std::to_string(type)];
        ++totals.count;
        totals.ns += ns;
        totals.longest = std::max(totals.longest, ns);
        totals.over4ms += ns > 4'000'000;
    }
    void setMeasuring(bool on) { measuring_ = on; }
    // A feed line has gone through the application (its store and every view): printed when it
    // alone took a good part of a stall.
    void line(const std::string& host, qint64 start) const {
        const qint64 ns = now() - start;
        if (printing() && ns > thresholdNs_ / 2) {
            std::fprintf(stderr, "line of %s took %.1f ms\n", host.c_str(), static_cast<double>(ns) / 1e6);
        }
    }
    // The events by receiver class and type, the costliest first: how often, in all, the longest.
    void printTotals() const {
        if (!printing()) return;
        std::vector<std::pair<std::string, Totals>> sorted(totals_.begin(), totals_.end());
        std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second.ns > b.second.ns; });
        for (size_t i = 0; i < sorted.size() && i < 25; ++i) {
            const auto& [key, totals] = sorted[i];
            std::fprintf(stderr, "%-40s %7ld events %9.1f ms in all, longest %6.2f ms, %ld over 4 ms\n", key.c_str(),
                         totals.count, static_cast<double>(totals.ns) / 1e6, static_cast<double>(totals.longest) / 1e6,
                         totals.over4ms);
        }
    }
    // Called by each beat with how late it came: the part of that the events since the last
    // beat account for (they ran within the late stretch or the beat's interval before it).
    qint64 beat(qint64 late, qint64 own) {
        const qint64 work = std::clamp(entriesNs_, qint64{0}, std::max(late, qint64{0}));
        if (printing() && late > thresholdNs_) {
            std::fprintf(stderr, "stall %.1f ms (own %.1f ms), %zu events %.1f ms:", static_cast<double>(late) / 1e6,
                         static_cast<double>(own) / 1e6, entries_.size(), static_cast<double>(entriesNs_) / 1e6);
            for (const auto& entry : entries_) {
                if (entry.ns < 300'000) continue;
                std::fprintf(stderr, " %s/%d %.1f", entry.receiver, entry.type, static_cast<double>(entry.ns) / 1e6);
            }
            std::fprintf(stderr, "\n");
        }
        entries_.clear();
        entriesNs_ = 0;
        return work;
    }

private:
    struct Totals {
        long count = 0;
        qint64 ns = 0;
        qint64 longest = 0;
        long over4ms = 0;
    };
    struct Entry {
        const char* receiver;
        int type;
        qint64 ns;
    };
    EventTrace() { clock_.start(); }
    qint64 thresholdNs_ = 0;
    QElapsedTimer clock_;
    std::vector<Entry> entries_;
    qint64 entriesNs_ = 0;
    std::map<std::string, Totals> totals_;
    bool measuring_ = false;
};

class TracingApplication final : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        EventTrace& trace = EventTrace::instance();
        // Other threads' events (the feed's reading) are not the main thread's stalls.
        if (depth_ > 0 || std::this_thread::get_id() != mainThread_) {
            return QApplication::notify(receiver, event);
        }
        // Read before the event: it may delete its receiver.
        const int type = event->type();
        // A timer is named by its owner: "QTimer" alone would not say whose it is.
        const QObject* owner = qobject_cast<QTimer*>(receiver) && receiver->parent() ? receiver->parent() : receiver;
        const char* name = owner->metaObject()->className();
        const qint64 start = trace.now();
        ++depth_;
        const bool handled = QApplication::notify(receiver, event);
        --depth_;
        trace.add(name, type, start);
        return handled;
    }

private:
    const std::thread::id mainThread_ = std::this_thread::get_id();
    int depth_ = 0;
};

class QuietFleetEvents final : public SystemEvents {
public:
    PowerState powerState() const override { return {}; }
    bool screenLocked() const override { return false; }
};

// The main thread's load. The busy share is the thread's own CPU time over the window. Stalls
// are seen by a beat: a precise timer every few milliseconds that measures how late it comes,
// which is how long the event loop stayed away (in one event or in a run of them) and so how
// long a key or a click would have waited. On a loaded machine part of that is time the thread
// was ready but waited for a core (the scheduler's run-queue wait); the "own" figures leave it
// out. The beat's own wake-ups count as busy time; an interval of 0 (TOLVANE_FLEET_BEAT_MS=0)
// leaves it out to read the busy share alone.
qint64 clockNs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<qint64>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The calling thread's schedstat file, and the nanoseconds it has spent ready to run but
// waiting for a core (0 if unknown).
int openSchedstat() {
    const std::string path = "/proc/self/task/" + std::to_string(gettid()) + "/schedstat";
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

qint64 runQueueWaitNs(int schedstat) {
    char text[128];
    if (schedstat < 0) return 0;
    const ssize_t got = ::pread(schedstat, text, sizeof text - 1, 0);
    if (got <= 0) return 0;
    text[got] = '\0';
    unsigned long long running = 0, waiting = 0;
    return std::sscanf(text, "%llu %llu", &running, &waiting) == 2 ? static_cast<qint64>(waiting) : 0;
}

// The machine's own pauses, for comparison: a thread of the same process that does nothing but
// sleep in the beat's interval sees how late the system wakes it, less its waits for a core. What
// it sees, the main thread sees too, whatever the application does.
class IdleBeat {
public:
    explicit IdleBeat(int beatMs) : beatNs_(static_cast<qint64>(beatMs) * 1'000'000) {}
    ~IdleBeat() { stop(); }
    IdleBeat(const IdleBeat&) = delete;
    IdleBeat& operator=(const IdleBeat&) = delete;

    void start() {
        if (beatNs_ <= 0) return;
        thread_ = std::thread([this] { run(); });
    }
    void stop() {
        running_ = false;
        if (thread_.joinable()) thread_.join();
    }
    double longestLateMs() const { return static_cast<double>(longestNs_) / 1e6; }
    long lateOver16ms() const { return over_; }

private:
    static qint64 nowNs() { return clockNs(CLOCK_MONOTONIC); }
    void run() {
        const int schedstat = openSchedstat();
        qint64 last = nowNs();
        qint64 lastWait = runQueueWaitNs(schedstat);
        while (running_) {
            const timespec interval{0, static_cast<long>(beatNs_)};
            nanosleep(&interval, nullptr);
            const qint64 now = nowNs();
            const qint64 wait = runQueueWaitNs(schedstat);
            const qint64 late = now - last - beatNs_ - (wait - lastWait);
            last = now;
            lastWait = wait;
            longestNs_ = std::max(longestNs_, late);
            over_ += late > 16'000'000;
        }
        if (schedstat >= 0) ::close(schedstat);
    }

    const qint64 beatNs_;
    std::thread thread_;
    std::atomic<bool> running_{true};
    qint64 longestNs_ = 0;  // read once the thread has ended
    long over_ = 0;
};

class MainThreadProbe {
public:
    static constexpr qint64 stallNs = 16'000'000;

    explicit MainThreadProbe(int beatMs) : beatNs_(static_cast<qint64>(beatMs) * 1'000'000) {
        beat_.setTimerType(Qt::PreciseTimer);
        beat_.setInterval(beatMs);
        QObject::connect(&beat_, &QTimer::timeout, [this] { onBeat(); });
        schedstat_ = openSchedstat();
    }
    ~MainThreadProbe() {
        if (schedstat_ >= 0) ::close(schedstat_);
    }
    MainThreadProbe(const MainThreadProbe&) = delete;
    MainThreadProbe& operator=(const MainThreadProbe&) = delete;

    void start() {
        cpuStart_ = threadCPUNs();
        clock_.start();
        lastBeat_ = 0;
        lastWait_ = runQueueWaitNs(schedstat_);
        if (beatNs_ > 0) beat_.start();
    }
    void stop() {
        beat_.stop();
        cpuNs_ = threadCPUNs() - cpuStart_;
        wallNs_ = clock_.nsecsElapsed();
    }

    double busyPct() const {
        return wallNs_ > 0 ? 100.0 * static_cast<double>(cpuNs_) / static_cast<double>(wallNs_) : 0;
    }
    double longestStallMs() const { return static_cast<double>(longestNs_) / 1e6; }
    double longestOwnStallMs() const { return static_cast<double>(longestOwnNs_) / 1e6; }
    long stalls() const { return stalls_; }
    long ownStalls() const { return ownStalls_; }
    double longestWorkStallMs() const { return static_cast<double>(longestWorkNs_) / 1e6; }
    long workStalls() const { return workStalls_; }

private:
    static qint64 threadCPUNs() { return clockNs(CLOCK_THREAD_CPUTIME_ID); }

    void onBeat() {
        const qint64 now = clock_.nsecsElapsed();
        const qint64 wait = runQueueWaitNs(schedstat_);
        const qint64 late = now - lastBeat_ - beatNs_;
        const qint64 own = late - (wait - lastWait_);
        lastBeat_ = now;
        lastWait_ = wait;
        const qint64 work = EventTrace::instance().beat(late, own);
        longestNs_ = std::max(longestNs_, late);
        longestWorkNs_ = std::max(longestWorkNs_, work);
        workStalls_ += work > stallNs;
        longestOwnNs_ = std::max(longestOwnNs_, own);
        stalls_ += late > stallNs;
        ownStalls_ += own > stallNs;
    }

    const qint64 beatNs_;
    int schedstat_ = -1;
    QTimer beat_;
    QElapsedTimer clock_;
    qint64 cpuStart_ = 0;
    qint64 cpuNs_ = 0;
    qint64 wallNs_ = 0;
    qint64 lastBeat_ = 0;
    qint64 lastWait_ = 0;
    qint64 longestNs_ = 0;
    qint64 longestOwnNs_ = 0;
    qint64 longestWorkNs_ = 0;
    long stalls_ = 0;
    long workStalls_ = 0;
    long ownStalls_ = 0;
};

// Keeps the main thread busy for `ms` without returning to the event loop: a known slice that
// shows the probe sees what it should (TOLVANE_FLEET_INJECT_MS).
void spinFor(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {}
}

void BM_MainThreadUnderFleetFeed(benchmark::State& state) {
    const char* seconds = std::getenv("TOLVANE_FLEET_SECONDS");
    const int runSeconds = std::max(20, seconds ? std::atoi(seconds) : 60);
    constexpr int warmUp = 10;

    const fs::path fixtures = fs::temp_directory_path() / ("tolvane-fleet-bench-" + std::to_string(getpid()));
    writeFleetFixtures(fixtures);
    MemoryPreferences preferences;
    MemoryPreferences shellDefaults;
    ShellState shell{shellDefaults, [] { return Environment{}; }};

    Feed* feed = nullptr;
    auto platform = std::make_unique<StorePlatform>();
    qint64 lineStart = 0;
    platform->feeds = [&feed, &lineStart](std::optional<std::string>,
                                          std::optional<fs::path>) -> std::unique_ptr<StatusFeed> {
        auto made = std::make_unique<Feed>(selfPath(), std::nullopt);
        feed = made.get();
        // Connected before the store is: notes when each line starts through the application.
        QObject::connect(feed, &StatusFeed::line, [&lineStart] { lineStart = EventTrace::instance().now(); });
        return made;
    };
    TolvaneApp::Parts parts;
    parts.env = {{"TOLVANE_MOCK", "1"}, {"TOLVANE_FIXTURES", fixtures.string()}};
    parts.preferences = &preferences;
    parts.events = std::make_unique<QuietFleetEvents>();
    parts.platform = std::move(platform);
    parts.shell = &shell;
    TolvaneApp app(std::move(parts));
    app.window().resize(1280, 860);
    app.window().show();
    NeedsYouPane inbox(app.store(), shell);
    inbox.resize(600, 800);
    inbox.show();
    QCoro::waitFor(app.startup());
    if (!feed) {
        state.SkipWithError("the store made no feed");
        return;
    }
    TolvaneStore& store = app.store();

    // The selected unit's chat: a unit on a host in the middle of the fleet.
    bool opened = false;
    double lagSum = 0, lagMax = 0;
    long frames = 0;
    long staleSamples = 0, samples = 0;
    bool measuring = false;
    QObject::connect(feed, &StatusFeed::line, &app, [&](const FeedLine& line) {
        const auto* host = line.host();
        EventTrace::instance().line(host ? host->id : std::string(), lineStart);
        if (!host || !host->ts || !measuring) return;
        const double lag = wallNow() - *host->ts;
        lagSum += lag;
        lagMax = std::max(lagMax, lag);
        ++frames;
    });

    const char* beat = std::getenv("TOLVANE_FLEET_BEAT_MS");
    const int beatMs = beat ? std::max(0, std::atoi(beat)) : 4;
    MainThreadProbe probe(beatMs);
    IdleBeat machine(beatMs);
    const char* inject = std::getenv("TOLVANE_FLEET_INJECT_MS");
    const int injectMs = inject ? std::atoi(inject) : 0;
    double memoryStart = 0;
    QElapsedTimer wall;
    std::vector<std::pair<double, double>> memory;  // (minutes, MB) after the warm-up

    QTimer sampler;
    sampler.setInterval(1000);
    int second = 0;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        ++second;
        if (!opened && store.unit("h10", "h10-unit-7")) {
            store.openTerminal("h10", "h10-unit-7");
            opened = true;
        }
        if (second == warmUp) {
            measuring = true;
            EventTrace::instance().setMeasuring(true);
            probe.start();
            machine.start();
            memoryStart = residentMB();
            wall.start();
        }
        if (!measuring) return;
        if (injectMs > 0 && second == warmUp + 5) spinFor(injectMs);
        ++samples;
        bool stale = false;
        for (int h = 0; h < fleetHosts; ++h) stale |= store.isStale(hostID(h));
        staleSamples += stale;
        memory.emplace_back(static_cast<double>(wall.elapsed()) / 60000.0, residentMB());
        if (second >= runSeconds) {
            probe.stop();
            machine.stop();
            QCoreApplication::quit();
        }
    });
    sampler.start();

    for (auto _ : state) {
        QCoreApplication::exec();
        state.SetIterationTime(static_cast<double>(wall.elapsed()) / 1000.0);
    }
    EventTrace::instance().setMeasuring(false);
    EventTrace::instance().printTotals();
    store.shutdown();

    // Memory slope by least squares over the samples, in MB per minute.
    double slope = 0;
    if (memory.size() >= 2) {
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (const auto& [x, y] : memory) {
            sx += x;
            sy += y;
            sxx += x * x;
            sxy += x * y;
        }
        const double n = static_cast<double>(memory.size());
        const double denominator = n * sxx - sx * sx;
        if (denominator > 0) slope = (n * sxy - sx * sy) / denominator;
    }
    state.counters["busyPct"] = probe.busyPct();
    state.counters["longestStallMs"] = probe.longestStallMs();
    state.counters["stallsOver16ms"] = static_cast<double>(probe.stalls());
    state.counters["longestOwnStallMs"] = probe.longestOwnStallMs();
    state.counters["ownStallsOver16ms"] = static_cast<double>(probe.ownStalls());
    state.counters["longestWorkStallMs"] = probe.longestWorkStallMs();
    state.counters["workStallsOver16ms"] = static_cast<double>(probe.workStalls());
    state.counters["idleThreadLongestLateMs"] = machine.longestLateMs();
    state.counters["idleThreadLateOver16ms"] = static_cast<double>(machine.lateOver16ms());
    state.counters["rssStartMB"] = memoryStart;
    state.counters["rssEndMB"] = memory.empty() ? 0 : memory.back().second;
    state.counters["rssSlopeMBPerMin"] = slope;
    state.counters["framesApplied"] = static_cast<double>(frames);
    state.counters["lagMeanMs"] = frames ? 1000.0 * lagSum / static_cast<double>(frames) : 0;
    state.counters["lagMaxMs"] = 1000.0 * lagMax;
    state.counters["staleSamples"] = static_cast<double>(staleSamples);
    state.counters["samples"] = static_cast<double>(samples);
    std::error_code ignored;
    fs::remove_all(fixtures, ignored);
}
BENCHMARK(BM_MainThreadUnderFleetFeed)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

// Besides the benchmark, the program is the generated fleet for the running app
// (scripts/fleet-app): "fixtures DIR" writes the mock fixtures, and "status ..." is the backend's
// status stream, as the feed starts it.
int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "status") return runStatusStream();
    if (argc == 3 && std::string(argv[1]) == "fixtures") {
        try {
            writeFleetFixtures(argv[2]);
        } catch (const fs::filesystem_error& error) {
            std::fprintf(stderr, "fleet fixtures: %s\n", error.what());
            return 1;
        }
        return 0;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    TracingApplication app(qtArgc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (const char* trace = std::getenv("TOLVANE_FLEET_TRACE")) EventTrace::instance().setThresholdMs(std::atoi(trace));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
