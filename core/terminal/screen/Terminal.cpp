/*
 * Brings a terminal to its starting state, tears it down and records its cursor. init runs deinit
 * first, then builds the primary screen and the tab stops, and publishes the screen in
 * screens.active only once the steps that can fail are done. After a failed init or a deinit,
 * active is null, so screen() and saveCursor need an init that succeeded.
 */
#include "terminal/screen/Terminal.h"

#include <new>

namespace quorrel {

std::expected<void, Error> Terminal::init(TerminalHandle handle, std::pmr::memory_resource* alloc,
                                          const Options& options) noexcept {
    deinit();
    allocator = alloc;
    std::unique_ptr<Screen> primary(new (std::nothrow) Screen);
    if (!primary) return std::unexpected(Error::OutOfMemory);
    Screen::Options so;
    so.max_scrollback_bytes = options.max_scrollback_bytes;
    so.max_scrollback_rows = options.max_scrollback_rows;
    so.image_storage_limit = options.image_storage_limit;
    so.image_budget = options.image_budget;
    so.image_options = options.image_options;
    so.cols = options.cols;
    so.rows = options.rows;
    if (auto r = primary->init(handle, alloc, so); !r) return r;
    if (auto r = tabstops.init(alloc, options.cols); !r) return r;  // the screen goes with `primary`

    try {
        colors = options.colors;
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::OutOfMemory);
    }
    modes.default_ = options.default_modes & ModeState::mask;
    modes.values = modes.default_;
    {
        const std::uint64_t blink = std::uint64_t{1} << modeBit(Mode::cursor_blinking);
        const bool on = options.cursor_blink.value_or(true);
        // An unset option means blinking on, even where default_modes has the bit clear. Only the
        // current values change; default_ keeps the caller's bit.
        modes.values = on ? (modes.values | blink) : (modes.values & ~blink);
    }
    modes.saved = defaultModeWord;
    primary->cursor.cursor_style = options.cursor_style;

    screens = ScreenSet{};
    screens.screens[0] = std::move(primary);
    screens.active = screens.screens[0].get();
    pwd.clear();
    title.clear();
    glyph_registry.deinit();
    kitty_drag_drop.reset();
    width_px = height_px = 0;
    previous_char.reset();
    mouse_shape = MouseShape::text;
    flags = TerminalFlags{};
    rows = options.rows;
    cols = options.cols;
    // Bounds are inclusive: 80 by 24 gives rows 0 to 23 and columns 0 to 79.
    scrolling_region = {0, std::uint16_t(rows - 1), 0, std::uint16_t(cols - 1)};
    status_display = StatusDisplay::main;
    cursor_style_is_default = true;
    default_cursor_style = options.cursor_style;
    default_cursor_blink = options.cursor_blink;
    return {};
}

void Terminal::deinit() noexcept {
    // A terminal that goes while the output road holds the lock (a tmux
    // pane) hands its images over to be freed once the lock is let go.
    if (image_garbage)
        for (auto& s : screens.screens)
            if (s) {
                // Has to precede the reset of the screens below, since their image stores go with
                // them.
                const kitty::ReleasingTo releasing(s->kitty_images.store, image_garbage);
                s->kitty_images.store.releaseImages();
            }
    // cols stays as it was; byteFor's size check then gives null for columns from 512 up.
    tabstops.dynamic = std::pmr::vector<std::uint8_t>();
    // A column switch or a host resize under way goes with the pages.
    column_switch.reset();
    host_resize.reset();
    resize_after.reset();
    column_switch_saved = nullptr;
    for (auto& s : screens.screens) s.reset();
    screens.active = nullptr;
    colors.palette.owned.reset();
    colors.palette.default_ = &builtinPalette();
    pwd = {};
    title = {};
    glyph_registry.deinit();
    if (kitty_drag_drop) {
        kitty_drag_drop->deinit();
        kitty_drag_drop.reset();
    }
}

void Terminal::saveCursor() noexcept {
    Screen& s = screen();
    // Origin mode lives in the terminal's modes, not in the screen, so it is copied in beside the
    // cursor. Each save replaces the screen's earlier one.
    s.saved_cursor = SavedCursor{
        s.cursor.style,           s.cursor.x, s.cursor.y, s.cursor.protected_, s.cursor.pending_wrap,
        modes.is<Mode::origin>(), s.charset,
    };
}

}  // namespace quorrel
