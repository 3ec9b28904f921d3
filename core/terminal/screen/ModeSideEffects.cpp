// What setting, resetting and restoring a mode does beyond its bit, for the
// terminal's own stream handler.

#include <charconv>
#include <string_view>

#include "terminal/screen/Terminal.h"

namespace quorrel {

namespace {

// Mode changes store the bit first and then run whatever the mode triggers: cursor moves, mouse
// tracking, screen switches or a report to the program. Restoring a mode fetches its saved bit and
// goes through the same path. Synchronized output is the exception: both paths compare old and new
// values, so its callback is told only about real changes. Reports are skipped quietly when the
// callback they need is not set.
void setSynchronizedOutput(TerminalStreamHandler& h, bool value) noexcept {
    h.terminal->modes.set(Mode::synchronized_output, value);
    if (h.synchronized_output) h.synchronized_output(h.ctx, value);
}

}  // namespace

std::expected<void, Error> TerminalStreamHandler::applyModeSideEffects(Mode mode, bool value) noexcept {
    Terminal& t = *terminal;
    if (mode == Mode::synchronized_output) {
        if (t.modes.get(mode) != value) setSynchronizedOutput(*this, value);
        return {};
    }
    // Stored before the switch, so the calls below already see the new value. Unlike synchronized
    // output, the effects run even if the bit does not change.
    t.modes.set(mode, value);
    switch (mode) {
    case Mode::column_132: return t.setColumnMode(t.screen().allocator, value);
    // The cursor goes home on reset as well as on set.
    case Mode::origin: t.cursorHome(); break;
    // The tracking modes share one event setting, so the last change wins. Setting `mouse_any` and
    // then resetting `mouse_normal` leaves tracking off, although the bit of `mouse_any` is still
    // set.
    case Mode::mouse_x10: t.flags.setMouseEvent(value ? MouseEvents::x10 : MouseEvents::none); break;
    case Mode::mouse_normal: t.flags.setMouseEvent(value ? MouseEvents::normal : MouseEvents::none); break;
    case Mode::mouse_button: t.flags.setMouseEvent(value ? MouseEvents::button : MouseEvents::none); break;
    case Mode::mouse_any: t.flags.setMouseEvent(value ? MouseEvents::any : MouseEvents::none); break;
    // The formats share one setting too; resetting any of them falls back to x10.
    case Mode::mouse_utf8: t.flags.setMouseFormat(value ? MouseFormat::utf8 : MouseFormat::x10); break;
    case Mode::mouse_sgr: t.flags.setMouseFormat(value ? MouseFormat::sgr : MouseFormat::x10); break;
    case Mode::mouse_urxvt: t.flags.setMouseFormat(value ? MouseFormat::urxvt : MouseFormat::x10); break;
    case Mode::mouse_sgr_pixels: t.flags.setMouseFormat(value ? MouseFormat::sgr_pixels : MouseFormat::x10); break;
    case Mode::alt_screen_legacy:
    case Mode::alt_screen:
    case Mode::alt_screen_save_cursor_clear_enter: return t.switchScreenMode(mode, value);
    case Mode::enable_left_right_margin:
        // Turning the mode off widens the region to the full width. The right edge is inclusive:
        // 79 for 80 columns.
        if (!value) {
            t.scrolling_region.left = 0;
            t.scrolling_region.right = std::uint16_t(t.cols - 1);
        }
        break;
    case Mode::save_cursor:
        if (value) t.saveCursor();
        else t.restoreCursor();
        break;
    case Mode::mode_2033:
        if (value) report999();
        break;
    case Mode::in_band_size_reports:
        if (value) reportInBandSize();
        break;
    default: break;
    }
    return {};
}

void TerminalStreamHandler::restoreMode(Mode mode) noexcept {
    Terminal& t = *terminal;
    // Must be read first, because `restore` overwrites the current bit.
    const bool before = t.modes.get(mode);
    const bool v = t.modes.restore(mode);
    if (mode == Mode::synchronized_output) {
        // Puts the old bit back so that `setSynchronizedOutput` alone makes the change, together
        // with its callback. If nothing changed, the bit simply stays.
        t.modes.set(mode, before);
        if (v != before) setSynchronizedOutput(*this, v);
        return;
    }
    if (auto r = applyModeSideEffects(mode, v); !r) {
        action_failed = true;
        log::emit(log::Scope::stream_terminal, log::Level::warning,
                  "error handling VT action action=", log::Tag{"restore_mode"}, " err=", log::ErrorValue(r.error()));
    }
}

void TerminalStreamHandler::report999() noexcept {
    if (!write) return;
    // String literals: every reply is followed by a NUL that its length leaves out.
    static constexpr std::string_view on = "\x1b[?999;1n";
    static constexpr std::string_view off = "\x1b[?999;2n";
    const std::string_view r = terminal->flags.state_2033() ? on : off;
    write(ctx, {reinterpret_cast<const std::uint8_t*>(r.data()), r.size()});
}

void TerminalStreamHandler::reportInBandSize() noexcept {
    if (!size) return;
    const auto s = size(ctx);
    if (!s) return;
    // Large enough for the worst case: 5 bytes of prefix, four numbers of up to 20 digits, three
    // separators and the final letter make 89.
    char buf[96] = {0x1B, '[', '4', '8', ';'};
    char* at = buf + 5;
    char* const end = buf + sizeof buf;
    // Widened to 64 bits before multiplying. 24 rows and 80 columns of cells 10 wide and 20 high
    // give "48;24;80;480;800t" after the ESC and bracket.
    const std::uint64_t values[] = {s->rows, s->cols, std::uint64_t(s->rows) * s->cell_height,
                                    std::uint64_t(s->cols) * s->cell_width};
    for (std::size_t i = 0; i < 4; ++i) {
        if (i) *at++ = ';';
        at = std::to_chars(at, end, values[i]).ptr;
    }
    *at++ = 't';
    if (write)
        write(ctx, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(buf), std::size_t(at - buf)));
}

}  // namespace quorrel
