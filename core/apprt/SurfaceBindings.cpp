// Binding actions on a surface: what the surface does itself, what goes to the host.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "apprt/EmbeddedApp.h"
#include "apprt/EmbeddedSurface.h"
#include "apprt/RuntimeAction.h"
#include "config/Values.h"
#include "os/Log.h"

namespace quorrel::apprt {

namespace log = quorrel::log;
using input::ActionTag;

// Runs a binding given as text, such as one the host passes by name: the text is parsed, then
// runBindingAction() does the work. Text that does not parse is logged and comes back as plain
// false, the same answer as an action that had nothing to do, whereas a failure while performing
// is logged and also returned as an error.
std::expected<bool, SurfaceError> EmbeddedSurface::bindingAction(std::string_view text) {
    auto action = input::BindingAction::parse(text);
    if (!action) {
        log::emit(log::Scope::embedded_window, log::Level::error, "error parsing binding action action=", text,
                  " err=", log::ErrorValue(action.error()));
        return false;
    }
    auto r = runBindingAction(*action);
    if (!r)
        log::emit(log::Scope::embedded_window, log::Level::error, "error performing binding action action=", text,
                  " err=", log::ErrorValue(r.error()));
    return r;
}

namespace {

// Kind selects how the viewport moves: 0 goes to the top, 1 to the bottom, and 2 moves by value
// rows, where a negative value goes up. The callers pass 0 as the value for kinds 0 and 1.
IoMessage scrollMessage(std::uint8_t kind, std::int64_t value) {
    IoMessage m(IoMessageTag::scroll_viewport);
    m.scrollViewport = {value, kind};
    return m;
}

std::span<const std::uint8_t> bytesOf(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

// Tries the application first and the surface second: new windows, undo and redo, unbind and
// whatever appActionFor() maps are settled before the switch, so a case added below for a tag
// mapped there would not be reached. True means the action was taken, false that there was nothing
// to act on or that the host declined, and an error that it was tried and failed.
std::expected<bool, SurfaceError> EmbeddedSurface::runBindingAction(const input::BindingAction& a) {
    const auto host = [&](quorrel_action_s action) { return perform(action); };
    if (a.tag == ActionTag::new_window) {
        app_.newWindow(handle());
        return true;
    }
    // Undo and redo go through this surface's perform(), so the host's own answer is returned,
    // unlike the application actions below, which report true whatever happens.
    if (a.tag == ActionTag::undo || a.tag == ActionTag::redo)
        return host(action::plain(a.tag == ActionTag::undo ? QUORREL_ACTION_UNDO : QUORREL_ACTION_REDO));
    if (a.tag == ActionTag::unbind) return false;  // nothing to perform
    if (auto code = appActionFor(a.tag)) {
        app_.performAppAction(*code, a.e1);
        return true;
    }

    switch (a.tag) {
    case ActionTag::csi:
    case ActionTag::esc: {
        const std::string_view prefix = a.tag == ActionTag::csi ? "\x1b[" : "\x1b";
        // The limit covers the prefix as well as the text: csi adds two bytes and leaves room for
        // 126, esc adds one and leaves room for 127. Longer text is an error and nothing is
        // written.
        if (prefix.size() + a.text.size() > 128) return std::unexpected(SurfaceError::NoSpaceLeft);
        const std::string bytes = std::string(prefix) + std::string(a.text);
        queueWrite(bytesOf(bytes));
        scrollToBottom();
        return true;
    }
    case ActionTag::text: {
        // The buffer is sized to the escaped source, so the unescaped text must not need more
        // bytes than its source does.
        std::string buf(a.text.size(), '\0');
        auto decoded = config::unescapeString(buf, a.text);
        if (!decoded) {
            log::emit(log::Scope::surface, log::Level::warning, "error parsing text binding text=", a.text,
                      " err=", log::ErrorValue(decoded.error()));
            // A bad escape still counts as performed: nothing is written to the program, but the
            // caller is not told that the binding did nothing.
            return true;
        }
        queueWrite(bytesOf({decoded->data(), decoded->size()}));
        scrollToBottom();
        return true;
    }
    // The binding carries two encodings, and the terminal's cursor key mode picks one: text2 when
    // the mode is set, text otherwise. The mode is read under the same lock that brings the
    // viewport back to the active area, and the write is queued after the lock is released.
    case ActionTag::cursor_key: {
        bool app = false;
        {
            std::lock_guard lock(rendererState_.mutex);
            app = terminal_.modes.get(Mode::cursor_keys);
            terminal_.screen().moveViewport({Screen::Scroll::Tag::active, 0});
        }
        wakeRenderer();
        queueWrite(bytesOf(app ? a.text2 : a.text));
        return true;
    }
    case ActionTag::reset: {
        std::vector<kitty::KittyImage> dropped;  // freed after the lock is let go
        std::lock_guard lock(rendererState_.mutex);
        // Declaration order matters here. Locals are destroyed in reverse, so this object goes
        // first, while the terminal is still locked and the vector it points to still exists; then
        // the lock is released, and the images are freed last.
        const ImagesDroppedTo dropping(terminal_, &dropped);
        terminal_.resetAll();
        // A tmux session being asked about goes with what the terminal showed.
        if (tmuxQuestion_) tmuxAnswer(*tmuxQuestion_, false, false);
        return true;
    }
    case ActionTag::copy_to_clipboard: {
        const bool copied = copySelection(a.e1);
        // The selection is cleared only after a copy that worked, so a failed copy leaves it in
        // place for another try.
        if (copied && config_->selection_clear_on_copy) setSelection(std::nullopt);
        return copied;
    }
    case ActionTag::paste_from_clipboard:
        return requestClipboard(QUORREL_CLIPBOARD_STANDARD, QUORREL_CLIPBOARD_REQUEST_PASTE);
    case ActionTag::paste_from_selection:
        return requestClipboard(QUORREL_CLIPBOARD_SELECTION, QUORREL_CLIPBOARD_REQUEST_PASTE);
    case ActionTag::copy_url_to_clipboard: return copyUrlToClipboard();
    case ActionTag::increase_font_size:
    case ActionTag::decrease_font_size:
    case ActionTag::set_font_size:
    case ActionTag::reset_font_size: {
        // The step is held to 0 through 255, so a negative amount cannot turn an increase into a
        // decrease. At 12 points, an increase by 300 becomes a step of 255 and stops at 255, and a
        // decrease by 20 stops at 1.
        const float delta = std::clamp(a.f, 0.0f, 255.0f);
        float points = fontSize_.points;
        switch (a.tag) {
        case ActionTag::increase_font_size: points = std::min(points + delta, 255.0f); break;
        case ActionTag::decrease_font_size: points = std::max(points - delta, 1.0f); break;
        case ActionTag::set_font_size: points = std::clamp(a.f, 1.0f, 255.0f); break;
        default: points = config_->font_size; break;
        }
        if (auto r = setFontSize(points); !r) return std::unexpected(r.error());
        // Set only once the new size has been applied, so a failed change leaves the flag as it
        // was. Resetting to the configured size clears it; the other three actions set it.
        fontSizeByHand_ = a.tag != ActionTag::reset_font_size;
        return true;
    }
    case ActionTag::search: return search(a.text);
    case ActionTag::navigate_search: return navigateSearch(a.e1 == 1);
    case ActionTag::end_search: {
        // Taken before stopSearch(), because the result tells whether a search was running when
        // the action arrived. The host is told to end its search either way.
        const bool running = search_ != nullptr;
        stopSearch();
        host(action::plain(QUORREL_ACTION_END_SEARCH));
        return running;
    }
    case ActionTag::clear_screen: {
        {
            std::lock_guard lock(rendererState_.mutex);
            // The alternate screen is left alone, and false tells the caller that the action did
            // not apply. The check needs the lock; the clearing itself is queued for later.
            if (terminal_.screens.active_key == ScreenKey::alternate) return false;
        }
        queueIo(IoMessage::withFlag(IoMessageTag::clear_screen, true));
        return true;
    }
    case ActionTag::select_all: {
        std::optional<Selection> sel;
        {
            std::lock_guard lock(rendererState_.mutex);
            sel = terminal_.screen().selectAll();
        }
        // When there is nothing to select, the current selection stays as it is, and the action
        // still counts as performed. The selection is worked out under the lock but set after it
        // is released.
        if (sel) setSelection(sel);
        wakeRenderer();
        return true;
    }
    case ActionTag::scroll_to_top: queueIo(scrollMessage(0, 0)); return true;
    case ActionTag::scroll_to_bottom: queueIo(scrollMessage(1, 0)); return true;
    case ActionTag::scroll_to_selection: {
        {
            std::lock_guard lock(rendererState_.mutex);
            Screen& s = terminal_.screen();
            if (!s.selection) return false;
            Scroll to{Scroll::Tag::pin};
            // The pin is the selection's top left corner, so the viewport lands on its start even
            // if it was dragged upwards.
            to.pin = s.selection->topLeft(s);
            s.pages.moveViewport(to);
        }
        wakeRenderer();
        return true;
    }
    case ActionTag::scroll_to_row: {
        {
            std::lock_guard lock(rendererState_.mutex);
            terminal_.screen().moveViewport({Screen::Scroll::Tag::row, std::int64_t(a.u)});
        }
        wakeRenderer();
        return true;
    }
    // A page is the current number of grid rows. The conversion to a signed type comes before the
    // minus sign, so with 24 rows the message carries -24.
    case ActionTag::scroll_page_up: queueIo(scrollMessage(2, -std::int64_t(gridSize(size_).rows))); return true;
    case ActionTag::scroll_page_down: queueIo(scrollMessage(2, std::int64_t(gridSize(size_).rows))); return true;
    case ActionTag::scroll_page_fractional:
        // The fraction is cut towards zero, so up and down move equally far: with 25 rows, 0.5
        // gives 12 and -0.5 gives -12. A fraction worth less than one row moves nothing.
        queueIo(scrollMessage(2, std::int64_t(std::trunc(float(gridSize(size_).rows) * a.f))));
        return true;
    case ActionTag::scroll_page_lines: queueIo(scrollMessage(2, a.i)); return true;
    case ActionTag::adjust_selection: {
        {
            std::lock_guard lock(rendererState_.mutex);
            Screen& s = terminal_.screen();
            if (!s.selection) return false;
            s.selection->adjust(s, static_cast<Selection::Adjustment>(a.e1));
            // The selection is changed in place here and not through setSelection(), so the screen
            // has to be marked dirty by hand before the renderer is woken.
            s.dirty |= Screen::dirtySelection;
        }
        wakeRenderer();
        return true;
    }
    case ActionTag::jump_to_prompt: {
        IoMessage m(IoMessageTag::jump_to_prompt);
        m.promptDelta = a.i;
        queueIo(m);
        return true;
    }
    case ActionTag::write_scrollback_file:
    case ActionTag::write_screen_file:
    case ActionTag::write_selection_file: {
        // Content codes passed to the exporter: 0 for the screen, 1 for the scrollback, 2 for the
        // selection.
        const std::uint8_t content = a.tag == ActionTag::write_screen_file       ? 0
                                     : a.tag == ActionTag::write_scrollback_file ? 1
                                                                                 : 2;
        if (auto r = exportScreenToFile(content, a.e1, a.e2); !r) return std::unexpected(r.error());
        return true;
    }
    case ActionTag::toggle_readonly:
        readonly_ = !readonly_;
        // The host is sent the new state, not a request to toggle, so the flag has to be flipped
        // first. The host's answer is ignored, as the surface has already changed.
        host(action::u32(QUORREL_ACTION_READONLY, readonly_ ? 1 : 0));
        return true;
    case ActionTag::toggle_mouse_reporting: mouseReporting_ = !mouseReporting_; return true;
    case ActionTag::close_surface: requestClose(); return true;
    case ActionTag::end_key_sequence: endKeySequence(true); return true;
    case ActionTag::activate_key_table:
    case ActionTag::activate_key_table_once: {
        const auto* table = config_->keybind.tables.get(a.text);
        if (!table) return false;
        // Activating the table that is already on top is refused, so a repeated key does not stack
        // it. Only the top is compared: with A then B active, A can be activated again and is
        // pushed a second time.
        if (!keyTables_.empty() && keyTables_.back().first == &table->set) return false;
        // At most eight tables can be stacked; a ninth is logged and refused with the stack
        // unchanged.
        if (keyTables_.size() >= 8) {
            log::emit(log::Scope::surface, log::Level::info, "ignoring activate table, max depth reached");
            return false;
        }
        // The stack keeps a pointer into the configuration's tables, so an entry must not outlive
        // the configuration it came from. The second value marks a table activated by the once
        // variant.
        keyTables_.emplace_back(&table->set, a.tag == ActionTag::activate_key_table_once);
        host(action::keyTable(QUORREL_KEY_TABLE_ACTIVATE, table->name));
        return true;
    }
    case ActionTag::deactivate_key_table:
        if (keyTables_.empty()) return false;
        keyTables_.pop_back();
        host(action::keyTable(QUORREL_KEY_TABLE_DEACTIVATE));
        return true;
    case ActionTag::deactivate_all_key_tables:
        if (keyTables_.empty()) return false;
        keyTables_.clear();
        host(action::keyTable(QUORREL_KEY_TABLE_DEACTIVATE_ALL));
        return true;
    case ActionTag::crash:
        log::emit(log::Scope::surface, log::Level::error, "crash binding action, crashing intentionally");
        if (a.e1 == 0) std::abort();
        return true;

    // Handed to the host.
    case ActionTag::new_tab: return host(action::plain(QUORREL_ACTION_NEW_TAB));
    // Negative numbers stand for relative targets: -1 is the previous tab, -2 the next and -3 the
    // last. goto_tab shares the same field and passes its own number.
    case ActionTag::previous_tab: return host(action::gotoTab(-1));
    case ActionTag::next_tab: return host(action::gotoTab(-2));
    case ActionTag::last_tab: return host(action::gotoTab(-3));
    case ActionTag::goto_tab: return host(action::gotoTab(std::int32_t(a.u)));
    case ActionTag::move_tab: {
        quorrel_action_s m = action::plain(QUORREL_ACTION_MOVE_TAB);
        m.action.move_tab = a.i;
        return host(m);
    }
    case ActionTag::move_tab_to_new_window: return host(action::plain(QUORREL_ACTION_MOVE_TAB_TO_NEW_WINDOW));
    case ActionTag::toggle_tab_overview: return host(action::plain(QUORREL_ACTION_TOGGLE_TAB_OVERVIEW));
    // The number names whose title is asked for: 0 the surface, 1 the tab, 2 the window.
    case ActionTag::prompt_surface_title: return host(action::u32(QUORREL_ACTION_PROMPT_TITLE, 0));
    case ActionTag::prompt_tab_title: return host(action::u32(QUORREL_ACTION_PROMPT_TITLE, 1));
    case ActionTag::prompt_window_title: return host(action::u32(QUORREL_ACTION_PROMPT_TITLE, 2));
    case ActionTag::set_surface_title: {
        // The copy gives the host a string that ends in a zero byte and stays alive for the whole
        // call. The surface's own title and the override flag are set before the host is asked, so
        // they hold even if it declines.
        const std::string text(a.text);
        title_ = text;
        titleOverride_ = true;
        return host(action::title(QUORREL_ACTION_SET_TITLE, text.c_str()));
    }
    case ActionTag::set_tab_title:
    case ActionTag::set_window_title: {
        const std::string text(a.text);
        return host(action::title(
            a.tag == ActionTag::set_tab_title ? QUORREL_ACTION_SET_TAB_TITLE : QUORREL_ACTION_SET_WINDOW_TITLE,
            text.c_str()));
    }
    case ActionTag::new_split: {
        std::uint32_t dir = a.e1;  // right, down, left, up, auto
        // Auto splits along the longer side: 800 by 600 gives 0, a split to the right, while 600
        // by 800 gives 1, a split downwards. A square surface also splits downwards.
        if (dir == 4) dir = size_.screenWidth <= size_.screenHeight ? 1 : 0;
        return host(action::u32(QUORREL_ACTION_NEW_SPLIT, dir));
    }
    case ActionTag::goto_split: return host(action::u32(QUORREL_ACTION_GOTO_SPLIT, a.e1));
    case ActionTag::goto_window: return host(action::u32(QUORREL_ACTION_GOTO_WINDOW, a.e1));
    case ActionTag::toggle_split_zoom: return host(action::plain(QUORREL_ACTION_TOGGLE_SPLIT_ZOOM));
    case ActionTag::resize_split: {
        quorrel_action_s m = action::plain(QUORREL_ACTION_RESIZE_SPLIT);
        m.action.resize_split = {a.amount, a.e1};
        return host(m);
    }
    case ActionTag::equalize_splits: return host(action::plain(QUORREL_ACTION_EQUALIZE_SPLITS));
    case ActionTag::reset_window_size: return host(action::plain(QUORREL_ACTION_RESET_WINDOW_SIZE));
    case ActionTag::inspector: return host(action::u32(QUORREL_ACTION_INSPECTOR, a.e1));
    case ActionTag::show_on_screen_keyboard: return host(action::plain(QUORREL_ACTION_SHOW_ON_SCREEN_KEYBOARD));
    case ActionTag::close_tab: return host(action::u32(QUORREL_ACTION_CLOSE_TAB, a.e1));
    case ActionTag::close_window: return host(action::plain(QUORREL_ACTION_CLOSE_WINDOW));
    case ActionTag::toggle_maximize: return host(action::plain(QUORREL_ACTION_TOGGLE_MAXIMIZE));
    case ActionTag::toggle_fullscreen:
        // The host gets the configured macOS fullscreen style along with the request.
        return host(action::u32(QUORREL_ACTION_TOGGLE_FULLSCREEN,
                                static_cast<std::uint32_t>(config_->macos_non_native_fullscreen)));
    case ActionTag::toggle_window_decorations: return host(action::plain(QUORREL_ACTION_TOGGLE_WINDOW_DECORATIONS));
    case ActionTag::toggle_window_float_on_top: return host(action::u32(QUORREL_ACTION_FLOAT_WINDOW, 2));
    case ActionTag::toggle_secure_input: return host(action::u32(QUORREL_ACTION_SECURE_INPUT, 2));
    case ActionTag::toggle_command_palette: return host(action::plain(QUORREL_ACTION_TOGGLE_COMMAND_PALETTE));
    case ActionTag::toggle_background_opacity: return host(action::plain(QUORREL_ACTION_TOGGLE_BACKGROUND_OPACITY));
    case ActionTag::copy_title_to_clipboard: return host(action::plain(QUORREL_ACTION_COPY_TITLE_TO_CLIPBOARD));
    case ActionTag::start_search: return host(action::startSearch(""));
    case ActionTag::search_selection: {
        auto text = selectionText();
        // Without selected text the host is not asked to open a search.
        if (!text) return false;
        return host(action::startSearch(text->c_str()));
    }
    default: return false;
    }
}

}  // namespace quorrel::apprt
