// Terminal throughput through the full path (stream parser, dispatch,
// printing into pages) at 200x50, beside libvterm on the same bytes in the
// same run. Four kinds of output, generated here, fed in 64 KiB chunks like
// pty reads, under three scrollback configurations; MB/s, the ratio to
// libvterm and page faults per MB for each, and a check that both screens
// show the same text afterwards. Times are CPU time of this process. Then links: 100,000 links without `id=`
// against the same with ids (a link must cost the same whatever came before).
//
// TOLVANE_BENCH_MB sets the output per kind (default 32). For profiling one case,
// TOLVANE_BENCH_KIND and TOLVANE_BENCH_CONFIG keep only the kinds and configurations whose names
// contain them (the libvterm column, the screen check and links are then left out).
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <memory_resource>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/parser/Stream.h"
#include "terminal/screen/Terminal.h"

#ifdef TOLVANE_HAVE_LIBVTERM
#include <vterm.h>
#endif

namespace {

using namespace quorrel;

constexpr std::uint16_t kCols = 200, kRows = 50;
constexpr std::size_t kChunk = 64 * 1024;

// ---- output generators ----

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::string asciiLines(std::size_t bytes, std::mt19937& rng) {
    std::string out;
    while (out.size() < bytes) {
        const std::size_t len = rng() % kCols;
        for (std::size_t i = 0; i < len; ++i) out += char(' ' + rng() % 95);
        out += "\r\n";
    }
    return out;
}

std::string colouredCells(std::size_t bytes, std::mt19937& rng) {
    std::string out;
    std::size_t col = 0;
    while (out.size() < bytes) {
        out += "\x1b[38;5;" + std::to_string(rng() % 256) + ";48;2;" + std::to_string(rng() % 256) + ";" +
               std::to_string(rng() % 256) + ";" + std::to_string(rng() % 256) + "m";
        out += char('A' + rng() % 26);
        if (++col == kCols) {
            out += "\x1b[m\r\n";
            col = 0;
        }
    }
    return out + "\x1b[m";
}

std::string positionedText(std::size_t bytes, std::mt19937& rng) {
    static const char* words[] = {"ok", "file.cpp", "12%", "done", "[====>    ]", "ERROR", "main", "x"};
    std::string out;
    while (out.size() < bytes) {
        out += "\x1b[" + std::to_string(1 + rng() % kRows) + ";" + std::to_string(1 + rng() % (kCols - 12)) + "H";
        out += words[rng() % std::size(words)];
    }
    return out;
}

std::string wideAndCombining(std::size_t bytes, std::mt19937& rng) {
    std::string out;
    std::size_t col = 0;
    while (out.size() < bytes) {
        const unsigned pick = rng() % 10;
        if (pick < 6) {
            appendUtf8(out, char32_t(0x4E00 + rng() % 0x5000));  // CJK, two cells
            col += 2;
        } else if (pick < 8) {
            appendUtf8(out, char32_t(0x1F600 + rng() % 0x40));  // emoji, two cells
            col += 2;
        } else {
            out += char('a' + rng() % 26);
            appendUtf8(out, char32_t(0x0300 + rng() % 0x30));  // a combining mark
            ++col;
        }
        if (col + 2 > kCols) {
            out += "\r\n";
            col = 0;
        }
    }
    return out;
}

struct Kind {
    const char* name;
    std::string (*make)(std::size_t, std::mt19937&);
};
const Kind kKinds[] = {{"ASCII lines", asciiLines},
                       {"256-colour fg, RGB bg per cell", colouredCells},
                       {"cursor positioning, short text", positionedText},
                       {"CJK, emoji, combining marks", wideAndCombining}};

// ---- the two terminals ----

struct Config {
    const char* name;
    std::optional<std::uint64_t> rows, bytes;
};
const Config kConfigs[] = {{"1000-row limit", 1000, std::nullopt},
                           {"2 MB limit", std::nullopt, 2'000'000},
                           {"default (50 MB)", std::nullopt, 50'000'000}};

struct Core {
    Terminal terminal;
    Stream<TerminalStreamHandler> stream{std::pmr::get_default_resource()};

