// Throughput of program output through the whole road: `cat` of a 64 MiB file
// on a pseudo-terminal, the reader threads, the stream and the terminal,
// beside the same bytes fed to the terminal directly. The ratio of the two
// is the cost of the pty and the threads. And a child that does not read its
// input while the terminal answers what it prints: how long until it is done,
// and the most the terminal held for it meanwhile. And the order of writes:
// how many reply bytes go before a key typed later, and whether a large
// reply makes a child that reads lose the next one. And a large paste: how
// many write system calls it costs. And reads that ask for much work per
// byte: how long the terminal mutex is held at a stretch, how long a key
// press and the renderer wait for it meanwhile, and how long a close takes.
// And a stand-in shell with job control that asks right after a job that
// asked and left: how many of its answers are lost, how many of the job's
// reach it. And a raw program flooding queries: how many are answered.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SurfaceCloses.h"
#include "TerminalRoad.h"
#include "apprt/SurfaceLimits.h"
#include "renderer/TerminalFrameSource.h"
#include "terminal/kitty/ImageDecode.h"
#include "terminal/screen/DcsReplies.h"
#include "termio/IoReader.h"

namespace {

using namespace quorrel;

constexpr std::size_t fileBytes = 64u << 20;

// A new file under /tmp filled by `fill`; its path.
std::string tempFile(const std::function<void(std::ostream&)>& fill) {
    char tmpl[] = "/tmp/termio-bench-XXXXXX";
    ::close(::mkstemp(tmpl));
    std::ofstream out(tmpl, std::ios::binary);
    fill(out);
    return tmpl;
}

// Lines of text like a build log, written once per run.
const std::string& sampleFile() {
    static const std::string path = tempFile([](std::ostream& out) {
        std::string line;
        std::size_t written = 0;
        for (std::size_t i = 0; written < fileBytes; ++i) {
            line = "[" + std::to_string(i) + "] compiling src/module_" + std::to_string(i % 977) +
                   ".cpp -O2 -Wall -Wextra \x1b[32mok\x1b[0m\n";
            out << line;
            written += line.size();
        }
    });
    return path;
}

// Replies go to a queue nobody drains, so the sample holds no queries.
struct Road : bench::TerminalRoad {
    explicit Road(std::uint64_t scrollbackBytes = 10'000'000) : TerminalRoad(scrollbackBytes) {}
};

void BM_CatThroughPty(benchmark::State& state) {
    const std::string& file = sampleFile();
    std::size_t total = 0;
    for (auto _ : state) {
        Road road;
        Exec e;
        e.argv = {"/bin/cat", file};
        if (!e.startChild()) {
            state.SkipWithError("no pty");
            return;
        }
        struct Sink {
            IoTermio* termio;
            std::size_t bytes = 0;
        } sink{road.termio.get()};
        auto quit = ioReader::openPipe(false);
        auto reader = ioReader::start(e.ptyMaster, quit->first, {&sink, [](void* ctx, std::span<const std::uint8_t> b) {
                                                                     auto* s = static_cast<Sink*>(ctx);
                                                                     s->termio->processOutput(b);
                                                                     s->bytes += b.size();
                                                                 }});
        ::pthread_join(*reader, nullptr);
        ::close(quit->second);
        total += sink.bytes;
    }
    state.SetBytesProcessed(std::int64_t(total));
}
BENCHMARK(BM_CatThroughPty)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_SameBytesFedDirectly(benchmark::State& state) {
    std::ifstream in(sampleFile(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::size_t total = 0;
    for (auto _ : state) {
        Road road;
        for (std::size_t at = 0; at < bytes.size(); at += 65536) {
            const std::size_t n = std::min<std::size_t>(65536, bytes.size() - at);
            road.termio->processOutput({reinterpret_cast<const std::uint8_t*>(bytes.data() + at), n});
        }
        total += bytes.size();
    }
    state.SetBytesProcessed(std::int64_t(total));
}
BENCHMARK(BM_SameBytesFedDirectly)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A 10000x10000 RGBA image (400 MB of pixels, about half a megabyte of
// base64 zlib) sent to the main terminal, whose store keeps at most 320 MB:
// `max_read_ms` is the read that carries it (refused without inflating), and
// `inflate_first_ms` what inflating it before refusing, as the store once
// did, costs.
void BM_OversizedImageIntoTheMainTerminal(benchmark::State& state) {
    const std::vector<unsigned char> pixels(std::size_t(10000) * 10000 * 4, 0);
    uLongf size = compressBound(uLong(pixels.size()));
    std::vector<unsigned char> packed(size);
    compress2(packed.data(), &size, pixels.data(), uLong(pixels.size()), 9);
    packed.resize(size);
    const std::string b64 = quorrel::apprt::base64Encode({reinterpret_cast<const char*>(packed.data()), size});
    const std::string bytes = "\x1b_Ga=t,f=32,s=10000,v=10000,o=z,i=1;" + b64 + "\x1b\\";
    double maxRead = 0, inflateFirst = 0;
    for (auto _ : state) {
        Road road;
        for (std::size_t at = 0; at < bytes.size(); at += 65536) {
            const std::size_t n = std::min<std::size_t>(65536, bytes.size() - at);
            const auto t0 = std::chrono::steady_clock::now();
            road.termio->processOutput({reinterpret_cast<const std::uint8_t*>(bytes.data() + at), n});
            const auto t1 = std::chrono::steady_clock::now();
            maxRead = std::max(maxRead, std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(quorrel::kitty::inflateZlib(packed));
        inflateFirst = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["max_read_ms"] = maxRead;
    state.counters["inflate_first_ms"] = inflateFirst;
    state.counters["b64_kB"] = double(b64.size()) / 1e3;
}
BENCHMARK(BM_OversizedImageIntoTheMainTerminal)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A tmux control-mode stream in which every window added makes the viewer
// type a command into the child: about 950 kB of commands.
const std::string& controlModeFile() {
    static const std::string path = tempFile([](std::ostream& out) {
        out << "\x1bP1000p%begin 1 1 0\n%end 1 1 0\n%session-changed $1 s\n";
        for (int i = 0; i < 10'000; ++i) out << "%window-add @0\n%begin 1 1 0\n%end 1 1 0\n";
        out << "\x1b\\";
    });
    return path;
}

// A cooked shell runs `cat` over the stream and reads none of the commands.
// Gives up (and says so) after 10 s: the terminal wedged.
void BM_ChildNotReadingItsInput(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    std::size_t peak = 0;
    for (auto _ : state) {
        Road road;
        IoThread io;
        IoWriter writer{io, road.queue};
        IoTermio termio(std::pmr::new_delete_resource(),
                        TermioLinks{road.state, road.wakeup, road.rendererQueue, writer},
                        IoHandlerLinks{&road.terminal, nullptr, &writer, &road.mailbox, &road.state.mutex, &road.wakeup,
                                       std::pmr::new_delete_resource()});
        termio.stream.handler.links.size = &termio.size;
        ExecOptions o;
        o.command = Command::shell("cat " + controlModeFile());
        o.env = EnvMap::fromProcess();
        o.integrationMode = 0;
        auto e = Exec::init(std::move(o));
        if (!e) {
            state.SkipWithError("no shell");
            return;
        }
        termio.backend = std::move(*e);
        if (!io.start(termio, road.mailbox)) {
            state.SkipWithError("no pty");
            return;
        }
        bool exited = false;
        for (const auto end = Clock::now() + std::chrono::seconds(10); !exited && Clock::now() < end;) {
            peak = std::max(peak, io.pendingWrites());
            while (auto m = road.mailbox.pop()) exited |= m->tag == SurfaceMessageTag::child_exited;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        io.stop();
        if (!exited) {
            state.SkipWithError("wedged: the child never finished");
            return;
        }
    }
    state.counters["backlogPeakKiB"] = double(peak) / 1024.0;
}
BENCHMARK(BM_ChildNotReadingItsInput)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// A shell command on a pseudo-terminal behind a running io thread.
struct PtyRoad : bench::PtyRoad {
    explicit PtyRoad(std::string command) : bench::PtyRoad(std::move(command), 10'000'000) {}

    // The child has put its terminal in raw mode.
    bool raw() const {
        termios t{};
        return io.ptyMaster() >= 0 && ::tcgetattr(io.ptyMaster(), &t) == 0 && !(t.c_lflag & ICANON);
    }

    // Bytes for the child as the terminal's own reply, or as the user's input.
    void send(std::string_view bytes, bool reply) {
        IoMessage m;
        (void)IoMessage::writeReply({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                                    std::pmr::new_delete_resource(), m);
        m.reply = reply;
        writer.push(m, nullptr);
        writer.notify();
    }
};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Replies wait for a child that reads nothing yet (about 58 kB, within the
// bound); the user types a key; then the child reads it all. Counts the reply
// bytes written before the key beyond what the pty had already taken, the
// most over eight runs that shift where the replies meet the 64-byte
// requests: at most the rest of one reply is the goal. Arg: 0 for the tmux
// viewer's 95-byte commands, 1 for replies of 65 and 66 bytes.
std::size_t replyBytesBeforeKey(bool odd, std::size_t shift) {
    char dir[] = "/tmp/termio-bench-key-XXXXXX";
    const std::string d = ::mkdtemp(dir);
    const std::string go = d + "/go", got = d + "/got";
    ::mkfifo(go.c_str(), 0600);
    std::size_t before = 0;
    {
        PtyRoad pty("stty raw -echo; read x < " + go + "; exec cat > " + got);
        if (!pty.started || !waitUntil([&] { return pty.raw(); })) return SIZE_MAX;
        std::size_t total = 0;
        if (shift) pty.send(std::string(shift, 'z'), true);
        total += shift;
        for (int i = 0; total < 58'000; ++i) {
            const std::string reply(odd ? 65 + i % 2 : 95, char('a' + i % 26));
            pty.send(reply, true);
            total += reply.size();
        }
        std::size_t held = 0;
        waitUntil([&] {
            held = pty.io.pendingWrites();
            return pty.road.queue.size() == 0 && held > 0;
        });
        pty.send("K", false);
        std::ofstream(go) << "\n";
        waitUntil([&] { return readFile(got).size() >= total + 1; });
        const std::string text = readFile(got);
        const std::size_t key = text.find('K');
        before = key == std::string::npos ? total : key - std::min(key, total - held);
    }
    std::filesystem::remove_all(d);
    return before;
}

void BM_ReplyBytesBeforeALaterKey(benchmark::State& state) {
    std::size_t most = 0;
    for (auto _ : state) {
        for (std::size_t shift = 0; shift < 64; shift += 8) {
            const std::size_t n = replyBytesBeforeKey(state.range(0) == 1, shift);
            if (n == SIZE_MAX) {
                state.SkipWithError("no pty");
                return;
            }
            most = std::max(most, n);
        }
    }
    state.counters["replyBytesBeforeKey"] = double(most);
}
BENCHMARK(BM_ReplyBytesBeforeALaterKey)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A child that reads all the time gets a 266,689-byte clipboard answer (a
// 200 kB clipboard read) and asks for the cursor position right after: is
// that answer kept (1) or dropped (0)?
void BM_CursorReplyAfterAClipboardAnswer(benchmark::State& state) {
    double kept = 0;
    for (auto _ : state) {
        char dir[] = "/tmp/termio-bench-osc52-XXXXXX";
        const std::string d = ::mkdtemp(dir);
        const std::string go = d + "/go", got = d + "/got";
        ::mkfifo(go.c_str(), 0600);
        PtyRoad pty("stty raw -echo; exec 3<&0; cat <&3 > " + got + " & read x < " + go + "; printf '\\033[6n'; wait");
        if (!pty.started) {
            state.SkipWithError("no pty");
            return;
        }
        const std::string clipboard = "\x1b]52;c;" + std::string(266'681, 'Q') + "\x07";
        waitUntil([&] { return pty.raw(); });
        pty.send(clipboard, true);
        std::ofstream(go) << "\n";
        waitUntil([&] { return readFile(got).size() >= clipboard.size(); });
        waitUntil([&] { return readFile(got).ends_with("R"); }, std::chrono::seconds(2));
        kept = readFile(got).ends_with("R") ? 1 : 0;
        std::filesystem::remove_all(d);
    }
    state.counters["cursorReplyKept"] = kept;
}
BENCHMARK(BM_CursorReplyAfterAClipboardAnswer)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A 1 MiB paste into a raw child that reads all the time: the write system
// calls it costs, and the time until the child has it all.
void BM_PasteThroughPty(benchmark::State& state) {
    std::string paste;
    for (int i = 0; paste.size() < (1u << 20); ++i) paste += "line " + std::to_string(i) + " of the paste\n";
    paste.resize(1u << 20);
    std::size_t calls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        char dir[] = "/tmp/termio-bench-paste-XXXXXX";
        const std::string d = ::mkdtemp(dir);
        const std::string got = d + "/got";
        {
            PtyRoad pty("stty raw -echo; exec cat > " + got);
            if (!pty.started || !waitUntil([&] { return pty.raw(); })) {
                state.SkipWithError("no pty");
                return;
            }
            const std::size_t before = pty.io.writeCalls();
            state.ResumeTiming();
            pty.send(paste, false);
            std::error_code ec;
            const bool whole = waitUntil([&] { return std::filesystem::file_size(got, ec) >= paste.size(); },
                                         std::chrono::seconds(60));
            state.PauseTiming();
            calls = pty.io.writeCalls() - before;
            if (!whole || readFile(got) != paste) {
                state.SkipWithError("the paste did not arrive whole");
                return;
            }
        }
        std::filesystem::remove_all(d);
        state.ResumeTiming();
    }
    state.counters["writeCalls"] = double(calls);
}
BENCHMARK(BM_PasteThroughPty)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
// Reads that ask for much work per byte (or long DCS strings, read whole),
// fed one 64 KiB read at a time as the pty reader does, their replies taken
// as the io thread takes them, while a UI thread presses a key every 10 ms (taking
// the terminal mutex as a key press does), a prober takes the mutex again
// and again (its longest wait is the longest continuous hold), and a
// renderer draws whenever it can (its longest gap between frames). Then the
// surface closes while four more reads wait: how long until the reader is
// done (it drops what it has not parsed).
struct Size {
    std::uint16_t cols, rows;
};
struct HeavyShape {
    const char* name;
    std::string (*setup)(std::uint16_t cols, std::uint16_t rows);
    std::string unit;
    int reads;
    std::vector<Size> sizes = {{500, 200}, {250, 60}};
    // A stream read whole in 64 KiB reads, in place of the unit's reads.
    std::string (*stream)() = nullptr;
    std::uint64_t scrollbackBytes = 10'000'000;
    // The stream is a tmux control-mode session the road follows.
    bool tmux = false;
};

std::string marginsAtRow(std::uint16_t cols, std::uint16_t row) {
    return "\x1b[?69h\x1b[2;" + std::to_string(cols - 1) + "s\x1b[" + std::to_string(row) + ";2H";
}

// Every cell a cluster of two code points under a link (or either alone),
// then insert mode at the top left.
std::string filledScreen(std::uint16_t cols, std::uint16_t rows, bool graphemes, bool links) {
    std::string out = links ? "\x1b]8;;https://example.com/a\x1b\\" : "";
    for (std::size_t i = 0; i < std::size_t(cols) * rows; ++i) out += graphemes ? "e\xcc\x81" : "e";
    return out + "\x1b]8;;\x1b\\\x1b[4h\x1b[H";
}

std::string hex(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) out += {digits[c >> 4], digits[c & 15]};
    return out;
}

// An XTGETTCAP request of `bytes` of the names the terminal knows, each answered.
std::string xtgettcap(std::size_t bytes) {
    std::string names;
    for (std::size_t i = 0; names.size() < bytes; ++i) {
        const auto table = xtgettcap::tableNames();
        names += (names.empty() ? "" : ";") + hex(table[i % table.size()]);
    }
    return "\x1bP+q" + names.substr(0, bytes) + "\x1b\\";
}

// A tmux control-mode reply block of `bytes` of 100-byte lines that nobody asked for.
std::string tmuxBlock(std::size_t bytes) {
    std::string out = "\x1bP1000p%begin 1 1 1\n";
    const std::string line = std::string(99, 'x') + "\n";
    for (std::size_t n = 0; n < bytes; n += line.size()) out += line;
    return out + "%end 1 1 1\n%exit\n\x1b\\";
}

// A DCS whose `bytes` of data the terminal does not keep.
std::string ignoredDcs(std::string_view hook, std::size_t bytes) {
    return "\x1bP" + std::string(hook) + std::string(bytes, 'x') + "\x1b\\";
}

const std::vector<Size> one = {{500, 200}};

// A session of a job's that the terminal does not follow (entered again with no key since the
// one before), carrying `bytes` of 80-byte lines shown as they come; with `protocol`, a
// notification line of the session's after each, which is dropped.
std::string swallowedLines(std::size_t bytes, bool protocol) {
    std::string out = "\x1bP1000p\x1b\\\x1bP1000p%begin 1 1 0\n%end 1 1 0\n";
    const std::string line = std::string(79, 's') + "\n";
    const std::string notification = "%output %1 " + std::string(68, 'o') + "\n";
    for (std::size_t n = 0; n + line.size() <= bytes; n += line.size()) {
        out += line;
        if (protocol) out += notification;
    }
    return out + "%exit\n\x1b\\";
}

// At 80 columns (column switching allowed), lines enough to fill `bytes`
// of scrollback: every switch reflows all of them.
std::string scrollbackThenColumnMode(std::size_t bytes) {
    std::string out = "\x1b[?40h\x1b[?3l";
    const std::string line = std::string(70, 'y') + "\r\n";
    // A page row takes a cell per column, 8 bytes each.
    for (std::size_t n = 0; n < bytes; n += 80 * 8) out += line;
    return out;
}

// Column switching allowed after `count` full-screen images (each placed over the whole
// screen, the cursor moved below it), deleted again when `deleted`.
std::string imagesThenColumnMode(std::uint16_t cols, std::uint16_t rows, int count, bool deleted) {
    std::string out = "\x1b[?40h";
    for (int i = 1; i <= count; ++i)
        out += "\x1b_Ga=T,f=24,s=1,v=1,i=" + std::to_string(i) + ",c=" + std::to_string(cols) +
               ",r=" + std::to_string(rows) + ",q=2;/wAA\x1b\\";
    if (deleted) out += "\x1b_Ga=d,d=A,q=2\x1b\\";
    return out;
}
// Column switching allowed after `bytes` of plain lines at the screen's width.
std::string historyThenColumnMode(std::size_t bytes) {
    std::string out;
    for (std::size_t i = 0; out.size() < bytes; ++i)
        out += "[" + std::to_string(i) + "] plain output line of a long build log\r\n";
    return out + "\x1b[?40h";
}
// As above with lines of 300 cells, which wrap at both widths of a switch.
std::string wrappingHistoryThenColumnMode(std::size_t bytes) {
    std::string out;
    for (std::size_t i = 0; out.size() < bytes; ++i) {
        std::string line = "[" + std::to_string(i) + "] ";
        while (line.size() < 300) line += "wrapping output of a long build log ";
        line.resize(300);
        out += line + "\r\n";
    }
    return out + "\x1b[?40h";
}
// A screen whose every cell has a style of its own (of 256), a link and a cluster of two
// code points, then left and right margins six columns wide in its middle with the cursor
// on their bottom row: each six characters printed wrap and scroll the margins' rows.
std::string styledScreenThenNarrowMargins(std::uint16_t cols, std::uint16_t rows) {
    std::string out = "\x1b]8;;https://example.com/a\x1b\\";
    for (std::size_t i = 0; i < std::size_t(cols) * rows; ++i)
        out += "\x1b[38;5;" + std::to_string(i % 256) + "me\xcc\x81";
    const std::uint16_t left = std::uint16_t(cols / 2 - 2);
    return out + "\x1b]8;;\x1b\\\x1b[0m\x1b[?69h\x1b[" + std::to_string(left) + ";" + std::to_string(left + 5) +
           "s\x1b[" + std::to_string(rows) + ";" + std::to_string(left) + "H";
}
// A screen that went through heavy shapes first (links, graphemes, styles
// and their maps filled, then cleared), then `count` runs each opening a
// link or style of its own for one cell.
std::string afterHeavyShapes(std::uint16_t cols, std::uint16_t rows) {
    std::string out = filledScreen(cols, rows, true, true) + "\x1b[4l";
    for (int i = 0; i < 2000; ++i)
        out += "\x1b[38;5;" + std::to_string(i % 256) + "m\x1b[48;5;" + std::to_string(i / 8 % 256) + "mz";
    return out + "\x1b[0m\x1b[2J\x1b[H";
}
std::string newLinkEveryCell() {
    std::string out;
    for (int i = 0; out.size() < (4u << 20); ++i) out += "\x1b]8;;https://example.com/" + std::to_string(i) + "\x1b\\x";
    return out;
}
std::string newStyleEveryCell() {
    std::string out;
    for (int i = 0; out.size() < (4u << 20); ++i)
        out += "\x1b[38;2;" + std::to_string(i & 255) + ";" + std::to_string(i >> 8 & 255) + ";" +
               std::to_string(i >> 16 & 255) + "mx";
    return out;
}

const std::string wideTextUnit = "\u6F22\u5B57\u304B\u306Ae\u0301n\u0303\U0001F600";
// Rows 2 to the last of wide text and clusters, scrolling on their own, then insert mode.
std::string wideTextRows(std::uint16_t cols, std::uint16_t rows) {
    std::string line;
    for (int i = 0; i < cols / 14; ++i) line += wideTextUnit;
    std::string out = "\x1b[2;" + std::to_string(rows) + "r";
    for (int r = 2; r <= rows; ++r) out += "\x1b[" + std::to_string(r) + ";1H" + line;
    return out + "\x1b[4h";
}
// 64 KiB of runs of four units, each at a random place of a 530x235 screen.
std::string insertRunsOfWideText() {
    std::mt19937 rnd(1);
    std::string out;
    while (out.size() < 65536 - 128) {
        out += "\x1b[" + std::to_string(2 + rnd() % 234) + ";" + std::to_string(1 + rnd() % 530) + "H";
        for (int i = 0; i < 4; ++i) out += wideTextUnit;
    }
    return out;
}

// An image of one pixel placed 65,536 times (a screen's whole table) at cycling cells of the
// screen, as a program placing icons in a loop leaves it.
std::string fullTableOfPlacements(std::uint16_t cols, std::uint16_t rows) {
    std::string out = "\x1b_Ga=t,f=24,s=1,v=1,i=1,q=2;/wAA\x1b\\";
    for (std::size_t i = 0; i < (std::size_t(1) << 16); ++i)
        out += "\x1b[" + std::to_string(i % rows + 1) + ";" + std::to_string(i / rows % cols + 1) +
               "H\x1b_Ga=p,i=1,C=1,q=2\x1b\\";
    return out;
}

// 35,000 placements over the screen.
std::string tableOfPlacements(std::uint16_t cols, std::uint16_t rows) {
    std::string out = "\x1b_Ga=t,f=24,s=1,v=1,i=1,q=2;/wAA\x1b\\";
    for (std::size_t i = 0; i < 35000; ++i)
        out += "\x1b[" + std::to_string(i % rows + 1) + ";" + std::to_string(i / rows % cols + 1) +
               "H\x1b_Ga=p,i=1,C=1,q=2\x1b\\";
    return out;
}
// Then 400 scrolls of a whole screen's height.
std::string scrolledTableOfPlacements(std::uint16_t cols, std::uint16_t rows) {
    std::string out = tableOfPlacements(cols, rows);
    for (int i = 0; i < 400; ++i) out += "\x1b[65535S";
    return out;
}

// A 2000x2000 image of zlib-compressed pixels (16 MB of them) under id 9.
std::string packedImage2000() {
    const std::vector<unsigned char> pixels(std::size_t(2000) * 2000 * 4, 0x40);
    uLongf size = compressBound(uLong(pixels.size()));
    std::vector<unsigned char> packed(size);
    compress2(packed.data(), &size, pixels.data(), uLong(pixels.size()), 9);
    return "\x1b_Ga=T,f=32,s=2000,v=2000,o=z,i=9,q=2;" +
           quorrel::apprt::base64Encode({reinterpret_cast<const char*>(packed.data()), size}) + "\x1b\\";
}

// What a fuzzer's placement generator put in one read over a full table: deletes by position
// and by z-index, a column switch there and back, lines of text, a region scroll and an image.
std::string deletesSwitchesAndAnImage() {
    std::string out = "\x1b_Ga=d,d=P,x=3,y=3,q=2\x1b\\\x1b[?40h\x1b[?3h\x1b[?40l";
    for (int i = 0; i < 300; ++i) out += "line " + std::to_string(i) + "\r\n";
    out += "\x1b_Ga=d,d=Z,z=0,q=2\x1b\\\x1b[2;200r\x1b[40S\x1b[r";
    return out + packedImage2000();
}

// Insert-line, the alternate screen and repeats mixed, as a full-screen program redraws.
std::string insertLinesScreensAndRepeats() {
    std::string out;
    for (int i = 0; i < 64; ++i)
        out += "\x1b[" + std::to_string(1 + i % 90) + ";1H\x1b[40L" + (i % 2 ? "\x1b[?1049h" : "\x1b[?1049l") +
               "x\x1b[30000b\x1b[" + std::to_string(1 + i % 50) + ";5H\x1b[60Ly\x1b[20000b";
    return out;
}

// A tmux session whose tall pane's capture reply carries runs of full scrolls.
std::string tmuxBlockOf(const std::string& body) { return "%begin 1 1 1\n" + body + "%end 1 1 1\n"; }
std::string paneLayout(int cols, int rows) {
    const std::string body = std::to_string(cols) + "x" + std::to_string(rows) + ",0,0,0";
    std::uint16_t c = 0;
    for (const char b : body) c = std::uint16_t((c >> 1) + ((c & 1) << 15) + std::uint8_t(b));
    char sum[5];
    std::snprintf(sum, sizeof sum, "%04x", c);
    return "$1 @0 " + std::to_string(cols) + " " + std::to_string(rows) + " " + sum + "," + body + "\n";
}
std::string paneCaptureOfScrolls(int cols, int rows) {
    std::string out = "\x1bP1000p%begin 1 1 0\n%end 1 1 0\n%session-changed $1 s\n";
    out += tmuxBlockOf("3.3a\n") + tmuxBlockOf(paneLayout(cols, rows)) + tmuxBlockOf("") + tmuxBlockOf("") +
           tmuxBlockOf("");
    std::string lines = "\\033[" + std::to_string(rows) + ";1H";
    for (int i = 0; i < 64; ++i) lines += std::to_string(i % 10) + "\\033[65535S\\033[65535S\\033[65535S\n";
    return out + tmuxBlockOf(lines);
}

// A tmux session whose 2x2 pane gets one %output line of 65 repeats of a letter 65,535 times.
std::string paneOutputOfRepeats(int cols, int rows) {
    std::string out = "\x1bP1000p%begin 1 1 0\n%end 1 1 0\n%session-changed $1 s\n";
    out += tmuxBlockOf("3.3a\n") + tmuxBlockOf(paneLayout(cols, rows));
    for (int i = 0; i < 5; ++i) out += tmuxBlockOf("");
    out += "%output %0 ";
    for (int i = 0; i < 65; ++i) out += "a\\033[65535b";
    return out + "\n";
}

const HeavyShape heavyShapes[] = {
    {"lf_in_margins", [](std::uint16_t c, std::uint16_t r) { return marginsAtRow(c, r); }, "\n", 2},
    {"ri_in_margins", [](std::uint16_t c, std::uint16_t) { return marginsAtRow(c, 1); }, "\x1bM", 2},
    {"il_in_margins", [](std::uint16_t c, std::uint16_t) { return marginsAtRow(c, 1); }, "\x1b[L", 2},
    {"dl_in_margins", [](std::uint16_t c, std::uint16_t) { return marginsAtRow(c, 1); }, "\x1b[M", 2},
    {"su_in_margins", [](std::uint16_t c, std::uint16_t) { return marginsAtRow(c, 1); }, "\x1b[S", 2},
    {"decaln", [](std::uint16_t, std::uint16_t) { return std::string(); }, "\x1b#8", 2},
    {"rep_65535",
     [](std::uint16_t, std::uint16_t) { return std::string("x"); },
     "\x1b[65535b",
     2,
     {{500, 200}, {250, 60}, {132, 50}, {80, 24}}},
    // The same inside a link: every cell takes the link's map entry too.
    {"rep_65535_in_link",
     [](std::uint16_t, std::uint16_t) { return std::string("\x1b]8;;https://example.com/some/file.txt\x1b\\x"); },
     "a\x1b[65535b",
     2,
     {{132, 50}}},
    {"ed_2", [](std::uint16_t, std::uint16_t) { return std::string(); }, "\x1b[2J", 2},
    {"kitty_placements",
     [](std::uint16_t, std::uint16_t) { return std::string("\x1b_Ga=t,f=24,s=1,v=1,i=1,q=2;/wAA\x1b\\"); },
     "\x1b_Ga=p,i=1,C=1,q=2\x1b\\", 8},
    {"deccolm", [](std::uint16_t, std::uint16_t) { return std::string("\x1b[?40h"); }, "\x1b[?3h\x1b[?3l", 2},
    {"irm_over_graphemes",
     [](std::uint16_t c, std::uint16_t r) { return filledScreen(c, r, true, false); },
     "x",
     2,
     {{640, 256}}},
    {"irm_over_links",
     [](std::uint16_t c, std::uint16_t r) { return filledScreen(c, r, false, true); },
     "x",
     2,
     {{640, 256}}},
    {"irm_over_linked_graphemes",
     [](std::uint16_t c, std::uint16_t r) { return filledScreen(c, r, true, true); },
     "x",
     2,
     {{640, 256}}},
    {"text_and_edits",
     [](std::uint16_t, std::uint16_t) { return std::string(); },
     "\x1b[150;400Habcdefgh\x1b[3L\x1b[2M\x1b[7P\x1b[5@\x1b[J\x1b[2J",
     2,
     {{1000, 300}}},
    {"su_65535", [](std::uint16_t, std::uint16_t) { return std::string(); }, "\x1b[65535S", 2, {{2000, 500}}},
    {"decrqss_replies", [](std::uint16_t, std::uint16_t) { return std::string(); }, "\x1bP$qm\x1b\\", 2, one},
    {"xtgettcap_1mib_twice", nullptr, "", 0, one, [] { return xtgettcap(1'048'575) + xtgettcap(1'048'575); }},
    {"xtgettcap_cut", nullptr, "", 0, one, [] { return xtgettcap(3u << 20); }},
    {"dcs_unknown_64mib", nullptr, "", 0, one, [] { return ignoredDcs("1;2z", 64u << 20); }},
    {"dcs_ignored_64mib", nullptr, "", 0, one, [] { return ignoredDcs("1:2z", 64u << 20); }},
    {"tmux_block_at_limit", nullptr, "", 0, one, [] { return tmuxBlock((64u << 20) - 4096); }},
    {"tmux_block_cut", nullptr, "", 0, one, [] { return tmuxBlock(80u << 20); }},
    {"swallowed_lines_in_margins",
     [](std::uint16_t c, std::uint16_t r) { return marginsAtRow(c, r); },
     "",
     0,
     {{250, 60}},
     [] { return swallowedLines(1'040'000, false); }},
    {"swallowed_lines_among_protocol",
     [](std::uint16_t c, std::uint16_t r) { return marginsAtRow(c, r); },
     "",
     0,
     {{250, 60}},
     [] { return swallowedLines(3u << 20, true); }},
    {"rep_in_margins",
     [](std::uint16_t c, std::uint16_t r) { return marginsAtRow(c, r) + "x"; },
     "",
     0,
     {{500, 200}, {250, 60}},
     [] {
         std::string out;
         for (int i = 0; i < 16; ++i) out += "\x1b[65535b";
         return out;
     }},
    {"rep_in_margins_over_links",
     [](std::uint16_t c, std::uint16_t r) {
         return filledScreen(c, r, true, true) + "\x1b[4l\x1b]8;;https://example.com/b\x1b\\\x1b[1;38;2;1;2;3m" +
                marginsAtRow(c, r) + "x";
     },
     "",
     0,
     {{500, 200}},
     [] {
         std::string out;
         for (int i = 0; i < 4; ++i) out += "\x1b[65535b";
         return out;
     }},
    {"deccolm_40mb_scrollback", [](std::uint16_t, std::uint16_t) { return scrollbackThenColumnMode(40u << 20); }, "", 0,
     one, [] { return std::string("\x1b[?3h\x1b[?3l\x1b[?3h\x1b[?3l"); }, 40u << 20},
    {"new_link_every_cell", afterHeavyShapes, "", 0, one, newLinkEveryCell},
    {"new_style_every_cell", afterHeavyShapes, "", 0, one, newStyleEveryCell},
    // Without scrollback every scroll moves each row of the screen.
    {"su_65535_alternate",
     [](std::uint16_t, std::uint16_t) { return std::string("\x1b[?1049h"); },
     "\x1b[65535S",
     1,
     {{2000, 500}}},
    // Column switches as a program makes them, fresh, after full-screen images (kept and
    // deleted) and after a long history: each switch costs what the screen holds.
    {"deccolm_530x235",
     [](std::uint16_t, std::uint16_t) { return std::string("\x1b[?40h"); },
     "\x1b[?3h\x1b[?3l",
     4,
     {{530, 235}}},
    {"deccolm_after_30_images",
     [](std::uint16_t c, std::uint16_t r) { return imagesThenColumnMode(c, r, 30, false); },
     "\x1b[?3h\x1b[?3l",
     4,
     {{530, 235}}},
    {"deccolm_after_30_images_deleted",
     [](std::uint16_t c, std::uint16_t r) { return imagesThenColumnMode(c, r, 30, true); },
     "\x1b[?3h\x1b[?3l",
     4,
     {{530, 235}}},
    {"deccolm_after_20mb_history",
     [](std::uint16_t, std::uint16_t) { return historyThenColumnMode(20u << 20); },
     "\x1b[?3h\x1b[?3l",
     4,
     {{530, 235}},
     nullptr,
     40u << 20},
    {"deccolm_after_20mb_wrapping_history",
     [](std::uint16_t, std::uint16_t) { return wrappingHistoryThenColumnMode(20u << 20); },
     "\x1b[?3h\x1b[?3l",
     4,
     {{530, 235}},
     nullptr,
     40u << 20},
    // Text wrapping inside margins six columns wide over a screen of styles, links and clusters.
    {"wrap_in_narrow_margins", styledScreenThenNarrowMargins, "abcdefghijk", 2, {{1000, 300}}},
    // Runs of wide text and clusters typed at random places in insert mode over a screen of them.
    {"irm_over_wide_text", wideTextRows, "", 0, {{530, 235}}, insertRunsOfWideText},
    // Over a screen's whole table of placements: a column switch (and back to the window's
    // width), deletes over the table, and a mix of both with text, a region scroll and an image.
    {"deccolm_over_full_table",
     fullTableOfPlacements,
     "",
     0,
     {{1000, 300}, {80, 24}},
     [] { return std::string("\x1b[?40h\x1b[?3h\x1b[?40l"); }},
    {"deccolm_on_over_full_table",
     fullTableOfPlacements,
     "",
     0,
     {{1000, 300}, {80, 24}},
     [] { return std::string("\x1b[?40h\x1b[?3h"); }},
    {"delete_z_over_full_table",
     fullTableOfPlacements,
     "",
     0,
     {{1000, 300}, {80, 24}},
     [] { return std::string("\x1b_Ga=d,d=Z,z=0,q=2\x1b\\"); }},
    {"delete_p_over_full_table",
     fullTableOfPlacements,
     "",
     0,
     {{1000, 300}},
     [] { return std::string("\x1b_Ga=d,d=P,x=3,y=3,q=2\x1b\\"); }},
    // Scrolls of a whole screen's height again and again, each one over the full table.
    {"su_65535_over_full_table",
     fullTableOfPlacements,
     "",
     0,
     {{2000, 500}},
     [] {
         std::string out;
         for (int i = 0; i < 300; ++i) out += "\x1b[65535S";
         return out;
     }},
    {"mix_over_full_table", fullTableOfPlacements, "", 0, {{1000, 300}}, deletesSwitchesAndAnImage},
    // A column switch (and back to the window's width) over a table of 35,000 placements that
    // scrolls of a whole screen's height took into a scrollback of the application's size, and
    // the same with the scrolls in the read.
    {"deccolm_over_scrolled_table",
     scrolledTableOfPlacements,
     "",
     0,
     {{200, 60}, {100, 30}, {80, 24}},
     [] { return std::string("\x1b[?40h\x1b[?3h\x1b[?40l"); },
     50'000'000},
    {"scrolls_then_deccolm_over_table",
     tableOfPlacements,
     "",
     0,
     {{200, 60}, {80, 24}},
     [] {
         std::string out;
         for (int i = 0; i < 400; ++i) out += "\x1b[65535S";
         return out + "\x1b[?40h\x1b[?3h\x1b[?40l";
     },
     50'000'000},
    // Placements on a parent named by its image alone, each dropping the oldest of a full table.
    {"parent_placements_over_full_table",
     [](std::uint16_t c, std::uint16_t r) {
         return fullTableOfPlacements(c, r) + "\x1b_Ga=t,f=24,s=1,v=1,i=2,q=2;/wAA\x1b\\";
     },
     "",
     0,
     {{1000, 300}},
     [] {
         std::string out;
         for (int i = 0; i < 5000; ++i)
             out += "\x1b[" + std::to_string(1 + i % 300) + ";1H\x1b_Ga=p,i=2,P=1,C=1,q=2\x1b\\";
         return out;
     }},
    {"il_alternate_rep", nullptr, "", 0, {{300, 100}}, insertLinesScreensAndRepeats},
    {"pane_capture_of_scrolls", nullptr, "", 0, one, [] { return paneCaptureOfScrolls(512, 512); }, 10'000'000, true},
    {"pane_output_of_repeats", nullptr, "", 0, one, [] { return paneOutputOfRepeats(2, 2); }, 10'000'000, true},
};

void BM_HeavyReads(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const HeavyShape& shape = heavyShapes[state.range(0)];
    const auto cols = std::uint16_t(state.range(1)), rows = std::uint16_t(state.range(2));
    state.SetLabel(shape.name);
    double holdMs = 0, keyMs = 0, frameGapMs = 0, totalMs = 0, longestReadMs = 0, closeMs = 0, sliceMs = 0;
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    os::holdwatch::Hold longest;
    for (auto _ : state) {
        os::holdwatch::start(5);
        Road road(shape.scrollbackBytes);
        // Cells of a surface's size in pixels, so that an image placed over the screen moves the cursor below it.
        (void)road.terminal.resize(std::pmr::new_delete_resource(), {Terminal::CellSize{8, 16}, cols, rows});
        // The window's grid is the terminal's, as the io thread leaves it: a mode that goes back
        // to the window's size (40) keeps it.
        road.termio->size = {cols * 8u, rows * 16u, 8, 16, 0, 0, 0, 0};
        // Replies are taken as the io thread takes them.
        std::atomic<bool> drained{false};
        std::thread drainer([&] {
            while (!drained) {
                while (auto m = road.queue.pop()) m->free();
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        if (shape.tmux) road.termio->stream.handler.tmuxCommandsHandedOver = ~std::uint64_t(0);
        const std::string setup = shape.setup ? shape.setup(cols, rows) : std::string();
        road.termio->processOutput({reinterpret_cast<const std::uint8_t*>(setup.data()), setup.size()});
        os::holdwatch::start(5);  // the holds of the reads, not of the setup
        std::string read;
        if (shape.stream) read = shape.stream();
        else
            while (read.size() + shape.unit.size() <= 65536) read += shape.unit;
        std::vector<std::span<const std::uint8_t>> reads;
        for (int i = 0; i < (shape.stream ? 1 : shape.reads); ++i)
            for (std::size_t at = 0; at < read.size(); at += 65536)
                reads.push_back({reinterpret_cast<const std::uint8_t*>(read.data()) + at,
                                 std::min<std::size_t>(65536, read.size() - at)});
        std::atomic<bool> done{false};
        double prober = 0, keys = 0, gap = 0;
        std::thread probe([&] {
            while (!done) {
                const auto t0 = Clock::now();
                { std::lock_guard lock(road.state.mutex); }
                prober = std::max(prober, ms(Clock::now() - t0));
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });
        std::thread ui([&] {
            while (!done) {
                const auto t0 = Clock::now();
                { std::lock_guard lock(road.state.mutex); }
                keys = std::max(keys, ms(Clock::now() - t0));
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        std::thread renderer([&] {
            // A frame update as the surface's renderer makes it: the viewport's changed rows copied.
            SurfaceInputs inputs;
            TerminalFrameSource source(road.state.mutex, road.terminal, inputs, &road.state.turn);
            FrameSnapshot snapshot;
            RendererImages images;
            auto last = Clock::now();
            while (!done) {
                (void)source.capture(snapshot, images);
                const auto now = Clock::now();
                gap = std::max(gap, ms(now - last));
                last = now;
                std::this_thread::sleep_for(std::chrono::milliseconds(8));
            }
        });
        const std::uint64_t wakeupsBefore = road.wakeup.count;
        const auto start = Clock::now();
        for (const auto bytes : reads) {
            const auto t0 = Clock::now();
            road.termio->processOutput(bytes);
            longestReadMs = std::max(longestReadMs, ms(Clock::now() - t0));
        }
        totalMs = ms(Clock::now() - start);
        // A wake-up as each read begins and as each slice after the first takes the mutex back.
        sliceMs = totalMs / double(std::max<std::uint64_t>(road.wakeup.count - wakeupsBefore, 1));
        done = true;
        probe.join();
        ui.join();
        renderer.join();
        holdMs = prober, keyMs = keys, frameGapMs = gap;
        longest = os::holdwatch::longestHold();
        os::holdwatch::stop();

        // The close: four reads wait, the first is under way.
        std::atomic<bool> started{false};
        std::thread reader([&] {
            for (std::size_t i = 0; i < std::min<std::size_t>(reads.size(), 4); ++i) {
                started = true;
                road.termio->processOutput(reads[i]);
            }
        });
        while (!started) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto closing = Clock::now();
        road.termio->stopOutput();
        reader.join();
        closeMs = ms(Clock::now() - closing);
        drained = true;
        drainer.join();
    }
    state.counters["hold_ms"] = holdMs;
    state.counters["key_wait_ms"] = keyMs;
    state.counters["frame_gap_ms"] = frameGapMs;
    state.counters["total_ms"] = totalMs;
    state.counters["longest_read_ms"] = longestReadMs;
    state.counters["close_ms"] = closeMs;
    state.counters["mean_slice_ms"] = sliceMs;
    // The longest hold as the holder saw it: its wall time and its own CPU time.
    state.counters["held_ms"] = longest.wallMs;
    state.counters["held_cpu_ms"] = longest.cpuMs;
    if (longest.wallMs > 50) std::fprintf(stderr, "%s: longest hold at\n%s", shape.name, longest.stack.c_str());
}
void heavyArgs(benchmark::internal::Benchmark* b) {
    for (std::int64_t shape = 0; shape < std::int64_t(std::size(heavyShapes)); ++shape)
        for (const Size& size : heavyShapes[shape].sizes) b->Args({shape, size.cols, size.rows});
}
BENCHMARK(BM_HeavyReads)->Apply(heavyArgs)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Each heavy shape without end from a real child into a whole surface of 4000x3400 pixels
// (499x199 cells), closed 20 times at random moments while keys are typed: the close times
// (p50, p99, longest), the longest call of the host thread and the longest wait for a frame.
void BM_HeavyStreamCloses(benchmark::State& state) {
    const HeavyShape& shape = heavyShapes[state.range(0)];
    state.SetLabel(shape.name);
    const std::string setup = shape.setup ? shape.setup(499, 199) : std::string();
    std::string unit;
    if (shape.stream) unit = shape.stream();
    else
        while (unit.size() + shape.unit.size() <= 65536) unit += shape.unit;
    const std::string setupFile = tempFile([&](std::ostream& out) { out << setup; });
    const std::string unitFile = tempFile([&](std::ostream& out) { out << unit; });
    bench::SurfaceCloseFigures figures;
    for (auto _ : state) {
        bench::SurfaceCloseRun run;
        run.command = "/bin/sh -c 'cat " + setupFile + "; while :; do cat " + unitFile + "; done'";
        figures = bench::closeSurfaces(run, std::uint32_t(state.range(0)) + 1);
    }
    std::filesystem::remove(setupFile);
    std::filesystem::remove(unitFile);
    state.counters["close_p50_ms"] = figures.closePercentile(50);
    state.counters["close_p99_ms"] = figures.closePercentile(99);
    state.counters["longest_call_ms"] = figures.longestCallMs;
    state.counters["hold_ms"] = figures.longestHold.wallMs;
    state.counters["hold_cpu_ms"] = figures.longestHold.cpuMs;
    state.counters["renderer_hold_ms"] = figures.longestRendererHold.wallMs;
    state.counters["renderer_hold_cpu_ms"] = figures.longestRendererHold.cpuMs;
    state.SetLabel(std::string(shape.name) + " longest call: " + figures.longestCall + " | longest hold by " +
                   figures.longestHold.thread + " at " + bench::surfaceclose::topOf(figures.longestHold.stack, 3));
    state.counters["frame_gap_ms"] = figures.longestFrameGapMs;
    for (const std::string& call : figures.longCalls) std::fprintf(stderr, "%s: %s\n", shape.name, call.c_str());
    if (const auto& r = figures.longestRendererHold; r.cpuMs > 0)
        std::fprintf(stderr, "%s: the renderer's longest hold %.1f ms (cpu %.1f) at %s\n", shape.name, r.wallMs,
                     r.cpuMs, bench::surfaceclose::topOf(r.stack, 6).c_str());
    for (const auto& h : figures.cpuHeavyHolds)
        std::fprintf(stderr, "%s: a hold of %.1f ms (cpu %.1f) by %s at\n%s", shape.name, h.wallMs, h.cpuMs,
                     h.thread.c_str(), h.stack.c_str());
}
BENCHMARK(BM_HeavyStreamCloses)
    ->DenseRange(0, std::int64_t(std::size(heavyShapes)) - 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// A child that ignores the hang-up and forks two more that ignore it, closed 10 times soon
// after its start: the close times and how long freeing the app takes right after the last
// close (what quitting waits for), beside the longest call of the host thread.
void BM_HangupIgnoringCloses(benchmark::State& state) {
    bench::SurfaceCloseFigures figures;
    for (auto _ : state) {
        bench::SurfaceCloseRun run;
        run.command = "trap '' HUP; ( trap '' HUP; sleep 302 & exec sleep 301 ) & exec sleep 300";
        run.closes = 10;
        run.widthPx = 800, run.heightPx = 600;
        run.earliest = std::chrono::milliseconds(150), run.latest = std::chrono::milliseconds(300);
        figures = bench::closeSurfaces(run);
    }
    state.counters["close_p50_ms"] = figures.closePercentile(50);
    state.counters["close_max_ms"] = figures.closePercentile(100);
    state.counters["app_free_ms"] = figures.appFreeMs;
    state.counters["longest_call_ms"] = figures.longestCallMs;
    state.SetLabel("longest call: " + figures.longestCall);
}
BENCHMARK(BM_HangupIgnoringCloses)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime()->Repetitions(3);

// The stand-in shell, run on the pty by this program itself: each round, as
// a shell with job control runs `printf '\033[5n'; stty raw -echo; printf
// <queries>; read ...; stty sane`, each job in a process group of its own
// that holds the terminal while it runs. The job asks for the device's
// status and leaves without reading; the shell asks for the cursor's place,
// the device's attributes and the keyboard's flags (the first `queries` of
// them) in one write and reads until each is answered or `answerMs` passes.
// Writes "lost leaked stray" to `out`: its answers that never came in time,
// the job's that reached it, and answers to nothing it asked this round (a
// late one counts as lost and then as stray).
constexpr int answerMs = 150;

int standInShell(int queries, int rounds, int stayMs, const char* out) {
    if (!::isatty(0)) return 1;
    for (int sig : {SIGTTOU, SIGTTIN, SIGTSTP}) ::signal(sig, SIG_IGN);
    const pid_t shell = ::getpgrp();
    termios sane{};
    if (::tcgetattr(0, &sane) != 0) return 1;
    termios raw = sane;
    ::cfmakeraw(&raw);
    const auto job = [&](const std::function<void()>& run) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setpgid(0, 0);
            ::tcsetpgrp(0, ::getpid());
            run();
            ::_exit(0);
        }
        ::setpgid(pid, pid);
        ::tcsetpgrp(0, pid);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        ::tcsetpgrp(0, shell);
    };
    static constexpr std::string_view asks[] = {"\x1b[6n", "\x1b[c", "\x1b[?u"};
    std::string ask;
    for (int q = 0; q < queries; ++q) ask += asks[q];
    long lost = 0, leaked = 0, stray = 0;
    for (int round = 0; round < rounds; ++round) {
        job([&] {
            (void)!::write(1, "\x1b[5n", 4);
            if (stayMs) ::usleep(useconds_t(stayMs) * 1000);
        });
        job([&] { ::tcsetattr(0, TCSADRAIN, &raw); });
        // Read before the shell asks: the job's answer, or late ones of the last round.
        std::string before;
        for (pollfd p{0, POLLIN, 0}; ::poll(&p, 1, 0) > 0;) {
            char buf[256];
            const ssize_t n = ::read(0, buf, sizeof buf);
            if (n <= 0) break;
            before.append(buf, std::size_t(n));
        }
        for (std::size_t at = before.find('\x1b'); at != std::string::npos; at = before.find('\x1b', at + 1))
            ++(before.compare(at, 4, "\x1b[0n") == 0 ? leaked : stray);
        (void)!::write(1, ask.data(), ask.size());
        // Answers: CSI, parameters, a final byte.
        bool seen[3] = {};
        int answered = 0;
        std::string got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(answerMs);
        while (answered < queries) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            pollfd p{0, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, int(left)) <= 0) break;
            char buf[256];
            const ssize_t n = ::read(0, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, std::size_t(n));
            std::size_t at;
            while ((at = got.find("\x1b[")) != std::string::npos) {
                std::size_t fin = at + 2;
                while (fin < got.size() &&
                       (std::isdigit((unsigned char)got[fin]) || got[fin] == ';' || got[fin] == '?'))
                    ++fin;
                if (fin == got.size()) break;
                const std::string_view params(got.data() + at + 2, fin - at - 2);
                const bool dec = params.starts_with('?');
                const int kind = got[fin] == 'R' && !dec  ? 0
                                 : got[fin] == 'c' && dec ? 1
                                 : got[fin] == 'u' && dec ? 2
                                                          : -1;
                if (got[fin] == 'n' && params == "0") ++leaked;
                else if (kind >= 0 && kind < queries && !seen[kind]) seen[kind] = true, ++answered;
                else ++stray;
                got.erase(0, fin + 1);
            }
        }
        lost += queries - answered;
        job([&] { ::tcsetattr(0, TCSADRAIN, &sane); });
    }
    std::ofstream(out) << lost << ' ' << leaked << ' ' << stray << '\n';
    return 0;
}

// Args: the shell's queries a round (1 to 3), and how long the job stays
// after it asked (0: it leaves at once; 20 ms: the terminal holds its answer
// for it as the shell asks). 1,000 rounds; the goal is 0 lost and 0 leaked.
void BM_ShellAnswersRightAfterAJob(benchmark::State& state) {
    constexpr int rounds = 1000;
    char self[PATH_MAX] = {};
    if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) {
        state.SkipWithError("no /proc/self/exe");
        return;
    }
    double lost = 0, leaked = 0, stray = 0;
    for (auto _ : state) {
        char dir[] = "/tmp/termio-bench-shell-XXXXXX";
        const std::string d = ::mkdtemp(dir);
        const std::string counts = d + "/counts";
        {
            PtyRoad pty("exec '" + std::string(self) + "' --stand-in-shell " + std::to_string(state.range(0)) + " " +
                        std::to_string(rounds) + " " + std::to_string(state.range(1)) + " " + counts);
            if (!pty.started) {
                state.SkipWithError("no pty");
                return;
            }
            if (!waitUntil([&] { return readFile(counts).ends_with("\n"); }, std::chrono::minutes(10))) {
                state.SkipWithError("the stand-in shell did not finish");
                return;
            }
        }
        std::istringstream(readFile(counts)) >> lost >> leaked >> stray;
        std::filesystem::remove_all(d);
    }
    state.counters["rounds"] = rounds;
    state.counters["lost"] = lost;
    state.counters["leaked"] = leaked;
    state.counters["stray"] = stray;
}
BENCHMARK(BM_ShellAnswersRightAfterAJob)
    ->ArgsProduct({{1, 2, 3}, {0, 20}})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

// A raw program floods the terminal with cursor-position and status
// queries, alternating, at most `window` unanswered, for `floodMs`; writes
// "answered disorder" to `out`: the answers it read, and those that did not
// come in the order asked.
int queryFlood(int floodMs, const char* out) {
    if (!::isatty(0)) return 1;
    termios raw{};
    if (::tcgetattr(0, &raw) != 0) return 1;
    ::cfmakeraw(&raw);
    ::tcsetattr(0, TCSANOW, &raw);
    ::fcntl(0, F_SETFL, ::fcntl(0, F_GETFL) | O_NONBLOCK);
    constexpr long window = 64;
    static constexpr std::string_view asks[] = {"\x1b[6n", "\x1b[5n"};
    long asked = 0, answered = 0, disorder = 0;
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(floodMs);
    while (std::chrono::steady_clock::now() < end) {
        std::string ask;
        for (long q = asked; q - answered < window && q < asked + 16; ++q) ask += asks[q % 2];
        if (!ask.empty()) {
            const ssize_t n = ::write(1, ask.data(), ask.size());
            if (n > 0) asked += n / 4;  // both queries are 4 bytes; a cut one is not counted
        }
        pollfd p{0, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0) continue;
        char buf[4096];
        const ssize_t n = ::read(0, buf, sizeof buf);
        if (n <= 0) continue;
        got.append(buf, std::size_t(n));
        std::size_t at = 0;
        while (true) {
            const std::size_t esc = got.find("\x1b[", at);
            if (esc == std::string::npos) break;
            std::size_t fin = esc + 2;
            while (fin < got.size() && (std::isdigit((unsigned char)got[fin]) || got[fin] == ';')) ++fin;
            if (fin == got.size()) break;
            const char want = answered % 2 == 0 ? 'R' : 'n';
            if (got[fin] != want) ++disorder;
            ++answered;
            at = fin + 1;
        }
        got.erase(0, at);
    }
    std::ofstream(out) << answered << ' ' << disorder << '\n';
    return 0;
}

// The flood for two seconds: how many answers it gets (the more the
// better), and whether every one came in its order.
void BM_CursorQueryFlood(benchmark::State& state) {
    char self[PATH_MAX] = {};
    if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) {
        state.SkipWithError("no /proc/self/exe");
        return;
    }
    double answered = 0, disorder = 0;
    for (auto _ : state) {
        char dir[] = "/tmp/termio-bench-flood-XXXXXX";
        const std::string d = ::mkdtemp(dir);
        const std::string counts = d + "/counts";
        {
            PtyRoad pty("exec '" + std::string(self) + "' --query-flood 2000 " + counts);
            if (!pty.started) {
                state.SkipWithError("no pty");
                return;
            }
            if (!waitUntil([&] { return readFile(counts).ends_with("\n"); }, std::chrono::seconds(30))) {
                state.SkipWithError("the flood did not finish");
                return;
            }
        }
        std::istringstream(readFile(counts)) >> answered >> disorder;
        std::filesystem::remove_all(d);
    }
    state.counters["answered"] = answered;
    state.counters["disorder"] = disorder;
}
BENCHMARK(BM_CursorQueryFlood)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime()->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string_view(argv[1]) == "--stand-in-shell")
        return standInShell(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), argv[5]);
    if (argc == 4 && std::string_view(argv[1]) == "--query-flood") return queryFlood(std::atoi(argv[2]), argv[3]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
