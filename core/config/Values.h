#pragma once
// Value types of configuration keys and their text grammars. Each type has a
// static `parse(value, arena, text)`; `text` is absent when the key came
// without "=". All text a value keeps is copied into the record's arena, so
// the views here live as long as the record.

#include <array>
#include <bitset>
#include <cstdint>
#include <expected>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "config/CodepointMap.h"
#include "config/ConfigError.h"
#include "terminal/Rgb.h"

namespace quorrel::config {

using Mr = std::pmr::memory_resource*;
using OptText = std::optional<std::string_view>;

// Room for `count` elements, grown geometrically (outgrown buffers stay in
// the arena, so growing by one each time would cost quadratic memory).
template <class V>
void ensureCapacity(V& v, std::size_t count) {
    if (count > v.capacity()) v.reserve(count > v.capacity() * 2 ? count : v.capacity() * 2);
}

// A NUL-terminated copy of `text` in `mr` (the terminator is not counted).
std::string_view dupZ(Mr mr, std::string_view text);

// Spaces and tabs off both ends.
std::string_view trimBlank(std::string_view s);
// Spaces, tabs, LF, VT, FF and CR off both ends.
std::string_view trimSpace(std::string_view s);

// Integer with optional sign and "0x"/"0o"/"0b" prefix ("_" between digits).
template <class T>
std::optional<T> parseInt(std::string_view text, bool allowPrefix = true);
// Whether the failure of `parseInt` was an overflow (the digits were fine).
bool intOverflows(std::string_view text, bool allowPrefix, bool isSigned, unsigned bits);
// Decimal floating point; never gives inf or nan.
template <class T>
std::optional<T> parseFloat(std::string_view text);

// Splits at commas outside double quotes; items come back raw.
class CommaSplitter {
public:
    explicit CommaSplitter(std::string_view text) : text_(text) {}
    std::expected<std::optional<std::string_view>, ConfigError> next();

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// A double-quoted string literal with backslash escapes, decoded.
std::optional<std::string> decodeStringLiteral(std::string_view quoted);
// A key/value item "key: value": trimmed key and value, the value decoded
// when it is quoted. Nothing when there is no ":"; InvalidValue when a quoted
// value does not decode.
struct KeyValueItem {
    std::string_view key;
    std::string value;
};
std::expected<std::optional<KeyValueItem>, ConfigError> splitKeyValue(std::string_view item);

// Decodes backslash escapes into `out`; the decoded bytes are a prefix of it.
std::expected<std::span<char>, ConfigError> unescapeString(std::span<char> out, std::string_view text);

// ---------------------------------------------------------------------------
// Text and font values

struct RepeatableString {
    std::pmr::vector<std::string_view> list;
    explicit RepeatableString(Mr mr) : list(mr) {}
    static Result parse(RepeatableString& v, Mr mr, OptText text);
};

struct FontStyleSetting {
    enum class Kind : std::uint8_t { default_, false_, name } kind = Kind::default_;
    std::string_view name;
    static Result parse(FontStyleSetting& v, Mr mr, OptText text);
};

template <class Tag>
struct FlagSet {
    std::uint16_t bits = Tag::start;
    bool has(std::size_t flag) const { return (bits >> flag) & 1u; }
    static Result parse(FlagSet& v, Mr mr, OptText text);
    static constexpr std::span<const std::string_view> names() { return Tag::names; }
};

#define QUORREL_FLAG_TAG(Tag, Start, ...)                          \
    struct Tag {                                                   \
        static constexpr std::string_view names[] = {__VA_ARGS__}; \
        static constexpr std::uint16_t start = Start;              \
    };
QUORREL_FLAG_TAG(FontSyntheticStyleFlags, 0b111, "bold", "italic", "bold-italic")
QUORREL_FLAG_TAG(FontShapingBreakFlags, 0b1, "cursor")
QUORREL_FLAG_TAG(FreetypeLoadFlagsFlags, 0b11001, "hinting", "force-autohint", "monochrome", "autohint", "light")
QUORREL_FLAG_TAG(ScrollToBottomFlags, 0b1, "keystroke", "output")
QUORREL_FLAG_TAG(SplitPreserveZoomFlags, 0b0, "navigation")
QUORREL_FLAG_TAG(NotifyOnCommandFinishActionFlags, 0b1, "bell", "notify")
QUORREL_FLAG_TAG(ShellIntegrationFeaturesFlags, 0b100101, "cursor", "sudo", "title", "ssh-env", "ssh-terminfo", "path")
QUORREL_FLAG_TAG(BellFeaturesFlags, 0b1100, "system", "audio", "attention", "title", "border")
QUORREL_FLAG_TAG(AppNotificationsFlags, 0b11, "clipboard-copy", "config-reload")
#undef QUORREL_FLAG_TAG

using FontSyntheticStyle = FlagSet<FontSyntheticStyleFlags>;
using FontShapingBreak = FlagSet<FontShapingBreakFlags>;
using FreetypeLoadFlags = FlagSet<FreetypeLoadFlagsFlags>;
using ScrollToBottom = FlagSet<ScrollToBottomFlags>;
using SplitPreserveZoom = FlagSet<SplitPreserveZoomFlags>;
using NotifyOnCommandFinishAction = FlagSet<NotifyOnCommandFinishActionFlags>;
using ShellIntegrationFeatures = FlagSet<ShellIntegrationFeaturesFlags>;
using BellFeatures = FlagSet<BellFeaturesFlags>;
using AppNotifications = FlagSet<AppNotificationsFlags>;

struct FontVariation {
    double value = 0;
    std::uint32_t axis = 0;  // the four tag bytes, first byte most significant
};
struct RepeatableFontVariation {
    std::pmr::vector<FontVariation> list;
    explicit RepeatableFontVariation(Mr mr) : list(mr) {}
    static Result parse(RepeatableFontVariation& v, Mr mr, OptText text);
};

struct CodepointRange {
    std::uint32_t first;
    std::uint32_t last;
};
// Walks "U+E000-U+E0FF, U+F101".
class CodepointRangeIterator {
public:
    explicit CodepointRangeIterator(std::string_view text) : text_(text) {}
    std::expected<std::optional<CodepointRange>, ConfigError> next();

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

struct RepeatableCodepointMap {
    font::CodepointMap map;
    explicit RepeatableCodepointMap(Mr mr) : map(mr) {}
    static Result parse(RepeatableCodepointMap& v, Mr mr, OptText text);
};

struct ClipboardCodepointMap {
    struct Entry {
        CodepointRange range;
        std::variant<std::uint32_t, std::string_view> replacement;
    };
    std::pmr::vector<Entry> list;
    explicit ClipboardCodepointMap(Mr mr) : list(mr) {}
    static Result parse(ClipboardCodepointMap& v, Mr mr, OptText text);
};

struct MetricModifier {
    enum class Kind : std::uint8_t { percent, absolute } kind = Kind::absolute;
    double factor = 1.0;  // percent: a multiplication factor (20% is 1.2)
    std::int32_t absolute = 0;
    static Result parse(MetricModifier& v, Mr mr, OptText text);
};

struct Theme {
    std::string_view light;
    std::string_view dark;
    static Result parse(Theme& v, Mr mr, OptText text);
};

struct SelectionWordChars {
    std::pmr::vector<std::uint32_t> chars;
    explicit SelectionWordChars(Mr mr);  // the default separators
    static Result parse(SelectionWordChars& v, Mr mr, OptText text);
};

// ---------------------------------------------------------------------------
// Command, environment, timing

struct Command {
    enum class Kind : std::uint8_t { direct = 0, shell = 1 } kind = Kind::shell;
    std::pmr::vector<std::string_view> args;  // direct
    std::string_view shell;                   // shell
    explicit Command(Mr mr) : args(mr) {}
    static Result parse(Command& v, Mr mr, OptText text);
    // ".{ .shell = { 115, 104 } }"
    void format(std::string& out) const;
};

struct RepeatableStringMap {
    std::pmr::vector<std::pair<std::string_view, std::string_view>> entries;
    explicit RepeatableStringMap(Mr mr) : entries(mr) {}
    std::optional<std::string_view> get(std::string_view key) const;
    static Result parse(RepeatableStringMap& v, Mr mr, OptText text);
};

struct RepeatableInput {
    struct Entry {
        std::string_view text;
        enum class Kind : std::uint8_t { raw = 0, path = 1 } kind;
    };
    std::pmr::vector<Entry> list;
    explicit RepeatableInput(Mr mr) : list(mr) {}
    static Result parse(RepeatableInput& v, Mr mr, OptText text);
};

struct WorkingDirectory {
    enum class Kind : std::uint8_t { home = 0, inherit = 1, path = 2 } kind = Kind::inherit;
    std::string_view path;
    static Result parse(WorkingDirectory& v, Mr mr, OptText text);
    // Replaces a leading "~/" of a path value; OutOfMemory only.
    static Result expandHome(WorkingDirectory& v, Mr mr);
};

struct Limit {
    std::uint64_t value = 0;
    static constexpr std::uint64_t unlimited = UINT64_MAX;
    static Result parse(Limit& v, Mr mr, OptText text);
};

struct Duration {
    std::uint64_t ns = 0;
    static Result parse(Duration& v, Mr mr, OptText text);
    static void format(std::uint64_t ns, std::string& out);
    std::string formatted() const {
        std::string s;
        format(ns, s);
        return s;
    }
};

// ---------------------------------------------------------------------------
// Colour, window, pointer

struct TerminalColor {
    enum class Kind : std::uint8_t { color, cell_foreground, cell_background } kind = Kind::color;
    RGB rgb;
    static Result parse(TerminalColor& v, Mr mr, OptText text);
};

struct BoldColor {
    enum class Kind : std::uint8_t { color, bright } kind = Kind::color;
    RGB rgb;
    static Result parse(BoldColor& v, Mr mr, OptText text);
};

struct ColorList {
    std::pmr::vector<RGB> colors;
    std::pmr::vector<RGB> colors2;  // the same colours, kept for a second consumer
    explicit ColorList(Mr mr) : colors(mr), colors2(mr) {}
    static Result parse(ColorList& v, Mr mr, OptText text);
};

struct ColorPalette {
    std::array<RGB, 256> colors;
    std::bitset<256> mask;  // entries a value set
    ColorPalette();         // the default palette
    static Result parse(ColorPalette& v, Mr mr, OptText text);
};

struct MouseScrollMultiplier {
    double precision = 1.0;
    double discrete = 3.0;
    static Result parse(MouseScrollMultiplier& v, Mr mr, OptText text);
};

struct BackgroundBlur {
    enum class Kind : std::uint8_t {
        false_ = 0,
        true_ = 1,
        macos_glass_regular = 2,
        macos_glass_clear = 3,
        radius = 4
    };
    Kind kind = Kind::false_;
    std::uint8_t radius = 0;
    static Result parse(BackgroundBlur& v, Mr mr, OptText text);
};

struct WindowPadding {
    std::uint32_t first = 2;
    std::uint32_t second = 2;
    static Result parse(WindowPadding& v, Mr mr, OptText text);
};

struct WindowDecoration {
    enum class Value : std::uint32_t { auto_ = 0, client = 1, server = 2, none = 3 } value = Value::auto_;
    static constexpr std::string_view names[] = {"auto", "client", "server", "none"};
    static Result parse(WindowDecoration& v, Mr mr, OptText text);
};

struct QuickTerminalSize {
    struct Size {
        enum class Unit : std::uint8_t { percent, pixels } unit = Unit::percent;
        float percent = 0;
        std::uint32_t pixels = 0;
        bool present = false;
    };
    Size primary;
    Size secondary;
    static Result parse(QuickTerminalSize& v, Mr mr, OptText text);
};

// ---------------------------------------------------------------------------
// Paths and links

class ConfigDiagnosticList;
struct Path {
    std::string_view path;
    bool required = true;

