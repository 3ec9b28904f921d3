/*
 * Gives the io side one set of errors: termioError narrows an os Error into it, and errorName
 * turns a value into the name that errorScreenText shows. Neither allocates, so both still work
 * after OutOfMemory.
 */
#pragma once
// The errors of the io session's backend, thread and writes.

#include <cstdint>
#include <string_view>

#include "os/Error.h"

namespace quorrel {

enum class TermioError : std::uint8_t {
    OutOfMemory,
    NoSpaceLeft,
    WriteFailed,
    OpenptyFailed,
    InputNotFound,
    InputFailed,
    FileTooBig,
    SystemResources,
    Unexpected,
    IoctlFailed,
    InvalidUtf8,
    ProcessFdQuotaExceeded,
    SystemFdQuotaExceeded,
};

// The view points at a string literal, so it stays valid for the whole run.
constexpr std::string_view errorName(TermioError e) noexcept {
    switch (e) {
    case TermioError::OutOfMemory: return "OutOfMemory";
    case TermioError::NoSpaceLeft: return "NoSpaceLeft";
    case TermioError::WriteFailed: return "WriteFailed";
    case TermioError::OpenptyFailed: return "OpenptyFailed";
    case TermioError::InputNotFound: return "InputNotFound";
    case TermioError::InputFailed: return "InputFailed";
    case TermioError::FileTooBig: return "FileTooBig";
    case TermioError::SystemResources: return "SystemResources";
    case TermioError::Unexpected: return "Unexpected";
    case TermioError::IoctlFailed: return "IoctlFailed";
    case TermioError::InvalidUtf8: return "InvalidUtf8";
    case TermioError::ProcessFdQuotaExceeded: return "ProcessFdQuotaExceeded";
    case TermioError::SystemFdQuotaExceeded: return "SystemFdQuotaExceeded";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "Unexpected";
}

constexpr TermioError termioError(Error e) noexcept {
    switch (e) {
    case Error::OutOfMemory: return TermioError::OutOfMemory;
    case Error::NoSpaceLeft: return TermioError::NoSpaceLeft;
    case Error::SystemResources: return TermioError::SystemResources;
    // Every os error not listed above loses its identity here, so a new one needs its own case to
    // be told apart later.
    default: return TermioError::Unexpected;
    }
}

}  // namespace quorrel
