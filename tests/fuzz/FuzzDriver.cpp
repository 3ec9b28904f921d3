/*
 * Feeds byte inputs to the target function in Options and keeps the one in progress reachable, so
 * that a death can save it to disk. With file arguments, run() replays those files and stops
 * there. Without them it runs the seeds unchanged, then mutates entries of a pool until the time
 * budget is spent. runOne() publishes the current input through globals that writeCurrentInput()
 * reads, so the crash path and handlers have to be set up before the first input runs.
 */
#include "FuzzDriver.h"

#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace tolvane_fuzz {
namespace {

// What runs now, for the death report. Plain globals: the report runs inside
// a signal handler or the sanitizer's death callback.
const std::uint8_t* gInput = nullptr;
std::size_t gInputSize = 0;
char gCrashPath[4096] = {};

void writeCurrentInput() {
    // gInput is null between inputs, so a death outside the target writes no file.
    if (!gInput || gCrashPath[0] == 0) return;
    const int fd = ::open(gCrashPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    std::size_t done = 0;
    // write() may take only part of the buffer, so the loop goes on from the first unwritten byte
    // and gives up on an error.
    while (done < gInputSize) {
        const ssize_t n = ::write(fd, gInput + done, gInputSize - done);
        if (n <= 0) break;
        done += std::size_t(n);
    }
    ::close(fd);
    // Raw write() to stderr is used because stdio isn't async-signal-safe. The minus one drops the
    // terminating NUL.
    static const char note[] = "\nfuzz: the failing input was written to ";
    (void)!::write(2, note, sizeof note - 1);
    (void)!::write(2, gCrashPath, std::strlen(gCrashPath));
    (void)!::write(2, "\n", 1);
}

void onSignal(int sig) {
    writeCurrentInput();
    // With the default action restored, the raised signal ends the process as that signal would
    // have, so the parent still sees the real cause. Without the reset, the handler would be
    // entered again.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

double envNumber(const char* name, double fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    char* end = nullptr;
    const double d = std::strtod(v, &end);
    // The whole text must parse: "20" gives 20, while "20s" leaves end at the "s" and yields the
    // fallback.
    return end && *end == 0 ? d : fallback;
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void runOne(const Options& o, const std::vector<std::uint8_t>& input) {
    // The globals borrow the vector's memory, so the input must stay alive and unchanged until the
    // target returns.
    gInput = input.data();
    gInputSize = input.size();
    o.target(input);
    gInput = nullptr;
}

class Mutator {
public:
    Mutator(const Options& o, std::uint32_t seed) : o_(o), rng_(seed) {}

    // Returns 0 for n == 0 to avoid a modulo by zero, so callers must rule out an empty container
    // before using the result as an index.
    std::size_t below(std::size_t n) { return n ? std::size_t(rng_() % n) : 0; }

    void mutate(std::vector<std::uint8_t>& b, const std::vector<std::vector<std::uint8_t>>& pool) {
        const int rounds = 1 + int(below(8));
        for (int r = 0; r < rounds; ++r) step(b, pool);
        // The limit is applied once after all rounds, so single steps may overshoot it.
        if (b.size() > o_.maxLength) b.resize(o_.maxLength);
    }

private:
    void insert(std::vector<std::uint8_t>& b, std::string_view s) {
        // The +1 makes the end a valid position and lets an empty buffer take an insertion at 0.
        const std::size_t at = below(b.size() + 1);
        b.insert(b.begin() + std::ptrdiff_t(at), s.begin(), s.end());
    }

    void step(std::vector<std::uint8_t>& b, const std::vector<std::vector<std::uint8_t>>& pool) {
        static constexpr std::string_view numbers[] = {"0",
                                                       "1",
                                                       "-1",
                                                       "255",
                                                       "256",
                                                       "65535",
                                                       "65536",
                                                       "2147483647",
                                                       "-2147483648",
                                                       "4294967296",
                                                       "18446744073709551616",
                                                       "1e308",
                                                       "nan"};
        switch (below(9)) {
        case 0:
            if (!b.empty()) b[below(b.size())] ^= std::uint8_t(1u << below(8));
            break;
        case 1:
            if (!b.empty()) b[below(b.size())] = std::uint8_t(rng_());
            break;
        case 2: {
            std::string s(1 + below(8), '\0');
            for (char& c : s) c = char(rng_());
            insert(b, s);
            break;
        }
        // Two of the nine cases share this step, which doubles the odds of a dictionary word.
        case 3:
        case 4:
            if (!o_.dictionary.empty()) insert(b, o_.dictionary[below(o_.dictionary.size())]);
            break;
        case 5:
            if (!b.empty()) {
                const std::size_t at = below(b.size());
                // Keeps the range inside the buffer: with 10 bytes and at = 7, n is 1 to 3, so at
                // + n never passes 10.
                const std::size_t n = 1 + below(std::min<std::size_t>(b.size() - at, 64));
                b.erase(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at + n));
            }
            break;
        case 6:
            if (!b.empty()) {
                const std::size_t at = below(b.size());
                const std::size_t n = 1 + below(std::min<std::size_t>(b.size() - at, 256));
                // Copied out first, since inserting a range of a vector into itself is not
                // allowed.
                const std::string copy(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at + n));
                insert(b, copy);
            }
            break;
        case 7: insert(b, numbers[below(std::size(numbers))]); break;
        case 8:
            if (!pool.empty()) {
                const auto& other = pool[below(pool.size())];
                const std::size_t from = below(other.size() + 1);
                // Splices a prefix of b onto a suffix of another entry: keeping 4 bytes and adding
                // a 6-byte entry from offset 2 gives 8 bytes. The caller's b must not be an
                // element of the pool.
                b.resize(below(b.size() + 1));
                b.insert(b.end(), other.begin() + std::ptrdiff_t(from), other.end());
            }
            break;
        }
    }

    // Held by reference, so the Options must outlive the Mutator.
    const Options& o_;
    std::mt19937 rng_;
};

}  // namespace

int run(const Options& o, int argc, char** argv) {
    const std::filesystem::path crashDir =
        std::getenv("TOLVANE_FUZZ_CRASH_DIR") ? std::getenv("TOLVANE_FUZZ_CRASH_DIR") : std::filesystem::current_path();
    // Formatted up front so the death path only has to read a finished string.
    std::snprintf(gCrashPath, sizeof gCrashPath, "%s/crash-%s", crashDir.c_str(), o.name);
    __sanitizer_set_death_callback(writeCurrentInput);
    for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) std::signal(sig, onSignal);