    explicit Core(const Config& c) {
        Terminal::Options o;
        o.cols = kCols;
        o.rows = kRows;
        o.max_scrollback_rows = c.rows;
        o.max_scrollback_bytes = c.bytes;
        if (!terminal.init({}, std::pmr::get_default_resource(), o)) std::abort();
        stream.handler.terminal = &terminal;
    }
    void feed(std::span<const std::uint8_t> b) { stream.nextSlice(b); }

    std::string row(std::uint16_t y) {
        std::string out;
        for (std::uint16_t x = 0; x < kCols; ++x) {
            const auto pin = terminal.screen().pages.pin(Point::active(x, y));
            if (!pin) break;
            const Cell& c = *pin->cellPtr();
            if (c.wide() == Wide::spacer_tail || c.wide() == Wide::spacer_head) continue;
            const std::uint32_t cp = c.codepoint();
            appendUtf8(out, cp ? char32_t(cp) : U' ');
            if (c.hasGrapheme())
                if (auto g = pin->node->page().lookupGrapheme(&c))
                    for (std::uint32_t m : *g) appendUtf8(out, char32_t(m));
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();
        return out;
    }
};

#ifdef TOLVANE_HAVE_LIBVTERM
struct Peer {
    VTerm* vt;
    VTermScreen* screen;
    Peer() : vt(vterm_new(kRows, kCols)) {
        vterm_set_utf8(vt, 1);
        screen = vterm_obtain_screen(vt);
        vterm_screen_reset(screen, 1);
    }
    ~Peer() { vterm_free(vt); }
    void feed(std::span<const std::uint8_t> b) {
        vterm_input_write(vt, reinterpret_cast<const char*>(b.data()), b.size());
    }
    std::string row(std::uint16_t y) {
        std::string out;
        for (int x = 0; x < kCols;) {
            VTermScreenCell cell;
            vterm_screen_get_cell(screen, VTermPos{y, x}, &cell);
            if (cell.chars[0] == 0 || cell.chars[0] == 0xFFFFFFFF) out += ' ';
            for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] && cell.chars[i] != 0xFFFFFFFF; ++i)
                appendUtf8(out, char32_t(cell.chars[i]));
            x += std::max<int>(1, cell.width);
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();
        return out;
    }
};
#endif

std::uint64_t faults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return std::uint64_t(u.ru_minflt + u.ru_majflt);
}

// Time this process spent on a CPU, in user and system mode (page faults included): on a loaded
// machine the wall clock would also count the time other programs held the CPU.
double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

struct Measure {
    double mbPerSecond = 0;
    double faultsPerMb = 0;
};

// The best of two runs, each on a fresh terminal made outside the timing.
template <class Make>
Measure measure(const std::string& bytes, Make make) {
    Measure best;
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const double mb = double(bytes.size()) / 1e6;
    for (int run = 0; run < 2; ++run) {
        auto t = make();
        const std::uint64_t f0 = faults();
        const double t0 = cpuSeconds();
        for (std::size_t at = 0; at < bytes.size(); at += kChunk)
            t->feed(std::span(p + at, std::min(kChunk, bytes.size() - at)));
        const double s = cpuSeconds() - t0;
        const double f = double(faults() - f0) / mb;
        if (mb / s > best.mbPerSecond) best = {mb / s, f};
    }
    return best;
}

template <class A, class B>
void compareScreens(A& a, B& b, const char* kind) {
    for (std::uint16_t y = 0; y < kRows; ++y) {
        const std::string ra = a.row(y), rb = b.row(y);
        if (ra == rb) continue;
        // Shown from a little before the first difference, on a character boundary.
        std::size_t at =
            std::mismatch(ra.begin(), ra.begin() + std::min(ra.size(), rb.size()), rb.begin()).first - ra.begin();
        at = at > 12 ? at - 12 : 0;
        while (at > 0 && (std::uint8_t(ra[at]) & 0xC0) == 0x80) --at;
        std::printf("  !! %s: screens differ in row %u from byte %zu: core \"%s\" libvterm \"%s\"\n", kind, unsigned(y),
                    at, ra.substr(at, 40).c_str(), rb.substr(at, 40).c_str());
        return;
    }
    std::printf("  %s: screens equal\n", kind);
}

// Whether `name` is kept by the filter in environment variable `var` (everything without one).
bool selected(const char* var, const char* name) {
    const char* only = std::getenv(var);
    return !only || std::string_view(name).find(only) != std::string_view::npos;
}
bool filtered() { return std::getenv("TOLVANE_BENCH_KIND") || std::getenv("TOLVANE_BENCH_CONFIG"); }