    // Makes the value absolute: "~/" against the home directory, a relative
    // value against `base`. OutOfMemory or the error of opening `base` end
    // it; a value that cannot be expanded becomes a diagnostic.
    static Result expand(Path& path, Mr mr, std::string_view base, ConfigDiagnosticList& diagnostics);
    // "~/" replaced by the home directory; `path` itself (and a warning) when
    // that fails. At most 1024 bytes.
    static std::string expandHome(std::string_view path);
};
struct RepeatablePath {
    std::pmr::vector<Path> list;
    explicit RepeatablePath(Mr mr) : list(mr) {}
    static Result parse(RepeatablePath& v, Mr mr, OptText text);
};
// The optional `Path` keys: an empty remainder ("?", "\"\"") stores nothing.
Result parsePath(std::optional<Path>& v, Mr mr, OptText text);

enum class LinkHighlightKind : std::uint8_t { always = 0, hover = 1, alwaysMods = 2, hoverMods = 3 };
struct LinkHighlight {
    LinkHighlightKind kind = LinkHighlightKind::hoverMods;
    std::uint16_t mods = 0;
};
enum class LinkAction : std::uint8_t { open = 0 };
struct ConfigLink {
    std::string_view regex;
    LinkHighlight highlight;
    LinkAction action = LinkAction::open;
};
struct RepeatableLink {
    std::pmr::vector<ConfigLink> list;
    explicit RepeatableLink(Mr mr) : list(mr) {}
};

// The URL and file-path matcher that every new record starts with.
extern const std::string_view defaultLinkRegex;

}  // namespace quorrel::config
