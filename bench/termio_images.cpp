// Large images and large strings through the whole output road on a real
// pseudo-terminal: a child `cat`s a file holding them while a host thread
// presses a key every 3 ms (taking the terminal mutex as a key press does)
// and a prober takes the mutex again and again. Reports the longest time the
// prober waited (the longest continuous hold), the longest key wait, and how
// long the child's output took in all (from its start, 0.2 s of waiting first),
// and the most memory the process held beyond what it held before.

#include <benchmark/benchmark.h>
#include <png.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "SurfaceCloses.h"
#include "TerminalRoad.h"
#include "apprt/SurfaceLimits.h"

namespace {

using namespace quorrel;
using Clock = std::chrono::steady_clock;

// Squares of 512 pixels in steps of colour: compressed nearly as far as
// zlib goes (about 330 kB of base64 for 8000x8000), as a screenshot of
// large flat areas is.
// Translucent pixels (`alpha` below 255) are blended where a frame is
// painted over another.
std::vector<unsigned char> pixels(std::uint32_t side, unsigned char alpha = 0xff) {
    std::vector<unsigned char> px(std::size_t(side) * side * 4);
    for (std::size_t y = 0; y < side; ++y)
        for (std::size_t x = 0; x < side; ++x) {
            unsigned char* p = &px[(y * side + x) * 4];
            p[0] = static_cast<unsigned char>(x >> 9), p[1] = static_cast<unsigned char>(y >> 9), p[2] = 0x40;
            p[3] = alpha;
        }
    return px;
}

std::string b64(const std::vector<unsigned char>& bytes) {
    return apprt::base64Encode({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

std::string zlibImage(std::uint32_t side, int id, const char* action = "T", unsigned char alpha = 0xff) {
    const auto px = pixels(side, alpha);
    uLongf size = compressBound(uLong(px.size()));
    std::vector<unsigned char> packed(size);
    compress2(packed.data(), &size, px.data(), uLong(px.size()), 9);
    packed.resize(size);
    const std::string s = std::to_string(side);
    return std::string("\x1b_Ga=") + action + ",f=32,o=z,q=2,s=" + s + ",v=" + s + ",i=" + std::to_string(id) + ";" +
           b64(packed) + "\x1b\\";
}

std::string pngImage(std::uint32_t side, int id) {
    const auto px = pixels(side);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = side;
    image.height = side;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, px.data(), 0, nullptr);
    std::vector<unsigned char> out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, px.data(), 0, nullptr);
    out.resize(size);
    return "\x1b_Ga=T,f=100,q=2,i=" + std::to_string(id) + ";" + b64(out) + "\x1b\\";
}

// Raw pixels in one string near the longest the parser takes (64 MiB of base64).
std::string rawImage() {
    const auto px = pixels(3500);
    return "\x1b_Ga=T,f=32,q=2,s=3500,v=3500,i=1;" + b64(px) + "\x1b\\";
}

// Where the program leaves the pixels of its temporary-file image.
std::string temporaryFile() { return "/tmp/termio-images-" + std::to_string(::getpid()) + "-tty-graphics-protocol"; }

// Raw pixels (144 MB) in a temporary file the terminal reads and removes.
std::string temporaryFileImage() {
    const auto px = pixels(6000);
    const std::string file = temporaryFile();
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(px.data()), std::streamsize(px.size()));
    return "\x1b_Ga=T,f=32,t=t,q=2,s=6000,v=6000,i=1;" + b64({file.begin(), file.end()}) + "\x1b\\";
}

// An image of `side` x `side` RGB pixels (3 bytes each), zlib-compressed.
std::string zlibRgbImage(std::uint32_t side, int id) {
    const auto rgba = pixels(side);
    std::vector<unsigned char> px;
    px.reserve(rgba.size() / 4 * 3);
    for (std::size_t i = 0; i < rgba.size(); i += 4) px.insert(px.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    uLongf size = compressBound(uLong(px.size()));
    std::vector<unsigned char> packed(size);
    compress2(packed.data(), &size, px.data(), uLong(px.size()), 9);
    packed.resize(size);
    const std::string s = std::to_string(side);
    return "\x1b_Ga=T,f=24,o=z,q=2,s=" + s + ",v=" + s + ",i=" + std::to_string(id) + ";" + b64(packed) + "\x1b\\";
}

// A frame of 4000x4000 raw pixels (64 MB) in a temporary file, painted over image 1.
std::string temporaryFileFrame() {
    const auto px = pixels(4000, 0x80);
    const std::string file = temporaryFile();
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(px.data()), std::streamsize(px.size()));
    return "\x1b_Ga=f,f=32,t=t,q=2,s=4000,v=4000,i=1;" + b64({file.begin(), file.end()}) + "\x1b\\";
}

// Just under the longest string the parser takes (8 MiB with its zero byte).
std::string bigClipboard() {
    std::vector<unsigned char> text((8u << 20) / 4 * 3 - 16, 'a');
    return "\x1b]52;c;" + b64(text) + "\x1b\\";
}

// One 1x1 image placed `count` times without a placement id, at cycling cells (each placement
// one more for the store to hold), then `after`.
// Placements of image `id` at cycling cells (`keys` adds to each command, a parent say).
std::string placements(std::size_t count, int id, const std::string& keys = {}) {
    std::string s;
    for (std::size_t i = 0; i < count; ++i)
        s += "\x1b[" + std::to_string(i % 24 + 1) + ";" + std::to_string(i / 24 % 80 + 1) +
             "H\x1b_Ga=p,i=" + std::to_string(id) + keys + ",C=1,q=2\x1b\\";
    return s;
}

std::string placementStream(std::size_t count, const std::string& after = {}) {
    return "\x1b_Ga=t,f=24,s=1,v=1,i=1,q=2;/wAA\x1b\\" + placements(count, 1) + after;
}

// A screen's whole table of placements (65,536), then what looks over all of them.
constexpr std::size_t kFullTable = std::size_t(1) << 16;
std::string fullTable(const std::string& after) { return placementStream(kFullTable, after); }

// One placement of image 1 (p=7), and image 2 placed on it as the rest of a full table.
std::string childrenOfOne(const std::string& after) {
    return "\x1b_Ga=t,f=24,s=1,v=1,i=1,q=2;/wAA\x1b\\\x1b_Ga=p,i=1,p=7,C=1,q=2\x1b\\"
           "\x1b_Ga=t,f=24,s=1,v=1,i=2,q=2;/wAA\x1b\\" +
           placements(kFullTable - 1, 2, ",P=1,Q=7") + after;
}

struct Shape {
    const char* name;
    std::string (*bytes)();
};

const Shape shapes[] = {
    {"image_zlib_8000", [] { return zlibImage(8000, 1); }},
    {"image_png_8000", [] { return pngImage(8000, 1); }},
    // The same id again: the first image goes as the second comes.
    {"image_zlib_8000_twice", [] { return zlibImage(8000, 1) + zlibImage(8000, 1); }},
    {"four_images_2000",
     [] {
         std::string s;
         for (int i = 1; i <= 4; ++i) s += zlibImage(2000, i);
         return s;
     }},
    {"raw_rgba_3500", [] { return rawImage(); }},
    {"temporary_file_rgba_6000", [] { return temporaryFileImage(); }},
    // A second frame painted over the whole image.
    {"frame_zlib_4000", [] { return zlibImage(4000, 1) + zlibImage(4000, 1, "f"); }},
    // Translucent frames blended over frame 2, and onto a copy of it as frame 3.
    {"frame_over_frame_4000",
     [] { return zlibImage(4000, 1) + zlibImage(4000, 1, "f") + zlibImage(4000, 1, "f,r=2", 0x80); }},
    {"frame_on_copy_4000",
     [] { return zlibImage(4000, 1) + zlibImage(4000, 1, "f") + zlibImage(4000, 1, "f,c=2", 0x80); }},
    {"frame_temporary_file_4000", [] { return zlibImage(4000, 1) + temporaryFileFrame(); }},
    // A frame of an RGB image, which is widened to RGBA for it.
    {"frame_on_rgb_4000", [] { return zlibRgbImage(4000, 1) + zlibImage(4000, 1, "f"); }},
    // Half of an RGB image composed onto its other half, widened to RGBA for it.
    {"compose_on_rgb_4000", [] { return zlibRgbImage(4000, 1) + "\x1b_Ga=c,i=1,c=1,r=1,x=2000,w=2000,q=2\x1b\\"; }},
    // The whole of a translucent frame 1 blended onto frame 2.
    {"compose_frames_4000",
     [] { return zlibImage(4000, 1, "T", 0x80) + zlibImage(4000, 1, "f") + "\x1b_Ga=c,i=1,c=2,r=1,q=2\x1b\\"; }},
    // 256 MB of pixels let go of: deleted, and erased with the display.
    {"delete_image_8000", [] { return zlibImage(8000, 1) + "\x1b_Ga=d,d=I,i=1\x1b\\"; }},
    {"erase_image_8000", [] { return zlibImage(8000, 1) + "\x1b[2J"; }},
    {"osc52_8MiB", [] { return bigClipboard(); }},
    // Images of 256 MB each against the 320 MB limit: the memory held at the peak.
    {"four_images_8000_one_id",
     [] {
         std::string s;
         for (int i = 0; i < 4; ++i) s += zlibImage(8000, 1);
         return s;
     }},
    {"two_under_one_id_one_under_another", [] { return zlibImage(8000, 1) + zlibImage(8000, 1) + zlibImage(8000, 2); }},
    // A million placements of one image (the store holds its limit's worth, the oldest going),
    // and a delete-all after them.
    {"placements_1M", [] { return placementStream(1'000'000); }},
    {"delete_all_after_1M_placements", [] { return placementStream(1'000'000, "\x1b_Ga=d,d=A\x1b\\"); }},
    {"erase_after_1M_placements", [] { return placementStream(1'000'000, "\x1b[2J"); }},
    // A full table and then: line feeds at the foot of a scrolling region, and scrolls of it;
    // the rows scrolled into the scrollback and the scrollback erased; an image placed as often
    // evicted by one that needs its room; the parent of all the others deleted, or dropped as
    // the oldest before another placement on a parent.
    {"region_feeds_after_65536_placements",
     [] { return fullTable("\x1b[2;23r\x1b[23;1H" + std::string(2000, '\n') + "\x1b[r"); }},
    {"region_scrolls_after_65536_placements",
     [] {
         std::string s = "\x1b[2;23r";
         for (int i = 0; i < 500; ++i) s += "\x1b[2S\x1b[T";
         return fullTable(s + "\x1b[r");
     }},
    {"scrollback_erase_after_65536_placements",
     [] { return fullTable("\x1b[24;1H" + std::string(24, '\n') + "\x1b[3J"); }},
    {"evict_image_placed_65536_times",
     [] { return zlibImage(8000, 1, "t") + placements(kFullTable, 1) + zlibImage(8000, 2); }},
    {"delete_parent_of_65535", [] { return childrenOfOne("\x1b_Ga=d,d=i,i=1,p=7\x1b\\"); }},
    {"parent_placement_after_65535_orphans",
     [] { return childrenOfOne("\x1b_Ga=p,i=1,C=1,q=2\x1b\\\x1b_Ga=p,i=2,P=1,C=1,q=2\x1b\\"); }},
    // Placements on a parent named by its image alone (its lowest placement looked for), each
    // dropping the oldest of a full table; and a reset of the terminal with a full table.
    {"parent_placements_over_65536",
     [] { return fullTable("\x1b_Ga=t,f=24,s=1,v=1,i=2,q=2;/wAA\x1b\\" + placements(5000, 2, ",P=1")); }},
    // Column switches over a screen of lines that wrap at 80 columns and a full table: the
    // first switch's reflow carries every placement's pin, and its erase deletes them.
    {"column_switches_after_65536_placements",
     [] {
         std::string lines;
         for (int i = 0; i < 12; ++i) lines += std::string(150, char('a' + i)) + "\r\n";
         return lines + fullTable("\x1b[?40h\x1b[?3h\x1b[?3l\x1b[?3h\x1b[?3l");
     }},
    {"reset_after_65536_placements",
     [] {
         return fullTable(
             "\x1b"
             "c");
     }},
};

// The process's resident memory in MB.
double residentMb() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0, resident = 0;
    statm >> size >> resident;
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / 1e6;
}

