/*
 * Keeps the failure names in one macro list and expands it twice, into the enumerators of
 * ConfigError and into the switch that turns a value into its text, so a new entry reaches both.
 * Functions with nothing to return on success use Result, and fail builds its error side.
 */
#pragma once
// Named failures of the configuration: parsers, loaders and finalization
// return these as values; loaders turn most of them into diagnostics.

#include <cstdint>
#include <expected>
#include <string_view>

namespace quorrel::config {

// clang-format off
#define QUORREL_CONFIG_ERRORS(X)     \
    X(ValueRequired)                 \
    X(InvalidField)                  \
    X(InvalidValue)                  \
    X(NotImplemented)                \
    X(OutOfMemory)                   \
    X(InvalidFormat)                 \
    X(InvalidAction)                 \
    X(Overflow)                      \
    X(MissingUnit)                   \
    X(TooManyArguments)              \
    X(UnclosedQuote)                 \
    X(UnfinishedEscape)              \
    X(IllegalEscape)                 \
    X(InvalidString)                 \
    X(Utf8CannotEncodeSurrogateHalf) \
    X(FileNotFound)                  \
    X(FileIsEmpty)                   \
    X(FileOpenFailed)                \
    X(NotAFile)                      \
    X(WriteFailed)                   \
    X(ReadFailed)                    \
    X(BufferTooSmall)                \
    X(HomeDetectionFailed)           \
    X(AccessDenied)                  \
    X(NotDir)                        \
    X(NameTooLong)                   \
    X(SymLinkLoop)                   \
    X(Unexpected)
// clang-format on

enum class ConfigError : std::uint8_t {
#define QUORREL_CONFIG_ERROR_ENUM(id) id,
    QUORREL_CONFIG_ERRORS(QUORREL_CONFIG_ERROR_ENUM)
#undef QUORREL_CONFIG_ERROR_ENUM
};

constexpr std::string_view errorName(ConfigError e) noexcept {
    switch (e) {
#define QUORREL_CONFIG_ERROR_NAME(id) \
    case ConfigError::id: return #id;
        // Each entry becomes a case returning its own identifier, so FileNotFound gives
        // "FileNotFound".
        QUORREL_CONFIG_ERRORS(QUORREL_CONFIG_ERROR_NAME)
#undef QUORREL_CONFIG_ERROR_NAME
    }
    // Reached only by a number outside the list, which then reads the same as the Unexpected
    // entry.
    return "Unexpected";
}

using Result = std::expected<void, ConfigError>;

// The result converts to a std::expected of any value type with this error type, so functions that
// return a value can use it too.
inline std::unexpected<ConfigError> fail(ConfigError e) { return std::unexpected(e); }

}  // namespace quorrel::config
