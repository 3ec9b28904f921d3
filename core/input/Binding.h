#pragma once
// Binding actions, binding sets, key tables and modifier remaps: what a key
// binding text turns into. The configuration fills these; the surface reads
// them when a key arrives.

#include <cstdint>
#include <expected>
#include <list>
#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "input/Key.h"
#include "input/KeyEvent.h"

namespace quorrel::input {

enum class BindingError : std::uint8_t { InvalidFormat, InvalidAction, OutOfMemory };
constexpr std::string_view errorName(BindingError e) noexcept {
    switch (e) {
    case BindingError::InvalidFormat: return "InvalidFormat";
    case BindingError::InvalidAction: return "InvalidAction";
    case BindingError::OutOfMemory: return "OutOfMemory";
    }
    return "InvalidFormat";
}

// The parameter shape of each action.
enum class ParamKind : std::uint8_t {
    none,
    string,
    cursor_key,
    float32,
    u64,
    i64,
    i16,
    enumeration,
    write_file,
    resize_split
};

// name, parameter kind, enumeration value names (for `enumeration`), default
// parameter text when the text carries no ":" (nullptr: required)
// clang-format off
#define QUORREL_BINDING_ACTIONS(X)                \
    X(ignore, none, nullptr)                      \
    X(unbind, none, nullptr)                      \
    X(csi, string, nullptr)                       \
    X(esc, string, nullptr)                       \
    X(text, string, nullptr)                      \
    X(cursor_key, cursor_key, nullptr)            \
    X(reset, none, nullptr)                       \
    X(copy_to_clipboard, enumeration, "mixed")    \
    X(paste_from_clipboard, none, nullptr)        \
    X(paste_from_selection, none, nullptr)        \
    X(copy_url_to_clipboard, none, nullptr)       \
    X(copy_title_to_clipboard, none, nullptr)     \
    X(increase_font_size, float32, nullptr)       \
    X(decrease_font_size, float32, nullptr)       \
    X(reset_font_size, none, nullptr)             \
    X(set_font_size, float32, nullptr)            \
    X(search, string, nullptr)                    \
    X(search_selection, none, nullptr)            \
    X(navigate_search, enumeration, nullptr)      \
    X(start_search, none, nullptr)                \
    X(end_search, none, nullptr)                  \
    X(clear_screen, none, nullptr)                \
    X(select_all, none, nullptr)                  \
    X(scroll_to_top, none, nullptr)               \
    X(scroll_to_bottom, none, nullptr)            \
    X(scroll_to_selection, none, nullptr)         \
    X(scroll_to_row, u64, nullptr)                \
    X(scroll_page_up, none, nullptr)              \
    X(scroll_page_down, none, nullptr)            \
    X(scroll_page_fractional, float32, nullptr)   \
    X(scroll_page_lines, i16, nullptr)            \
    X(adjust_selection, enumeration, nullptr)     \
    X(jump_to_prompt, i16, nullptr)               \
    X(write_scrollback_file, write_file, nullptr) \
    X(write_screen_file, write_file, nullptr)     \
    X(write_selection_file, write_file, nullptr)  \
    X(new_window, none, nullptr)                  \
    X(new_tab, none, nullptr)                     \
    X(previous_tab, none, nullptr)                \
    X(next_tab, none, nullptr)                    \
    X(last_tab, none, nullptr)                    \
    X(goto_tab, u64, nullptr)                     \
    X(move_tab, i64, nullptr)                     \
    X(move_tab_to_new_window, none, nullptr)      \
    X(toggle_tab_overview, none, nullptr)         \
    X(prompt_surface_title, none, nullptr)        \
    X(prompt_tab_title, none, nullptr)            \
    X(prompt_window_title, none, nullptr)         \
    X(set_surface_title, string, nullptr)         \
    X(set_tab_title, string, nullptr)             \
    X(set_window_title, string, nullptr)          \
    X(new_split, enumeration, "auto")             \
    X(goto_split, enumeration, nullptr)           \
    X(goto_window, enumeration, nullptr)          \
    X(toggle_split_zoom, none, nullptr)           \
    X(toggle_readonly, none, nullptr)             \
    X(resize_split, resize_split, nullptr)        \
    X(equalize_splits, none, nullptr)             \
    X(reset_window_size, none, nullptr)           \
    X(inspector, enumeration, nullptr)            \
    X(show_gtk_inspector, none, nullptr)          \
    X(show_on_screen_keyboard, none, nullptr)     \
    X(open_config, enumeration, "os_open")        \
    X(reload_config, none, nullptr)               \
    X(close_surface, none, nullptr)               \
    X(close_tab, enumeration, "this")             \
    X(close_window, none, nullptr)                \
    X(close_all_windows, none, nullptr)           \
    X(toggle_maximize, none, nullptr)             \
    X(toggle_fullscreen, none, nullptr)           \
    X(toggle_window_decorations, none, nullptr)   \
    X(toggle_window_float_on_top, none, nullptr)  \
    X(toggle_secure_input, none, nullptr)         \
    X(toggle_mouse_reporting, none, nullptr)      \
    X(toggle_command_palette, none, nullptr)      \
    X(toggle_quick_terminal, none, nullptr)       \
    X(toggle_visibility, none, nullptr)           \
    X(toggle_background_opacity, none, nullptr)   \
    X(check_for_updates, none, nullptr)           \
    X(undo, none, nullptr)                        \
    X(redo, none, nullptr)                        \
    X(end_key_sequence, none, nullptr)            \
    X(activate_key_table, string, nullptr)        \
    X(activate_key_table_once, string, nullptr)   \
    X(deactivate_key_table, none, nullptr)        \
    X(deactivate_all_key_tables, none, nullptr)   \
    X(quit, none, nullptr)                        \
    X(crash, enumeration, nullptr)
// clang-format on

enum class ActionTag : std::uint8_t {
#define QUORREL_ACTION_ENUM(id, kind, def) id,
    QUORREL_BINDING_ACTIONS(QUORREL_ACTION_ENUM)
#undef QUORREL_ACTION_ENUM
};
inline constexpr std::size_t actionCount = static_cast<std::size_t>(ActionTag::crash) + 1;

struct BindingAction {
    ActionTag tag = ActionTag::ignore;
    // The parameter; which members mean something depends on the tag's kind.
    // Strings refer into the text that was parsed.
    std::string_view text;   // string, cursor_key normal
    std::string_view text2;  // cursor_key application
    float f = 0;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    std::uint8_t e1 = 0;  // enumeration, write action, resize direction
    std::uint8_t e2 = 0;  // write format
    std::uint16_t amount = 0;

