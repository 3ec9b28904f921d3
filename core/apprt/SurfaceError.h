/*
 * Lists the ways a surface can fail as a one-byte enum and maps each to its text with a switch
 * that also works at compile time. The texts match the enumerators letter for letter, so a new
 * error needs both an enumerator and a case.
 */
#pragma once
// The errors of making and running a surface.

#include <cstdint>
#include <string_view>

namespace quorrel::apprt {

enum class SurfaceError : std::uint8_t {
    InvalidEnumTag,
    NSViewMustBeSet,
    UIViewMustBeSet,
    HostManagedWriteRequired,
    OutOfMemory,
    NoSpaceLeft,
    SystemResources,
    Unexpected,
    FontError,
    TerminalError,
    ExecError,
    UnsafePaste,
    UnauthorizedPaste,
    UnsafeOSC8Link,
    OpenRefused,
    InvalidUtf8,
};

// Without a default case, compilers can warn about an enumerator that has none. The last return
// serves a value cast from outside the list, such as 16 where the enumerators run from 0 to 15.
constexpr std::string_view errorName(SurfaceError e) noexcept {
    switch (e) {
    case SurfaceError::InvalidEnumTag: return "InvalidEnumTag";
    case SurfaceError::NSViewMustBeSet: return "NSViewMustBeSet";
    case SurfaceError::UIViewMustBeSet: return "UIViewMustBeSet";
    case SurfaceError::HostManagedWriteRequired: return "HostManagedWriteRequired";
    case SurfaceError::OutOfMemory: return "OutOfMemory";
    case SurfaceError::NoSpaceLeft: return "NoSpaceLeft";
    case SurfaceError::SystemResources: return "SystemResources";
    case SurfaceError::Unexpected: return "Unexpected";
    case SurfaceError::FontError: return "FontError";
    case SurfaceError::TerminalError: return "TerminalError";
    case SurfaceError::ExecError: return "ExecError";
    case SurfaceError::UnsafePaste: return "UnsafePaste";
    case SurfaceError::UnauthorizedPaste: return "UnauthorizedPaste";
    case SurfaceError::UnsafeOSC8Link: return "UnsafeOSC8Link";
    case SurfaceError::OpenRefused: return "OpenRefused";
    case SurfaceError::InvalidUtf8: return "InvalidUtf8";
    }
    return "Unexpected";
}

}  // namespace quorrel::apprt
