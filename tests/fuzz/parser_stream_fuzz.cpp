// libFuzzer target: arbitrary bytes, in arbitrary chunks, through the stream
// with the recording handler; the chunked result must equal the byte-at-a-time
// result. Not part of the build or of CI. Build and run by hand from the
// repository root:
//
//   clang++ -std=c++2b -g -O1 -fsanitize=fuzzer,address,undefined -Icore -Itests tests/fuzz/parser_stream_fuzz.cpp
//   core/terminal/parser/*.cpp core/os/Log.cpp core/os/LogSites.cpp $(pkg-config --cflags --libs libhwy) -o
//   /tmp/parser_stream_fuzz && /tmp/parser_stream_fuzz -max_len=4096
//
// That needs a clang whose C++23 support covers std::expected and variants of
// non-copyable types with libstdc++ 12 (clang 16 or later; Debian 12's clang 14
// cannot). Without one, the same check runs on random inputs with g++:
//
//   g++ -std=c++23 -g -O1 -fsanitize=address,undefined -DPARSER_FUZZ_STANDALONE -Icore -Itests
//   tests/fuzz/parser_stream_fuzz.cpp core/terminal/parser/*.cpp core/os/Log.cpp core/os/LogSites.cpp $(pkg-config
//   --cflags --libs libhwy) -o /tmp/parser_stream_fuzz && /tmp/parser_stream_fuzz 100000

#include <cstdlib>
#include <random>
#include <vector>

#include "core/terminal/parser/ParserTestSupport.h"

using namespace quorrel;
using namespace quorrel::testing;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte chooses the chunk length.
    const std::size_t chunk = 1 + data[0] % 64;
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);

    RecordingStream chunked(std::pmr::new_delete_resource());
    chunked.pending.emplace(std::pmr::new_delete_resource(), 256);
    for (std::size_t at = 0; at < bytes.size(); at += chunk)
        chunked.nextSlice(bytes.subspan(at, std::min(chunk, bytes.size() - at)));

    RecordingStream single(std::pmr::new_delete_resource());
    single.nextBytewise(bytes);
    if (chunked.handler.events != single.handler.events) std::abort();
    return 0;
}

#ifdef PARSER_FUZZ_STANDALONE
int main(int argc, char** argv) {
    const long rounds = argc > 1 ? std::atol(argv[1]) : 10000;
    std::mt19937 rng(argc > 2 ? unsigned(std::atol(argv[2])) : 1u);
    static const std::uint8_t hot[] = {0x1B, '[',  ']',  'P',  '_',  ';',  ':',  '?',  '0',  '9',  'm',  0x07, 0x18,
                                       0x1A, 0x9B, 0x9C, 0x9D, 0x90, 0xC2, 0x85, 0xE2, 0x82, 0xF0, 0x9F, 0xFF, '\\'};
    std::vector<std::uint8_t> buf;
    for (long r = 0; r < rounds; ++r) {
        buf.resize(1 + rng() % 600);
        for (auto& b : buf) b = rng() % 2 ? hot[rng() % sizeof hot] : std::uint8_t(rng());
        LLVMFuzzerTestOneInput(buf.data(), buf.size());
    }
    return 0;
}
#endif
