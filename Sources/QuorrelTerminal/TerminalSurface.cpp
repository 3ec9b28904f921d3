/*
 * Forwards terminal operations to the core's C surface calls and writes debug log lines around
 * them. The core is reached only while state_->surface is set; once free() has cleared it, calls
 * return false, no value or a default. Key presses go from sendKey through
 * TerminalKeyPress::withKeyEvent to sendKeyEvent, and the prompt and scroll jumps become action
 * strings for performBindingAction. Text the core returns is decoded into strings of our own
 * before the core's buffer is released.
 */
#include "QuorrelTerminal/TerminalSurface.h"

#include <QString>
#include <charconv>
#include <cstdlib>
#include <limits>

#include "QuorrelTerminal/InMemoryTerminalSession.h"
#include "QuorrelTerminal/TerminalDebugLog.h"

namespace quorrel::view {

namespace {

using Log = TerminalDebugCategory;
using TerminalDebugLog::fixed;
using TerminalDebugLog::lineCount;
using TerminalDebugLog::quoted;
using TerminalDebugLog::text;

// The message is a callable, so building the text is left to the log. Many callers capture their
// locals by reference, so it has to run before they return.
void trace(std::uint16_t category, const std::function<std::string()>& message) {
    TerminalDebugLog::log(category, message);
}

// Also used for fixed messages that report no ignored call, such as those of refresh and draw. The
// lambda keeps just the pointer, which suits the string literals passed here.
void ignored(std::uint16_t category, const char* message) {
    trace(category, [message] { return std::string(message); });
}

// Text from the core as UTF-8, each invalid sequence replaced by U+FFFD.
std::string decodeUtf8(const char* bytes, std::size_t length) {
    return QString::fromUtf8(bytes, qsizetype(length)).toStdString();
}

// Lower-case hexadecimal without leading zeros; a negative mask shows its sign first.
std::string mask(long long value) {
    // A 64-bit value takes at most 16 hexadecimal digits, so the buffer is large enough and the
    // result code needs no check. 255 gives ff and -16 gives -10.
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
    // to_chars writes 13 for 13.0f, which gets .0 appended; 13.5 and 1e+20 already read as floats,
    // and the n in the set catches inf and nan.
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
    if (!state_->surface) {
        ignored(Log::input, "surface key ignored: missing surface");
        return false;
    }
    const bool result = quorrel_surface_key(state_->surface, e);
    // Logged after the call because the line includes the result, so e.text has to stay valid
    // beyond the core call itself.
    trace(Log::input, [&] {
        return text("surface key action={} keycode={} mods=0x{} consumed=0x{} text={} composing={} result={}",
                    TerminalDebugLog::describeKeyAction(e.action), e.keycode, mask(e.mods), mask(e.consumed_mods),
                    e.text ? quoted(e.text) : std::string("nil"), e.composing, result);
    });
    return result;
}

// The request is logged even without a surface, as in setOcclusion, so the log line alone does not
// show that the core received it.
void TerminalSurface::setFocus(bool focused) {
    trace(Log::lifecycle, [&] { return text("surface focus={}", focused); });
    if (state_->surface) quorrel_surface_set_focus(state_->surface, focused);
}

void TerminalSurface::setOcclusion(bool visible) {
    trace(Log::lifecycle, [&] { return text("surface occlusion visible={}", visible); });
    if (state_->surface) quorrel_surface_set_occlusion(state_->surface, visible);
}

void TerminalSurface::setColorScheme(quorrel_color_scheme_e scheme) {
    if (!state_->surface) return;
    trace(Log::lifecycle, [&] { return text("surface colorScheme={}", int(scheme)); });
    quorrel_surface_set_color_scheme(state_->surface, scheme);
}

void TerminalSurface::setContentScale(double x, double y) {
    if (!state_->surface) return ignored(Log::metrics, "surface contentScale ignored: missing surface");
    trace(Log::metrics, [&] { return text("surface contentScale x={} y={}", fixed(x, 2), fixed(y, 2)); });
    quorrel_surface_set_content_scale(state_->surface, x, y);
}

void TerminalSurface::setSize(std::uint32_t width, std::uint32_t height) {
    if (!state_->surface) return ignored(Log::metrics, "surface setSize ignored: missing surface");
    trace(Log::metrics, [&] { return text("surface setSize {}x{}", width, height); });
    quorrel_surface_set_size(state_->surface, width, height);
}

std::optional<TerminalGridMetrics> TerminalSurface::size() {
    if (!state_->surface) {
        ignored(Log::metrics, "surface size query ignored: missing surface");
        return std::nullopt;
    }
    const quorrel_surface_size_s s = quorrel_surface_size(state_->surface);
    const TerminalGridMetrics m{s.columns, s.rows, s.width_px, s.height_px, s.cell_width_px, s.cell_height_px};
    trace(Log::metrics, [&] { return "surface size " + debugSummary(m); });
    return m;
}

TerminalImePoint TerminalSurface::imePoint() {
    TerminalImePoint p;
    // Without a surface the point keeps its initial values, which are logged and returned like an
    // answer from the core.
    if (state_->surface) quorrel_surface_ime_point(state_->surface, &p.x, &p.y, &p.width, &p.height);
    trace(Log::ime, [&] {
        return text("surface imePoint x={} y={} width={} height={}", fixed(p.x, 2), fixed(p.y, 2), fixed(p.width, 2),
                    fixed(p.height, 2));
    });
    return p;
}

void TerminalSurface::refresh() {
    if (!state_->surface) return;
    ignored(Log::render, "surface refresh");
    quorrel_surface_refresh(state_->surface);
}

void TerminalSurface::draw() {
    if (!state_->surface) return;
    ignored(Log::render, "surface draw");
    quorrel_surface_draw(state_->surface);
}

void TerminalSurface::free() {
    if (state_->freed || !state_->surface) return;
    ignored(Log::lifecycle, "surface free");
    state_->freed = true;
    // The exchange happens before the core call starts, so state_->surface is already null while
    // the core tears down; a call that comes back in meanwhile finds no surface instead of one
    // half freed. A second free() returns at the check above.
    quorrel_surface_free(std::exchange(state_->surface, nullptr));
}

bool TerminalSurface::performBindingAction(std::string_view action) {
    if (!state_->surface) {
        ignored(Log::actions, "binding action ignored: missing surface");
        return false;
    }
    // Pointer and length are passed, so the view needs no terminating NUL. The temporary strings
    // built by jumpToPrompt and scrollToRow live until this method has returned.
    const bool result = quorrel_surface_binding_action(state_->surface, action.data(), action.size());
    trace(Log::actions, [&] { return text("binding action={} result={}", quoted(action), result); });
    return result;
}

// The jump travels as an action string with its sign: a delta of -2 becomes jump_to_prompt:-2.
bool TerminalSurface::jumpToPrompt(std::int16_t delta) {
    return performBindingAction("jump_to_prompt:" + std::to_string(delta));
}

bool TerminalSurface::scrollToRow(unsigned row) { return performBindingAction("scroll_to_row:" + std::to_string(row)); }

bool TerminalSurface::paste(std::string_view utf8) {
    if (!state_->surface) {
        ignored(Log::input, "surface text ignored: missing surface");
        return false;
    }
    trace(Log::input, [&] { return "surface text=" + quoted(utf8); });
    quorrel_surface_text(state_->surface, utf8.data(), utf8.size());
    // True says only that a surface was there to take the text; nothing is learned here about what
    // the core did with it.
    return true;
}

void TerminalSurface::preedit(std::string_view utf8) {
    if (!state_->surface) return ignored(Log::ime, "surface preedit ignored: missing surface");
    trace(Log::ime, [&] { return "surface preedit=" + quoted(utf8); });
    // Empty text goes as null with length 0, whatever pointer the empty view holds.
    quorrel_surface_preedit(state_->surface, utf8.empty() ? nullptr : utf8.data(), utf8.size());
}

bool TerminalSurface::isMouseCaptured() const {
    return state_->surface && quorrel_surface_mouse_captured(state_->surface);
}

void TerminalSurface::sendMousePos(double x, double y, quorrel_input_mods_e mods) {
    if (!state_->surface) return ignored(Log::input, "surface mouse position ignored: missing surface");
    trace(Log::input,
          [&] { return text("surface mousePos x={} y={} mods=0x{}", fixed(x, 2), fixed(y, 2), mask(mods)); });
    quorrel_surface_mouse_pos(state_->surface, x, y, mods);
}

bool TerminalSurface::sendMouseButton(quorrel_input_mouse_state_e state, quorrel_input_mouse_button_e button,
                                      quorrel_input_mods_e mods) {
    if (!state_->surface) {
        ignored(Log::input, "surface mouse button ignored: missing surface");
        return false;
    }
    const bool result = quorrel_surface_mouse_button(state_->surface, state, button, mods);
    trace(Log::input, [&] {
        return text("surface mouseButton state={} button={} mods=0x{} result={}",
                    TerminalDebugLog::describeMouseState(state), int(button), mask(mods), result);
    });
    return result;
}

void TerminalSurface::sendMouseScroll(double x, double y, quorrel_input_scroll_mods_t mods) {
    if (!state_->surface) return ignored(Log::input, "surface scroll ignored: missing surface");
    trace(Log::input, [&] { return text("surface scroll x={} y={} mods=0x{}", fixed(x, 2), fixed(y, 2), mask(mods)); });
    quorrel_surface_mouse_scroll(state_->surface, x, y, mods);
}

bool TerminalSurface::hasSelection() {
    if (!state_->surface) {
        ignored(Log::input, "surface selection query ignored: missing surface");
        return false;
    }
    const bool selected = quorrel_surface_has_selection(state_->surface);
    trace(Log::input, [&] { return text("surface hasSelection={}", selected); });
    return selected;
}

// Two outcomes without text are told apart: no value when there is no surface or the core's read
// returns false, and a result whose text keeps its initial value when the read succeeds but brings
// no bytes.
std::optional<TerminalSurface::SelectionResult> TerminalSurface::readSelectionResult() {
    if (!state_->surface) {
        ignored(Log::input, "surface readSelection ignored: missing surface");
        return std::nullopt;
    }
    quorrel_text_s read{};
    if (!quorrel_surface_read_selection(state_->surface, &read)) {
        ignored(Log::input, "surface readSelection returned false");
        return std::nullopt;
    }
    SelectionResult out;
    if (!read.text || read.text_len == 0) {
        ignored(Log::input, "surface readSelection empty");
    } else {
        // Decoding makes a copy, which is why the text outlives the release below. In the log
        // line, bytes counts what the core gave and lines the decoded text; the decoded size can
        // differ, since an invalid byte grows into the three bytes of U+FFFD.
        out.text = decodeUtf8(read.text, read.text_len);
        trace(Log::input, [&] {
            return text("surface readSelection bytes={} lines={} offset={}+{}", read.text_len, lineCount(out.text),
                        read.offset_start, read.offset_len);
        });
    }
    // Reached after each successful read, empty ones included, and only once the log line has used
    // the fields of read.
    quorrel_surface_free_text(state_->surface, &read);
    return out;
}

std::optional<std::string> TerminalSurface::readSelection() {
    auto result = readSelectionResult();
    if (!result) return std::nullopt;
    return std::move(result->text);
}

}  // namespace quorrel::view

namespace quorrel::view {

bool TerminalSurface::sendKey(const TerminalKeyPress& press) {
    // A key without an entry in the keycode table stops here, before either event is built, so
    // neither a press nor a release goes out.
    if (!hasPlatformKeycode(press.key)) {
        trace(Log::input, [&] {
            return text("surface key ignored: {} has no platform keycode", std::string(terminalKeyName(press.key)));
        });
        return false;
    }
    const bool result =
        press.withKeyEvent(QUORREL_INPUT_PRESS, [this](const quorrel_input_key_s& e) { return sendKeyEvent(e); });
    // The release is sent whatever the press returned, so the core is not left with a press that
    // never ends. Its own result is dropped; callers get that of the press.
    press.withKeyEvent(QUORREL_INPUT_RELEASE, [this](const quorrel_input_key_s& e) { return sendKeyEvent(e); });
    return result;
}

bool TerminalSurface::answerTmuxQuestion(std::uint64_t id, bool follow) {
    if (!state_->surface) {
        ignored(Log::actions, "surface tmux answer ignored: missing surface");
        return false;
    }
    trace(Log::actions, [&] { return text("surface tmux answer id={} follow={}", id, follow); });
    quorrel_surface_tmux_answer(state_->surface, id, follow);
    // True says the answer was passed on, not that a question with this id was still open.
    return true;
}

std::optional<std::int32_t> TerminalSurface::foregroundPid() const {
    if (!state_->surface) return std::nullopt;
    const std::uint32_t pid = quorrel_surface_foreground_pid(state_->surface);
    // 0 means there is no process to report. Values above 2147483647 are refused because the cast
    // would turn them negative: 4294967295 would become -1, and POSIX calls such as kill give
    // negative ids another meaning.
    if (pid == 0 || pid > std::uint32_t(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
    return static_cast<std::int32_t>(pid);
}

std::optional<std::string> TerminalSurface::ttyName() const {
    if (!state_->surface) return std::nullopt;
    const quorrel_string_s name = quorrel_surface_tty_name(state_->surface);
    std::optional<std::string> out;
    if (name.ptr && name.len != 0) out = decodeUtf8(name.ptr, name.len);
    // The name is released even when it is empty, and out already holds its own copy. A null or
    // empty name gives no value, so a caller never gets an empty string.
    quorrel_string_free(name);
    return out;
}

}  // namespace quorrel::view