    static ParamKind kind(ActionTag tag) noexcept;
    // The value names of an enumeration parameter (the write action names for
    // write actions, the directions for resize_split).
    static std::span<const std::string_view> enumNames(ActionTag tag) noexcept;
    // "ignore" ... "crash"; the name is NUL-terminated.
    static std::string_view name(ActionTag tag) noexcept;
    static std::optional<ActionTag> tagFromName(std::string_view name) noexcept;

    // "name" or "name:parameter".
    static std::expected<BindingAction, BindingError> parse(std::string_view text) noexcept;
    // Reads a parameter text for `tag` (the text after the ":").
    static std::expected<BindingAction, BindingError> parseParam(ActionTag tag, std::string_view param) noexcept;
    void format(std::string& out) const;
    std::string formatted() const {
        std::string s;
        format(s);
        return s;
    }

    bool operator==(const BindingAction& o) const noexcept;
};

// The output formats of the write actions.
std::span<const std::string_view> writeFormatNames() noexcept;

struct BindingFlags {
    static constexpr std::uint8_t consumed = 1;
    static constexpr std::uint8_t all = 2;
    static constexpr std::uint8_t global = 4;
    static constexpr std::uint8_t performable = 8;
    std::uint8_t bits = consumed;
    friend bool operator==(BindingFlags, BindingFlags) = default;
};

class BindingSet;

struct Leaf {
    BindingAction action;
    BindingFlags flags;
};
struct ChainedLeaf {
    std::pmr::vector<BindingAction> actions;
    BindingFlags flags;
};
struct Leader {
    std::shared_ptr<BindingSet> set;
};
using BindingValue = std::variant<Leaf, ChainedLeaf, Leader>;

// Bindings of one scope: triggers to values, in insertion order, with the
// reverse map from action to the newest trigger that runs it.
class BindingSet {
public:
    struct Entry {
        Trigger trigger;
        BindingValue value;
    };
    struct Reverse {
        BindingAction action;
        Trigger trigger;
    };

    explicit BindingSet(std::pmr::memory_resource* mr = std::pmr::get_default_resource())
        : entries_(mr), reverse_(mr) {}
    BindingSet(const BindingSet&) = delete;
    BindingSet& operator=(const BindingSet&) = delete;
    BindingSet(BindingSet&&) = default;
    BindingSet& operator=(BindingSet&&) = default;

    std::pmr::memory_resource* resource() const { return entries_.get_allocator().resource(); }

