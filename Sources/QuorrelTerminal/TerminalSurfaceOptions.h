// The options a terminal view builds its core surface with, and the grid it reads back.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorrel::view {

class InMemoryTerminalSession;

enum class TerminalSurfaceContext { window, split };

struct TerminalSurfaceOptions {
    // Set: the host feeds output and takes input (no child process).
    std::shared_ptr<InMemoryTerminalSession> inMemorySession;
    // argv run directly by the core, no shell in between (words with blanks go through
    // /bin/sh, each one quoted).
    std::vector<std::string> argv;
    // A command line the core runs through /bin/sh; used when `argv` is empty.
    std::optional<std::string> command;
    TerminalSurfaceContext context = TerminalSurfaceContext::window;
    std::optional<float> fontSize;
    std::optional<std::string> workingDirectory;
    std::vector<std::pair<std::string, std::string>> environment;
    // Whether the surface stays open after the command ends; none keeps the configured
    // `wait-after-command`.
    std::optional<bool> waitAfterCommand;
    double resizeThrottleMilliseconds = 0;

    // Equal in everything that needs a new surface (the throttle does not).
    bool isEquivalent(const TerminalSurfaceOptions& o) const {
        return inMemorySession == o.inMemorySession && argv == o.argv && command == o.command && context == o.context &&
               fontSize == o.fontSize && workingDirectory == o.workingDirectory && environment == o.environment &&
               waitAfterCommand == o.waitAfterCommand;
    }
};

struct TerminalGridMetrics {
    std::uint16_t columns = 0;
    std::uint16_t rows = 0;
    std::uint32_t widthPx = 0;
    std::uint32_t heightPx = 0;
    std::uint32_t cellWidthPx = 0;
    std::uint32_t cellHeightPx = 0;
    bool operator==(const TerminalGridMetrics&) const = default;
};

struct TerminalViewportMetrics {
    TerminalGridMetrics grid;
    double scale = 1;
    bool operator==(const TerminalViewportMetrics&) const = default;
};

}  // namespace quorrel::view
