#pragma once
// Vector UTF-8 decoding and base64, exported with the C calling convention so
// every part of the core (and the embedding interface) shares one copy.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

extern "C" {

// Decodes UTF-8 up to the first ESC into code points (one U+FFFD per maximal
// subpart of ill-formed input). An incomplete but valid character at the very
// end is held back: neither decoded nor counted as consumed. `output` has room
// for `len` entries. Returns the number of bytes consumed.
std::size_t quorrel_simd_decode_utf8_until_control_seq(const std::uint8_t* input, std::size_t len,
                                                       std::uint32_t* output, std::size_t* out_count);

// The most bytes that decoding `len` bytes of base64 text can produce.
std::size_t quorrel_simd_base64_max_length(const std::uint8_t* input, std::size_t len);

// Decodes standard base64 into `output` (room for the max length above).
// Returns the number of bytes written, or -1 when the input is not valid.
std::ptrdiff_t quorrel_simd_base64_decode(const std::uint8_t* input, std::size_t len, std::uint8_t* output);
}

namespace quorrel::simd {

// The same base64 decoding over text that comes in pieces: each piece is
// decoded as it comes (into room for 3/4 of its length, plus 3), the rules
// for the end are applied at the end. Output may overlap the piece's input
// from its start (room for the larger of the two), whatever was carried.
struct Base64Stream {
    std::uint32_t acc = 0;
    std::size_t chars = 0;  // alphabet characters seen
    std::size_t padding = 0;
    bool bad = false;

    // The bytes written.
    std::size_t feed(const std::uint8_t* input, std::size_t len, std::uint8_t* output) noexcept;
    // The last 0-2 bytes, or -1 when the whole text was not valid.
    std::ptrdiff_t finish(std::uint8_t* output) noexcept;
};

// Length of the maximal subpart of an ill-formed sequence at the start of
// `bytes` (or the length of the well-formed character there).
std::size_t maximalSubpart(const std::uint8_t* bytes, std::size_t n) noexcept;

// Converts UTF-8 to code points, one U+FFFD per maximal subpart; returns the
// number written to `out` (room for n entries).
std::size_t convertWithReplacement(const std::uint8_t* in, std::size_t n, std::uint32_t* out) noexcept;

// Index of the last ESC, if any.
std::optional<std::size_t> lastIndexOfEsc(std::span<const std::uint8_t> bytes) noexcept;

// Index of the first byte below 0x20 (the end of an OSC payload run), or size.
std::size_t indexOfControl(std::span<const std::uint8_t> bytes) noexcept;

// Index of the first ESC, CAN, SUB or byte 0x80 and above (the end of an APC
// payload run), or size.
std::size_t indexOfApcStop(std::span<const std::uint8_t> bytes) noexcept;

// Index of the first ESC, CAN, SUB or DEL (the end of a DCS data run), or size.
std::size_t indexOfDcsStop(std::span<const std::uint8_t> bytes) noexcept;

// Index of the first code point that is not printable (C0 or C1), or size.
std::size_t indexOfNonPrintable(std::span<const std::uint32_t> cps) noexcept;

// The name of the vector target chosen at run time, for benchmarks.
const char* targetName() noexcept;

}  // namespace quorrel::simd
