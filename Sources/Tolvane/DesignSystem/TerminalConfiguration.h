#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tolvane {

// Settings for the terminal core's configuration file, in order. Every modifier returns a copy
// with one more setting at the end; the settings render as "key = value" lines.
class TerminalConfiguration {
public:
    TerminalConfiguration() = default;

    TerminalConfiguration background(std::string color) const;
    TerminalConfiguration foreground(std::string color) const;
    TerminalConfiguration cursorColor(std::string color) const;
    TerminalConfiguration selectionBackground(std::string color) const;
    TerminalConfiguration selectionForeground(std::string color) const;
    TerminalConfiguration palette(int index, std::string color) const;

    const std::vector<std::pair<std::string, std::string>>& settings() const { return settings_; }
    // One configuration line per setting, in order.
    std::vector<std::string> lines() const;

private:
    TerminalConfiguration appending(std::string key, std::string value) const;

    std::vector<std::pair<std::string, std::string>> settings_;
};

}  // namespace tolvane
