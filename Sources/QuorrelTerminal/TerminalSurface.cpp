#include "QuorrelTerminal/TerminalSurface.h"

#include <charconv>
#include <cstdlib>

#include "QuorrelTerminal/InMemoryTerminalSession.h"
#include "QuorrelTerminal/TerminalDebugLog.h"

namespace quorrel::view {

namespace {

using Log = TerminalDebugCategory;
using TerminalDebugLog::fixed;
using TerminalDebugLog::lineCount;
using TerminalDebugLog::quoted;
using TerminalDebugLog::text;

void trace(std::uint16_t category, const std::function<std::string()>& message) {
    TerminalDebugLog::log(category, message);
}

void ignored(std::uint16_t category, const char* message) {
    trace(category, [message] { return std::string(message); });
}

// Lower-case hexadecimal without leading zeros; a negative mask shows its sign first.
std::string mask(long long value) {
    char buf[24];
    const auto magnitude = static_cast<unsigned long long>(value < 0 ? -value : value);
    const auto r = std::to_chars(buf, buf + sizeof buf, magnitude, 16);
    return (value < 0 ? "-" : "") + std::string(buf, r.ptr);
}

// The shortest text that reads back as the same float, always with a fraction.
std::string shortestFloat(float value) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    std::string out(buf, r.ptr);
    if (out.find_first_of(".eEn") == std::string::npos) out += ".0";
    return out;
}

}  // namespace

std::string debugSummary(const TerminalGridMetrics& m) {
    return text("cols={} rows={} pixels={}x{} cell={}x{}", m.columns, m.rows, m.widthPx, m.heightPx, m.cellWidthPx,
                m.cellHeightPx);
}

std::string debugSummary(const TerminalSurfaceOptions& o) {
    return text("backend={} fontSize={} workingDirectory={} context={}", o.inMemorySession ? "in-memory" : "exec",
                o.fontSize ? shortestFloat(*o.fontSize) : std::string("nil"), o.workingDirectory.value_or("nil"),
                o.context == TerminalSurfaceContext::split ? "split" : "window");
}

bool TerminalSurface::sendKeyEvent(const quorrel_input_key_s& e) {
    if (!surface_) {
        ignored(Log::input, "surface key ignored: missing surface");
        return false;
    }
    const bool result = quorrel_surface_key(surface_, e);
    trace(Log::input, [&] {
        return text("surface key action={} keycode={} mods=0x{} consumed=0x{} text={} composing={} result={}",
                    TerminalDebugLog::describeKeyAction(e.action), e.keycode, mask(e.mods), mask(e.consumed_mods),
                    e.text ? quoted(e.text) : std::string("nil"), e.composing, result);
    });
    return result;
}

void TerminalSurface::setFocus(bool focused) {
    trace(Log::lifecycle, [&] { return text("surface focus={}", focused); });
    if (surface_) quorrel_surface_set_focus(surface_, focused);
}

void TerminalSurface::setOcclusion(bool visible) {
    trace(Log::lifecycle, [&] { return text("surface occlusion visible={}", visible); });
    if (surface_) quorrel_surface_set_occlusion(surface_, visible);
}

void TerminalSurface::setColorScheme(quorrel_color_scheme_e scheme) {
    if (!surface_) return;
    trace(Log::lifecycle, [&] { return text("surface colorScheme={}", int(scheme)); });
    quorrel_surface_set_color_scheme(surface_, scheme);
}

void TerminalSurface::setContentScale(double x, double y) {
    if (!surface_) return ignored(Log::metrics, "surface contentScale ignored: missing surface");
    trace(Log::metrics, [&] { return text("surface contentScale x={} y={}", fixed(x, 2), fixed(y, 2)); });
    quorrel_surface_set_content_scale(surface_, x, y);
}

void TerminalSurface::setSize(std::uint32_t width, std::uint32_t height) {
    if (!surface_) return ignored(Log::metrics, "surface setSize ignored: missing surface");
    trace(Log::metrics, [&] { return text("surface setSize {}x{}", width, height); });
    quorrel_surface_set_size(surface_, width, height);
}

std::optional<TerminalGridMetrics> TerminalSurface::size() {
    if (!surface_) {
        ignored(Log::metrics, "surface size query ignored: missing surface");
        return std::nullopt;
    }
    const quorrel_surface_size_s s = quorrel_surface_size(surface_);
    const TerminalGridMetrics m{s.columns, s.rows, s.width_px, s.height_px, s.cell_width_px, s.cell_height_px};
    trace(Log::metrics, [&] { return "surface size " + debugSummary(m); });
    return m;
}

TerminalImePoint TerminalSurface::imePoint() {
    TerminalImePoint p;
    if (surface_) quorrel_surface_ime_point(surface_, &p.x, &p.y, &p.width, &p.height);
    trace(Log::ime, [&] {
        return text("surface imePoint x={} y={} width={} height={}", fixed(p.x, 2), fixed(p.y, 2), fixed(p.width, 2),
                    fixed(p.height, 2));
    });
    return p;
}

