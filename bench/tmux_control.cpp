// Tmux control mode under hostile streams and ordinary sessions: what the
// viewer's pane terminals hold and how long one read keeps the
// renderer-state lock.
//
// Each stream enters control mode, answers the viewer's startup commands and
// then feeds its bytes one `processOutput` call at a time, in reads of at most
// 64 KiB as from the pty. Counters: `held_MB` (resident memory still held
// after the stream), `peak_MB` (resident peak during it), `max_read_ms` (the
// longest single read, the lock held that long), `queued` (commands waiting
// to be typed into the child), `log_line_kB` (the longest log line written),
// `log_kB` (all the log written), `running` (1 while the viewer still follows
// the session), `max_read_work` (the most pane work one read was charged). Logging goes to standard error, sent to a
// file for the run.
//
// The hostile shapes must end within a few reads of 50 ms at most, most of
// them by the viewer no longer following; the ordinary sessions must end with
// `running` 1.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "TerminalRoad.h"

namespace {

using namespace quorrel;

struct Road : bench::TerminalRoad {
    const tmux::TmuxViewer* viewer() const { return termio->stream.handler.tmuxViewer.get(); }
    // What the viewer typed is taken by the child, as a live tmux reads each
    // command before it answers, and thrown away.
    void drop() {
        while (auto m = queue.pop()) {
            if (m->tmuxCommand) termio->stream.handler.tmuxCommandsHandedOver.store(m->tmuxCommand);
            m->free();
        }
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
    std::size_t bytes() const {
        std::ifstream in(path_, std::ios::binary | std::ios::ate);
        return std::size_t(in.tellg());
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

// One stream: the windows list-windows answers with, then the lines. A
// capture is answered with `capture(pane id, visible)` when given, else empty.
struct Stream {
    std::string windows;
    std::function<void(const std::function<void(const std::string&)>&)> lines;
    std::function<std::string(std::uint64_t, bool)> capture;
};

void run(benchmark::State& state, const Stream& s) {
    log::configure("stderr");
    for (auto _ : state) {
        StderrToFile logFile;
        Road road;
        double maxLine = 0;
        std::uint64_t maxWork = 0;
        std::size_t count = 0;
        // In reads of at most 64 KiB, as from the pty.
        auto feed = [&](const std::string& bytes) {
            for (std::size_t at = 0; at < bytes.size(); at += 65536) {
                const std::size_t n = std::min<std::size_t>(65536, bytes.size() - at);
                const auto t0 = std::chrono::steady_clock::now();
                road.termio->processOutput({reinterpret_cast<const std::uint8_t*>(bytes.data() + at), n});
                const auto t1 = std::chrono::steady_clock::now();
                maxLine = std::max(maxLine, std::chrono::duration<double, std::milli>(t1 - t0).count());
                if (road.viewer()) maxWork = std::max(maxWork, road.viewer()->work().used);
                road.drop();
            }
            ++count;
        };
        // Answers every command the viewer waits on, one read each as from tmux.
        auto answer = [&] {
            for (int i = 0; i < 4096 && road.viewer() && !road.viewer()->queue().empty() &&
                            road.viewer()->state() == tmux::TmuxViewer::State::running;
                 ++i) {
                const auto& c = road.viewer()->queue().front();
                const bool captured = c.kind == tmux::TmuxViewer::Command::Kind::pane_history ||
                                      c.kind == tmux::TmuxViewer::Command::Kind::pane_visible;
                const bool visible = c.kind == tmux::TmuxViewer::Command::Kind::pane_visible && !c.alternate;
                feed(block(captured && s.capture ? s.capture(c.pane_id, visible) : ""));
            }
        };
        // The longest wait for the mutex: the longest continuous hold.
        std::atomic<bool> done{false};
        double maxHold = 0;
        std::thread probe([&] {
            while (!done) {
                const auto t0 = std::chrono::steady_clock::now();
                { std::lock_guard lock(road.state.mutex); }
                const auto t1 = std::chrono::steady_clock::now();
                maxHold = std::max(maxHold, std::chrono::duration<double, std::milli>(t1 - t0).count());
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });
        resetPeak();
        const std::size_t before = residentBytes();
        feed("\x1bP1000p%begin 1 1 0\n%end 1 1 0\n%session-changed $1 main\n");
        feed(block("3.3a\n"));
        feed(block(s.windows));
        answer();
        s.lines(feed);
        const std::size_t queued = road.viewer() ? road.viewer()->queue().size() : 0;
        answer();
        done = true;
        probe.join();
        state.counters["max_hold_ms"] = maxHold;
        const std::size_t held = residentBytes();
        state.counters["held_MB"] = double(held > before ? held - before : 0) / 1e6;
        state.counters["peak_MB"] = double(peakBytes() > before ? peakBytes() - before : 0) / 1e6;
        state.counters["max_read_ms"] = maxLine;
        state.counters["max_read_work"] = double(maxWork);
        state.counters["lines"] = double(count);
        state.counters["queued"] = double(queued);
        state.counters["running"] = road.viewer() && road.viewer()->state() == tmux::TmuxViewer::State::running ? 1 : 0;
        state.counters["log_line_kB"] = double(logFile.longestLine()) / 1e3;
        state.counters["log_kB"] = double(logFile.bytes()) / 1e3;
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

// A 4000x4000 RGBA image of zeros, zlib-compressed, in base64.
std::string packedImage() {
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
    return b64;
}

// Sixteen 4000x4000 images, zlib-compressed, over four panes.
void BM_ImagesOverFourPanes(benchmark::State& state) {
    const std::string b64 = packedImage();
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

// Lines into one string until it holds `bytes`.
std::string repeated(std::size_t bytes, const std::function<std::string(std::size_t)>& line) {
    std::string out;
    for (std::size_t n = 0; out.size() < bytes; ++n) out += line(n);
    return out;
}

constexpr std::size_t oneRead = 65536;

// Layout changes alternating pane 0 between 2x2 and 1024x1024, after one byte
// of output gave it a terminal; with `text`, its screen full of text first,
// and with `output`, a byte of output after every change.
void BM_LayoutChangesAlternatingAPanesSize(benchmark::State& state) {
    const bool text = state.range(0) & 1;
    const bool output = state.range(0) & 2;
    run(state,
        {window(0, "80x24,0,0,0"), [&](const auto& feed) {
             feed("%output %0 x\n");
             if (text) {
                 const std::string big = layout("1024x1024,0,0,0");
                 feed("%layout-change @0 " + big + " " + big + " *\n");
                 feed(repeated(1100 * 1024, [](std::size_t) { return "%output %0 " + std::string(1024, 'x') + "\n"; }));
             }
             const std::string small = layout("2x2,0,0,0"), big = layout("1024x1024,0,0,0");
             feed(repeated(4 * oneRead, [&](std::size_t n) {
                 const std::string& l = n % 2 ? big : small;
                 return "%layout-change @0 " + l + " " + l + " *\n" + (output ? "%output %0 x\n" : "");
             }));
         }});
}

// Layout changes each naming a new 1024x1024 pane, its four captures and
// list-panes answered (the history capture makes its terminal), each
// followed by a byte of output to it.
void BM_NewLargePaneEachWithAByte(benchmark::State& state) {
    std::string answers;
    for (int i = 0; i < 5; ++i) answers += block("");
    run(state, {window(0, "80x24,0,0,0"), [&](const auto& feed) {
                    feed(repeated(4 * oneRead, [&](std::size_t n) {
                        const std::string id = std::to_string(n + 1);
                        const std::string l = layout("1024x1024,0,0," + id);
                        return "%layout-change @0 " + l + " " + l + " *\n" + answers + "%output %" + id + " x\n";
                    }));
                }});
}

// A 1024x1024 pane that is sent `sequence` over and over.
void largePaneFlood(benchmark::State& state, const std::string& sequence) {
    run(state, {window(0, "1024x1024,0,0,0"), [&](const auto& feed) {
                    feed("%output %0 x\n");
                    std::string data;
                    while (data.size() < 1000) data += sequence;
                    feed(repeated(4 * oneRead, [&](std::size_t) { return "%output %0 " + data + "\n"; }));
                }});
}

void BM_AlternateScreenPairsIntoALargePane(benchmark::State& state) {
    largePaneFlood(state, "\\033[?1049h\\033[?1049l");
}
void BM_EraseDisplayIntoALargePane(benchmark::State& state) { largePaneFlood(state, "\\033[2J"); }
void BM_ReverseIndexIntoALargePane(benchmark::State& state) { largePaneFlood(state, "\\033M"); }
void BM_LinefeedsInARegionOfALargePane(benchmark::State& state) {
    run(state, {window(0, "1024x1024,0,0,0"), [&](const auto& feed) {
                    feed("%output %0 \\033[2;1023r\\033[1023;1H\n");
                    std::string lf;
                    for (int i = 0; i < 250; ++i) lf += "x\\012";
                    feed(repeated(4 * oneRead, [&](std::size_t) { return "%output %0 " + lf + "\n"; }));
                }});
}

// 256 windows, then layout changes of one of them.
void BM_LayoutChangesOf256Windows(benchmark::State& state) {
    std::string windows;
    for (std::uint64_t id = 0; id < 256; ++id) windows += window(id, "80x24,0,0," + std::to_string(id));
    run(state,
        {windows, [](const auto& feed) {
             const std::string l = layout("80x24,0,0,0");
             feed(repeated(4 * oneRead, [&](std::size_t) { return "%layout-change @0 " + l + " " + l + " *\n"; }));
         }});
}

// Text of a 300x80 screen, as a capture or as output.
std::string screenOfText(std::size_t cols, std::size_t rows, const char* lineEnd) {
    std::string out;
    for (std::size_t r = 0; r < rows; ++r)
        out += "\\033[1m" + std::string(cols - 8, char('a' + r % 26)) + "\\033[0m" + lineEnd;
    return out;
}

// An ordinary session: 50 windows of 300x80, their panes captured full of
// text, then a full redraw of every pane in one stream, then all 50 resized
// to 296x78, cleared and redrawn.
void BM_OrdinaryFiftyWindows(benchmark::State& state) {
    std::string windows;
    for (std::uint64_t id = 0; id < 50; ++id) windows += window(id, "300x80,0,0," + std::to_string(id));
    run(state, {windows,
                [](const auto& feed) {
                    std::string redraw;
                    for (int p = 0; p < 50; ++p)
                        redraw += "%output %" + std::to_string(p) + " \\033[H\\033[2J" +
                                  screenOfText(300, 80, "\\015\\012") + "\n";
                    feed(redraw);
                    std::string resized;
                    for (int p = 0; p < 50; ++p) {
                        const std::string l = layout("296x78,0,0," + std::to_string(p));
                        resized += "%layout-change @" + std::to_string(p) + " " + l + " " + l + " *\n";
                    }
                    // Each shell clears and prints a prompt: all in one read.
                    for (int p = 0; p < 50; ++p) resized += "%output %" + std::to_string(p) + " \\033[H\\033[2J$ \n";
                    for (int p = 0; p < 50; ++p)
                        resized += "%output %" + std::to_string(p) + " " + screenOfText(296, 78, "\\015\\012") + "\n";
                    feed(resized);
                },
                [](std::uint64_t, bool visible) {
                    return visible ? screenOfText(300, 80, "\n") : screenOfText(300, 400, "\n");
                }});
}

// An ordinary session: `less` in a 500x200 pane: the alternate screen, full
// pages, line scrolls both ways, page redraws, then leaving.
void BM_OrdinaryLessInALargePane(benchmark::State& state) {
    run(state, {window(0, "500x200,0,0,0"), [](const auto& feed) {
                    auto page = [] {
                        std::string out = "%output %0 \\033[H\\033[2J";
                        for (int r = 0; r < 199; ++r) out += std::string(120, 'l') + "\\033[K\\015\\012";
                        return out + ":\\033[K\n";
                    };
                    feed("%output %0 \\033[?1049h\\033[22;0;0t\\033[?1h\\033=\n");
                    for (int i = 0; i < 50; ++i) feed(page());
                    // Line scrolls as tmux sends them, many per read.
                    feed(repeated(8 * oneRead, [](std::size_t n) {
                        return n % 2
                                   ? "%output %0 \\015\\033[K" + std::string(120, 'f') + "\\015\\012:\\033[K\n"
                                   : "%output %0 \\033[H\\033M" + std::string(120, 'b') + "\\033[200;1H\\015\\033[K:\n";
                    }));
                    std::string pages;
                    for (int i = 0; i < 30; ++i) pages += page();
                    feed(pages);
                    feed("%output %0 \\015\\033[K\\033[?1l\\033>\\033[?1049l\n");
                }});
}

// The longest %output line the control-mode parser takes.
constexpr std::size_t oneLine = 1'000'000;

// Shapes where a few bytes move much more than they print, in a pane of
// `size`: `setup` first, then `unit` repeated into one %output line of
// `bytes`.
struct Heavy {
    const char* size;
    std::string setup;
    std::string unit;
    std::size_t bytes;
};

void heavy(benchmark::State& state, const Heavy& h) {
    std::string data;
    while (data.size() < h.bytes) data += h.unit;
    const std::string setup = h.setup;
    const std::string body = std::string(h.size) + ",0,0,0";
    run(state, {window(0, body), [&](const auto& feed) {
                    feed("%output %0 \\033[?1049l" + setup + "\n");
                    feed("%output %0 " + data + "\n");
                }});
}

// Left and right margins of two columns: every second byte wraps and
// scrolls the whole region.
const std::string marginsAtBottom = "\\033[?69h\\033[2;3s\\033[1024;2H";
void BM_HeavyMarginScrollLine(benchmark::State& state) { heavy(state, {"1024x1024", marginsAtBottom, "x", oneLine}); }
void BM_HeavyDeleteChars(benchmark::State& state) { heavy(state, {"4096x256", "", "\\033[P", oneLine}); }
void BM_HeavyInsertChars(benchmark::State& state) { heavy(state, {"4096x256", "", "\\033[@", oneLine}); }
void BM_HeavyInsertModePrint(benchmark::State& state) { heavy(state, {"4096x256", "\\033[4h", "x", oneLine}); }
void BM_HeavyEraseLine(benchmark::State& state) { heavy(state, {"4096x256", "", "\\033[K", oneLine}); }
void BM_HeavyEraseChars(benchmark::State& state) { heavy(state, {"4096x256", "", "\\033[4096X", oneLine}); }
// Rows of graphemes, then DCH 50 times per row.
void BM_HeavyGraphemesMovedByDeleteChars(benchmark::State& state) {
    std::string row;
    for (int i = 0; i < 4096; ++i) row += "e\xcc\x81";
    std::string unit = "\\015" + row;
    for (int i = 0; i < 50; ++i) unit += "\\033[1G\\033[P";
    heavy(state, {"4096x256", "", unit, oneLine});
}
// A 1x4096 pane with a region of rows 2-4095.
const std::string tallRegion = "\\033[2;4095r";
void BM_HeavyReverseIndexAtRegionTop(benchmark::State& state) {
    heavy(state, {"1x4096", tallRegion + "\\033[2;1H", "\\033M", oneLine});
}
void BM_HeavyWrapAtRegionBottom(benchmark::State& state) {
    heavy(state, {"1x4096", tallRegion + "\\033[4095;1H", "x", oneLine});
}
void BM_HeavyRepeatAtRegionBottom(benchmark::State& state) {
    heavy(state, {"1x4096", tallRegion + "\\033[4095;1H", "a\\033[65535b", oneLine});
}
void BM_HeavyLinefeedsInAlternateScreen(benchmark::State& state) {
    heavy(state, {"1024x1024", "\\033[?1049h\\033[1024;1H", "\\012", oneLine});
}
// Full-screen scroll ups on the alternate screen of a pane one column wide.
void BM_HeavyScrollUpOnAlternateScreen(benchmark::State& state) {
    heavy(state, {"1x4096", "\\033[?1049h", "\\033[65535S", 8192});
}
// Full-screen scroll ups on the main screen of a pane one column wide and as many rows as the
// argument: each scroll moves the screen into the history.
void BM_HeavyScrollUpInAOneColumnPane(benchmark::State& state) {
    const std::string size = "1x" + std::to_string(state.range(0));
    heavy(state, {size.c_str(), "", "\\033[65535S", 8192});
}
// As many 4000x4000 images, zlib-compressed, as one %output line holds.
void BM_HeavyImagesInOneLine(benchmark::State& state) {
    const std::string b64 = packedImage();
    std::string line;
    for (int n = 0; line.size() + b64.size() + 64 < oneLine; ++n)
        line += "\\033_Ga=t,f=32,s=4000,v=4000,o=z,q=2,i=" + std::to_string(n + 1) + ";" + b64 + "\\033\\134";
    heavy(state, {"80x24", "", line, line.size()});
}

// A screen of graphemes 4096 columns wide and as many rows as the argument,
// then in lines of about 16 KiB each row printed over with plain text and
// filled with graphemes again.
void BM_HeavyPrintOverGraphemes(benchmark::State& state) {
    const auto rows = std::size_t(state.range(0));
    std::string graphemes;
    for (int i = 0; i < 4096; ++i) graphemes += "e\xcc\x81";
    run(state, {window(0, "4096x" + std::to_string(rows) + ",0,0,0"), [&](const auto& feed) {
                    std::string fill = "%output %0 \\033[?1049l\\033[H\n";
                    for (std::size_t r = 0; r < rows; ++r) fill += "%output %0 " + graphemes + "\n";
                    feed(fill);
                    feed(repeated(16 * oneRead, [&](std::size_t n) {
                        const std::string home = "\\033[" + std::to_string(n % rows + 1) + ";1H";
                        return "%output %0 " + home + std::string(4096, 'x') + home + graphemes + "\n";
                    }));
                }});
}

// Tabs forward and back across 4096 columns, in lines of about 8 KiB.
void BM_HeavyTabsAcrossAWideRow(benchmark::State& state) {
    std::string tabs;
    while (tabs.size() < 8192) tabs += "\\033[4096I\\033[4096Z";
    run(state, {window(0, "4096x256,0,0,0"), [&](const auto& feed) {
                    feed("%output %0 \\033[?1049l\n");
                    feed(repeated(16 * oneRead, [&](std::size_t) { return "%output %0 " + tabs + "\n"; }));
                }});
}

// Actions that each do next to nothing, in one %output line of 1 MiB.
const char* const cheapActions[] = {"\\033[m", "\\033[H", "\\033[?25h", "\\0337\\0338", "\\033[1;2r"};
void BM_HeavyCheapActionsInOneLine(benchmark::State& state) {
    state.SetLabel(cheapActions[state.range(0)]);
    heavy(state, {"80x24", "", cheapActions[state.range(0)], oneLine});
}

// A visible capture of 57 MB: lines of cheap actions.
void BM_HeavyCaptureReply(benchmark::State& state) {
    std::string line;
    while (line.size() < 1000) line += "\\033[m";
    line += "\n";
    std::string reply;
    while (reply.size() < 57'000'000) reply += line;
    run(state, {window(0, "80x24,0,0,0"), [](const auto&) {},
                [&](std::uint64_t, bool visible) { return visible ? reply : std::string(); }});
}

// A visible capture of 8 KiB of full-screen scroll ups (SU 65535) on the
// alternate screen of a pane one column wide and as many rows as the
// argument: each scroll moves every row of the screen.
void BM_HeavyScrollUpInACaptureReply(benchmark::State& state) {
    const auto rows = std::to_string(state.range(0));
    std::string reply = "\\033[?1049h";
    while (reply.size() < 8192) reply += "\\033[65535S";
    reply += "\n";
    run(state, {window(0, "1x" + rows + ",0,0,0"), [](const auto&) {},
                [&](std::uint64_t, bool visible) { return visible ? reply : std::string(); }});
}

// An attach to 50 windows of 120x40 whose panes each have 20,000 lines of
// history, 60 characters each: every history capture is larger than one
// read may feed, and goes on over the following holds of the mutex.
void BM_LongHistoriesAttach(benchmark::State& state) {
    std::string windows;
    for (int w = 0; w < 50; ++w) windows += window(std::uint64_t(w), "120x40,0,0," + std::to_string(w));
    std::string history;
    for (int n = 1; n <= 20'000; ++n) {
        const std::string number = std::to_string(n);
        history += std::string(60 - number.size(), '0') + number + "\n";
    }
    const std::string visible = history.substr(history.size() - 40 * 61);
    run(state,
        {windows, [](const auto&) {}, [&](std::uint64_t, bool isVisible) { return isVisible ? visible : history; }});
}

// 13 panes of 300x80 given work round by round, each round one %output line
// per pane, until a read spends the budget: what that read costs.
const char* const paneRounds[] = {
    "\\033[H\\033[2J",                  // erase the screen
    "\\033[80;1H\\012\\012\\012\\012",  // scroll into the scrollback
    "\\033[H\\033[10L\\033[10M",        // insert and delete lines
    "\\033[?1049h\\033[?1049l",         // the alternate screen and back
    "\\033#8",                          // fill the screen with E
    "\\033[10S\\033[10T",               // scroll up and down
};
void BM_BudgetSpentOverThirteenPanes(benchmark::State& state) {
    std::string panes;
    for (int p = 0; p < 13; ++p)
        panes += (p ? ",300x80,0," : "300x80,0,") + std::to_string(81 * p) + "," + std::to_string(p);
    const char* round = paneRounds[state.range(0)];
    state.SetLabel(round);
    run(state,
        {window(0, "300x1052,0,0[" + panes + "]"), [&](const auto& feed) {
             std::string text;
             for (int p = 0; p < 13; ++p)
                 text += "%output %" + std::to_string(p) + " \\033[?1049l" + screenOfText(300, 80, "\\015\\012") + "\n";
             feed(text);
             std::string data;
             while (data.size() < 200) data += round;
             feed(repeated(16 * oneRead,
                           [&](std::size_t n) { return "%output %" + std::to_string(n % 13) + " " + data + "\n"; }));
         }});
}

// A terminal on a pty of its own whose child has `count` processes below it
// in a group of their own: a job in the background while the child holds the
// terminal, or, with `foreground`, the group that holds it.
struct ProcessTree {
    int master = -1;
    pid_t child = 0;
    pid_t job = 0;  // the group's leader
    explicit ProcessTree(int count, bool foreground = false) {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
        const std::string slave = ::ptsname(master);
        int ready[2];
        if (::pipe(ready) != 0) return;
        child = ::fork();
        if (child == 0) {
            ::setsid();
            const int fd = ::open(slave.c_str(), O_RDWR);
            (void)::ioctl(fd, TIOCSCTTY, 0);
            const pid_t leader = ::fork();
            if (leader == 0) {
                ::setpgid(0, 0);
                for (int i = 1; i < count; ++i)
                    if (::fork() == 0) {
                        ::pause();
                        ::_exit(0);
                    }
                ::pause();
                ::_exit(0);
            }
            ::setpgid(leader, leader);
            if (foreground) {
                ::signal(SIGTTOU, SIG_IGN);
                (void)::tcsetpgrp(fd, leader);
            }
            (void)!::write(ready[1], &leader, sizeof leader);
            if (!foreground) {
                // The terminal's own shell at its prompt holds the terminal.
                for (int to = 0; to < 3; ++to) ::dup2(fd, to);
                ::execl("/bin/sh", "sh", "-i", nullptr);
            }
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        (void)!::read(ready[0], &job, sizeof job);
        ::close(ready[0]);
        // Until every process is there.
        for (int i = 0; i < 5000; ++i) {
            std::ifstream list("/proc/" + std::to_string(job) + "/task/" + std::to_string(job) + "/children");
            int n = 0;
            for (long pid = 0; list >> pid;) ++n;
            if (n + 1 >= count) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ~ProcessTree() {
        if (job > 0) ::kill(-job, SIGKILL);
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        if (master >= 0) ::close(master);
    }
};

// The kernel's owner, its walks below the terminal counted.
struct CountedWalks final : PtyOwner {
    KernelPtyOwner kernel;
    mutable std::atomic<int> walks{0};
    CountedWalks(int master, pid_t child) : kernel(master, child) {}
    std::optional<pid_t> foreground() const noexcept override { return kernel.foreground(); }
    TerminalHolder holder() const noexcept override {
        ++walks;
        return kernel.holder();
    }
    std::optional<bool> canonical() const noexcept override { return kernel.canonical(); }
    std::optional<GroupLeader> leader() const noexcept override { return kernel.leader(); }
};

// A stream enters control mode after every key of the user's while 4,000
// processes run below the terminal: each entry asks the kernel who holds the
// terminal, at the entry alone. Second arg 0: they are a job in the
// background and the terminal's shell holds it (refused; the answer is kept
// for the same leader); 1: they are the foreground group (asked of the user
// each time: walked each time). `walk_ms` is one entry's decision on the
// road, `max_wait_ms` the longest the host waited for the mutex meanwhile (a
// text read, a frame), `echo_p99_ms` the 99th percentile of an entry's read:
// what the key's echo behind it waits. `return_ns` is what the handler's
// part of a Return costs the io thread (nothing of the viewer's waits on it),
// whatever holds the terminal.
void BM_EntriesAfterEachKeyWithManyProcesses(benchmark::State& state) {
    log::configure("stderr");
    const bool foreground = state.range(1) != 0;
    const int entries = 20;
    for (auto _ : state) {
        StderrToFile logFile;
        const ProcessTree tree(int(state.range(0)), foreground);
        Road road;
        auto owner = std::make_shared<CountedWalks>(tree.master, tree.child);
        road.termio->stream.handler.ptyOwner = owner;
        std::atomic<bool> done{false};
        double maxWait = 0;
        std::thread probe([&] {
            while (!done) {
                const auto t0 = std::chrono::steady_clock::now();
                { std::lock_guard lock(road.state.mutex); }
                const auto t1 = std::chrono::steady_clock::now();
                maxWait = std::max(maxWait, std::chrono::duration<double, std::milli>(t1 - t0).count());
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        const std::string entry = "x\x1bP1000p%begin 1 1 0\n%end 1 1 0\n%session-changed $1 s\n\x1b\\";
        double maxRead = 0, total = 0, returns = 0;
        std::vector<double> times;
        int asked = 0;
        for (int i = 0; i < entries; ++i) {
            IoStreamHandler& h = road.termio->stream.handler;
            const auto r0 = std::chrono::steady_clock::now();
            h.userKey();
            h.userLineEntered(0, tree.job);
            returns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - r0).count();
            const auto t0 = std::chrono::steady_clock::now();
            road.termio->processOutput({reinterpret_cast<const std::uint8_t*>(entry.data()), entry.size()});
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            times.push_back(ms);
            maxRead = std::max(maxRead, ms);
            total += ms;
            road.drop();
            while (auto m = road.mailbox.pop())
                if (m->tag == SurfaceMessageTag::tmux_question && m->questionState == TmuxQuestionState::open) ++asked;
        }
        done = true;
        probe.join();
        state.counters["max_wait_ms"] = maxWait;
        state.counters["max_read_ms"] = maxRead;
        state.counters["walk_ms"] = total / entries;
        state.counters["following"] = road.viewer() ? 1 : 0;
        state.counters["asked"] = asked;
        state.counters["walks_per_entry"] = double(owner->walks) / entries;
        state.counters["return_ns"] = returns / entries;
        std::sort(times.begin(), times.end());
        state.counters["echo_p99_ms"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
    }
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

BENCHMARK(BM_LayoutChangesAlternatingAPanesSize)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_NewLargePaneEachWithAByte)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_AlternateScreenPairsIntoALargePane)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_EraseDisplayIntoALargePane)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ReverseIndexIntoALargePane)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_LinefeedsInARegionOfALargePane)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_LayoutChangesOf256Windows)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_HeavyMarginScrollLine)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_HeavyDeleteChars)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_HeavyInsertChars)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_HeavyInsertModePrint)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_HeavyEraseLine)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_HeavyEraseChars)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_HeavyGraphemesMovedByDeleteChars)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_HeavyReverseIndexAtRegionTop)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_HeavyWrapAtRegionBottom)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_HeavyRepeatAtRegionBottom)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_HeavyScrollUpOnAlternateScreen)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_HeavyScrollUpInAOneColumnPane)
    ->Arg(4096)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_HeavyLinefeedsInAlternateScreen)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_HeavyImagesInOneLine)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_HeavyPrintOverGraphemes)->Arg(256)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_HeavyTabsAcrossAWideRow)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_HeavyCheapActionsInOneLine)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_HeavyCaptureReply)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_HeavyScrollUpInACaptureReply)
    ->Arg(4096)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_LongHistoriesAttach)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_BudgetSpentOverThirteenPanes)
    ->DenseRange(0, 5)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_OrdinaryFiftyWindows)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_OrdinaryLessInALargePane)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_EntriesAfterEachKeyWithManyProcesses)
    ->ArgsProduct({{1000, 4000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
