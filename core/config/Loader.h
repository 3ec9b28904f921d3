#pragma once
// Argument sources for the configuration's argument loop: replayed steps of
// a record, and the lines of a configuration file.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/Config.h"

namespace quorrel::config {

class Config::ReplayIterator {
public:
    ReplayIterator(Config& target, std::span<const ConfigReplayStep> steps) : target_(&target), steps_(steps) {}
    // The next argument, running expand and diagnostic steps on the way.
    std::optional<std::string_view> next();

private:
    Config* target_;
    std::span<const ConfigReplayStep> steps_;
    std::size_t index_ = 0;
};

class Config::LineIterator {
public:
    static constexpr std::size_t lineCapacity = 4096;  // "--" and at most 4094 bytes of text
    static constexpr std::size_t readBufferSize = 2048;

    // Reads lines from an open file descriptor (not owned).
    LineIterator(int fd, std::string_view path) : fd_(fd), path_(path) {}

    // The next line as an argument ("--key=value"), or nothing at the end.
    std::optional<std::string_view> next();
    // Skips a UTF-8 byte order mark at the very start; true when there was one.
    bool skipByteOrderMark();

    std::string_view path() const { return path_; }
    std::uint64_t lineNumber() const { return line_; }
    // Numbers of the lines skipped as too long since the last call.
    std::vector<std::uint64_t> takeOverlongLines();
    bool readFailed() const { return readFailed_; }

private:
    int readByte();
    int fd_;
    std::string_view path_;
    std::uint64_t line_ = 0;
    std::array<char, lineCapacity> lineBuf_{'-', '-'};
    std::array<char, readBufferSize> readBuf_{};
    std::size_t readPos_ = 0;
    std::size_t readLen_ = 0;
    bool eof_ = false;
    bool readFailed_ = false;
    std::vector<std::uint64_t> overlong_;
};

// Opens a configuration file: a regular file of at least one byte, or
// FileNotFound, NotAFile, FileIsEmpty, FileOpenFailed.
namespace ConfigFile {
std::expected<int, ConfigError> open(std::string_view path);
}

// POSIX directory name: "/etc/x/config" gives "/etc/x", "/config" gives "/",
// "config" gives "".
std::string_view dirName(std::string_view path);

// Retired keys and values: true when the handler took the value over.
bool compatibilityHandler(Config& config, std::string_view key, OptText value);

}  // namespace quorrel::config
