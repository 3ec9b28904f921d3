#pragma once
// Error values shared by the core's runtime helpers.
//
// Any error enum in the core can be logged: give it an `errorName(E)` function
// in its own namespace (found by argument-dependent lookup) returning the
// value's name, and `log::ErrorValue` accepts it.

#include <cstdint>
#include <expected>
#include <new>
#include <string_view>

namespace quorrel {

enum class Error : std::uint8_t {
    OutOfMemory,
    OutOfSpace,
    NoSpaceLeft,
    BufferTooSmall,
    NoHomeDir,
    SystemResources,
    Unexpected,
    InvalidArgument,
    FileNotFound,
    AccessDenied,
    InvalidValue,
};

constexpr std::string_view errorName(Error e) noexcept {
    switch (e) {
    case Error::OutOfMemory: return "OutOfMemory";
    case Error::OutOfSpace: return "OutOfSpace";
    case Error::NoSpaceLeft: return "NoSpaceLeft";
    case Error::BufferTooSmall: return "BufferTooSmall";
    case Error::NoHomeDir: return "NoHomeDir";
    case Error::SystemResources: return "SystemResources";
    case Error::Unexpected: return "Unexpected";
    case Error::InvalidArgument: return "InvalidArgument";
    case Error::FileNotFound: return "FileNotFound";
    case Error::AccessDenied: return "AccessDenied";
    case Error::InvalidValue: return "InvalidValue";
    }
    return "Unexpected";
}

// Runs `f`; an allocation failure inside it becomes OutOfMemory.
template <class F>
std::expected<void, Error> catchOutOfMemory(F&& f) noexcept {
    try {
        f();
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::OutOfMemory);
    }
    return {};
}

}  // namespace quorrel
