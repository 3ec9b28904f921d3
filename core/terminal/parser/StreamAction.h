/*
 * Describes one parsed terminal item as a tag plus a payload. A single macro list generates both
 * the tag enum and the name switch in tagName, so a new action is listed in one place. The structs
 * in namespace action are payload shapes, which StreamAction overlays with plain values in one
 * union. Whoever builds an action sets the tag and then the matching member; a handler reads the
 * tag first and only then that member.
 */
#pragma once
// What the stream hands its handler: one tagged action per recognised item.
// Views (code point runs, texts, parameters) borrow the stream's and the
// parser's storage and are valid only during the handler call.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "os/Error.h"
#include "os/Log.h"
#include "terminal/parser/MouseShape.h"
#include "terminal/parser/OscCommand.h"
#include "terminal/parser/Parser.h"
#include "terminal/parser/Sgr.h"

namespace quorrel {

// clang-format off
#define QUORREL_STREAM_ACTIONS(X)      \
    X(print)                           \
    X(print_slice)                     \
    X(print_repeat)                    \
    X(bell)                            \
    X(backspace)                       \
    X(horizontal_tab)                  \
    X(horizontal_tab_back)             \
    X(linefeed)                        \
    X(carriage_return)                 \
    X(enquiry)                         \
    X(invoke_charset)                  \
    X(configure_charset)               \
    X(index)                           \
    X(next_line)                       \
    X(tab_set)                         \
    X(reverse_index)                   \
    X(save_cursor)                     \
    X(restore_cursor)                  \
    X(decaln)                          \
    X(set_mode)                        \
    X(reset_mode)                      \
    X(protected_mode_on)               \
    X(protected_mode_off)              \
    X(device_attributes)               \
    X(full_reset)                      \
    X(cursor_up)                       \
    X(cursor_down)                     \
    X(cursor_left)                     \
    X(cursor_right)                    \
    X(cursor_col)                      \
    X(cursor_row)                      \
    X(cursor_col_relative)             \
    X(cursor_row_relative)             \
    X(cursor_pos)                      \
    X(tab_clear_current)               \
    X(tab_clear_all)                   \
    X(tab_reset)                       \
    X(erase_display)                   \
    X(erase_line)                      \
    X(insert_lines)                    \
    X(delete_lines)                    \
    X(insert_blanks)                   \
    X(delete_chars)                    \
    X(erase_chars)                     \
    X(scroll_up)                       \
    X(scroll_down)                     \
    X(top_and_bottom_margin)           \
    X(left_and_right_margin)           \
    X(left_and_right_margin_ambiguous) \
    X(save_mode)                       \
    X(restore_mode)                    \
    X(request_mode)                    \
    X(request_mode_unknown)            \
    X(set_attribute)                   \
    X(device_status)                   \
    X(size_report)                     \
    X(xtversion)                       \
    X(cursor_style)                    \
    X(modify_key_format)               \
    X(mouse_shift_escape)              \
    X(kitty_keyboard_query)            \
    X(kitty_keyboard_push)             \
    X(kitty_keyboard_pop)              \
    X(kitty_keyboard_set)              \
    X(active_status_display)           \
    X(window_title)                    \
    X(semantic_prompt)                 \
    X(clipboard_contents)              \
    X(report_pwd)                      \
    X(mouse_shape)                     \
    X(color_operation)                 \
    X(kitty_color_report)              \
    X(show_desktop_notification)       \
    X(start_hyperlink)                 \
    X(end_hyperlink)                   \
    X(progress_report)                 \
    X(kitty_clipboard)                 \
    X(kitty_drag_drop)                 \
    X(dcs_hook)                        \
    X(dcs_put)                         \
    X(dcs_unhook)                      \
    X(apc_start)                       \
    X(apc_put)                         \
    X(apc_end)
// clang-format on

enum class StreamActionTag : std::uint8_t {
// Each list entry becomes one enumerator, numbered from 0 in list order, so moving an entry
// changes the values after it. The uint8_t base leaves room for 256 entries.
#define QUORREL_STREAM_ACTION_ENUM(name) name,
    QUORREL_STREAM_ACTIONS(QUORREL_STREAM_ACTION_ENUM)
#undef QUORREL_STREAM_ACTION_ENUM
};

// The view points at a string literal and so outlives the call; a value outside the enum gives
// "unknown".
std::string_view tagName(StreamActionTag tag) noexcept;

namespace action {

enum class CharsetBank : std::uint8_t { GL, GR };
enum class CharsetSlot : std::uint8_t { G0, G1, G2, G3 };
// Numbering starts at 1, so a zero-initialised Charset equals none of the three.
enum class Charset : std::uint8_t { ascii = 1, british = 2, dec_special = 3 };

// single separates a shift for one character from a locking one: ESC N gives {GL, G2, true}, ESC n
// gives {GL, G2, false}.
struct InvokeCharset {
    CharsetBank bank;
    CharsetSlot slot;
    bool single;
};
struct ConfigureCharset {
    CharsetSlot slot;
    Charset charset;
};
struct CursorPos {
    std::uint16_t row;
    std::uint16_t col;
};  // 1-based
// mode is the checked parameter, 0 to 3 or 22 for the display and 0 to 2 for a line; CSI ? 2 J
// gives {2, true}.
struct Erase {
    std::uint8_t mode;
    bool selective;
};
// The tag decides whether the pair means top and bottom or left and right. CSI 5 r gives {5, 0},
// the same as CSI 5 ; 0 r.
struct Margins {
    std::uint16_t first;
    std::uint16_t second;
};  // 0 = default
// ansi has to travel with the number because ANSI and DEC private modes are numbered separately.
// For request_mode_unknown the number is the parameter as sent.
struct ModeNumber {
    std::uint16_t number;
    bool ansi;
};
// Push and set share this: value holds flags from 0 to 31, and setMode carries a choice for set
// only, while push leaves it 0.
struct KittyKeyboard {
    std::uint16_t value;
    std::uint8_t setMode;
};
struct Clipboard {
    std::uint8_t kind;
    std::string_view data;
    OscTerminator terminator;
};
struct ColorOperations {
    const ColorOperationList* operations;
    ColorOperationSource source;
    OscTerminator terminator;
};
struct Notification {
    std::string_view title;
    std::string_view body;
};
struct Hyperlink {
    std::optional<std::string_view> id;
    std::string_view uri;
};
struct Progress {
    ProgressState state;
    std::optional<std::uint8_t> percent;
};
struct KittyFramed {
    std::string_view metadata;
    std::optional<std::string_view> payload;
    OscTerminator terminator;
};

}  // namespace action

// Nothing checks that the tag and the assigned member agree, so a builder and a handler must use
// the same pairing; reading a member that was not set is undefined behaviour.
struct StreamAction {
    using Tag = StreamActionTag;

