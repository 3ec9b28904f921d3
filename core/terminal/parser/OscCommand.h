/*
 * Defines the values that pass from the OSC payload readers to whoever carries out the commands.
 * Each command is a small struct, and one variant holds whichever of them a string produced. Most
 * structs hold only views and small values, while the two colour commands own lists that take
 * memory from a given resource. Colour requests are described by a target or key, an action and,
 * for a set, a colour.
 */
#pragma once
// What one OSC string decodes to. Texts borrow the OscParser's payload buffer
// and stay valid until the parser's next reset.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "os/Error.h"
#include "terminal/Rgb.h"

namespace quorrel {

enum class OscTerminator : std::uint8_t { st = 0, bel = 1 };

// The letters are the OSC 133 marks that osc133 maps to these kinds; the numbers do not follow the
// order of the letters.
enum class SemanticPromptKind : std::uint8_t {
    fresh_line = 0,                            // L
    fresh_line_new_prompt = 1,                 // A
    new_command = 2,                           // N
    prompt_start = 3,                          // P
    end_prompt_start_input = 4,                // B
    end_prompt_start_input_terminate_eol = 5,  // I
    end_input_start_output = 6,                // C
    end_command = 7,                           // D
};

// The values equal the state digit of "OSC 9;4", because progress casts that digit straight to
// this type.
enum class ProgressState : std::uint8_t { remove = 0, set = 1, error = 2, indeterminate = 3, pause = 4 };
enum class ContextSignalAction : std::uint8_t { start = 0, end = 1 };

enum class SpecialColor : std::uint8_t { bold = 0, underline = 1, blink = 2, reverse = 3, italic = 4 };

// Each value is the number of the OSC command that sets the colour, so foreground is 10 as in OSC
// 10.
enum class DynamicColor : std::uint8_t {
    foreground = 10,
    background = 11,
    cursor = 12,
    pointer_foreground = 13,
    pointer_background = 14,
    tektronix_foreground = 15,
    tektronix_background = 16,
    highlight_background = 17,
    tektronix_cursor = 18,
    highlight_foreground = 19,
};

// The same byte means different things for different kinds: palette entry 10 and the dynamic
// foreground both store 10. Comparison includes the kind, which keeps them apart, and the
// factories below set both fields together.
struct ColorTarget {
    enum class Kind : std::uint8_t { palette = 0, special = 1, dynamic = 2 };
    Kind kind = Kind::palette;
    std::uint8_t value = 0;  // palette index, SpecialColor or DynamicColor

    static constexpr ColorTarget palette(std::uint8_t i) noexcept { return {Kind::palette, i}; }
    static constexpr ColorTarget special(SpecialColor c) noexcept { return {Kind::special, std::uint8_t(c)}; }
    static constexpr ColorTarget dynamic(DynamicColor c) noexcept { return {Kind::dynamic, std::uint8_t(c)}; }
    friend constexpr bool operator==(ColorTarget, ColorTarget) = default;
};

struct ColorOperation {
    enum class Tag : std::uint8_t { set = 0, query = 1, reset = 2, reset_palette = 3 };
    Tag tag = Tag::reset_palette;
    ColorTarget target;
    RGB color;
    friend constexpr bool operator==(const ColorOperation&, const ColorOperation&) = default;
};

// 0 OSC 4, 1 OSC 5, 2-11 OSC 10-19, 12 OSC 104, 14-23 OSC 110-119.
enum class ColorOperationSource : std::uint8_t {
    // Only some values have names; the others follow by counting from a base. OSC 12 is osc_10 + 2
    // = 4, and OSC 112 is osc_110 + 2 = 16.
    osc_4 = 0,
    osc_5 = 1,
    osc_10 = 2,
    osc_104 = 12,
    osc_110 = 14,
};

// Append-only; entries never move once appended: two inline, then heap
// segments of 4, 8, 16 ... from the parser's allocator.
class ColorOperationList {
public:
    // Only stores the pointer; building an empty list allocates nothing.
    explicit ColorOperationList(std::pmr::memory_resource* alloc) noexcept : alloc_(alloc) {}
    ~ColorOperationList() { clear(); }
    // A copy would share the segment pointers, and both destructors would then clear them.
    // Deleting the copy also leaves no move, so a ColorOperationCommand, and with it an
    // OscCommand, can be neither copied nor moved and must be built in place.
    ColorOperationList(const ColorOperationList&) = delete;
    ColorOperationList& operator=(const ColorOperationList&) = delete;

