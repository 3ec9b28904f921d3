/*
 * Filters a pointer event by tracking mode, position and last cell, then builds a button code and
 * writes it with the coordinates in the selected format. The steps share the caller's
 * MouseSurfaceState, whose last_cell carries over from one event to the next and silences motion
 * within a cell. encode changes that state without a lock, so calls for one surface must not
 * overlap. The bytes go into a fixed buffer inside the returned report, so nothing has to be
 * freed.
 */
#include "input/MouseEncoder.h"

#include <cmath>

#include "input/KeyEncoder.h"
#include "input/KeyText.h"
#include "os/Log.h"

namespace quorrel::input {

namespace {

// Buttons 2 and 3 swap because the protocol counts left, middle, right as 0, 1, 2. Buttons without
// a code, such as 10, make encode drop the event.
std::optional<unsigned> buttonCode(MouseButton button) noexcept {
    switch (button) {
    case 1: return 0;
    case 2: return 2;
    case 3: return 1;
    case 4: return 64;
    case 5: return 65;
    case 6: return 66;
    case 7: return 67;
    case 8: return 128;
    case 9: return 129;
    default: return std::nullopt;
    }
}

std::uint16_t cellIndex(double pos, double padding, double cellSize, std::uint16_t count) noexcept {
    // Written as a negation so that a NaN size is caught along with zero and negative ones.
    if (!(cellSize > 0) || count == 0) return 0;
    const double v = std::floor((pos - padding) / cellSize);
    if (!(v > 0)) return 0;
    // Clamping before the cast keeps the value in range: with 80 columns, anything from 79 up
    // gives 79.
    if (v >= count - 1) return static_cast<std::uint16_t>(count - 1);
    return static_cast<std::uint16_t>(v);
}

// Pixels rounded half away from zero, kept within 32 bits; a padding that is
// not a number gives 0 rather than an undefined conversion.
std::int64_t roundedPixel(double v) noexcept {
    const double r = std::round(v);
    if (std::isnan(r)) return 0;
    if (r > 2147483647.0) return 2147483647;
    if (r < -2147483648.0) return -2147483648LL;
    return static_cast<std::int64_t>(r);
}

}  // namespace

MouseCell mouseCellAt(const MouseSurfaceState& s, double x, double y) noexcept {
    return {cellIndex(x, s.padding_left, s.cell_width, s.columns), cellIndex(y, s.padding_top, s.cell_height, s.rows),
            true};
}

namespace MouseEncoder {

std::optional<MouseReport> encode(MouseSurfaceState& s, std::optional<MouseButton> button, MouseAction action,
                                  InputMods mods, double x, double y) noexcept {
    if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;

    switch (s.events) {
    case MouseEvents::none: return std::nullopt;
    case MouseEvents::x10:
        if (action != MouseAction::press || !button || *button < 1 || *button > 3) return std::nullopt;
        break;
    case MouseEvents::normal:
        if (action == MouseAction::motion) return std::nullopt;
        break;
    case MouseEvents::button:
        if (action == MouseAction::motion && !button) return std::nullopt;
        break;
    case MouseEvents::any: break;
    }

    // Releases pass from anywhere, so the child also learns of a button let go outside the
    // surface.
    if (action != MouseAction::release) {
        const bool inside = x >= 0 && x <= s.width_px && y >= 0 && y <= s.height_px;
        const bool dragging = (s.events == MouseEvents::button || s.events == MouseEvents::any) && s.any_button_pressed;
        if (!inside && !dragging) return std::nullopt;
    }

    const char final = action == MouseAction::release ? 'm' : 'M';
    const MouseCell cell = mouseCellAt(s, x, y);

    // Pixel reports are exempt, since the position can change within one cell.
    if (action == MouseAction::motion && s.format != MouseFormat::sgr_pixels && s.last_cell.valid &&
        s.last_cell.column == cell.column && s.last_cell.row == cell.row)
        return std::nullopt;
    // Stored for presses and releases too, and before the later exits, so an event dropped below
    // still counts as the last cell.
    s.last_cell = cell;

    const bool sgrLike = s.format == MouseFormat::sgr || s.format == MouseFormat::sgr_pixels;
    // 3 means no button. Releases keep it outside the SGR formats, which name the button and mark
    // the release with a final m.
    unsigned code = 3;
    if (button && (action != MouseAction::release || sgrLike)) {
        const auto c = buttonCode(*button);
        if (!c) return std::nullopt;
        code = *c;
    }
    if (s.events != MouseEvents::x10) {
        if (mods.bits & InputMods::shift) code += 4;
        if (mods.bits & InputMods::alt) code += 8;
        if (mods.bits & InputMods::ctrl) code += 16;
    }
    // The flags add up: a left drag with ctrl is 0 + 16 + 32 = 48.
    if (action == MouseAction::motion) code += 32;

    MouseReport report;
    KeyWriter w(std::span<char>(report.data, MouseReport::capacity));
    switch (s.format) {
    case MouseFormat::x10:
        // Cell 222 becomes byte 255, the largest there is; cell 223 would need 256.
        if (cell.column >= 223 || cell.row >= 223) {
            log::emit(log::Scope::mouse_encode, log::Level::info, "X10 mouse format can only encode X/Y up to 223");
            return std::nullopt;
        }
        w.write("\x1b[M");
        w.put(static_cast<char>(32 + code));
        w.put(static_cast<char>(33 + cell.column));
        w.put(static_cast<char>(33 + cell.row));
        break;
    case MouseFormat::utf8: {
        w.write("\x1b[M");
        char buf[4];
        w.write(std::string_view(buf, keytext::encode(32 + code, buf)));
        w.write(std::string_view(buf, keytext::encode(33u + cell.column, buf)));
        w.write(std::string_view(buf, keytext::encode(33u + cell.row, buf)));
        break;
    }
    case MouseFormat::sgr:
        w.write("\x1b[<");
        w.writeDecimal(code);
        w.put(';');
        w.writeDecimal(cell.column + 1u);
        w.put(';');
        w.writeDecimal(cell.row + 1u);
        w.put(final);
        break;
    case MouseFormat::urxvt:
        w.write("\x1b[");
        w.writeDecimal(32 + code);
        w.put(';');
        w.writeDecimal(cell.column + 1u);
        w.put(';');
        w.writeDecimal(cell.row + 1u);
        w.put('M');
        break;
    case MouseFormat::sgr_pixels:
        w.write("\x1b[<");
        w.writeDecimal(code);
        w.put(';');
        // Relative to the grid's origin, so a point in the left or top padding is negative and
        // needs the signed writer.
        w.writeSigned(roundedPixel(x - s.padding_left));
        w.put(';');
        w.writeSigned(roundedPixel(y - s.padding_top));
        w.put(final);
        break;
    }
    if (w.failed()) {
        log::emit(log::Scope::surface, log::Level::warning,
                  "failed to encode mouse event err=", log::ErrorValue(EncodeError::WriteFailed));
        return std::nullopt;
    }
    // Tested last, so last_cell has moved on even though no report is returned.
    if (s.drop_writes) return std::nullopt;
    report.size = static_cast<std::uint8_t>(w.size());
    return report;
}

}  // namespace MouseEncoder

}  // namespace quorrel::input