    void put(const Trigger& trigger, const BindingAction& action, BindingFlags flags);
    void remove(const Trigger& trigger);
    // Adds an action to the binding that the last put stored.
    std::expected<void, BindingError> appendChain(const BindingAction& action);
    const BindingValue* get(const Trigger& trigger) const;
    const Entry* getEntry(const Trigger& trigger) const;
    // The binding a key event hits, with the event's binding modifiers: its
    // physical key, the one codepoint of its text, its unshifted codepoint,
    // catch_all, and catch_all without modifiers, the first found.
    const Entry* getEvent(const KeyEvent& event) const;
    // Parses one binding text and applies it (prefixes, sequences, chain,
    // unbind). String parameters refer into `text`.
    std::expected<void, BindingError> parseAndPut(std::string_view text);
    void clear();

    std::size_t size() const { return entries_.size(); }
    const std::pmr::vector<Entry>& entries() const { return entries_; }
    const std::pmr::vector<Reverse>& reverse() const { return reverse_; }
    std::optional<Trigger> triggerFor(const BindingAction& action) const;

private:
    // The binding a `chain=` extends. A set may move (records are moved
    // around whole), so it never points at itself: no nested set means this one.
    struct ChainParent {
        std::shared_ptr<BindingSet> nested;
        std::size_t index = 0;
    };
    enum class Applied : std::uint8_t { stored, unbound, nothing };

    std::ptrdiff_t find(const Trigger& t) const;
    void eraseAt(std::size_t index);
    void unlinkReverse(const Trigger& t, const BindingAction& action);
    // The set that took the binding comes back when it is a nested one.
    std::expected<std::pair<Applied, std::shared_ptr<BindingSet>>, BindingError> apply(std::span<const Trigger> seq,
                                                                                       bool chain,
                                                                                       const BindingAction& action,
                                                                                       BindingFlags flags);

    std::pmr::vector<Entry> entries_;
    std::pmr::vector<Reverse> reverse_;
    std::optional<ChainParent> chainParent_;
};

// Named key tables, in insertion order. A list: tables stay where they are,
// and a moved-from list holds no memory of the resource it was made over.
class KeyTables {
public:
    explicit KeyTables(std::pmr::memory_resource* mr = std::pmr::get_default_resource()) : tables_(mr) {}
    struct Table {
        std::pmr::string name;
        BindingSet set;
    };
    // The table and whether it existed; a new table is empty.
    std::pair<Table*, bool> getOrPut(std::string_view name);
    Table* get(std::string_view name);
    const Table* get(std::string_view name) const;
    std::optional<std::size_t> getIndex(std::string_view name) const;
    void clear() { tables_.clear(); }
    std::size_t size() const { return tables_.size(); }
    const std::pmr::list<Table>& tables() const { return tables_; }

private:
    std::pmr::list<Table> tables_;
};

// Key-remap modifier texts ("ctrl", "right_alt", "left_cmd").
struct RemapModifier {
    enum class Mod : std::uint8_t { shift, ctrl, alt, super } mod;
    bool sideGiven = false;
    bool right = false;
    std::uint16_t plainBit() const { return static_cast<std::uint16_t>(1u << static_cast<unsigned>(mod)); }
    std::uint16_t rightBits() const { return static_cast<std::uint16_t>(plainBit() | (plainBit() << 6)); }
};
namespace KeyRemap {
std::optional<RemapModifier> parseModifier(std::string_view text) noexcept;
}

// Source modifier set to target modifier set, in insertion order.
class KeyRemapSet {
public:
    struct Entry {
        std::uint16_t source;
        std::uint16_t target;
    };
    explicit KeyRemapSet(std::pmr::memory_resource* mr = std::pmr::get_default_resource()) : entries_(mr) {}
    void put(std::uint16_t source, std::uint16_t target);
    void remove(std::uint16_t source);
    void clear() {
        entries_.clear();
        summary = 0;
    }
    std::pmr::vector<Entry>& entries() { return entries_; }
    const std::pmr::vector<Entry>& entries() const { return entries_; }

    // The modifiers of a key event (bits 0-3 held, 6-9 held on the right) after
    // the first entry whose source modifiers are all held, on their sides.
    std::uint16_t apply(std::uint16_t mods) const;

    // Bits 0-3: shift, ctrl, alt, super have a remap; 4-7 the left keys; 8-11 the right keys.
    std::uint16_t summary = 0;

private:
    std::pmr::vector<Entry> entries_;
};

}  // namespace quorrel::input
