/*
 * Turns command palette settings into two parallel lists: entries that hold the parsed action, and
 * records of plain char pointers made from them. A setting's text is split into key:value fields,
 * the action field goes on to the action parser, and the finished entry is formatted into its
 * record; both are then appended together. Empty or absent text swaps both lists for the built-in
 * table, and "clear" empties them. Kept text is copied into the caller's memory resource or points
 * at string literals, so that resource must outlive the lists. The two lists must stay equal in
 * length and order, since nothing else ties a record to its entry.
 */
#include "config/CommandPalette.h"

#include <cstring>

#include "os/Log.h"

namespace quorrel::config {

namespace {

using input::ActionTag;
using input::BindingAction;
using input::ParamKind;

// One row of the built-in table. The views must point at string literals: defaultEntries stores
// them uncopied, and toC hands out title and description as bare pointers without a length, which
// relies on the literal's closing NUL.
struct DefaultEntry {
    std::string_view title;
    // Written as name or name:parameter and parsed by BindingAction::parse, so parameters with
    // several parts are positional here, as in "write_screen_file:copy,vt". Configured entries go
    // through parseAction instead, which wants those parts named.
    std::string_view action;
    std::string_view description;
};

// Rows are shown to the user in no other form than this text, and their order here is the order of
// the loaded lists. Action strings are parsed each time the defaults are loaded, not at compile
// time, so one that does not parse makes the whole load fail.
const DefaultEntry kDefaultEntries[] = {
    {"Change Tab Title…", "prompt_tab_title", "Prompt for a new title for the current tab."},
    {"Change Terminal Title…", "prompt_surface_title", "Prompt for a new title for the current terminal."},
    {"Change Window Title…", "prompt_window_title", "Prompt for a new title for the current window."},
    {"Check for Updates", "check_for_updates", "Check for updates to the application."},
    {"Clear Screen", "clear_screen", "Clear the screen and scrollback."},
    {"Close All Windows", "close_all_windows", "Close all windows."},
    {"Close Other Tabs", "close_tab:other", "Close all tabs in this window except the current one."},
    {"Close Tab", "close_tab:this", "Close the current tab."},
    {"Close Tabs to the Right", "close_tab:right", "Close all tabs to the right of the current one."},
    {"Close Terminal", "close_surface", "Close the current terminal."},
    {"Close Window", "close_window", "Close the current window."},
    {"Copy Screen as ANSI Sequences to Temporary File and Copy Path", "write_screen_file:copy,vt",
     "Copy the screen contents as ANSI escape sequences to a temporary file and copy the path to the clipboard."},
    {"Copy Screen as ANSI Sequences to Temporary File and Open", "write_screen_file:open,vt",
     "Copy the screen contents as ANSI escape sequences to a temporary file and open it."},
    {"Copy Screen as ANSI Sequences to Temporary File and Paste Path", "write_screen_file:paste,vt",
     "Copy the screen contents as ANSI escape sequences to a temporary file and paste the path to the file."},
    {"Copy Screen as HTML to Temporary File and Copy Path", "write_screen_file:copy,html",
     "Copy the screen contents as HTML to a temporary file and copy the path to the clipboard."},
    {"Copy Screen as HTML to Temporary File and Open", "write_screen_file:open,html",
     "Copy the screen contents as HTML to a temporary file and open it."},
    {"Copy Screen as HTML to Temporary File and Paste Path", "write_screen_file:paste,html",
     "Copy the screen contents as HTML to a temporary file and paste the path to the file."},
    {"Copy Screen to Temporary File and Copy Path", "write_screen_file:copy,plain",
     "Copy the screen contents to a temporary file and copy the path to the clipboard."},
    {"Copy Screen to Temporary File and Open", "write_screen_file:open,plain",
     "Copy the screen contents to a temporary file and open it."},
    {"Copy Screen to Temporary File and Paste Path", "write_screen_file:paste,plain",
     "Copy the screen contents to a temporary file and paste the path to the file."},
    {"Copy Selection as ANSI Sequences to Clipboard", "copy_to_clipboard:vt",
     "Copy the selected text as ANSI escape sequences to the clipboard."},
    {"Copy Selection as ANSI Sequences to Temporary File and Copy Path", "write_selection_file:copy,vt",
     "Copy the selection contents as ANSI escape sequences to a temporary file and copy the path to the clipboard."},
    {"Copy Selection as ANSI Sequences to Temporary File and Open", "write_selection_file:open,vt",
     "Copy the selection contents as ANSI escape sequences to a temporary file and open it."},
    {"Copy Selection as ANSI Sequences to Temporary File and Paste Path", "write_selection_file:paste,vt",
     "Copy the selection contents as ANSI escape sequences to a temporary file and paste the path to the file."},
    {"Copy Selection as HTML to Clipboard", "copy_to_clipboard:html",
     "Copy the selected text as HTML to the clipboard."},
    {"Copy Selection as HTML to Temporary File and Copy Path", "write_selection_file:copy,html",
     "Copy the selection contents as HTML to a temporary file and copy the path to the clipboard."},
    {"Copy Selection as HTML to Temporary File and Open", "write_selection_file:open,html",
     "Copy the selection contents as HTML to a temporary file and open it."},
    {"Copy Selection as HTML to Temporary File and Paste Path", "write_selection_file:paste,html",
     "Copy the selection contents as HTML to a temporary file and paste the path to the file."},
    {"Copy Selection as Plain Text to Clipboard", "copy_to_clipboard:plain",
     "Copy the selected text as plain text to the clipboard."},
    {"Copy Selection to Temporary File and Copy Path", "write_selection_file:copy,plain",
     "Copy the selection contents to a temporary file and copy the path to the clipboard."},
    {"Copy Selection to Temporary File and Open", "write_selection_file:open,plain",
     "Copy the selection contents to a temporary file and open it."},
    {"Copy Selection to Temporary File and Paste Path", "write_selection_file:paste,plain",
     "Copy the selection contents to a temporary file and paste the path to the file."},
    {"Copy Terminal Title to Clipboard", "copy_title_to_clipboard",
     "Copy the terminal title to the clipboard. If the terminal title is not set this has no effect."},
    {"Copy to Clipboard", "copy_to_clipboard:mixed",
     "Copy the selected text to the clipboard in both plain and styled formats."},
    {"Copy URL to Clipboard", "copy_url_to_clipboard", "Copy the URL under the cursor to the clipboard."},
    {"Decrease Font Size", "decrease_font_size:1", "Decrease the font size by 1 point."},
    {"End Search", "end_search", "End the current search if any and hide any GUI elements."},
    {"Equalize Splits", "equalize_splits", "Equalize the size of all splits."},
    {"Focus Split: Down", "goto_split:down", "Focus the split below, if it exists."},
    {"Focus Split: Left", "goto_split:left", "Focus the split to the left, if it exists."},
    {"Focus Split: Next", "goto_split:next", "Focus the next split, if any."},
    {"Focus Split: Previous", "goto_split:previous", "Focus the previous split, if any."},
    {"Focus Split: Right", "goto_split:right", "Focus the split to the right, if it exists."},
    {"Focus Split: Up", "goto_split:up", "Focus the split above, if it exists."},
    {"Focus Window: Next", "goto_window:next", "Focus the next window, if any."},
    {"Focus Window: Previous", "goto_window:previous", "Focus the previous window, if any."},
    {"Quorrel", "text:🐚", "Put a little Quorrel in your terminal."},
    {"Increase Font Size", "increase_font_size:1", "Increase the font size by 1 point."},
    {"Move Tab Left", "move_tab:-1", "Move the current tab to the left."},
    {"Move Tab Right", "move_tab:1", "Move the current tab to the right."},
    {"Move Tab to New Window", "move_tab_to_new_window", "Move the current tab to a new window."},
    {"New Tab", "new_tab", "Open a new tab."},
    {"New Window", "new_window", "Open a new window."},
    {"Next Search Result", "navigate_search:next", "Navigate to the next search result, if any."},
    {"Open Config in New Terminal Window", "open_config:new_window",
     "Open the config file in a new window using $EDITOR or $VISUAL."},
    {"Open Config Using OS editor", "open_config:os_open", "Open the config file with the OS's default editor."},
    {"Paste from Clipboard", "paste_from_clipboard", "Paste the contents of the main clipboard."},
    {"Paste from Selection", "paste_from_selection", "Paste the contents of the selection clipboard."},
    {"Previous Search Result", "navigate_search:previous", "Navigate to the previous search result, if any."},
    {"Quit", "quit", "Quit the application."},
    {"Redo", "redo", "Redo the last undone action."},
    {"Reload Config", "reload_config", "Reload the config file."},
    {"Reset Font Size", "reset_font_size", "Reset the font size to the default."},
    {"Reset Terminal", "reset", "Reset the terminal to a clean state."},
    {"Reset Window Size", "reset_window_size", "Reset the window size to the default."},
    {"Scroll Page Down", "scroll_page_down", "Scroll the screen down by a page."},
    {"Scroll Page Up", "scroll_page_up", "Scroll the screen up by a page."},
    {"Scroll to Bottom", "scroll_to_bottom", "Scroll to the bottom of the screen."},
    {"Scroll to Selection", "scroll_to_selection", "Scroll to the selected text."},
    {"Scroll to Top", "scroll_to_top", "Scroll to the top of the screen."},
    {"Search Selection", "search_selection", "Start a search for the current text selection."},
    {"Select All", "select_all", "Select all text on the screen."},
    {"Show On-Screen Keyboard", "show_on_screen_keyboard", "Show the on-screen keyboard if present."},
    {"Show the GTK Inspector", "show_gtk_inspector", "Show the GTK inspector."},
    {"Split Down", "new_split:down", "Split the terminal down."},
    {"Split Left", "new_split:left", "Split the terminal to the left."},
    {"Split Right", "new_split:right", "Split the terminal to the right."},
    {"Split Up", "new_split:up", "Split the terminal up."},
    {"Start Search", "start_search", "Start a search if one isn't already active."},
    {"Toggle Background Opacity", "toggle_background_opacity",
     "Toggle the background opacity of a window that started transparent."},
    {"Toggle Float on Top", "toggle_window_float_on_top", "Toggle the float on top state of the current window."},
    {"Toggle Fullscreen", "toggle_fullscreen", "Toggle the fullscreen state of the current window."},
    {"Toggle Inspector", "inspector:toggle", "Toggle the inspector."},
    {"Toggle Maximize", "toggle_maximize", "Toggle the maximized state of the current window."},
    {"Toggle Mouse Reporting", "toggle_mouse_reporting",
     "Toggle whether mouse events are reported to terminal applications."},
    {"Toggle Read-Only Mode", "toggle_readonly", "Toggle read-only mode for the current surface."},
    {"Toggle Secure Input", "toggle_secure_input", "Toggle secure input mode."},
    {"Toggle Split Zoom", "toggle_split_zoom", "Toggle the zoom state of the current split."},
    {"Toggle Tab Overview", "toggle_tab_overview", "Toggle the tab overview."},
    {"Toggle Window Decorations", "toggle_window_decorations", "Toggle the window decorations."},
    {"Undo", "undo", "Undo the last action."},
};
// Adding or removing a row stops the build until this count is changed too.
static_assert(std::size(kDefaultEntries) == 91);

// Gives the position of the first exact, case-sensitive match, or nothing. The position itself is
// stored as the enum value, so the name list must follow the order of the enum. It is narrowed to
// eight bits, which holds positions up to 255.
std::optional<std::uint8_t> indexOf(std::span<const std::string_view> names, std::string_view v) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == v) return static_cast<std::uint8_t>(i);
    return std::nullopt;
}

