/*
 * Builds terminal settings by value: the setters leave the object they are called on untouched and
 * return a copy with one key and value added at the end, so calls chain and the result must be
 * kept. lines() renders the pairs in the order they were added; setting a key twice gives two
 * lines.
 */
#include "Tolvane/DesignSystem/TerminalConfiguration.h"

namespace tolvane {

TerminalConfiguration TerminalConfiguration::appending(std::string key, std::string value) const {
    TerminalConfiguration copy = *this;
    copy.settings_.emplace_back(std::move(key), std::move(value));
    return copy;
}

TerminalConfiguration TerminalConfiguration::background(std::string color) const {
    return appending("background", std::move(color));
}

TerminalConfiguration TerminalConfiguration::foreground(std::string color) const {
    return appending("foreground", std::move(color));
}

TerminalConfiguration TerminalConfiguration::cursorColor(std::string color) const {
    return appending("cursor-color", std::move(color));
}

TerminalConfiguration TerminalConfiguration::selectionBackground(std::string color) const {
    return appending("selection-background", std::move(color));
}

TerminalConfiguration TerminalConfiguration::selectionForeground(std::string color) const {
    return appending("selection-foreground", std::move(color));
}

// The index travels inside the value, so index 4 with "#112233" becomes the line "palette =
// 4=#112233".
TerminalConfiguration TerminalConfiguration::palette(int index, std::string color) const {
    // std::to_string of an int is locale-independent.
    return appending("palette", std::to_string(index) + "=" + std::move(color));
}

std::vector<std::string> TerminalConfiguration::lines() const {
    std::vector<std::string> out;
    out.reserve(settings_.size());
    for (const auto& [key, value] : settings_) out.push_back(key + " = " + value);
    return out;
}

}  // namespace tolvane