    if (argc > 1) {
        for (int i = 1; i < argc; ++i) runOne(o, readFile(argv[i]));
        std::printf("%s: ran %d input(s)\n", o.name, argc - 1);
        return 0;
    }

    std::vector<std::vector<std::uint8_t>> seeds;
    if (const char* dir = std::getenv("TOLVANE_FUZZ_SEEDS"); dir && std::filesystem::is_directory(dir)) {
        std::vector<std::filesystem::path> files;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.is_regular_file()) files.push_back(e.path());
        std::sort(files.begin(), files.end());  // the same order everywhere, for one seed's same run
        for (const auto& f : files) seeds.push_back(readFile(f));
    }
    // One empty input guarantees a non-empty pool, which the indexing in the loop relies on.
    if (seeds.empty()) seeds.emplace_back();
    for (const auto& s : seeds) runOne(o, s);

    const double budget = envNumber("TOLVANE_FUZZ_SECONDS", 20);
    const auto seed = std::uint32_t(envNumber("TOLVANE_FUZZ_SEED", 1));
    Mutator m(o, seed);
    // Mutants join a small pool, so changes can build on each other.
    std::vector<std::vector<std::uint8_t>> pool = seeds;
    // With 3 seeds the limit is 67: slots 0 to 2 keep the seeds for the whole run, and slots 3 to
    // 66 hold mutants.
    const std::size_t poolLimit = seeds.size() + 64;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(budget);
    std::uint64_t runs = 0;
    std::vector<std::uint8_t> input;
    // The clock is checked only between inputs, so a slow target can run past the budget, and the
    // number of runs varies even with a fixed seed.
    while (std::chrono::steady_clock::now() < end) {
        // A copy, so mutation leaves the pool entry intact and never aliases the entry it splices
        // from.
        input = pool[m.below(pool.size())];
        m.mutate(input, pool);
        runOne(o, input);
        ++runs;
        // Every mutant is kept, whatever the target did with it. Once the pool is full, each new
        // one replaces a random mutant slot.
        if (pool.size() < poolLimit) pool.push_back(input);
        else pool[seeds.size() + m.below(poolLimit - seeds.size())] = input;
    }
    std::printf("%s: %zu seed(s), %llu mutated input(s) in %.0f s, seed %u\n", o.name, seeds.size(),
                static_cast<unsigned long long>(runs), budget, seed);
    return 0;
}

}  // namespace tolvane_fuzz
