// Tmux control mode under hostile streams: what the viewer's pane terminals
// hold and how long one control-mode line keeps the renderer-state lock.
//
// Each stream enters control mode, answers the viewer's startup commands and
// then feeds its lines one `processOutput` call at a time, as one pty read
// each. Counters: `held_MB` (resident memory still held after the stream),
// `peak_MB` (resident peak during it), `max_line_ms` (the longest single
// read of at most 64 KiB, the lock held that long), `queued` (commands waiting to be typed
// into the child), `log_line_kB` (the longest log line written). Logging goes
// to standard error, sent to a file for the run.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "TerminalRoad.h"

namespace {

using namespace quorrel;

struct Road : bench::TerminalRoad {
    const tmux::TmuxViewer* viewer() const { return termio->stream.handler.tmuxViewer.get(); }
    // The child never reads here: what the viewer typed is thrown away.
    void drop() {
        while (auto m = queue.pop()) m->free();
    }
};

std::size_t residentBytes() {
    std::ifstream in("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    in >> pages >> resident;
    return resident * std::size_t(::sysconf(_SC_PAGESIZE));
}

std::size_t peakBytes() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
    return 0;
}

void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::string layout(const std::string& body) {
    char sum[8];
    std::snprintf(sum, sizeof sum, "%04x", tmux::layoutChecksum(body));
    return std::string(sum) + "," + body;
}

std::string block(const std::string& body) { return "%begin 1 1 1\n" + body + "%end 1 1 1\n"; }

// Standard error into a file for the run; the longest line written, in bytes.
class StderrToFile {
public:
    StderrToFile() {
        char tmpl[] = "/tmp/tmux-bench-log-XXXXXX";
        fd_ = ::mkstemp(tmpl);
        path_ = tmpl;
        saved_ = ::dup(2);
        ::dup2(fd_, 2);
    }
    ~StderrToFile() {
        ::dup2(saved_, 2);
        ::close(saved_);
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    std::size_t longestLine() const {
        std::ifstream in(path_, std::ios::binary);
        std::string line;
        std::size_t longest = 0;
        while (std::getline(in, line)) longest = std::max(longest, line.size());
        return longest;
    }

private:
    int fd_ = -1;
    int saved_ = -1;
    std::string path_;
};

// One stream: the windows list-windows answers with, then the lines.
struct Stream {
    std::string windows;
    std::function<void(const std::function<void(const std::string&)>&)> lines;
};

void run(benchmark::State& state, const Stream& s) {
    log::configure("stderr");
    for (auto _ : state) {
        StderrToFile logFile;
        Road road;
        double maxLine = 0;
        std::size_t count = 0;
        // In reads of at most 64 KiB, as from the pty.
        auto feed = [&](const std::string& bytes) {
            for (std::size_t at = 0; at < bytes.size(); at += 65536) {
                const std::size_t n = std::min<std::size_t>(65536, bytes.size() - at);
                const auto t0 = std::chrono::steady_clock::now();
                road.termio->processOutput({reinterpret_cast<const std::uint8_t*>(bytes.data() + at), n});
                const auto t1 = std::chrono::steady_clock::now();
                maxLine = std::max(maxLine, std::chrono::duration<double, std::milli>(t1 - t0).count());
                road.drop();
            }
            ++count;
        };
        // Answers every command the viewer waits on with an empty block.
        auto answer = [&] {
            for (int i = 0; i < 4096 && road.viewer() && !road.viewer()->queue().empty(); ++i) feed(block(""));
        };
        resetPeak();
        const std::size_t before = residentBytes();
        feed("\x1bP1000p%begin 1 1 0\n%end 1 1 0\n%session-changed $1 main\n");
        feed(block("3.3a\n"));
        feed(block(s.windows));
        answer();
        s.lines(feed);
        const std::size_t queued = road.viewer() ? road.viewer()->queue().size() : 0;
        answer();
        const std::size_t held = residentBytes();
        state.counters["held_MB"] = double(held > before ? held - before : 0) / 1e6;
        state.counters["peak_MB"] = double(peakBytes() > before ? peakBytes() - before : 0) / 1e6;
        state.counters["max_line_ms"] = maxLine;
        state.counters["lines"] = double(count);
        state.counters["queued"] = double(queued);
        state.counters["running"] = road.viewer() && road.viewer()->state() == tmux::TmuxViewer::State::running ? 1 : 0;
        state.counters["log_line_kB"] = double(logFile.longestLine()) / 1e3;
    }
}

std::string window(std::uint64_t id, const std::string& body) {
    return "$1 @" + std::to_string(id) + " 80 24 " + layout(body) + "\n";
}

// 50 kB of short lines into a pane one row high and 4096 columns wide.
void BM_ScrollbackOfAWidePane(benchmark::State& state) {
    run(state, {window(0, "4096x1,0,0,0"), [](const auto& feed) {
                    std::string lf;
                    for (int i = 0; i < 1000; ++i) lf += "x\\012";
                    // The startup captures leave the pane on its alternate screen.
                    feed("%output %0 \\033[?1049l\n");
                    for (int i = 0; i < 10; ++i) feed("%output %0 " + lf + "\n");
                }});
}

// Sixteen 4000x4000 images, zlib-compressed, over four panes.
void BM_ImagesOverFourPanes(benchmark::State& state) {
    const std::vector<unsigned char> pixels(std::size_t(4000) * 4000 * 4, 0);
    uLongf size = compressBound(uLong(pixels.size()));
    std::vector<unsigned char> packed(size);
    compress2(packed.data(), &size, pixels.data(), uLong(pixels.size()), 9);
    std::string b64(std::size_t(4 * ((size + 2) / 3)), '\0');
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0, o = 0; i < size; i += 3, o += 4) {
        const std::uint32_t v = (std::uint32_t(packed[i]) << 16) | (i + 1 < size ? packed[i + 1] << 8 : 0) |
                                (i + 2 < size ? packed[i + 2] : 0);
        b64[o] = digits[(v >> 18) & 63];
        b64[o + 1] = digits[(v >> 12) & 63];
        b64[o + 2] = i + 1 < size ? digits[(v >> 6) & 63] : '=';
        b64[o + 3] = i + 2 < size ? digits[v & 63] : '=';
    }
    run(state, {window(0, "80x24,0,0{20x24,0,0,0,19x24,21,0,1,19x24,41,0,2,19x24,61,0,3}"), [&](const auto& feed) {
                    for (int n = 0; n < 16; ++n)
                        feed("%output %" + std::to_string(n % 4) + " \\033_Ga=t,f=32,s=4000,v=4000,o=z,q=2,i=" +
                             std::to_string(n + 1) + ";" + b64 + "\\033\\134\n");
                }});
}

// Four large panes that each switch to their alternate screen.
void BM_AlternateScreensOfLargePanes(benchmark::State& state) {
    run(state, {window(0, "16387x1024,0,0{4096x1024,0,0,0,4096x1024,4097,0,1,4096x1024,8194,0,2,4096x1024,12291,0,3}"),
                [](const auto& feed) {
                    for (int p = 0; p < 4; ++p) feed("%output %" + std::to_string(p) + " \\033[?1049hx\n");
                }});
}

// 1,000 layout changes, each naming a new pane of the given size.
void BM_LayoutChangesNamingNewPanes(benchmark::State& state) {
    const std::string size = std::to_string(state.range(0)) + "x" + std::to_string(state.range(0));
    run(state, {window(0, "80x24,0,0,0"), [&](const auto& feed) {
                    for (int n = 1; n <= 1000; ++n) {
                        const std::string l = layout(size + ",0,0," + std::to_string(n));
                        feed("%layout-change @0 " + l + " " + l + " *\n");
                    }
                }});
}

// A 3.3 MB window list, then 20 layout changes.
void BM_LayoutChangesAfterAHugeWindowList(benchmark::State& state) {
    std::string windows;
    for (std::uint64_t id = 0; windows.size() < 3'300'000; ++id) windows += window(id, "80x24,0,0,0");
    run(state, {windows, [](const auto& feed) {
                    const std::string l = layout("80x24,0,0,0");
                    for (int n = 0; n < 20; ++n) feed("%layout-change @0 " + l + " " + l + " *\n");
                }});
}

// Window-add lines (as many bytes as the argument) while a command is in flight.
void BM_WindowAddFlood(benchmark::State& state) {
    const auto bytes = std::size_t(state.range(0));
    run(state, {window(0, "80x24,0,0,0"), [bytes](const auto& feed) {
                    feed("%window-add @1\n");  // now a list-windows is in flight
                    std::string lines;
                    for (std::uint64_t id = 2; lines.size() < bytes; ++id)
                        lines += "%window-add @" + std::to_string(id) + "\n";
                    feed(lines);
                }});
}

BENCHMARK(BM_ScrollbackOfAWidePane)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ImagesOverFourPanes)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_AlternateScreensOfLargePanes)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_LayoutChangesNamingNewPanes)
    ->Arg(1024)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_LayoutChangesAfterAHugeWindowList)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_WindowAddFlood)->Arg(3'000'000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
