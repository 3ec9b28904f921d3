// Switching between the primary and the alternate screen, 80/132 columns,
// restoring a saved cursor, the full reset and giving idle memory back.

#include <algorithm>
#include <limits>
#include <utility>

#include "os/LogSites.h"
#include "terminal/screen/Terminal.h"

namespace quorrel {

// Moves the terminal between its primary and alternate screens, changes its width and returns it
// to its starting state. A mode change enters at switchScreenMode, which has switchScreen make the
// other screen active and hand back the one left, or null when nothing changed; that result
// decides whether the cursor is carried over. The alternate is created on first use, and if that
// fails the active screen stays active. A column change runs at once or is left in column_switch
// to be resumed. resetAll ends on the primary and destroys the alternate.
std::expected<Screen*, Error> Terminal::switchScreen(ScreenKey key) noexcept {
    if (key == screens.active_key) return nullptr;
    Screen* old = screens.active;
    old->endHyperlink();
    if (!screens.get(key)) {
        auto made = makeAlternateScreen(old->allocator, cols, rows);
        if (!made) return std::unexpected(made.error());
        screens.screens[std::size_t(key)] = std::move(*made);
    }
    Screen* next = screens.get(key);
    next->charset = old->charset;
    if (next->selection) next->clearSelection();
    next->kitty_images.dirty = true;
    flags.setDirtyClear(true);
    screens.active_key = key;
    screens.active = next;
    return old;
}

namespace {

// The new active screen's cursor takes the look and the position of the
// cursor it replaces.
void copyCursor(const Screen& from, Screen& to) noexcept {
    // The look is written first and then synced, which can fail. The old values are kept so that a
    // failure puts all of them back; the early return then skips the move as well, so the position
    // stays too.
    to.endHyperlink();
    Cursor& c = to.cursor;
    const Style style = c.style;
    const std::uint32_t implicitId = c.hyperlink_implicit_id;
    const CursorStyle shape = c.cursor_style;
    const bool pendingWrap = c.pending_wrap, prot = c.protected_, clearEol = c.semantic_content_clear_eol;
    const SemanticContent content = c.semantic_content;

    const Cursor& o = from.cursor;
    c.style = o.style;
    c.hyperlink_implicit_id = o.hyperlink_implicit_id;
    c.cursor_style = o.cursor_style;
    c.pending_wrap = o.pending_wrap;
    c.protected_ = o.protected_;
    c.semantic_content = o.semantic_content;
    c.semantic_content_clear_eol = o.semantic_content_clear_eol;
    if (auto r = to.syncCursorStyle(); !r) {
        c.style = style;
        c.hyperlink_implicit_id = implicitId;
        c.cursor_style = shape;
        c.pending_wrap = pendingWrap;
        c.protected_ = prot;
        c.semantic_content = content;
        c.semantic_content_clear_eol = clearEol;
        log::terminalAltScreenCursorCopyFailed(r.error());
        return;
    }
    // The position is held inside the target's own page size, whatever the size of the screen it
    // came from.
    to.cursorAbsolute(std::min<std::uint16_t>(o.x, std::uint16_t(to.pages.cols - 1)),
                      std::min<std::uint16_t>(o.y, std::uint16_t(to.pages.rows - 1)));
}

}  // namespace

std::expected<void, Error> Terminal::switchScreenMode(Mode mode, bool value) noexcept {
    // Both steps need the screen being left to be still active. restoreCursor reads the saved
    // cursor of the active screen, so the save has to happen before the switch. The erase asks for
    // the alternate to be active, or switching the mode off twice would wipe the primary.
    if (mode == Mode::alt_screen_save_cursor_clear_enter && value) saveCursor();
    else if (mode == Mode::alt_screen && !value && screens.active_key == ScreenKey::alternate)
        eraseDisplay(EraseDisplay::complete, false);

    auto switched = switchScreen(value ? ScreenKey::alternate : ScreenKey::primary);
    if (!switched) return std::unexpected(switched.error());
    Screen* old = *switched;

    // Leaving by this mode brings back the saved cursor instead of copying one, even if the
    // primary was active already. Entering clears the alternate even when no switch took place,
    // and does so before the cursor is copied.
    if (mode == Mode::alt_screen_save_cursor_clear_enter) {
        if (!value) {
            restoreCursor();
            return {};
        }
        eraseDisplay(EraseDisplay::complete, false);
    }
    // Null means that the requested screen was active already, so there is no other cursor to take
    // over.
    if (old) copyCursor(*old, screen());
    return {};
}

void Terminal::cursorHome() noexcept {
    Screen& s = screen();
    s.cursor.pending_wrap = false;
    // With origin mode on, home is the top left corner of the scrolling region and not that of the
    // screen.
    const bool origin = modes.is<Mode::origin>();
    const std::uint16_t x = origin ? scrolling_region.left : 0;
    const std::uint16_t y = origin ? scrolling_region.top : 0;
    if (y != s.cursor.y) s.cursorAbsolute(x, y);
    else s.cursorHorizontalAbsolute(x);
}

std::expected<void, Error> Terminal::setColumnMode(std::pmr::memory_resource* alloc, bool value) noexcept {
    // While mode 3 is not enabled, the request succeeds without effect on the width, and the
    // 132-column mode is kept off whatever was asked.
    if (!modes.is<Mode::enable_mode_3>()) {
        modes.set(Mode::column_132, false);
        return {};
    }
    modes.set(Mode::column_132, value);
    // The flag is read and cleared in one step, so it counts for this switch only, even when
    // foldsColumnSwitch says no.
    if (std::exchange(fold_column_switch, false) && foldsColumnSwitch()) {
        foldColumnSwitch(value);
        return {};
    }
    endColumnSwitch();
    // Without work, or with pauseAt at the largest value, nothing limits the switch and it runs
    // now. Otherwise it must fit before the pause: with 300 used and a bound of 500, a pauseAt of
    // 800 or more is enough.
    const bool sliced = work && work->pauseAt != std::numeric_limits<std::uint64_t>::max();
    if (!sliced || work->used + resizeWorkBound(value ? 132 : 80) <= work->pauseAt) return switchColumns(alloc, value);
    const ColumnSwitch sw{value, alloc, 0, switchedScreen(), cols != (value ? 132 : 80)};
    // Where the pages only change width, the switch costs the active area: what the rows above
    // it hold is found once (a share a hold where it has not been yet), not at every switch.
    if (cols != (value ? 132 : 80)) {
        // There are three answers. True lets the switch run now if the pins fit as well. No value
        // means not known yet: the switch is parked and success returned with the columns still
        // unchanged. False goes on to the sliced reflow below, as does true when the pins do not
        // fit.
        const std::optional<bool> keeps = primaryKeepsLayout(value ? 132 : 80, true);
        if (keeps == true && pinsFitHold()) return switchColumns(alloc, value);
        if (!keeps) {
            column_switch = sw;
            return {};
        }
    }
    // A reflow that would run past the hold's pause goes over several holds.
    column_switch = sw;
    return resumeColumnSwitch();
}

std::expected<void, Error> Terminal::switchColumns(std::pmr::memory_resource* alloc, bool wide) noexcept {
    ResizeOptions o;
    o.cols = wide ? 132 : 80;
    o.rows = rows;
    o.erased_after = true;
    // A failed resize returns here, before the display is erased or the cursor moved.
    if (auto r = resize(alloc, o); !r) return r;
    eraseDisplay(EraseDisplay::complete, false);
    cursorHome();
    return {};
}

void Terminal::restoreCursor() noexcept {
    Screen& s = screen();
    // With nothing saved, a default SavedCursor is restored, so the call still resets the style,
    // charset, origin mode and position.
    const SavedCursor src = s.saved_cursor.value_or(SavedCursor{});
    s.cursor.style = src.style;
    if (auto r = s.syncCursorStyle(); !r) {
        log::emit(log::Scope::terminal, log::Level::warning,
                  "restoreCursor error updating style err=", log::ErrorValue(r.error()));
        // If the saved style cannot be synced, the cursor falls back to the default style; the
        // rest of the saved state is restored all the same.
        s.cursor.style = Style{};
        (void)s.syncCursorStyle();
    }
    s.charset = src.charset;
    modes.set(Mode::origin, src.origin);
    s.cursor.pending_wrap = src.pending_wrap;
    s.cursor.protected_ = src.protected_;
    // The screen may have shrunk since the save: a cursor saved in column 131 lands in column 79
    // when there are 80 columns.
    s.cursorAbsolute(std::min<std::uint16_t>(src.x, std::uint16_t(cols - 1)),
                     std::min<std::uint16_t>(src.y, std::uint16_t(rows - 1)));
}

void Terminal::resetAll() noexcept {
    endColumnSwitch();
    endHostResize();
    Screen& p = *screens.get(ScreenKey::primary);
    // The primary becomes active before the alternate is destroyed, so that screens.active never
    // points to a screen that is gone.
    screens.active_key = ScreenKey::primary;
    screens.active = &p;
    if (Screen* alternate = screens.get(ScreenKey::alternate)) {
        {
            // The images are released while this guard directs them to image_garbage. Its scope
            // closes before the reset below destroys the store it was given.
            const kitty::ReleasingTo releasing(alternate->kitty_images.store, image_garbage);
            alternate->kitty_images.store.releaseImages();
        }
        screens.screens[std::size_t(ScreenKey::alternate)].reset();
        // The new number tells a later alternate screen in this slot from the one just destroyed.
        ++screens.generation[std::size_t(ScreenKey::alternate)];
    }

    scrolls_left = 0;
    p.prompt_clear_input_cells = 0;
    p.prompt_clear_state = PromptClearState::none;

    p.pages.resetPages();

    Cursor& c = p.cursor;
    c.page_pin->stale = false;
    c.hyperlink.reset();
    c.x = c.y = 0;
    // The ids are set to zero directly, which relies on the pages having been reset above.
    // refreshCursorRefs comes last, when the position is final.
    c.style_id = c.hyperlink_id = 0;
    c.hyperlink_implicit_id = 0;
    c.style = Style{};
    c.cursor_style = CursorStyle::block;
    c.pending_wrap = c.protected_ = c.semantic_content_clear_eol = false;
    c.semantic_content = SemanticContent::output;
    p.refreshCursorRefs();

    {
        // The limit, the options and the budget are settings and not content: they are read before
        // deinit and put back after it.
        const std::uint64_t limit = p.kitty_images.total_limit;
        const ImageOptions options = p.kitty_images.image_options;
        kitty::ImageBudget* budget = p.kitty_images.store.budget();
        {
            const kitty::ReleasingTo releasing(p.kitty_images.store, image_garbage);
            p.kitty_images.store.releaseImages();
        }
        p.kitty_images.deinit(&p.pages, carries_deletes);
        p.kitty_images.store.shareBudget(budget);
        p.kitty_images.setLimit(limit);
        p.kitty_images.image_options = options;
        p.kitty_images.dirty = true;
    }

    // A restoreCursor after the reset finds nothing saved and uses the defaults.
    p.saved_cursor.reset();
    p.charset = CharsetState{};
    p.protected_mode = ProtectedMode::off;
    p.kitty_keyboard = KittyKeyboardStack{};
    p.prompt_click = PromptClick{};
    if (p.selection) p.clearSelection();

    modes.values = modes.default_;
    modes.saved = defaultModeWord;
    // Focus and password input are the surface's: what it last told the program and what it
    // last told the host (secure input, the lock cursor). The program's reset changes neither
    // the window's focus nor the pty's echo, so they stay; cleared, the end of a password
    // prompt that follows (`stty -echo; reset`) would match them and never reach the host.
    constexpr std::uint32_t kept = (1u << 11) | (1u << 12) | (1u << 13) | (1u << 14) | (1u << 22) | (1u << 23);
    // Every bit outside the mask is cleared. The dirty mark is set at the end of the function,
    // since this line could wipe an earlier one.
    flags.word &= kept;
    tabstops.reset();
    previous_char.reset();
    pwd.clear();
    title.clear();
    glyph_registry.deinit();
    if (kitty_drag_drop) kitty_drag_drop->saved = KittyDragDropState::Header{};
    status_display = StatusDisplay::main;
    cursor_style_is_default = true;
    // The bounds are inclusive and cover the whole screen: 24 rows and 80 columns give 0 to 23 and
    // 0 to 79.
    scrolling_region = {0, std::uint16_t(rows - 1), 0, std::uint16_t(cols - 1)};

    // These two lines must follow the general resets above, which would otherwise overwrite the
    // configured blink and cursor shape. Without a configured blink, the cursor blinks.
    modes.set(Mode::cursor_blinking, default_cursor_blink.value_or(true));
    c.cursor_style = default_cursor_style;
    flags.setDirtyClear(true);
}

// Adds up what the pages of each existing screen give back; the alternate's slot is empty before
// its first use and after a reset.
std::size_t Terminal::releaseIdleMemory() noexcept {
    std::size_t released = 0;
    for (const auto& screen : screens.screens)
        if (screen) released += screen->pages.releaseIdleMemory();
    return released;
}

}  // namespace quorrel