// Parameters made of several fields come as "field:value" items.
Result parseFieldParam(BindingAction& a, Mr mr, std::string_view param) {
    std::optional<std::string_view> f0, f1;
    std::string_view n0, n1;
    // The tag must already be set in the action, because it decides which two field names are
    // accepted. From parseAction the default branch is reached only for cursor_key.
    switch (BindingAction::kind(a.tag)) {
    case ParamKind::write_file: n0 = "action", n1 = "emit"; break;
    case ParamKind::resize_split: n0 = "0", n1 = "1"; break;
    default: n0 = "normal", n1 = "application"; break;
    }
    CommaSplitter split(param);
    while (true) {
        // A splitter error and the end of the input are separate results: the outer check catches
        // the failure, the inner one an empty optional that ends the loop.
        auto item = split.next();
        if (!item) return fail(item.error());
        if (!*item) break;
        auto kv = splitKeyValue(**item);
        if (!kv) return fail(kv.error());
        if (!*kv) return fail(ConfigError::InvalidValue);
        // Fields may come in either order, and a repeated one replaces the earlier value. The key
        // and value belong to this pass of the loop, so the value is copied before it is kept. For
        // example, "emit:vt,action:copy" leaves f0 as "copy" and f1 as "vt".
        if ((*kv)->key == n0) f0 = dupZ(mr, (*kv)->value);
        else if ((*kv)->key == n1) f1 = dupZ(mr, (*kv)->value);
        else return fail(ConfigError::InvalidValue);
    }
    // Both fields are required; neither has a default.
    if (!f0 || !f1) return fail(ConfigError::InvalidValue);
    switch (BindingAction::kind(a.tag)) {
    case ParamKind::write_file: {
        // The first list of names depends on the tag, while the format names are shared by all
        // write_file actions. Both lookups must succeed before either value is stored.
        auto e1 = indexOf(BindingAction::enumNames(a.tag), *f0);
        auto e2 = indexOf(input::writeFormatNames(), *f1);
        if (!e1 || !e2) return fail(ConfigError::InvalidValue);
        a.e1 = *e1;
        a.e2 = *e2;
        return {};
    }
    case ParamKind::resize_split: {
        // The two values are joined back into the positional form, so the ordinary parameter
        // parser does the checking: "0:up,1:10" becomes "up,10". Its result replaces the whole
        // action, tag included.
        auto parsed = BindingAction::parseParam(a.tag, std::string(*f0) + "," + std::string(*f1));
        if (!parsed) return fail(ConfigError::InvalidValue);
        a = *parsed;
        return {};
    }
    default:
        a.text = *f0;
        a.text2 = *f1;
        return {};
    }
}