void throughput(std::size_t bytesPerKind) {
    std::printf("Full path at %ux%u, %zu MB per kind, MB/s (page faults per MB)\n\n", kCols, kRows, bytesPerKind >> 20);
    std::printf("%-34s", "output");
    for (const Config& c : kConfigs) std::printf(" | %-22s", c.name);
#ifdef TOLVANE_HAVE_LIBVTERM
    std::printf(" | %-16s | core/libvterm", "libvterm");
#endif
    std::printf("\n");
    std::vector<std::string> checks;
    for (const Kind& k : kKinds) {
        if (!selected("TOLVANE_BENCH_KIND", k.name)) continue;
        std::mt19937 rng(7);
        const std::string bytes = k.make(bytesPerKind, rng);
        std::printf("%-34s", k.name);
        double worst = 1e300;
        for (const Config& c : kConfigs) {
            if (!selected("TOLVANE_BENCH_KIND", k.name) || !selected("TOLVANE_BENCH_CONFIG", c.name)) {
                std::printf(" | %-22s", "-");
                continue;
            }
            const Measure m = measure(bytes, [&] { return std::make_unique<Core>(c); });
            worst = std::min(worst, m.mbPerSecond);
            std::printf(" | %7.1f (%8.1f)    ", m.mbPerSecond, m.faultsPerMb);
        }
#ifdef TOLVANE_HAVE_LIBVTERM
        if (filtered()) {
            std::printf("\n");
            continue;
        }
        const Measure peer = measure(bytes, [] { return std::make_unique<Peer>(); });
        std::printf(" | %6.1f (%6.1f) | %.2fx (slowest config)", peer.mbPerSecond, peer.faultsPerMb,
                    worst / peer.mbPerSecond);
#endif
        std::printf("\n");
        std::fflush(stdout);
    }
#ifdef TOLVANE_HAVE_LIBVTERM
    if (filtered()) return;
    std::printf("\nScreens after each kind (default configuration):\n");
    for (const Kind& k : kKinds) {
        std::mt19937 rng(7);
        const std::string bytes = k.make(std::min<std::size_t>(bytesPerKind, 4 << 20), rng);
        Core core(kConfigs[2]);
        Peer peer;
        const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
        // Chunks end on a character boundary here: libvterm shows a character split across two
        // writes as two replacement characters.
        for (std::size_t at = 0, end; at < bytes.size(); at = end) {
            end = std::min(at + kChunk, bytes.size());
            while (end < bytes.size() && (std::uint8_t(bytes[end]) & 0xC0) == 0x80) --end;
            const auto chunk = std::span(p + at, end - at);
            core.feed(chunk);
            peer.feed(chunk);
        }
        compareScreens(core, peer, k.name);
    }
#endif
}

// ---- links ----

std::string links(bool ids) {
    std::string out;
    for (int i = 0; i < 100000; ++i) {
        const std::string n = std::to_string(i);
        out += "\x1b]8;";
        if (ids) out += "id=item" + n;
        out += ";file://host/home/user/project/src/file" + n + ".cpp\x1b\\file" + n + ".cpp\x1b]8;;\x1b\\\r\n";
    }
    return out;
}

void linkCosts() {
    std::printf("\n100,000 links, a link per line (ls --hyperlink), default configuration:\n");
    double seconds[2] = {};
    for (bool ids : {false, true}) {
        const std::string bytes = links(ids);
        const Measure m = measure(bytes, [] { return std::make_unique<Core>(kConfigs[2]); });
        seconds[ids] = double(bytes.size()) / 1e6 / m.mbPerSecond;
        std::printf("  %-10s %.3f s (%.1f MB/s)\n", ids ? "with ids" : "no ids", seconds[ids], m.mbPerSecond);
    }
    std::printf("  without ids / with ids: %.2fx (target at most 2x)\n", seconds[0] / seconds[1]);
}

}  // namespace

int main() {
    const char* env = std::getenv("TOLVANE_BENCH_MB");
    const std::size_t mb = env ? std::size_t(std::max(1, std::atoi(env))) : 32;
    throughput(mb << 20);
    if (!filtered()) linkCosts();
    return 0;
}
