// libFuzzer target: arbitrary bytes, in arbitrary chunks, through the stream
// with the recording handler; the chunked result must equal the byte-at-a-time
// result. Built with -DPARSER_FUZZ_STANDALONE it runs under the bounded
// mutation loop of FuzzDriver (CTest label `fuzz`). By hand with libFuzzer,
// from the repository root:
//
//   clang++ -std=c++2b -g -O1 -fsanitize=fuzzer,address,undefined -Icore -Itests tests/fuzz/parser_stream_fuzz.cpp
//   core/terminal/parser/*.cpp core/os/Log.cpp core/os/LogSites.cpp $(pkg-config --cflags --libs libhwy) -o
//   /tmp/parser_stream_fuzz && /tmp/parser_stream_fuzz -max_len=4096
//
// That needs a clang whose C++23 support covers std::expected and variants of
// non-copyable types with libstdc++ 12 (clang 16 or later; Debian 12's clang 14
// cannot).

#include <cstdlib>
#include <span>
#include <string_view>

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
#include "FuzzDriver.h"

namespace {
void fuzzParser(std::span<const std::uint8_t> input) { LLVMFuzzerTestOneInput(input.data(), input.size()); }

constexpr std::string_view kDictionary[] = {"\x1b",      "[",
                                            "]",         "P",
                                            "_",         ";",
                                            ":",         "?",
                                            "0",         "9",
                                            "m",         "\x07",
                                            "\x18",      "\x1a",
                                            "\x9b",      "\x9c",
                                            "\x9d",      "\x90",
                                            "\xc2",      "\x85",
                                            "\xe2\x82",  "\xf0\x9f",
                                            "\xff",      "\\",
                                            "\x1b]8;;",  "\x1b[38:2::1:2:3m",
                                            "\x1bP+q",   "\x1b_G",
                                            "\x1b]52;c;"};
}  // namespace

int main(int argc, char** argv) {
    return tolvane_fuzz::run({"parser_stream", fuzzParser, kDictionary, 4096}, argc, argv);
}
#endif
