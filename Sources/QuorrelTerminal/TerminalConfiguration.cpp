/*
 * Holds terminal settings as a list of typed commands and turns them into the text the core reads.
 * Both the chainable modifiers and the builder make commands through the same small helpers, so
 * either way of writing a setting yields equal commands. Rendering walks the list in order, picks
 * each key by its kind and formats the payload field that belongs to that kind. The renderer at
 * the end stacks a base text, the settings and one theme side into a single text. Nothing here
 * checks a key or a colour; strings are carried as given until their line is written.
 */
#include "QuorrelTerminal/TerminalConfiguration.h"

#include <array>
#include <cmath>

#include "QuorrelTerminal/TerminalDebugLog.h"

namespace quorrel::view {

namespace {

using Kind = TerminalConfigCommand::Kind;

// Fields a helper does not set keep their defaults. Equality compares every field, so two commands
// of the same kind and payload are equal however they were made.
TerminalConfigCommand textCommand(Kind kind, std::string text) {
    TerminalConfigCommand c{.kind = kind};
    c.text = std::move(text);
    return c;
}
TerminalConfigCommand numberCommand(Kind kind, double number) { return {.kind = kind, .number = number}; }
TerminalConfigCommand integerCommand(Kind kind, std::int64_t integer) { return {.kind = kind, .integer = integer}; }
TerminalConfigCommand flagCommand(Kind kind, bool flag) { return {.kind = kind, .flag = flag}; }
// The key goes in `text` and the value in `value`, which is where renderedLine() looks for the two
// halves of a custom entry.
TerminalConfigCommand pairCommand(Kind kind, std::string text, std::string value) {
    TerminalConfigCommand c{.kind = kind};
    c.text = std::move(text);
    c.value = std::move(value);
    return c;
}
TerminalConfigCommand styleCommand(TerminalCursorStyle style) { return {.kind = Kind::cursorStyle, .style = style}; }

// The key of every kind but `custom`, in the order of the kinds.
constexpr std::array<std::string_view, 20> configKeys{
    "font-family",          "font-size",          "font-thicken",     "font-thicken-strength",
    "cursor-style",         "cursor-style-blink", "cursor-color",     "cursor-text",
    "cursor-opacity",       "background",         "foreground",       "selection-background",
    "selection-foreground", "bold-color",         "palette",          "minimum-contrast",
    "background-opacity",   "background-blur",    "window-padding-x", "window-padding-y",
};

// Chooses the payload field by kind: a font size of 13.25 gives "13.25", a flag gives "true", and
// palette entry 1 gives "1=#AA3731". Kinds that carry plain text fall through to the default case,
// so a new kind with a number, integer or flag needs its own case here, or it would render its
// empty `text`.
std::string valueOf(const TerminalConfigCommand& c) {
    switch (c.kind) {
    case Kind::fontSize:
    case Kind::minimumContrast: return configLiteral(c.number, 2);
    case Kind::cursorOpacity:
    case Kind::backgroundOpacity: return configLiteral(c.number, 3);
    case Kind::fontThicken:
    case Kind::cursorStyleBlink: return c.flag ? "true" : "false";
    case Kind::fontThickenStrength:
    case Kind::backgroundBlur:
    case Kind::windowPaddingX:
    case Kind::windowPaddingY: return std::to_string(c.integer);
    case Kind::cursorStyle: return std::string(text(c.style));
    case Kind::palette: return std::to_string(c.integer) + "=" + c.value;
    case Kind::custom: return c.value;
    default: return c.text;
    }
}

// Builds one side of a theme from four named colours and sixteen palette entries, twenty commands
// in all. The strings are stored as they come, with or without a leading "#".
TerminalConfiguration paletteSet(const char* background, const char* foreground, const char* cursor,
                                 const char* selection, const std::array<const char*, 16>& palette) {
    TerminalConfiguration c = TerminalConfiguration()
                                  .background(background)
                                  .foreground(foreground)
                                  .cursorColor(cursor)
                                  .selectionBackground(selection);
    // palette() returns a changed copy and leaves its object alone, so the result has to be
    // assigned back. The array position becomes the palette index, 0 to 15.
    for (std::size_t i = 0; i < palette.size(); ++i) c = c.palette(static_cast<std::int64_t>(i), palette[i]);
    return c;
}

}  // namespace

// The words must match those cursorStyleFrom() accepts, so that a style written as text can be
// read back.
std::string_view text(TerminalCursorStyle style) {
    switch (style) {
    case TerminalCursorStyle::bar: return "bar";
    case TerminalCursorStyle::underline: return "underline";
    default: return "block";
    }
}

// Nothing is trimmed and case counts: "Bar" and an empty string both give no style, which leaves
// the choice of a fallback to the caller.
std::optional<TerminalCursorStyle> cursorStyleFrom(std::string_view text) {
    if (text == "block") return TerminalCursorStyle::block;
    if (text == "bar") return TerminalCursorStyle::bar;
    if (text == "underline") return TerminalCursorStyle::underline;
    return std::nullopt;
}

std::string configLiteral(double value, int maxFractionDigits) {
    // Infinity and NaN have no numeric form to write on a configuration line, so they become "0".
    if (!std::isfinite(value)) return "0";
    std::string s = TerminalDebugLog::fixed(value, maxFractionDigits);
    // Zeros may be dropped only after a decimal point; without this test "10" would shrink to "1".
    // With one, "14.00" becomes "14." and then loses the point as well.
    if (s.find('.') != std::string::npos) {
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.') s.pop_back();
    }
    // A small negative number can round to nothing: -0.001 at two digits is "-0.00", trimmed to
    // "-0", and is written without its sign.
    if (s == "-0") s = "0";
    return s;
}

namespace {
// A configuration entry is one line: a line break in a value (a font name typed with one, say)
// must not start a second entry.
std::string singleConfigLine(std::string line) {
    // Replaces control characters one for one with spaces, tabs included. The cast matters where
    // char is signed: the bytes of a non-ASCII UTF-8 name would be negative there, count as below
    // 0x20 and be blanked.
    for (char& ch : line)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) ch = ' ';
    return line;
}
}  // namespace

