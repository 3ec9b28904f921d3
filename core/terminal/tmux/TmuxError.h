/*
 * Names the errors that the reply and layout parsers return, and maps each one to a fixed text
 * through a constexpr switch.
 */
#pragma once
// Why a tmux reply or layout could not be used.

#include <cstdint>
#include <string_view>

namespace quorrel::tmux {

// OutOfMemory also covers input refused for passing a fixed limit, such as too many windows.
enum class TmuxError : std::uint8_t {
    OutOfMemory,
    SyntaxError,
    ChecksumMismatch,
    MissingEntry,
    ExtraEntry,
    FormatError,
};

constexpr std::string_view errorName(TmuxError e) noexcept {
    switch (e) {
    case TmuxError::OutOfMemory: return "OutOfMemory";
    case TmuxError::SyntaxError: return "SyntaxError";
    case TmuxError::ChecksumMismatch: return "ChecksumMismatch";
    case TmuxError::MissingEntry: return "MissingEntry";
    case TmuxError::ExtraEntry: return "ExtraEntry";
    case TmuxError::FormatError: return "FormatError";
    }
    return "SyntaxError";
}

}  // namespace quorrel::tmux