    std::expected<void, Error> append(const ColorOperation& op) noexcept;
    void clear() noexcept;
    std::size_t size() const noexcept { return count_; }
    const ColorOperation& operator[](std::size_t i) const noexcept;

    template <class F>
    void forEach(F&& f) const {
        for (std::size_t i = 0; i < count_; ++i) f((*this)[i]);
    }

private:
    static constexpr std::size_t inlineCount = 2;
    static constexpr std::size_t maxSegments = 40;
    // Segment 0 holds 4 entries, segment 1 holds 8. With the two inline ones, indexes 2 to 5 fall
    // in segment 0 and 6 to 13 in segment 1.
    static std::size_t segmentSize(std::size_t seg) noexcept { return std::size_t(4) << seg; }

    // Not owned. The resource must outlive the list, whose destructor still runs clear().
    std::pmr::memory_resource* alloc_;
    ColorOperation inline_[inlineCount];
    // A fixed table, so adding a segment never moves the pointers or the entries already stored.
    ColorOperation* segments_[maxSegments] = {};
    std::size_t segmentCount_ = 0;
    std::size_t count_ = 0;
};

// A key of the kitty colour protocol (OSC 21): a palette index or one of
// the named terminal colours.
struct KittyColorKey {
    enum class Kind : std::uint8_t { palette = 0, special = 1 };
    // The values are indexes into the name table in KittyColor.cpp, so a change here must be made
    // there in the same order.
    enum class Special : std::uint8_t {
        foreground = 0,
        background = 1,
        selection_foreground = 2,
        selection_background = 3,
        cursor = 4,
        cursor_text = 5,
        visual_bell = 6,
        second_transparent_background = 7,
    };
    Kind kind = Kind::palette;
    std::uint8_t value = 0;  // palette index or Special

