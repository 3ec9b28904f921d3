// The options a terminal view builds its core surface with, and the grid it reads back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorrel::view {

struct TerminalSurfaceOptions {
    // argv run directly by the core, no shell in between; empty runs the configured command.
    std::vector<std::string> argv;
    std::optional<float> fontSize;
    std::optional<std::string> workingDirectory;
    std::vector<std::pair<std::string, std::string>> environment;
    bool waitAfterCommand = false;
    double resizeThrottleMilliseconds = 0;

    // Equal in everything that needs a new surface (the throttle does not).
    bool isEquivalent(const TerminalSurfaceOptions& o) const {
        return argv == o.argv && fontSize == o.fontSize && workingDirectory == o.workingDirectory &&
               environment == o.environment && waitAfterCommand == o.waitAfterCommand;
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