// Parses one configured action into out, which is written only on success, so a failed parse
// leaves the caller's action as it was. Text that the action keeps is copied into mr first.
Result parseAction(BindingAction& out, Mr mr, std::string_view text) {
    // Only the first colon separates name from parameter, so "text:a:b" gives the name "text" and
    // the parameter "a:b". Without a colon, substr receives npos as its length and the name is the
    // whole text.
    const auto colon = text.find(':');
    const auto name = trimBlank(text.substr(0, colon));
    auto tag = BindingAction::tagFromName(name);
    if (!tag) return fail(ConfigError::InvalidValue);
    const ParamKind kind = BindingAction::kind(*tag);
    if (kind == ParamKind::none) {
        // An action without parameters rejects even a bare colon: "quit" is accepted, "quit:" is
        // not.
        if (colon != std::string_view::npos) return fail(ConfigError::InvalidValue);
        out = BindingAction{};
        out.tag = *tag;
        return {};
    }
    std::string param;
    if (colon != std::string_view::npos) {
        param = std::string(trimBlank(text.substr(colon + 1)));
        // The length check keeps a lone quote character from counting as both the opening and the
        // closing one. Quotes are passed on to the decoder, which gets the full literal.
        if (param.size() >= 2 && param.front() == '"' && param.back() == '"') {
            auto d = decodeStringLiteral(param);
            if (!d) return fail(ConfigError::InvalidValue);
            param = std::move(*d);
        }
    }
    // The parsed action can hold views into its parameter, and param is a local string, so the
    // parser must be given the copy in mr.
    const std::string_view kept = dupZ(mr, param);
    BindingAction a;
    // Needed before parseFieldParam, which reads the tag to choose its field names.
    a.tag = *tag;
    if (kind == ParamKind::write_file || kind == ParamKind::resize_split || kind == ParamKind::cursor_key) {
        if (auto r = parseFieldParam(a, mr, kept); !r) return r;
    } else {
        auto parsed = BindingAction::parseParam(*tag, kept);
        if (!parsed) return fail(ConfigError::InvalidValue);
        a = *parsed;
    }
    out = a;
    return {};
}

}  // namespace

