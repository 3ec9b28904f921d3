// Margins, cursor style, character protection, keyboard settings and the
// window title.

#include <algorithm>
#include <new>

#include "terminal/screen/Terminal.h"

namespace quorrel {

// Applies settings requests to a terminal: margins, cursor look, protection, keyboard flags and
// the title. The margin setters take 1-based bounds, store them 0-based and inclusive in
// scrolling_region, then home the cursor; a refused pair changes nothing. Cursor shape, protection
// and the keyboard stack belong to the current screen, while modes, margins and the title belong
// to the terminal. The title is stored with a trailing NUL, which titleText leaves out again.
void Terminal::homeCursorInRegion() noexcept {
    Screen& s = screen();
    s.cursor.pending_wrap = false;
    if (modes.is<Mode::origin>()) s.cursorAbsolute(scrolling_region.left, scrolling_region.top);
    else s.cursorAbsolute(0, 0);
}

void Terminal::setTopAndBottomMargin(std::uint16_t top, std::uint16_t bottom) noexcept {
    // A zero picks the outer edge and a bottom past the screen is clamped. With 24 rows, 5 and 30
    // become t = 5 and b = 24, stored as 4 and 23.
    const std::uint32_t t = std::max<std::uint16_t>(top, 1);
    const std::uint32_t b = bottom == 0 ? rows : std::min<std::uint16_t>(bottom, rows);
    // A region needs at least two rows, so 5 and 5 is refused before the margins or the cursor are
    // touched.
    if (t >= b) return;
    scrolling_region.top = std::uint16_t(t - 1);
    scrolling_region.bottom = std::uint16_t(b - 1);
    homeCursorInRegion();
}

void Terminal::setLeftAndRightMargin(std::uint16_t left, std::uint16_t right) noexcept {
    if (!modes.is<Mode::enable_left_right_margin>()) return;
    const std::uint32_t l = std::max<std::uint16_t>(left, 1);
    const std::uint32_t r = right == 0 ? cols : std::min<std::uint16_t>(right, cols);
    if (l >= r) return;
    scrolling_region.left = std::uint16_t(l - 1);
    scrolling_region.right = std::uint16_t(r - 1);
    homeCursorInRegion();
}

void Terminal::saveCursorOrResetMargins() noexcept {
    // Passing 0 and 0 selects the full width, and it homes the cursor as well.
    if (modes.is<Mode::enable_left_right_margin>()) setLeftAndRightMargin(0, 0);
    else saveCursor();
}

void Terminal::setCursorStyle(CursorStyleRequest request) noexcept {
    using R = CursorStyleRequest;
    cursor_style_is_default = request == R::default_;
    bool blink = true;
    CursorStyle shape = default_cursor_style;
    switch (request) {
    // The default request keeps default_cursor_style as the shape, and an unset blink preference
    // counts as blinking.
    case R::default_: blink = default_cursor_blink.value_or(true); break;
    case R::blinking_block: shape = CursorStyle::block; break;
    case R::steady_block:
        shape = CursorStyle::block;
        blink = false;
        break;
    case R::blinking_underline: shape = CursorStyle::underline; break;
    case R::steady_underline:
        shape = CursorStyle::underline;
        blink = false;
        break;
    case R::blinking_bar: shape = CursorStyle::bar; break;
    case R::steady_bar:
        shape = CursorStyle::bar;
        blink = false;
        break;
    }
    modes.set(Mode::cursor_blinking, blink);
    screen().cursor.cursor_style = shape;
}

void Terminal::setProtectedMode(ProtectedMode mode) noexcept {
    Screen& s = screen();
    s.cursor.protected_ = mode != ProtectedMode::off;
    // Turning protection off clears the cursor's flag but leaves the screen's record of the last
    // mode that was on.
    if (mode != ProtectedMode::off) s.protected_mode = mode;
}

void Terminal::kittyKeyboardPush(std::uint8_t flags) noexcept {
    KittyKeyboardStack& k = screen().kitty_keyboard;
    // The eight slots form a ring: from index 7 a push wraps to 0 and overwrites the oldest entry
    // instead of failing.
    k.index = std::uint8_t((k.index + 1) & 7);
    k.flags[k.index] = flags & 31;
}

void Terminal::kittyKeyboardPop(std::uint16_t count) noexcept {
    KittyKeyboardStack& k = screen().kitty_keyboard;
    if (count == 0) return;
    // Eight or more pops cover every slot, so a fresh stack replaces the loop.
    if (count > 7) {
        k = KittyKeyboardStack{};
        return;
    }
    for (std::uint16_t i = 0; i < count; ++i) {
        k.flags[k.index] = 0;
        // Adding 7 modulo 8 steps back by one: 3 becomes 2, and 0 becomes 7.
        k.index = std::uint8_t((k.index + 7) & 7);
    }
}

void Terminal::kittyKeyboardSet(std::uint8_t flags, KittyKeyboardSetMode mode) noexcept {
    KittyKeyboardStack& k = screen().kitty_keyboard;
    std::uint8_t& cur = k.flags[k.index];
    switch (mode) {
    case KittyKeyboardSetMode::set: cur = flags; break;
    case KittyKeyboardSetMode::or_: cur = std::uint8_t(cur | flags); break;
    case KittyKeyboardSetMode::not_: cur = std::uint8_t(cur & ~flags); break;
    }
    cur &= 31;
}

std::uint8_t Terminal::kittyKeyboardFlags() const noexcept {
    const KittyKeyboardStack& k = screen().kitty_keyboard;
    return k.flags[k.index] & 31;
}

void Terminal::setModifyKeyFormat(ModifyKeyFormat format) noexcept {
    flags.setModifyOtherKeys2(format == ModifyKeyFormat::other_keys_numeric);
}

void Terminal::setMouseShiftCapture(MouseShiftCapture value) noexcept {
    flags.setMouseShiftCapture(std::uint8_t(value));
}

std::expected<void, Error> Terminal::setTitle(std::string_view bytes) noexcept {
    if (bytes.empty()) {
        title.clear();
        return {};
    }
    try {
        // The new title is built aside and swapped in last, so running out of memory leaves the
        // old one intact.
        std::vector<char> next;
        next.reserve(bytes.size() + 1);
        next.assign(bytes.begin(), bytes.end());
        next.push_back('\0');
        title.swap(next);
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::OutOfMemory);
    }
    return {};
}

std::string_view Terminal::titleText() const noexcept {
    return title.empty() ? std::string_view() : std::string_view(title.data(), title.size() - 1);
}

}  // namespace quorrel
