// Terminal settings as an ordered list of typed commands, each one line of the core's
// configuration ("key = value"), with chainable modifiers and a builder.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorrel::view {

enum class TerminalCursorStyle { block, bar, underline };
std::string_view text(TerminalCursorStyle style);
// Exactly "block", "bar" or "underline".
std::optional<TerminalCursorStyle> cursorStyleFrom(std::string_view text);

enum class TerminalColorScheme { light, dark };

// `value` rounded to at most `maxFractionDigits` digits, trailing zeros dropped, a full stop as
// the separator and no grouping: 14 -> "14", 0.12345 (3) -> "0.123".
std::string configLiteral(double value, int maxFractionDigits);

struct TerminalConfigCommand {
    enum class Kind {
        fontFamily,
        fontSize,
        fontThicken,
        fontThickenStrength,
        cursorStyle,
        cursorStyleBlink,
        cursorColor,
        cursorText,
        cursorOpacity,
        background,
        foreground,
        selectionBackground,
        selectionForeground,
        boldColor,
        palette,
        minimumContrast,
        backgroundOpacity,
        backgroundBlur,
        windowPaddingX,
        windowPaddingY,
        custom,
    };
    Kind kind = Kind::custom;
    std::string text;   // strings; the key of `custom`
    std::string value;  // the colour of `palette`, the value of `custom`
    double number = 0;  // floating-point payloads (a font size keeps its float value exactly)
    std::int64_t integer = 0;
    bool flag = false;
    TerminalCursorStyle style = TerminalCursorStyle::block;

    bool operator==(const TerminalConfigCommand&) const = default;
    // One line without a line feed; string payloads are written as given.
    std::string renderedLine() const;
};

class TerminalConfiguration {
public:
    class Builder;
    TerminalConfiguration() = default;
    explicit TerminalConfiguration(const std::function<void(Builder&)>& configure);
    TerminalConfiguration(const TerminalConfiguration& startingFrom, const std::function<void(Builder&)>& configure);

    // cursor-style block, blinking, font size 14, thickened.
    static const TerminalConfiguration& defaults();
    static const TerminalConfiguration& alabaster();  // the default light colours
    static const TerminalConfiguration& afterglow();  // the default dark colours

    const std::vector<TerminalConfigCommand>& commands() const { return commands_; }
    bool operator==(const TerminalConfiguration&) const = default;
    // Every command's line, in order, joined by line feeds; no final line feed.
    std::string rendered() const;
    std::vector<std::string> lines() const;

    TerminalConfiguration appending(TerminalConfigCommand command) const;
    TerminalConfiguration fontFamily(std::string family) const;
    TerminalConfiguration fontSize(float points) const;
    TerminalConfiguration fontThicken(bool on) const;
    TerminalConfiguration fontThickenStrength(std::int64_t strength) const;
    TerminalConfiguration cursorStyle(TerminalCursorStyle style) const;
    TerminalConfiguration cursorStyleBlink(bool on) const;
    TerminalConfiguration cursorColor(std::string color) const;
    TerminalConfiguration cursorText(std::string color) const;
    TerminalConfiguration cursorOpacity(double opacity) const;
    TerminalConfiguration background(std::string color) const;
    TerminalConfiguration foreground(std::string color) const;
    TerminalConfiguration selectionBackground(std::string color) const;
    TerminalConfiguration selectionForeground(std::string color) const;
    TerminalConfiguration boldColor(std::string color) const;
    TerminalConfiguration palette(std::int64_t index, std::string color) const;
    TerminalConfiguration minimumContrast(double ratio) const;
    TerminalConfiguration backgroundOpacity(double opacity) const;
    TerminalConfiguration backgroundBlur(std::int64_t radius) const;
    TerminalConfiguration windowPaddingX(std::int64_t points) const;
    TerminalConfiguration windowPaddingY(std::int64_t points) const;
    TerminalConfiguration custom(std::string key, std::string value) const;

private:
    std::vector<TerminalConfigCommand> commands_;
};

// Appends in place; one method per command kind.
class TerminalConfiguration::Builder {
public:
    std::vector<TerminalConfigCommand> commands;

    Builder& withFontFamily(std::string family);
    Builder& withFontSize(float points);
    Builder& withFontThicken(bool on);
    Builder& withFontThickenStrength(std::int64_t strength);
    Builder& withCursorStyle(TerminalCursorStyle style);
    Builder& withCursorStyleBlink(bool on);
    Builder& withCursorColor(std::string color);
    Builder& withCursorText(std::string color);
    Builder& withCursorOpacity(double opacity);
    Builder& withBackground(std::string color);
    Builder& withForeground(std::string color);
    Builder& withSelectionBackground(std::string color);
    Builder& withSelectionForeground(std::string color);
    Builder& withBoldColor(std::string color);
    Builder& withPalette(std::int64_t index, std::string color);
    Builder& withMinimumContrast(double ratio);
    Builder& withBackgroundOpacity(double opacity);
    Builder& withBackgroundBlur(std::int64_t radius);
    Builder& withWindowPaddingX(std::int64_t points);
    Builder& withWindowPaddingY(std::int64_t points);
    Builder& withCustom(std::string key, std::string value);
};

// The light and the dark colour settings of a terminal.
struct TerminalTheme {
    TerminalConfiguration light;
    TerminalConfiguration dark;
    bool operator==(const TerminalTheme&) const = default;
    // alabaster and afterglow.
    static const TerminalTheme& defaults();
    const TerminalConfiguration& side(TerminalColorScheme scheme) const {
        return scheme == TerminalColorScheme::dark ? dark : light;
    }
};

// Base text, then settings, then the chosen theme side, one block after another.
struct QuorrelConfigRenderer {
    static std::string render(std::string_view baseContents, const TerminalConfiguration& configuration,
                              const TerminalConfiguration& theme);
};

}  // namespace quorrel::view