// Sets one field of the entry by name. A field given again simply overwrites the earlier value,
// and an unknown name is an error.
Result CommandPaletteEntry::parse(Mr mr, CommandPaletteEntry& entry, std::string_view field, OptText text) {
    if (!text) return fail(ConfigError::ValueRequired);
    if (field == "title") entry.title = dupZ(mr, *text);
    else if (field == "description") entry.description = dupZ(mr, *text);
    else if (field == "action") return parseAction(entry.action, mr, *text);
    else return fail(ConfigError::InvalidValue);
    return {};
}

// The record borrows the entry's title and description text rather than copying it, so that text
// must outlive the record and end in NUL. Only the formatted action is copied, because it is built
// in a local string that is gone on return.
CommandRecord CommandPaletteEntry::toC(Mr mr) const {
    std::string written;
    action.format(written);
    return CommandRecord{BindingAction::name(action.tag).data(), dupZ(mr, written).data(), title.data(),
                         description.data()};
}

Result RepeatableCommandPaletteEntry::parse(RepeatableCommandPaletteEntry& v, Mr mr, OptText text) {
    try {
        // Absent and empty values both mean a reset to the defaults, which also discards entries
        // added by earlier settings.
        if (!text || text->empty()) {
            log::emit(log::Scope::config, log::Level::info,
                      "config has 'command-palette-entry =', using default entries");
            return CommandPalette::defaultEntries(v, mr);
        }
        // Matched against the whole value, so "clear" must stand alone and cannot be combined with
        // fields.
        if (*text == "clear") {
            log::emit(log::Scope::config, log::Level::info,
                      "config has 'command-palette-entry = clear', all command entries cleared");
            v.entries.clear();
            v.records.clear();
            return {};
        }
        // Room in both lists is obtained before anything is parsed or appended. The two push_back
        // calls at the end then need no allocation, so running out of memory cannot leave one list
        // longer than the other.
        ensureCapacity(v.entries, v.entries.size() + 1);
        ensureCapacity(v.records, v.records.size() + 1);
        CommandPaletteEntry entry;
        bool haveTitle = false, haveAction = false;
        // Description is the one optional field. Setting it here gives toC a real literal to point
        // at when the setting leaves it out.
        entry.description = "";
        CommaSplitter split(*text);
        while (true) {
            auto item = split.next();
            if (!item) return fail(item.error());
            if (!*item) break;
            auto kv = splitKeyValue(**item);
            if (!kv) return fail(kv.error());
            if (!*kv) return fail(ConfigError::InvalidValue);
            const auto key = (*kv)->key;
            if (key != "title" && key != "action" && key != "description") return fail(ConfigError::InvalidValue);
            if (auto r = CommandPaletteEntry::parse(mr, entry, key, std::string_view((*kv)->value)); !r) return r;
            // These flags record that a key was present and its value accepted, not that the value
            // has any content.
            haveTitle |= key == "title";
            haveAction |= key == "action";
        }
        if (!haveTitle || !haveAction) return fail(ConfigError::InvalidValue);
        // Formatting and copying can throw, so the record is finished before either list changes.
        // Any failure up to here leaves both lists as they were.
        const CommandRecord record = entry.toC(mr);
        v.entries.push_back(entry);
        v.records.push_back(record);
        return {};
    } catch (const std::bad_alloc&) {
        // Allocation failures from mr or from the temporary strings become an ordinary error
        // result; other exceptions pass through.
        return fail(ConfigError::OutOfMemory);
    }
}

