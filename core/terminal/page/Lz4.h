#pragma once
// The LZ4 block format: compressor and decompressor for idle pages.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

namespace quorrel::lz4 {

enum class Error : std::uint8_t { OutputTooSmall, InputTooLarge, TruncatedInput, InvalidOffset, OutputSizeMismatch };

constexpr std::string_view errorName(Error e) noexcept {
    switch (e) {
    case Error::OutputTooSmall: return "OutputTooSmall";
    case Error::InputTooLarge: return "InputTooLarge";
    case Error::TruncatedInput: return "TruncatedInput";
    case Error::InvalidOffset: return "InvalidOffset";
    case Error::OutputSizeMismatch: return "OutputSizeMismatch";
    }
    return "Unexpected";
}

inline constexpr std::size_t maxInputSize = 0x7E000000;
inline constexpr std::size_t hashEntries = 4096;

// Compresses `input` into at most `output.size()` bytes; `table` is scratch.
std::expected<std::size_t, Error> compressBlock(std::span<const std::byte> input, std::span<std::byte> output,
                                                std::uint32_t (&table)[hashEntries]) noexcept;
// Decodes into exactly `output.size()` bytes.
std::expected<void, Error> decompressBlock(std::span<const std::byte> input, std::span<std::byte> output) noexcept;

}  // namespace quorrel::lz4
