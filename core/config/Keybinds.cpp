/*
 * Turns key binding settings into entries of binding sets, from a fixed table of defaults and from
 * config text. Default rows are constants whose actions are parsed as they are loaded, while
 * config lines are sorted into clears, named-table bindings, chain lines and root bindings. The
 * chain target links successive calls: it names the table that a later chain line extends, and is
 * unset when that is the root set. Modifier remaps are parsed here too, into a set with a summary
 * mask.
 */
#include "config/Config.h"
#include "os/Log.h"

namespace quorrel::config {

namespace {

using input::ActionTag;
using input::BindingAction;
using input::BindingFlags;
using input::InputMods;
using input::Key;
using input::Trigger;

constexpr std::uint16_t S = InputMods::super, C = InputMods::ctrl, A = InputMods::alt, Sh = InputMods::shift;

// The physical flag decides whether key is cast back to a Key or taken as a codepoint. The action
// stays text until defaultKeybinds parses it, so a row is plain constant data.
struct DefaultBinding {
    bool physical;
    std::uint32_t key;  // a Key or a codepoint
    std::uint16_t mods;
    bool performable;
    std::string_view action;  // text form
};

constexpr DefaultBinding P(Key k, std::uint16_t m, std::string_view a, bool perf = false) {
    return {true, static_cast<std::uint32_t>(k), m, perf, a};
}
constexpr DefaultBinding U(char32_t c, std::uint16_t m, std::string_view a, bool perf = false) {
    return {false, static_cast<std::uint32_t>(c), m, perf, a};
}

// The doubled backslashes pass an escape on as characters for the action parser, not as a finished
// control byte. Digits 1 to 8 are listed by physical key and by character, 9 by character only.
const DefaultBinding kDefaults[] = {
    U(',', S | Sh, "reload_config"),
    U(',', S, "open_config:os_open"),
    P(Key::copy, 0, "copy_to_clipboard:mixed"),
    P(Key::paste, 0, "paste_from_clipboard"),
    U('c', S, "copy_to_clipboard:mixed", true),
    U('v', S, "paste_from_clipboard", true),
    U('=', S, "increase_font_size:1"),
    U('+', S, "increase_font_size:1"),
    U('-', S, "decrease_font_size:1"),
    U('0', S, "reset_font_size"),
    U('j', S | C | Sh, "write_screen_file:copy,plain"),
    U('j', S | Sh, "write_screen_file:paste,plain"),
    U('j', S | A | Sh, "write_screen_file:open,plain"),
    P(Key::arrow_left, Sh, "adjust_selection:left", true),
    P(Key::arrow_right, Sh, "adjust_selection:right", true),
    P(Key::arrow_up, Sh, "adjust_selection:up", true),
    P(Key::arrow_down, Sh, "adjust_selection:down", true),
    P(Key::page_up, Sh, "adjust_selection:page_up", true),
    P(Key::page_down, Sh, "adjust_selection:page_down", true),
    P(Key::home, Sh, "adjust_selection:home", true),
    P(Key::end, Sh, "adjust_selection:end", true),
    P(Key::tab, C | Sh, "previous_tab"),
    P(Key::tab, C, "next_tab"),
    P(Key::digit_1, S, "goto_tab:1"),
    U('1', S, "goto_tab:1"),
    P(Key::digit_2, S, "goto_tab:2"),
    U('2', S, "goto_tab:2"),
    P(Key::digit_3, S, "goto_tab:3"),
    U('3', S, "goto_tab:3"),
    P(Key::digit_4, S, "goto_tab:4"),
    U('4', S, "goto_tab:4"),
    P(Key::digit_5, S, "goto_tab:5"),
    U('5', S, "goto_tab:5"),
    P(Key::digit_6, S, "goto_tab:6"),
    U('6', S, "goto_tab:6"),
    P(Key::digit_7, S, "goto_tab:7"),
    U('7', S, "goto_tab:7"),
    P(Key::digit_8, S, "goto_tab:8"),
    U('8', S, "goto_tab:8"),
    U('9', S, "last_tab"),
    P(Key::enter, S, "toggle_fullscreen"),
    P(Key::enter, S | Sh, "toggle_split_zoom"),
    U('p', S | Sh, "toggle_command_palette"),
    U('q', S, "quit"),
    U('k', S, "clear_screen", true),
    U('a', S, "select_all"),
    U('t', S | Sh, "undo", true),
    U('z', S, "undo", true),
    U('z', S | Sh, "redo", true),
    P(Key::home, S, "scroll_to_top"),
    P(Key::end, S, "scroll_to_bottom"),
    P(Key::page_up, S, "scroll_page_up"),
    P(Key::page_down, S, "scroll_page_down"),
    U('j', S, "scroll_to_selection", true),
    P(Key::arrow_up, S | Sh, "jump_to_prompt:-1"),
    P(Key::arrow_down, S | Sh, "jump_to_prompt:1"),
    U('n', S, "new_window"),
    U('w', S, "close_surface"),
    U('w', S | A, "close_tab:this"),
    U('w', S | Sh, "close_window"),
    U('w', S | A | Sh, "close_all_windows"),
    U('t', S, "new_tab"),
    U('[', S | Sh, "previous_tab"),
    U(']', S | Sh, "next_tab"),
    U('d', S, "new_split:right"),
    U('d', S | Sh, "new_split:down"),
    U('[', S, "goto_split:previous"),
    U(']', S, "goto_split:next"),
    P(Key::arrow_up, S | A, "goto_split:up"),
    P(Key::arrow_down, S | A, "goto_split:down"),
    P(Key::arrow_left, S | A, "goto_split:left"),
    P(Key::arrow_right, S | A, "goto_split:right"),
    P(Key::arrow_up, S | C, "resize_split:up,10"),
    P(Key::arrow_down, S | C, "resize_split:down,10"),
    P(Key::arrow_left, S | C, "resize_split:left,10"),
    P(Key::arrow_right, S | C, "resize_split:right,10"),
    U('=', S | C, "equalize_splits"),
    P(Key::arrow_up, S, "jump_to_prompt:-1"),
    P(Key::arrow_down, S, "jump_to_prompt:1"),
    U('f', S, "start_search", true),
    U('e', S, "search_selection", true),
    U('f', S | Sh, "end_search", true),
    P(Key::escape, 0, "end_search", true),
    U('g', S, "navigate_search:next", true),
    U('g', S | Sh, "navigate_search:previous", true),
    U('i', S | A, "inspector:toggle"),
    U('f', S | C, "toggle_fullscreen"),
    U('v', S | Sh, "paste_from_selection"),
    // As in every X11 terminal: Shift+Insert pastes the selection, never "\e[2;2~".
    P(Key::insert, Sh, "paste_from_selection"),
    P(Key::arrow_right, S, "text:\\x05"),
    P(Key::arrow_left, S, "text:\\x01"),
    P(Key::backspace, S, "text:\\x15"),
    P(Key::arrow_left, A, "esc:b"),
    P(Key::arrow_right, A, "esc:f"),
};
static_assert(std::size(kDefaults) == 94);

}  // namespace

Result Config::defaultKeybinds(Keybinds& kb, Mr) {
    try {
        // Starts from nothing, so a second call gives the same bindings. The chain target must go
        // along with the tables, since it names one of them. If a row fails to parse, the rows
        // before it stay in place.
        kb.root.clear();
        kb.tables.clear();
        kb.chainTarget.reset();
        for (const DefaultBinding& d : kDefaults) {
            // The action texts are literals, so their string parameters stay valid.
            auto action = BindingAction::parse(d.action);
            if (!action) return fail(ConfigError::InvalidFormat);
            const Trigger t =
                d.physical ? Trigger::physical(static_cast<Key>(d.key), d.mods) : Trigger::unicode(d.key, d.mods);
            BindingFlags flags;
            if (d.performable) flags.bits |= BindingFlags::performable;
            kb.root.put(t, *action, flags);
        }
        return {};
    } catch (const std::bad_alloc&) {
        return fail(ConfigError::OutOfMemory);
    }
}

namespace {
ConfigError fromBinding(input::BindingError e) {
    switch (e) {
    case input::BindingError::InvalidFormat: return ConfigError::InvalidFormat;
    case input::BindingError::InvalidAction: return ConfigError::InvalidAction;
    case input::BindingError::OutOfMemory: return ConfigError::OutOfMemory;
    }
    return ConfigError::InvalidFormat;
}
Result put(input::BindingSet& set, std::string_view text) {
    auto r = set.parseAndPut(text);
    if (!r) return fail(fromBinding(r.error()));
    return {};
}
}  // namespace

// Tries the forms in a fixed order: clear, table prefix, chain, then root binding. Because a
// binding decides where later chain lines go, lines must be fed in the order they were written.
Result Config::parseKeybind(Keybinds& kb, Mr mr, OptText value) {
    if (!value) return fail(ConfigError::ValueRequired);
    std::string_view text = *value;
    // Actions keep views of their parameters: give them arena text.
    if (text.find(':') != std::string_view::npos) text = dupZ(mr, text);
    if (text == "clear") {
        log::emit(log::Scope::config, log::Level::info, "config has 'keybind = clear', all keybinds cleared");
        kb.root.clear();
        kb.tables.clear();
        kb.chainTarget.reset();
        return {};
    }
    // Only a slash before the first '=' can end a table name, and the name must be non-empty and
    // free of '+' and '>'. So "nav/a=quit" puts "a=quit" into table nav, while "/=quit" and
    // "ctrl+/=quit" are left whole for the root set.
    const auto eq = text.find('=');
    const auto slash = text.substr(0, eq).find('/');
    const bool tablePrefix = slash != std::string_view::npos && slash != 0 &&
                             text.substr(0, slash).find_first_of("+>") == std::string_view::npos;
    if (tablePrefix) {
        auto [table, existed] = kb.tables.getOrPut(text.substr(0, slash));
        (void)existed;
        // "nav/" empties the table but leaves it in place, and creates it if it was new.
        if (slash + 1 == text.size()) {
            table->set.clear();
            kb.chainTarget.reset();
            return {};
        }
        const auto rest = text.substr(slash + 1);
        // A chain line takes its table from the target set by an earlier binding, so it may not
        // name one.
        if (rest.starts_with("chain=")) return fail(ConfigError::InvalidFormat);
        if (auto r = put(table->set, rest); !r) return r;
        // The view is taken from the table's own name because text may belong to the caller. It is
        // set only once the binding was accepted, so a refused line leaves the old target.
        kb.chainTarget = std::string_view(table->name);
        return {};
    }
    if (text.starts_with("chain=")) {
        // Chain lines that succeed leave the target as it is, so several in a row extend the same
        // table.
        if (kb.chainTarget) {
            auto* table = kb.tables.get(*kb.chainTarget);
            if (!table) {
                kb.chainTarget.reset();
                return fail(ConfigError::InvalidFormat);
            }
            return put(table->set, text);
        }
        return put(kb.root, text);
    }
    if (auto r = put(kb.root, text); !r) return r;
    kb.chainTarget.reset();
    return {};
}

// An empty value clears all remaps; otherwise both sides of the '=' must be modifiers, and nothing
// is stored until both have been parsed.
Result Config::parseKeyRemap(input::KeyRemapSet& remaps, Mr, OptText text) {
    if (!text || text->empty()) {
        remaps.clear();
        return {};
    }
    const auto eq = text->find('=');
    if (eq == std::string_view::npos) return fail(ConfigError::InvalidValue);
    auto src = input::KeyRemap::parseModifier(text->substr(0, eq));
    auto dst = input::KeyRemap::parseModifier(text->substr(eq + 1));
    if (!src || !dst) return fail(ConfigError::InvalidValue);
    const std::uint16_t target = dst->right ? dst->rightBits() : dst->plainBit();
    const unsigned bit = static_cast<unsigned>(src->mod);
    // For modifier number n the summary marks bit n for any remap, n + 4 for a left source and n +
    // 8 for a right one. With n = 1 a right source adds 0x202, and a source without a side adds
    // 0x222.
    std::uint16_t summary = remaps.summary | static_cast<std::uint16_t>(1u << bit);
    if (src->sideGiven) {
        remaps.put(src->right ? src->rightBits() : src->plainBit(), target);
        summary |= static_cast<std::uint16_t>(1u << (bit + (src->right ? 8 : 4)));
    } else {
        // No side given means both, so two entries are stored. If the second insert throws, the
        // first is taken out before the exception goes on.
        remaps.put(src->plainBit(), target);
        try {
            remaps.put(src->rightBits(), target);
        } catch (...) {
            remaps.remove(src->plainBit());
            throw;
        }
        summary |= static_cast<std::uint16_t>((1u << (bit + 4)) | (1u << (bit + 8)));
    }
    // Written last, so a failed insert leaves the summary as it was.
    remaps.summary = summary;
    return {};
}

}  // namespace quorrel::config