    // Starts with none active, which is already the complete payload for tags that carry no data,
    // such as bell.
    explicit StreamAction(Tag t) noexcept : tag(t), none() {}

    Tag tag;
    // The struct declares no destructor, so each member must be trivially destructible or
    // StreamAction could not be destroyed. An owning string or vector therefore cannot be a
    // member.
    union {
        std::monostate none;
        std::uint32_t codepoint;                    // print
        std::span<const std::uint32_t> codepoints;  // print_slice
        // For device_status the top bit marks the ? form: CSI 6 n gives 6, CSI ? 996 n gives
        // 0x8000 | 996 = 33764.
        std::uint16_t count;                        // counts, cursor values, u16 payloads
        // protected_mode_on carries 1 when it came from ESC V and 2 when it came from DECSCA.
        std::uint8_t byte;                          // dcs_put, apc_put, small enumerations
        bool flag;                                  // apc_end (ended by ST), mouse_shift_escape
        action::InvokeCharset invokeCharset;
        action::ConfigureCharset configureCharset;
        action::CursorPos cursorPos;
        action::Erase erase;
        action::Margins margins;
        action::ModeNumber mode;  // set/reset/save/restore/request mode, request_mode_unknown
        action::KittyKeyboard kittyKeyboard;
        std::string_view text;  // window_title, report_pwd
        const osc::SemanticPrompt* semanticPrompt;
        action::Clipboard clipboard;
        MouseShape mouseShape;
        action::ColorOperations colorOperations;
        const osc::KittyColor* kittyColor;
        action::Notification notification;
        action::Hyperlink hyperlink;
        action::Progress progress;
        action::KittyFramed kittyFramed;  // kitty_clipboard, kitty_drag_drop
        DcsHook dcsHook;
        SgrAttribute sgr;  // set_attribute
    };
};

// "error handling VT action action=.<tag> err=error.<name>", at warning, in the
// handler's scope: how every handler reports a failed operation.
void logActionFailure(log::Scope handlerScope, StreamActionTag tag, log::ErrorValue err) noexcept;

}  // namespace quorrel