// Replaces both lists with the built-in table. Everything is built in local vectors first, so a
// row that fails to parse leaves the old contents in place.
Result CommandPalette::defaultEntries(RepeatableCommandPaletteEntry& v, Mr mr) {
    try {
        std::pmr::vector<CommandPaletteEntry> entries(mr);
        std::pmr::vector<CommandRecord> records(mr);
        // The final size is known, so each list allocates once and leaves no outgrown buffers
        // behind when mr is an arena.
        entries.reserve(std::size(kDefaultEntries));
        records.reserve(std::size(kDefaultEntries));
        for (const DefaultEntry& d : kDefaultEntries) {
            auto action = BindingAction::parse(d.action);  // literals: views stay valid
            if (!action) return fail(ConfigError::InvalidFormat);
            CommandPaletteEntry e{*action, d.title, d.description};
            records.push_back(e.toC(mr));
            entries.push_back(e);
        }
        // The buffers are handed over without copying only if the lists in v use a memory resource
        // equal to mr; otherwise vector assignment moves the elements one by one into storage from
        // v's own resource.
        v.entries = std::move(entries);
        v.records = std::move(records);
        return {};
    } catch (const std::bad_alloc&) {
        return fail(ConfigError::OutOfMemory);
    }
}

}  // namespace quorrel::config