    static constexpr KittyColorKey palette(std::uint8_t i) noexcept { return {Kind::palette, i}; }
    static constexpr KittyColorKey special(Special s) noexcept { return {Kind::special, std::uint8_t(s)}; }
    // A palette index in decimal, a special key by its protocol name.
    static std::expected<void, Error> format(std::pmr::string& out, KittyColorKey key) noexcept;
    friend constexpr bool operator==(KittyColorKey, KittyColorKey) = default;
};

// Equality compares the colour too, so queries and resets must leave it at its default to compare
// equal; kittyColor::parse does so.
struct KittyColorRequest {
    enum class Tag : std::uint8_t { query = 0, set = 1, reset = 2 };
    Tag tag = Tag::query;
    KittyColorKey key;
    RGB color;  // set only
    friend constexpr bool operator==(const KittyColorRequest&, const KittyColorRequest&) = default;
};

namespace osc {

// The first alternative of OscCommand, so a default-constructed command is Invalid.
struct Invalid {};
struct WindowTitle {
    std::string_view title;
};
struct WindowIcon {
    std::string_view icon;
};
struct SemanticPrompt {
    std::string_view options;
    SemanticPromptKind kind = SemanticPromptKind::fresh_line;
};
// `data` is the text as received, still encoded.
struct ClipboardContents {
    std::uint8_t kind = 'c';
    std::string_view data;
    OscTerminator terminator = OscTerminator::st;
};
struct ReportPwd {
    std::string_view value;
};
// Holds the name as sent. It is a different type from quorrel::MouseShapeName, which is a row of
// the table of known names.
struct MouseShapeName {
    std::string_view value;
};
struct ColorOperationCommand {
    explicit ColorOperationCommand(std::pmr::memory_resource* alloc) noexcept : operations(alloc) {}
    ColorOperationList operations;
    ColorOperationSource source = ColorOperationSource::osc_4;
    OscTerminator terminator = OscTerminator::st;
};
// OSC 21: the requests in payload order, held in the parser's allocator.
struct KittyColor {
    // Enforced by kittyColor::parse, not by the vector, so code that appends elsewhere has to
    // check it itself.
    static constexpr std::size_t maxRequests = 526;
    KittyColor() = default;
    explicit KittyColor(std::pmr::memory_resource* alloc) noexcept : requests(alloc) {}
    // A pmr vector keeps its own resource when assigned to. A KittyColor built without one uses
    // the default resource and stays with it, so pass the allocator at construction.
    std::pmr::vector<KittyColorRequest> requests;
    OscTerminator terminator = OscTerminator::st;
};
struct DesktopNotification {
    std::string_view title;
    std::string_view body;
};
// An absent id is distinct from an empty one.
struct HyperlinkStart {
    std::optional<std::string_view> id;
    std::string_view uri;
};
struct HyperlinkEnd {};
struct ConemuSleep {
    std::uint16_t duration = 0;
};
struct ConemuMessageBox {
    std::string_view text;
};
struct ConemuTabTitle {
    std::optional<std::string_view> title;
};
// When built from OSC 9, `progress` is 0 to 100, or empty when no usable number applies.
struct ConemuProgress {
    ProgressState state = ProgressState::remove;
    std::optional<std::uint8_t> progress;
};
struct ConemuWaitInput {};
struct ConemuGuiMacro {
    std::string_view text;
};
struct ConemuRunProcess {
    std::string_view text;
};
struct ConemuOutputEnv {
    std::string_view text;
};
// An empty half means the command said nothing about it: "10;2" gives no first value and false for
// the second.
struct ConemuXtermMode {
    std::optional<bool> first;
    std::optional<bool> second;
};
struct ConemuComment {
    std::string_view text;
};
// All numbers start at 0; kittyTextSizing::parse sets the scale to 1 before it reads the options.
struct KittyTextSizing {
    std::string_view text;
    std::uint8_t scale = 0, width = 0, numerator = 0, denominator = 0, vertical_align = 0, horizontal_align = 0;
};
struct KittyClipboard {
    std::string_view metadata;
    // The optional tells a string with no payload part from one whose payload is empty.
    std::optional<std::string_view> payload;
    OscTerminator terminator = OscTerminator::st;
};
struct KittyDragDrop {
    std::string_view metadata;
    std::optional<std::string_view> payload;
    OscTerminator terminator = OscTerminator::st;
};
// From OSC 3008 the id is 1 to 64 printable ASCII characters; the metadata is unsplit and empty
// when there was none.
struct ContextSignal {
    std::string_view id;
    std::string_view metadata;
    ContextSignalAction action = ContextSignalAction::start;
};
struct KittyNotification {
    // The whole part before the first semicolon, with its keys not yet split; the payload may
    // still be encoded, as the `e` key says.
    std::string_view metadata;
    std::string_view payload;
    OscTerminator terminator = OscTerminator::st;
};

}  // namespace osc

// The variant index is the command's tag.
using OscCommand = std::variant<osc::Invalid,                // 0
                                osc::WindowTitle,            // 1
                                osc::WindowIcon,             // 2
                                osc::SemanticPrompt,         // 3
                                osc::ClipboardContents,      // 4
                                osc::ReportPwd,              // 5
                                osc::MouseShapeName,         // 6
                                osc::ColorOperationCommand,  // 7
                                osc::KittyColor,             // 8
                                osc::DesktopNotification,    // 9
                                osc::HyperlinkStart,         // 10
                                osc::HyperlinkEnd,           // 11
                                osc::ConemuSleep,            // 12
                                osc::ConemuMessageBox,       // 13
                                osc::ConemuTabTitle,         // 14
                                osc::ConemuProgress,         // 15
                                osc::ConemuWaitInput,        // 16
                                osc::ConemuGuiMacro,         // 17
                                osc::ConemuRunProcess,       // 18
                                osc::ConemuOutputEnv,        // 19
                                osc::ConemuXtermMode,        // 20
                                osc::ConemuComment,          // 21
                                osc::KittyTextSizing,        // 22
                                osc::KittyClipboard,         // 23
                                osc::KittyDragDrop,          // 24
                                osc::ContextSignal,          // 25
                                osc::KittyNotification>;     // 26

}  // namespace quorrel