// The finished line is cleaned as a whole, so a line break in a custom key is caught as well as
// one in a value.
std::string TerminalConfigCommand::renderedLine() const {
    // Custom entries bring their own key and must leave before the table lookup: `custom` is the
    // kind after the last table entry, so its number, 20, is one past the final index, 19.
    if (kind == Kind::custom) return singleConfigLine(text + " = " + value);
    // The kind's number is the index into the key table. A kind added or moved in the enum needs
    // the same change in the table, with `custom` kept last, or settings would be written under
    // the wrong keys.
    return singleConfigLine(std::string(configKeys[static_cast<std::size_t>(kind)]) + " = " + valueOf(*this));
}

TerminalConfiguration::TerminalConfiguration(const std::function<void(Builder&)>& configure)
    : TerminalConfiguration(TerminalConfiguration(), configure) {}

// The callback works on a builder that starts with a copy of the given commands, so its additions
// come after them and `startingFrom` stays as it was. An empty callback gives a plain copy. The
// builder lives only for this call, so the callback must not keep the reference.
TerminalConfiguration::TerminalConfiguration(const TerminalConfiguration& startingFrom,
                                             const std::function<void(Builder&)>& configure) {
    Builder b;
    b.commands = startingFrom.commands_;
    if (configure) configure(b);
    commands_ = std::move(b.commands);
}

// Built on the first call and shared from then on; the modifiers return copies, so callers can
// extend the result without altering it for others.
const TerminalConfiguration& TerminalConfiguration::defaults() {
    static const TerminalConfiguration d = TerminalConfiguration()
                                               .cursorStyle(TerminalCursorStyle::block)
                                               .cursorStyleBlink(true)
                                               .fontSize(14)
                                               .fontThicken(true);
    return d;
}

const TerminalConfiguration& TerminalConfiguration::alabaster() {
    static const TerminalConfiguration c =
        paletteSet("F7F7F7", "000000", "007ACC", "C9D0D9",
                   {"#000000", "#AA3731", "#448C27", "#CB8800", "#325CC0", "#7A3E9D", "#0083B2", "#F7F7F7", "#777777",
                    "#F03E31", "#60CB00", "#FFBC5D", "#007ACC", "#E64CE6", "#00AACB", "#F7F7F7"});
    return c;
}

const TerminalConfiguration& TerminalConfiguration::afterglow() {
    static const TerminalConfiguration c =
        paletteSet("212121", "D0D0D0", "D0D0D0", "303030",
                   {"#151515", "#AC4142", "#7E8E50", "#E4B567", "#6C99BB", "#9F4E86", "#7DD5CF", "#D0D0D0", "#505050",
                    "#AC4142", "#7E8E50", "#E4B567", "#6C99BB", "#9F4E86", "#7DD5CF", "#F5F5F5"});
    return c;
}