void TerminalSurface::refresh() {
    if (!surface_) return;
    ignored(Log::render, "surface refresh");
    quorrel_surface_refresh(surface_);
}

void TerminalSurface::draw() {
    if (!surface_) return;
    ignored(Log::render, "surface draw");
    quorrel_surface_draw(surface_);
}

void TerminalSurface::free() {
    if (freed_ || !surface_) return;
    ignored(Log::lifecycle, "surface free");
    freed_ = true;
    quorrel_surface_free(std::exchange(surface_, nullptr));
}

bool TerminalSurface::performBindingAction(std::string_view action) {
    if (!surface_) {
        ignored(Log::actions, "binding action ignored: missing surface");
        return false;
    }
    const bool result = quorrel_surface_binding_action(surface_, action.data(), action.size());
    trace(Log::actions, [&] { return text("binding action={} result={}", quoted(action), result); });
    return result;
}

bool TerminalSurface::jumpToPrompt(std::int16_t delta) {
    return performBindingAction("jump_to_prompt:" + std::to_string(delta));
}

bool TerminalSurface::scrollToRow(unsigned row) { return performBindingAction("scroll_to_row:" + std::to_string(row)); }

bool TerminalSurface::paste(std::string_view utf8) {
    if (!surface_) {
        ignored(Log::input, "surface text ignored: missing surface");
        return false;
    }
    trace(Log::input, [&] { return "surface text=" + quoted(utf8); });
    quorrel_surface_text(surface_, utf8.data(), utf8.size());
    return true;
}

void TerminalSurface::preedit(std::string_view utf8) {
    if (!surface_) return ignored(Log::ime, "surface preedit ignored: missing surface");
    trace(Log::ime, [&] { return "surface preedit=" + quoted(utf8); });
    quorrel_surface_preedit(surface_, utf8.empty() ? nullptr : utf8.data(), utf8.size());
}

bool TerminalSurface::isMouseCaptured() const { return surface_ && quorrel_surface_mouse_captured(surface_); }

void TerminalSurface::sendMousePos(double x, double y, quorrel_input_mods_e mods) {
    if (!surface_) return ignored(Log::input, "surface mouse position ignored: missing surface");
    trace(Log::input,
          [&] { return text("surface mousePos x={} y={} mods=0x{}", fixed(x, 2), fixed(y, 2), mask(mods)); });
    quorrel_surface_mouse_pos(surface_, x, y, mods);
}

bool TerminalSurface::sendMouseButton(quorrel_input_mouse_state_e state, quorrel_input_mouse_button_e button,
                                      quorrel_input_mods_e mods) {
    if (!surface_) {
        ignored(Log::input, "surface mouse button ignored: missing surface");
        return false;
    }
    const bool result = quorrel_surface_mouse_button(surface_, state, button, mods);
    trace(Log::input, [&] {
        return text("surface mouseButton state={} button={} mods=0x{} result={}",
                    TerminalDebugLog::describeMouseState(state), int(button), mask(mods), result);
    });
    return result;
}

void TerminalSurface::sendMouseScroll(double x, double y, quorrel_input_scroll_mods_t mods) {
    if (!surface_) return ignored(Log::input, "surface scroll ignored: missing surface");
    trace(Log::input, [&] { return text("surface scroll x={} y={} mods=0x{}", fixed(x, 2), fixed(y, 2), mask(mods)); });
    quorrel_surface_mouse_scroll(surface_, x, y, mods);
}

bool TerminalSurface::hasSelection() {
    if (!surface_) {
        ignored(Log::input, "surface selection query ignored: missing surface");
        return false;
    }
    const bool selected = quorrel_surface_has_selection(surface_);
    trace(Log::input, [&] { return text("surface hasSelection={}", selected); });
    return selected;
}

std::optional<std::string> TerminalSurface::readSelection() {
    if (!surface_) {
        ignored(Log::input, "surface readSelection ignored: missing surface");
        return std::nullopt;
    }
    quorrel_text_s read{};
    if (!quorrel_surface_read_selection(surface_, &read)) {
        ignored(Log::input, "surface readSelection returned false");
        return std::nullopt;
    }
    std::string out;
    if (!read.text || read.text_len == 0) {
        ignored(Log::input, "surface readSelection empty");
    } else {
        out.assign(read.text, read.text_len);
        trace(Log::input, [&] {
            return text("surface readSelection bytes={} lines={} offset={}+{}", out.size(), lineCount(out),
                        read.offset_start, read.offset_len);
        });
    }
    quorrel_surface_free_text(surface_, &read);
    return out;
}

}  // namespace quorrel::view
