// Throughput of program output through the whole road: `cat` of a 64 MiB file
// on a pseudo-terminal, the reader threads, the stream and the terminal,
// beside the same bytes fed to the terminal directly. The ratio of the two
// is the cost of the pty and the threads. And a child that does not read its
// input while the terminal answers what it prints: how long until it is done,
// and the most the terminal held for it meanwhile.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "TerminalRoad.h"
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
    Road() : TerminalRoad(10'000'000) {}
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

}  // namespace

BENCHMARK_MAIN();