// Calls the two colour functions instead of naming global objects, so both sides exist by the time
// they are copied here, whichever is asked for first.
const TerminalTheme& TerminalTheme::defaults() {
    static const TerminalTheme t{TerminalConfiguration::alabaster(), TerminalConfiguration::afterglow()};
    return t;
}

// Yields one string per command. Since no rendered line contains a line break, joining these with
// line feeds gives exactly the text of rendered().
std::vector<std::string> TerminalConfiguration::lines() const {
    std::vector<std::string> out;
    out.reserve(commands_.size());
    for (const auto& c : commands_) out.push_back(c.renderedLine());
    return out;
}

std::string TerminalConfiguration::rendered() const {
    std::string out;
    for (std::size_t i = 0; i < commands_.size(); ++i) {
        // The separator goes before every line but the first, so an empty list gives an empty
        // string, which the renderer below relies on to skip a block.
        if (i > 0) out += '\n';
        out += commands_[i].renderedLine();
    }
    return out;
}

// The object itself is unchanged, so shared sets such as defaults() can be the start of a chain.
// Earlier commands of the same kind are kept: fontSize(12).fontSize(14) renders two font-size
// lines, 12 first. Each call copies the whole list; the builder avoids that for long chains.
TerminalConfiguration TerminalConfiguration::appending(TerminalConfigCommand command) const {
    TerminalConfiguration copy = *this;
    copy.commands_.push_back(std::move(command));
    return copy;
}

// clang-format off
TerminalConfiguration TerminalConfiguration::fontFamily(std::string v) const { return appending(textCommand(Kind::fontFamily, std::move(v))); }
TerminalConfiguration TerminalConfiguration::fontSize(float v) const { return appending(numberCommand(Kind::fontSize, v)); }
TerminalConfiguration TerminalConfiguration::fontThicken(bool v) const { return appending(flagCommand(Kind::fontThicken, v)); }
TerminalConfiguration TerminalConfiguration::fontThickenStrength(std::int64_t v) const { return appending(integerCommand(Kind::fontThickenStrength, v)); }
TerminalConfiguration TerminalConfiguration::cursorStyle(TerminalCursorStyle v) const { return appending(styleCommand(v)); }
TerminalConfiguration TerminalConfiguration::cursorStyleBlink(bool v) const { return appending(flagCommand(Kind::cursorStyleBlink, v)); }
TerminalConfiguration TerminalConfiguration::cursorColor(std::string v) const { return appending(textCommand(Kind::cursorColor, std::move(v))); }
TerminalConfiguration TerminalConfiguration::cursorText(std::string v) const { return appending(textCommand(Kind::cursorText, std::move(v))); }
// The number is stored unrounded and rounded only when rendered, so 0.5 and 0.5001 are different
// commands that both write "0.5".
TerminalConfiguration TerminalConfiguration::cursorOpacity(double v) const { return appending(numberCommand(Kind::cursorOpacity, v)); }
TerminalConfiguration TerminalConfiguration::background(std::string v) const { return appending(textCommand(Kind::background, std::move(v))); }
TerminalConfiguration TerminalConfiguration::foreground(std::string v) const { return appending(textCommand(Kind::foreground, std::move(v))); }
TerminalConfiguration TerminalConfiguration::selectionBackground(std::string v) const { return appending(textCommand(Kind::selectionBackground, std::move(v))); }
TerminalConfiguration TerminalConfiguration::selectionForeground(std::string v) const { return appending(textCommand(Kind::selectionForeground, std::move(v))); }
TerminalConfiguration TerminalConfiguration::boldColor(std::string v) const { return appending(textCommand(Kind::boldColor, std::move(v))); }
// The index travels in `integer` and the colour in `value`, leaving `text` empty; palette(1,
// "#AA3731") renders as "palette = 1=#AA3731".
TerminalConfiguration TerminalConfiguration::palette(std::int64_t i, std::string v) const { return appending({.kind = Kind::palette, .value = std::move(v), .integer = i}); }
TerminalConfiguration TerminalConfiguration::minimumContrast(double v) const { return appending(numberCommand(Kind::minimumContrast, v)); }
TerminalConfiguration TerminalConfiguration::backgroundOpacity(double v) const { return appending(numberCommand(Kind::backgroundOpacity, v)); }
TerminalConfiguration TerminalConfiguration::backgroundBlur(std::int64_t v) const { return appending(integerCommand(Kind::backgroundBlur, v)); }
TerminalConfiguration TerminalConfiguration::windowPaddingX(std::int64_t v) const { return appending(integerCommand(Kind::windowPaddingX, v)); }
TerminalConfiguration TerminalConfiguration::windowPaddingY(std::int64_t v) const { return appending(integerCommand(Kind::windowPaddingY, v)); }
TerminalConfiguration TerminalConfiguration::custom(std::string k, std::string v) const { return appending(pairCommand(Kind::custom, std::move(k), std::move(v))); }

