#pragma once
// A bounded, seeded mutation loop shared by the fuzz targets. The seeds and
// every input that ever failed (tests/fixtures/fuzz/<target>/) run first;
// then mutations of them run until the time budget is spent. An input that
// brings the process down is written out so that it can join the seeds.
//
// Environment: TOLVANE_FUZZ_SECONDS (budget, default 20), TOLVANE_FUZZ_SEED
// (the random seed, default 1), TOLVANE_FUZZ_SEEDS (the seed folder, set by
// CTest), TOLVANE_FUZZ_CRASH_DIR (where a failing input goes, default the
// current folder). Files named on the command line run alone, to reproduce.

#include <cstdint>
#include <span>
#include <string_view>

namespace tolvane_fuzz {

using Target = void (*)(std::span<const std::uint8_t> input);

struct Options {
    const char* name = "fuzz";
    Target target = nullptr;
    // Tokens that mutations splice in: the grammar's keywords and delimiters.
    std::span<const std::string_view> dictionary;
    std::size_t maxLength = 4096;
};

int run(const Options& options, int argc, char** argv);

// Reads the input front to back for targets that build structure from it;
// past the end every read gives zero.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> input) : input_(input) {}
    bool done() const { return at_ >= input_.size(); }
    std::uint8_t byte() { return done() ? 0 : input_[at_++]; }
    std::uint16_t u16() { return std::uint16_t(byte() | (byte() << 8)); }
    std::uint32_t u32() { return std::uint32_t(u16()) | (std::uint32_t(u16()) << 16); }
    bool flag() { return byte() & 1; }
    // Up to `max` bytes (at most what is left).
    std::span<const std::uint8_t> bytes(std::size_t max) {
        const std::size_t n = std::min(max, input_.size() - std::min(at_, input_.size()));
        const auto out = input_.subspan(at_, n);
        at_ += n;
        return out;
    }
    std::string_view text(std::size_t max) {
        const auto b = bytes(max);
        return {reinterpret_cast<const char*>(b.data()), b.size()};
    }
    std::span<const std::uint8_t> rest() { return bytes(input_.size()); }

private:
    std::span<const std::uint8_t> input_;
    std::size_t at_ = 0;
};

}  // namespace tolvane_fuzz