void BM_LargePayloadsThroughPty(benchmark::State& state) {
    const Shape& shape = shapes[state.range(0)];
    state.SetLabel(shape.name);
    char tmpl[] = "/tmp/termio-images-XXXXXX";
    ::close(::mkstemp(tmpl));
    const std::string path = tmpl;
    {
        std::ofstream out(path, std::ios::binary);
        // Bracketed paste on at the end says the child's output is all through.
        out << shape.bytes() << "\x1b[?2004h";
    }
    const std::uintmax_t fileBytes = std::filesystem::file_size(path);
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    double holdMs = 0, keyMs = 0, totalMs = 0, peakMb = 0, limitMb = 0;
    bool finished = false;
    os::holdwatch::Hold longest;  // the longest hold itself, where the prober's wait may span several
    for (auto _ : state) {
        std::atomic<bool> done{false};
        double prober = 0, keys = 0, peak = 0;
        const double before = residentMb();
        const auto start = Clock::now();
        // A moment before the output, so that temporary files are let in first.
        bench::PtyRoad pty("sleep 0.2; cat " + path + "; sleep 30");
        {
            std::lock_guard lock(pty.road.state.mutex);
            pty.road.terminal.screen().kitty_images.image_options.temporary_file = true;
            limitMb = double(pty.road.terminal.screen().kitty_images.store.limit()) / 1e6;
        }
        os::holdwatch::start(5);
        std::thread probe([&] {
            while (!done) {
                const auto t0 = Clock::now();
                { std::lock_guard lock(pty.road.state.mutex); }
                prober = std::max(prober, ms(Clock::now() - t0));
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });
        std::thread ui([&] {
            while (!done) {
                const auto t0 = Clock::now();
                { std::lock_guard lock(pty.road.state.mutex); }
                keys = std::max(keys, ms(Clock::now() - t0));
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
        });
        // The app drains its mailbox, as the host would; the memory the road holds is sampled.
        std::thread host([&] {
            while (!done) {
                peak = std::max(peak, residentMb() - before);
                while (pty.road.mailbox.pop()) {}
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        finished = false;
        while (pty.started && Clock::now() - start < std::chrono::seconds(120)) {
            {
                std::lock_guard lock(pty.road.state.mutex);
                finished = pty.road.terminal.modes.is<Mode::bracketed_paste>();
            }
            if (finished) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        totalMs = ms(Clock::now() - start);
        done = true;
        probe.join();
        ui.join();
        host.join();
        longest = os::holdwatch::longestHold();
        os::holdwatch::stop();
        holdMs = prober, keyMs = keys, peakMb = peak;
    }
    std::filesystem::remove(path);
    std::filesystem::remove(temporaryFile());
    if (!finished) state.SkipWithError("the child's output did not come through");
    state.counters["hold_ms"] = holdMs;
    state.counters["key_wait_ms"] = keyMs;
    state.counters["held_ms"] = longest.wallMs;
    state.counters["held_cpu_ms"] = longest.cpuMs;
    state.counters["total_ms"] = totalMs;
    state.counters["input_kB"] = double(fileBytes) / 1e3;
    state.counters["peak_MB"] = peakMb;
    state.counters["limit_MB"] = limitMb;
}
BENCHMARK(BM_LargePayloadsThroughPty)
    ->DenseRange(0, std::int64_t(std::size(shapes)) - 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// A child placing one image as fast as it can for `seconds` (the million placements above
// again and again) while the prober takes the mutex: the placements the store holds, the most
// memory the process held beyond what it held before, the longest hold, and how long the
// terminal then takes to end (the io thread stopped, the terminal and its placements freed).
void BM_PlacementFlood(benchmark::State& state) {
    char tmpl[] = "/tmp/termio-images-XXXXXX";
    ::close(::mkstemp(tmpl));
    const std::string path = tmpl;
    std::ofstream(path, std::ios::binary) << placementStream(1'000'000);
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    double holdMs = 0, peakMb = 0, freeMs = 0;
    std::size_t held = 0;
    os::holdwatch::Hold longest;
    for (auto _ : state) {
        const double before = residentMb();
        auto pty = std::make_unique<bench::PtyRoad>("while :; do cat " + path + "; done");
        os::holdwatch::start(5);
        std::atomic<bool> done{false};
        std::thread probe([&] {
            while (!done) {
                const auto t0 = Clock::now();
                { std::lock_guard lock(pty->road.state.mutex); }
                holdMs = std::max(holdMs, ms(Clock::now() - t0));
                peakMb = std::max(peakMb, residentMb() - before);
                while (pty->road.mailbox.pop()) {}
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        std::this_thread::sleep_for(std::chrono::seconds(state.range(0)));
        done = true;
        probe.join();
        longest = os::holdwatch::longestHold();
        os::holdwatch::stop();
        {
            std::lock_guard lock(pty->road.state.mutex);
            held = pty->road.terminal.screen().kitty_images.store.placements().size();
        }
        const auto t0 = Clock::now();
        pty.reset();
        freeMs = ms(Clock::now() - t0);
    }
    std::filesystem::remove(path);
    state.counters["placements_held"] = double(held);
    state.counters["peak_MB"] = peakMb;
    state.counters["hold_ms"] = holdMs;
    state.counters["held_ms"] = longest.wallMs;
    state.counters["held_cpu_ms"] = longest.cpuMs;
    state.counters["free_ms"] = freeMs;
    if (longest.wallMs > 50)
        std::fprintf(stderr, "longest hold by %s (cpu %.1f ms):\n%s\n", longest.thread.c_str(), longest.cpuMs,
                     longest.stack.c_str());
}
BENCHMARK(BM_PlacementFlood)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Each payload again and again from a real child into a whole surface of 4000x3400 pixels,
// closed 20 times at random moments while keys are typed (in the middle of an image's job, a
// clipboard copy or an upload to the GPU): the close times (p50, p99), the longest call of
// the host thread, the longest wait for a new frame (`frame_gap_ms`: the goal is under 100 ms
// while any image arrives, since an image is prepared for the screen off the drawing thread and
// a frame never waits for it), and, with the image limit switched between two values every
// 100 ms (five closes after 4-6 s each), the longest configuration reload.
void BM_PayloadStreamCloses(benchmark::State& state) {
    const Shape& shape = shapes[state.range(0)];
    const bool reloads = state.range(1) != 0;
    state.SetLabel(std::string(shape.name) + (reloads ? " reloading" : ""));
    char tmpl[] = "/tmp/termio-images-XXXXXX";
    ::close(::mkstemp(tmpl));
    const std::string path = tmpl;
    std::ofstream(path, std::ios::binary) << shape.bytes();
    bench::SurfaceCloseFigures figures;
    for (auto _ : state) {
        bench::SurfaceCloseRun run;
        run.command = "/bin/sh -c 'while :; do cat " + path + "; done'";
        // Reloads run longer, so that frames after the first show how long an echo waits.
        if (reloads) {
            run.configs = {"image-storage-limit = 100000000\n", "image-storage-limit = 320000000\n"};
            run.closes = 5;
            run.earliest = std::chrono::milliseconds(4000);
            run.latest = std::chrono::milliseconds(6000);
        }
        figures = bench::closeSurfaces(run, std::uint32_t(state.range(0)) + 1);
    }
    std::filesystem::remove(path);
    state.counters["close_p50_ms"] = figures.closePercentile(50);
    state.counters["close_p99_ms"] = figures.closePercentile(99);
    state.counters["longest_call_ms"] = figures.longestCallMs;
    state.SetLabel(std::string(shape.name) + (reloads ? " reloading" : "") + " longest call: " + figures.longestCall);
    state.counters["frame_gap_ms"] = figures.longestFrameGapMs;
    if (reloads) state.counters["config_ms"] = figures.longestConfigMs;
}
void payloadCloseArgs(benchmark::internal::Benchmark* b) {
    for (std::int64_t shape = 0; shape < std::int64_t(std::size(shapes)); ++shape) b->Args({shape, 0});
    b->Args({0, 1});
    b->Args({1, 1});
}
BENCHMARK(BM_PayloadStreamCloses)->Apply(payloadCloseArgs)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The same payloads printed by a program in a tmux pane: a control-mode stream (one
// 512x512 pane, the viewer's commands taken as written) whose %output lines carry an image
// again and again, fed in reads of 64 KiB as from the pty, closed 20 times at random moments
// in the first 400 ms while a prober takes the mutex again and again: the close times (p50,
// p99) and the longest hold of the mutex, its wall time and its holder's CPU time. A pane
// image's job runs with the mutex let go, bounded by the image limit rather than by the pane
// work of one read: each image is decoded whole and the session still followed at the close
// (`following`, of 20).
std::string tmuxPaneLine(const std::string& image) {
    std::string line = "%output %0 ";
    for (const char ch : image) line += ch == '\x1b' ? "\\033" : ch == '\\' ? "\\134" : std::string(1, ch);
    return line + "\n";
}

std::string tmuxEnter() {
    std::string enter = "\x1bP1000p%begin 1 1 0\n%end 1 1 0\n%session-changed $1 s\n";
    enter += "%begin 1 1 1\n3.3a\n%end 1 1 1\n%begin 1 1 1\n$1 @0 512 512 914d,512x512,0,0,0\n%end 1 1 1\n";
    for (int i = 0; i < 5; ++i) enter += "%begin 1 1 1\n%end 1 1 1\n";  // captures and list-panes
    return enter;
}

const Shape paneShapes[] = {
    {"pane_zlib_8000", [] { return tmuxPaneLine(zlibImage(8000, 1)); }},
    {"pane_png_8000", [] { return tmuxPaneLine(pngImage(8000, 1)); }},
    {"pane_png_400", [] { return tmuxPaneLine(pngImage(400, 1)); }},
    // The same session with a line of text for the image: what the session costs without one.
    {"pane_text", [] { return tmuxPaneLine(std::string(4096, 'x')); }},
};

void BM_PaneImageCloses(benchmark::State& state) {
    const Shape& shape = paneShapes[state.range(0)];
    state.SetLabel(shape.name);
    const std::string line = shape.bytes();
    const std::string enter = tmuxEnter();
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::vector<double> closes;
    int following = 0;
    std::srand(7);
    os::holdwatch::Hold longest;  // after the session is set up: the lines' own
    for (auto _ : state) {
        for (int close = 0; close < 20; ++close) {
            bench::TerminalRoad road;
            road.termio->stream.handler.tmuxCommandsHandedOver = ~std::uint64_t(0);
            auto feed = [&](std::string_view bytes) {
                for (std::size_t at = 0; at < bytes.size() && !road.termio->outputStopped(); at += 65536) {
                    const auto piece = bytes.substr(at, 65536);
                    road.termio->processOutput({reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()});
                    while (auto m = road.queue.pop()) m->free();
                }
            };
            feed(enter);
            os::holdwatch::start(5);
            std::atomic<bool> done{false};
            std::thread reader([&] {
                while (!road.termio->outputStopped()) feed(line);
                done = true;
            });
            std::thread probe([&] {
                while (!done) {
                    { std::lock_guard lock(road.state.mutex); }
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
                }
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(std::rand() % 400));
            const auto t0 = Clock::now();
            road.termio->stopOutput();
            reader.join();
            closes.push_back(ms(Clock::now() - t0));
            probe.join();
            if (auto hold = os::holdwatch::longestHold(); hold.wallMs > longest.wallMs) longest = std::move(hold);
            os::holdwatch::stop();
            const auto& viewer = road.termio->stream.handler.tmuxViewer;
            following += viewer && viewer->state() == tmux::TmuxViewer::State::running ? 1 : 0;
        }
    }
    std::sort(closes.begin(), closes.end());
    state.counters["close_p50_ms"] = closes[closes.size() / 2];
    state.counters["close_p99_ms"] = closes.back();
    state.counters["hold_ms"] = longest.wallMs;
    state.counters["hold_cpu_ms"] = longest.cpuMs;
    state.counters["following"] = following;
    // Where its holder let go, for a hold worth looking at.
    if (longest.cpuMs > 50)
        std::fprintf(stderr, "%s: longest hold by %s:\n%s\n", shape.name, longest.thread.c_str(),
                     longest.stack.c_str());
}
BENCHMARK(BM_PaneImageCloses)
    ->DenseRange(0, std::int64_t(std::size(paneShapes)) - 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// One image from a real child onto a whole surface of 4000x3400 pixels while a key is typed
// every 50 ms (the tty echoes it), as the app's host drives a surface: the longest wait for a
// new frame (`frame_gap_ms`) and the time from each key to the next new frame (`echo_p50_ms`,
// `echo_max_ms`), from the first frame over 12 s (the child's output ends within them), and
// from each key to its echo in the terminal (`parsed_max_ms`) and to the first new frame
// after that (`drawn_p50_ms`, `drawn_max_ms`). The goal is under 100 ms for each while the image arrives: an image is
// prepared for the screen off the drawing thread, a frame never waits for it, and the text
// after an image is parsed while the image decodes.
// The 'a's in the given rows of the active area (all rows of the screen without them).
std::size_t echoesIn(quorrel_surface_t s, std::optional<std::uint32_t> row) {
    const std::uint32_t columns = quorrel_surface_size(s).columns;
    if (columns == 0) return 0;
    const quorrel_selection_s rows =
        row ? quorrel_selection_s{{QUORREL_POINT_ACTIVE, QUORREL_POINT_COORD_EXACT, 0, *row},
                                  {QUORREL_POINT_ACTIVE, QUORREL_POINT_COORD_EXACT, columns - 1, *row},
                                  false}
            : quorrel_selection_s{{QUORREL_POINT_SCREEN, QUORREL_POINT_COORD_TOP_LEFT, 0, 0},
                                  {QUORREL_POINT_SCREEN, QUORREL_POINT_COORD_BOTTOM_RIGHT, 0, 0},
                                  false};
    quorrel_text_s t{};
    if (!quorrel_surface_read_text(s, rows, &t)) return 0;
    const auto n = std::size_t(std::count(t.text, t.text + t.text_len, 'a'));
    quorrel_surface_free_text(s, &t);
    return n;
}

// The keys echoed so far: the 'a's in the terminal's text (an image's payload is never shown).
// The whole screen is read only when the cursor changes rows; otherwise only the cursor's row,
// so that the count holds the terminal's lock for a moment, not for a 4000x3400 screen a poll.
struct EchoCounter {
    std::optional<std::uint32_t> row;
    std::size_t elsewhere = 0;  // the 'a's outside the cursor's row

    std::size_t count(quorrel_surface_t s) {
        double x = 0, y = 0, width = 0, height = 0;
        quorrel_surface_ime_point(s, &x, &y, &width, &height);
        // The point is below the cursor's cell; the padding above the grid is under a cell.
        const auto now = height > 0 ? std::uint32_t(std::max(0.0, std::floor(y / height) - 1)) : 0u;
        if (row != now) {
            // Read again if the row changed meanwhile: the two counts must see the same screen.
            for (int tries = 0; tries < 3; ++tries) {
                const std::size_t before = echoesIn(s, now), all = echoesIn(s, std::nullopt);
                if (echoesIn(s, now) != before) continue;
                elsewhere = all - std::min(all, before);
                break;
            }
            row = now;
        }
        return elsewhere + echoesIn(s, now);
    }
};

void BM_FramesWhileImagesArrive(benchmark::State& state) {
    using namespace bench::surfaceclose;
    const Shape& shape = shapes[state.range(0)];
    state.SetLabel(shape.name);
    char tmpl[] = "/tmp/termio-images-XXXXXX";
    ::close(::mkstemp(tmpl));
    const std::string path = tmpl;
    std::ofstream(path, std::ios::binary) << shape.bytes();
    static const int initialised = quorrel_init(0, nullptr);
    (void)initialised;
    double gapMs = 0, echoP50 = 0, echoMax = 0, drawnP50 = 0, drawnMax = 0, parsedMax = 0;
    for (auto _ : state) {
        quorrel_runtime_callbacks_s cb{};
        cb.wakeup = [](void*) {};
        cb.action = [](quorrel_app_t, quorrel_target_s, quorrel_action_s) { return false; };
        quorrel_config_t config = configOf("shell-integration = none\n");
        quorrel_app_t app = quorrel_app_new(&cb, config);
        quorrel_config_free(config);
        quorrel_surface_config_s o = quorrel_surface_config_new();
        o.platform_tag = QUORREL_PLATFORM_MACOS;
        o.platform.view = &gapMs;  // a host view: any address the host recognises
        const std::string command = "/bin/sh -c 'sleep 0.5; cat " + path + "; sleep 30'";
        o.command = command.c_str();
        quorrel_surface_t s = quorrel_surface_new(app, &o);
        if (!s) {
            state.SkipWithError("no surface");
            quorrel_app_free(app);
            break;
        }
        quorrel_surface_set_size(s, 4000, 3400);
        quorrel_surface_set_focus(s, true);
        quorrel_surface_set_occlusion(s, true);
        const quorrel_input_key_s press{QUORREL_INPUT_PRESS, QUORREL_MODS_NONE, QUORREL_MODS_NONE, 38, "a", 'a', false};
        const quorrel_input_key_s release{
            QUORREL_INPUT_RELEASE, QUORREL_MODS_NONE, QUORREL_MODS_NONE, 38, nullptr, 'a', false};
        std::vector<double> echoes, drawn, parsed;
        std::vector<Clock::time_point> waiting;  // keys no new frame followed yet
        std::vector<Clock::time_point> keys;     // every key, in order
        std::size_t echoed = 0;                  // keys whose echo is in the terminal
        std::vector<std::size_t> undrawn;        // of those, keys no new frame showed yet
        std::optional<Clock::time_point> lastFrame;
        std::uint64_t held = 0;
        EchoCounter echoCount;
        const auto start = Clock::now();
        auto nextKey = start + std::chrono::milliseconds(500);
        while (Clock::now() - start < std::chrono::seconds(12)) {
            quorrel_app_tick(app);
            if (echoed < keys.size())
                for (const std::size_t n = std::min(echoCount.count(s), keys.size()); echoed < n; ++echoed) {
                    parsed.push_back(msSince(keys[echoed]));
                    undrawn.push_back(echoed);
                }
            quorrel_frame_s f{};
            if (quorrel_surface_frame(s, &f)) {
                if (f.serial != held) {
                    held = f.serial;
                    for (const std::size_t key : undrawn) drawn.push_back(msSince(keys[key]));
                    undrawn.clear();
                    if (lastFrame) gapMs = std::max(gapMs, msSince(*lastFrame));
                    lastFrame = Clock::now();
                    for (const auto& key : waiting) echoes.push_back(msSince(key));
                    waiting.clear();
                }
                quorrel_frame_free(&f);
            }
            if (Clock::now() >= nextKey) {
                quorrel_surface_key(s, press);
                quorrel_surface_key(s, release);
                quorrel_surface_refresh(s);
                quorrel_surface_draw(s);
                if (lastFrame) waiting.push_back(Clock::now());
                keys.push_back(Clock::now());
                nextKey += std::chrono::milliseconds(50);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // A key no frame followed waited until the end.
        for (const auto& key : waiting) echoes.push_back(msSince(key));
        for (std::size_t key = echoed; key < keys.size(); ++key) {
            parsed.push_back(msSince(keys[key]));
            undrawn.push_back(key);
        }
        for (const std::size_t key : undrawn) drawn.push_back(msSince(keys[key]));
        quorrel_surface_free(s);
        quorrel_app_tick(app);
        quorrel_app_free(app);
        std::sort(echoes.begin(), echoes.end());
        if (!echoes.empty()) echoP50 = echoes[echoes.size() / 2], echoMax = echoes.back();
        std::sort(drawn.begin(), drawn.end());
        if (!drawn.empty()) drawnP50 = drawn[drawn.size() / 2], drawnMax = drawn.back();
        if (!parsed.empty()) parsedMax = *std::max_element(parsed.begin(), parsed.end());
    }
    std::filesystem::remove(path);
    state.counters["frame_gap_ms"] = gapMs;
    state.counters["echo_p50_ms"] = echoP50;
    state.counters["echo_max_ms"] = echoMax;
    state.counters["drawn_p50_ms"] = drawnP50;
    state.counters["drawn_max_ms"] = drawnMax;
    state.counters["parsed_max_ms"] = parsedMax;
}
BENCHMARK(BM_FramesWhileImagesArrive)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