using Builder = TerminalConfiguration::Builder;
// The builder's methods mirror the modifiers above and use the same helpers; keep each pair in
// step, so that both forms go on producing equal commands. They change the list in place and
// return the builder for chaining.
Builder& Builder::withFontFamily(std::string v) { commands.push_back(textCommand(Kind::fontFamily, std::move(v))); return *this; }
Builder& Builder::withFontSize(float v) { commands.push_back(numberCommand(Kind::fontSize, v)); return *this; }
Builder& Builder::withFontThicken(bool v) { commands.push_back(flagCommand(Kind::fontThicken, v)); return *this; }
Builder& Builder::withFontThickenStrength(std::int64_t v) { commands.push_back(integerCommand(Kind::fontThickenStrength, v)); return *this; }
Builder& Builder::withCursorStyle(TerminalCursorStyle v) { commands.push_back(styleCommand(v)); return *this; }
Builder& Builder::withCursorStyleBlink(bool v) { commands.push_back(flagCommand(Kind::cursorStyleBlink, v)); return *this; }
Builder& Builder::withCursorColor(std::string v) { commands.push_back(textCommand(Kind::cursorColor, std::move(v))); return *this; }
Builder& Builder::withCursorText(std::string v) { commands.push_back(textCommand(Kind::cursorText, std::move(v))); return *this; }
Builder& Builder::withCursorOpacity(double v) { commands.push_back(numberCommand(Kind::cursorOpacity, v)); return *this; }
Builder& Builder::withBackground(std::string v) { commands.push_back(textCommand(Kind::background, std::move(v))); return *this; }
Builder& Builder::withForeground(std::string v) { commands.push_back(textCommand(Kind::foreground, std::move(v))); return *this; }
Builder& Builder::withSelectionBackground(std::string v) { commands.push_back(textCommand(Kind::selectionBackground, std::move(v))); return *this; }
Builder& Builder::withSelectionForeground(std::string v) { commands.push_back(textCommand(Kind::selectionForeground, std::move(v))); return *this; }
Builder& Builder::withBoldColor(std::string v) { commands.push_back(textCommand(Kind::boldColor, std::move(v))); return *this; }
Builder& Builder::withPalette(std::int64_t i, std::string v) { commands.push_back({.kind = Kind::palette, .value = std::move(v), .integer = i}); return *this; }
Builder& Builder::withMinimumContrast(double v) { commands.push_back(numberCommand(Kind::minimumContrast, v)); return *this; }
Builder& Builder::withBackgroundOpacity(double v) { commands.push_back(numberCommand(Kind::backgroundOpacity, v)); return *this; }
Builder& Builder::withBackgroundBlur(std::int64_t v) { commands.push_back(integerCommand(Kind::backgroundBlur, v)); return *this; }
Builder& Builder::withWindowPaddingX(std::int64_t v) { commands.push_back(integerCommand(Kind::windowPaddingX, v)); return *this; }
Builder& Builder::withWindowPaddingY(std::int64_t v) { commands.push_back(integerCommand(Kind::windowPaddingY, v)); return *this; }
Builder& Builder::withCustom(std::string k, std::string v) { commands.push_back(pairCommand(Kind::custom, std::move(k), std::move(v))); return *this; }
// clang-format on

std::string QuorrelConfigRenderer::render(std::string_view base, const TerminalConfiguration& configuration,
                                          const TerminalConfiguration& theme) {
    constexpr std::string_view blanks = " \t\n\r\v\f";
    // Trims blanks at both ends of the base: " a = 1 " has its first character at 1 and its last
    // at 5, so five characters from 1 are kept, "a = 1". An all-blank base needs its own branch,
    // because substr() throws when given npos as its start.
    const auto first = base.find_first_not_of(blanks);
    base = first == std::string_view::npos ? std::string_view{}
                                           : base.substr(first, base.find_last_not_of(blanks) - first + 1);
    std::string out;
    // Each block that is not empty ends in exactly one line feed, so the next one starts on a
    // fresh line, and an empty block leaves no blank line behind.
    auto block = [&out](std::string_view text) {
        if (text.empty()) return;
        out += text;
        out += '\n';
    };
    block(base);
    block(configuration.rendered());
    block(theme.rendered());
    return out;
}

}  // namespace quorrel::view
