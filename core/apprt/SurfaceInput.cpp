// Keys, composing text and the pointer on a surface.

#include <algorithm>
#include <cmath>

#include "apprt/EmbeddedApp.h"
#include "apprt/EmbeddedSurface.h"
#include "apprt/NativeKeys.h"
#include "apprt/RuntimeAction.h"
#include "input/KeyEncoder.h"
#include "input/MouseEncoder.h"
#include "os/Log.h"
#include "os/Open.h"
#include "terminal/export/TerminalFormatter.h"
#include "terminal/unicode/CodepointProperties.h"

namespace quorrel::apprt {

namespace log = quorrel::log;
using input::InputMods;

namespace {

input::KeyEvent keyEventOf(const quorrel_input_key_s& e) {
    input::KeyEvent k;
    k.text = e.text ? std::string_view(e.text) : std::string_view{};
    k.action = static_cast<input::KeyAction>(std::min<std::uint32_t>(std::uint32_t(e.action), 2));
    k.key = keyFromNative(e.keycode);
    k.unshifted_codepoint = e.unshifted_codepoint >= 0x200000 ? 0 : e.unshifted_codepoint;
    k.mods = {std::uint16_t(e.mods)};
    k.consumed_mods = {std::uint16_t(e.consumed_mods)};
    k.composing = e.composing;
    return k;
}

std::span<const std::uint8_t> inputBytesOf(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

// The binding a key event hits: the top key table, the pending sequence, or the root set.
static const input::BindingValue* lookup(const input::BindingSet& set, const input::KeyEvent& e) {
    const std::uint16_t mods = e.mods.bits & 0xF;
    if (auto* v = set.get(input::Trigger::physical(e.key, mods))) return v;
    if (e.unshifted_codepoint != 0)
        if (auto* v = set.get(input::Trigger::unicode(e.unshifted_codepoint, mods))) return v;
    return nullptr;
}

std::expected<bool, SurfaceError> EmbeddedSurface::performKeyBinding(const input::BindingValue& value) {
    if (const auto* leaf = std::get_if<input::Leaf>(&value)) {
        auto r = runBindingAction(leaf->action);
        if (!r) return r;
        return (leaf->flags.bits & input::BindingFlags::consumed) != 0;
    }
    if (const auto* chain = std::get_if<input::ChainedLeaf>(&value)) {
        for (const auto& a : chain->actions)
            if (auto r = runBindingAction(a); !r) return r;
        return (chain->flags.bits & input::BindingFlags::consumed) != 0;
    }
    return true;
}

std::optional<input::OptionAsAlt> EmbeddedSurface::configuredOptionAsAlt() const {
    if (!config_->macos_option_as_alt) return std::nullopt;
    return static_cast<input::OptionAsAlt>(static_cast<std::uint32_t>(*config_->macos_option_as_alt));
}

std::optional<std::string> EmbeddedSurface::encodeKey(const input::KeyEvent& event) {
    std::lock_guard lock(rendererState_.mutex);
    const auto option = input::resolveOptionAsAlt(configuredOptionAsAlt(), event.mods, app_.app().keyboardLayout);
    std::string bytes = input::KeyEncoder::encodeToBytes(event, input::keyEncoderOptions(terminal_, option));
    if (bytes.empty()) return std::nullopt;
    return bytes;
}

std::expected<bool, SurfaceError> EmbeddedSurface::key(const quorrel_input_key_s& raw) {
    input::KeyEvent event = keyEventOf(raw);
    event.mods.bits = config_->key_remap.apply(event.mods.bits);
    return keyEvent(event);
}

void EmbeddedSurface::releaseHeldKeys() {
    if (!lastKey_) return;
    const input::KeyEvent held = *std::exchange(lastKey_, std::nullopt);
    auto release = [&](input::Key key, std::uint16_t mods) {
        input::KeyEvent e = held;
        e.action = input::KeyAction::release;
        e.key = key;
        e.mods = {mods};
        if (auto r = keyEvent(e); !r)
            log::emit(log::Scope::surface, log::Level::warning,
                      "error releasing key on focus loss err=", log::ErrorValue(r.error()));
    };
    if (held.key != input::Key::unidentified) release(held.key, held.mods.bits);
    struct Side {
        std::uint16_t bit;
        input::Key right, left;
    };
    static constexpr Side sides[] = {
        {InputMods::shift, input::Key::shift_right, input::Key::shift_left},
        {InputMods::ctrl, input::Key::control_right, input::Key::control_left},
        {InputMods::alt, input::Key::alt_right, input::Key::alt_left},
        {InputMods::super, input::Key::meta_right, input::Key::meta_left},
    };
    std::uint16_t mods = held.mods.bits;
    for (const Side& side : sides) {
        if (!(held.mods.bits & side.bit)) continue;
        mods = std::uint16_t(mods & ~side.bit);
        for (input::Key k : {side.right, side.left})
            if (k != held.key) release(k, mods);
    }
}

std::expected<bool, SurfaceError> EmbeddedSurface::keyEvent(const input::KeyEvent& event) {
    const bool press = event.action != input::KeyAction::release;
    if (press) {
        lastKey_ = event;
        lastKey_->text = {};
    } else if (lastKey_ && event.key == lastKey_->key && (event.mods.bits & 0xF) == 0) {
        lastKey_.reset();
    }

    // After the program ended, a key closes the surface.
    if (childExited_ && press) {
        requestClose();
        return true;
    }

    if (press && !event.composing) {
        const input::BindingSet* set = pendingSequence_      ? pendingSequence_.get()
                                       : !keyTables_.empty() ? keyTables_.back().first
                                                             : &config_->keybind.root;
        const input::BindingValue* hit = lookup(*set, event);
        if (!hit && set != &config_->keybind.root && !pendingSequence_) hit = lookup(config_->keybind.root, event);
        if (hit) {
            if (const auto* leader = std::get_if<input::Leader>(hit)) {
                // The keys of a sequence go to the program after all when it does not complete.
                if (auto bytes = encodeKey(event)) heldWrites_.push_back(std::move(*bytes));
                pendingSequence_ = leader->set;
                perform(action::keySequence(QUORREL_KEY_TRIGGER_PHYSICAL, std::uint32_t(event.key), event.mods.bits));
                return true;
            }
            if (pendingSequence_) {  // the sequence completed: its keys were a binding
                pendingSequence_.reset();
                heldWrites_.clear();
                perform(action::keySequenceEnd());
            }
            if (!keyTables_.empty() && keyTables_.back().second) keyTables_.pop_back();
            auto r = performKeyBinding(*hit);
            if (!r || *r) return r;
        } else if (pendingSequence_) {
            // A key outside the sequence ends it; the keys held back go to the program.
            pendingSequence_.reset();
            perform(action::keySequenceEnd());
            for (const std::string& w : heldWrites_) queueWrite(inputBytesOf(w));
            heldWrites_.clear();
        }
    }

    auto bytes = encodeKey(event);
    if (!bytes) return false;
    queueWrite(inputBytesOf(*bytes));
    if (press) {
        if (config_->selection_clear_on_typing && hasSelection()) setSelection(std::nullopt);
        scrollToBottom();
        if (config_->mouse_hide_while_typing && !mouseHidden_) {
            mouseHidden_ = true;
            perform(action::u32(QUORREL_ACTION_MOUSE_VISIBILITY, 1));
        }
    }
    return true;
}

bool EmbeddedSurface::keyIsBinding(const quorrel_input_key_s& raw, std::uint8_t* flags) {
    input::KeyEvent event = keyEventOf(raw);
    event.mods.bits = config_->key_remap.apply(event.mods.bits);
    const input::BindingSet* set = pendingSequence_      ? pendingSequence_.get()
                                   : !keyTables_.empty() ? keyTables_.back().first
                                                         : &config_->keybind.root;
    const input::BindingValue* hit = lookup(*set, event);
    if (!hit) return false;
    if (flags) {
        if (const auto* leaf = std::get_if<input::Leaf>(hit)) *flags = leaf->flags.bits;
        else if (const auto* chain = std::get_if<input::ChainedLeaf>(hit)) *flags = chain->flags.bits;
        else *flags = input::BindingFlags::consumed;
    }
    return true;
}

std::uint16_t EmbeddedSurface::translationMods(std::uint16_t mods) const {
    return input::keyTranslationMods(configuredOptionAsAlt(), {mods}, app_.app().keyboardLayout).bits;
}

void EmbeddedSurface::preedit(std::string_view utf8) {
    std::vector<PreeditCell> cells;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        std::uint32_t cp = n == 1 ? c : c & (0x3F >> (n - 1));
        for (std::size_t k = 1; k < n && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
        i += n;
        cells.push_back({cp, CodepointProperties::get(cp).width() == 2});
    }
    {
        std::lock_guard lock(rendererState_.mutex);
        if (cells.empty()) inputs_.preedit.reset();
        else inputs_.preedit = std::move(cells);
    }
    wakeRenderer();
}

bool EmbeddedSurface::mouseCaptured() {
    std::lock_guard lock(rendererState_.mutex);
    return terminal_.flags.mouse_event() != MouseEvents::none;
}

// The pointer.

std::optional<Pin> EmbeddedSurface::pinAt(double x, double y) {
    // Positions outside the surface count as its nearest edge cell.
    const GridSize g = gridSize(size_);
    const double cw = std::max<double>(size_.cellWidth, 1);
    const double ch = std::max<double>(size_.cellHeight, 1);
    const double cx = std::clamp((x - size_.paddingLeft) / cw, 0.0, double(g.columns - 1));
    const double cy = std::clamp((y - size_.paddingTop) / ch, 0.0, double(g.rows - 1));
    return terminal_.screen().pages.pin(Point::viewport(std::uint16_t(cx), std::uint32_t(cy)));
}

void EmbeddedSurface::compileLinks() {
    links_.clear();
    if (!config_->link_url) return;
    for (const auto& l : config_->link.list) {
        if (auto p = LinkPattern::compile(l.regex)) links_.push_back({*p, l.highlight, l.action});
        else
            log::emit(log::Scope::surface, log::Level::warning,
                      "error compiling link pattern err=", log::ErrorValue(p.error()));
    }
}

std::expected<void, SurfaceError> EmbeddedSurface::openUrl(quorrel_action_open_url_kind_e kind, std::string_view url) {
    if (perform(action::openUrl(kind, url))) return {};
    if (kind == QUORREL_OPEN_URL_KIND_HYPERLINK) return std::unexpected(SurfaceError::UnsafeOSC8Link);
    log::emit(log::Scope::surface, log::Level::warning,
              "apprt did not handle open URL action, falling back to default opener");
    const auto how = kind == QUORREL_OPEN_URL_KIND_TEXT   ? os::OpenKind::text
                     : kind == QUORREL_OPEN_URL_KIND_HTML ? os::OpenKind::html
                                                          : os::OpenKind::unknown;
    if (auto r = os::open(how, url); !r) return std::unexpected(SurfaceError::OpenRefused);
    return {};
}

static input::MouseSurfaceState mouseSurface(const Terminal& t, const RendererSize& s, const PointerState& p) {
    input::MouseSurfaceState m;
    m.any_button_pressed = std::find(p.pressed.begin() + 1, p.pressed.end(), true) != p.pressed.end();
    m.last_cell = p.lastReportedCell;
    m.events = t.flags.mouse_event();
    m.format = t.flags.mouse_format();
    m.width_px = s.screenWidth;
    m.height_px = s.screenHeight;
    m.cell_width = s.cellWidth;
    m.cell_height = s.cellHeight;
    m.padding_left = s.paddingLeft;
    m.padding_top = s.paddingTop;
    m.columns = t.cols;
    m.rows = t.rows;
    return m;
}

bool EmbeddedSurface::mouseButton(quorrel_input_mouse_state_e state, quorrel_input_mouse_button_e button,
                                  std::uint16_t mods) {
    const bool press = state == QUORREL_MOUSE_PRESS;
    mouse_.mods = {mods};
    if (button == QUORREL_MOUSE_LEFT) mouse_.leftPressed = press;
    if (std::size_t(button) < mouse_.pressed.size()) mouse_.pressed[std::size_t(button)] = press;
    const double x = std::max(0.0f, pointerX_);
    const double y = std::max(0.0f, pointerY_);

    // Shift-click after the repeat interval extends the selection as a drag to here would.
    if (button == QUORREL_MOUSE_LEFT && press && (mods & InputMods::shift) && mouse_.clickCount > 0 &&
        mouse_.lastClickNs && hasSelection() && monotonicNs() - *mouse_.lastClickNs > clickIntervalNs()) {
        pointerMoved(float(x), float(y), 0);
        return true;
    }
    if (button == QUORREL_MOUSE_LEFT && !press && leftRelease(float(x), float(y), mods)) return true;

    // A program that tracks the mouse gets the report, unless shift is held to select.
    if (mouseReporting_ && !(mods & InputMods::shift) && button != QUORREL_MOUSE_UNKNOWN) {
        std::optional<input::MouseReport> report;
        {
            std::lock_guard lock(rendererState_.mutex);
            if (terminal_.flags.mouse_event() != MouseEvents::none) {
                auto surface = mouseSurface(terminal_, size_, mouse_);
                report = input::MouseEncoder::encode(surface, std::uint8_t(button),
                                                     press ? input::MouseAction::press : input::MouseAction::release,
                                                     {mods}, x, y);
                mouse_.lastReportedCell = surface.last_cell;
                if (!report) return true;
            }
        }
        if (report) {
            // The program took the button: no selection or click series of ours goes on.
            {
                std::lock_guard lock(rendererState_.mutex);
                endClickSeries();
            }
            mouse_.lastClickNs.reset();
            queueWrite(inputBytesOf(report->bytes()));
            return true;
        }
    }

    if (button == QUORREL_MOUSE_LEFT) return press && leftPress(float(x), float(y), mods);
    if (button == QUORREL_MOUSE_RIGHT && press) return rightPress(x, y);
    if (button == QUORREL_MOUSE_MIDDLE && press &&
        config_->middle_click_action == config::MiddleClickAction::primary_paste) {
        requestClipboard(
            app_.callbacks().supports_selection_clipboard ? QUORREL_CLIPBOARD_SELECTION : QUORREL_CLIPBOARD_STANDARD,
            QUORREL_CLIPBOARD_REQUEST_PASTE);
        return true;
    }
    return false;
}

bool EmbeddedSurface::rightPress(double x, double y) {
    using R = config::RightClickAction;
    const R act = config_->right_click_action;
    bool selected = false;
    std::optional<Selection> word;
    {
        std::lock_guard lock(rendererState_.mutex);
        auto pin = pinAt(x, y);
        if (!pin) return false;
        const Screen& screen = terminal_.screen();
        selected = screen.selection.has_value();
        if (act == R::context_menu) {
            // Over the selection it stays for the host's menu; elsewhere the link or
            // else the word under the pointer is selected.
            if (selected && screen.selection->contains(screen, *pin)) return false;
            if (auto link = linkAtPos(float(x), float(y)); link && *link) word = (*link)->selection;
            else word = screen.selectWord(*pin, config_->selection_word_chars.chars);
            if (!word) return false;
        }
    }
    switch (act) {
    case R::ignore: return true;
    case R::paste:
        setSelection(std::nullopt);
        requestClipboard(QUORREL_CLIPBOARD_STANDARD, QUORREL_CLIPBOARD_REQUEST_PASTE);
        return true;
    case R::copy:
    case R::copy_or_paste:
        if (selected) {
            copySelection(3);
            setSelection(std::nullopt);
        } else if (act == R::copy_or_paste) {
            requestClipboard(QUORREL_CLIPBOARD_STANDARD, QUORREL_CLIPBOARD_REQUEST_PASTE);
        } else {
            setSelection(std::nullopt);
        }
        return true;
    case R::context_menu: setSelection(word); return false;
    }
    return false;
}

void EmbeddedSurface::mousePos(double x, double y, std::uint16_t mods) {
    const float px = float(x) * scaleX_;
    const float py = float(y) * scaleY_;
    if (std::abs(px - pointerX_) < 1 && std::abs(py - pointerY_) < 1) return;
    pointerX_ = px;
    pointerY_ = py;
    pointerMoved(px, py, mods);
}

void EmbeddedSurface::pointerMoved(float px, float py, std::uint16_t mods) {
    mouse_.mods = {mods};
    if (mouseHidden_) {
        mouseHidden_ = false;
        perform(action::u32(QUORREL_ACTION_MOUSE_VISIBILITY, 0));
    }
    if (px < 0 || py < 0) {  // the pointer left the view
        linkPoint_.reset();
        leaveLink();
        std::lock_guard lock(rendererState_.mutex);
        inputs_.mouse.point.reset();
        return;
    }

    std::optional<input::MouseReport> report;
    std::optional<std::optional<Selection>> sel;
    bool linksApply = false;
    const GridPoint cell = cellAt(px, py);
    {
        std::lock_guard lock(rendererState_.mutex);
        inputs_.mouse.mods = mods & 0xF;
        const bool tracking = terminal_.flags.mouse_event() != MouseEvents::none;
        // With mouse tracking the program owns the pointer unless shift is held.
        linksApply = !tracking || (mods & InputMods::shift);
        if (mouseReporting_ && tracking && !(mods & InputMods::shift)) {
            auto surface = mouseSurface(terminal_, size_, mouse_);
            // The first button held (left before right before middle …) drags.
            std::optional<std::uint8_t> held;
            for (std::size_t b = 1; b < mouse_.pressed.size() && !held; ++b)
                if (mouse_.pressed[b]) held = std::uint8_t(b);
            report = input::MouseEncoder::encode(surface, held, input::MouseAction::motion, {mods}, px, py);
            mouse_.lastReportedCell = surface.last_cell;
        } else if (mouse_.leftPressed && mouse_.clickCount > 0 && clickSeriesLive()) {
            if (auto pin = pinAt(px, py)) {
                mouse_.selectionScroll = selectionScrollFor(py, size_.screenHeight);
                sel = dragTo(*pin, px, mods);
            }
        }
    }
    const bool wasOver = overLink_;
    if (wasOver || !linkPoint_ || *linkPoint_ != cell) {
        if (linksApply) processLinks(px, py, cell);
        else overLink_ = false;
    }
    if (report) queueWrite(inputBytesOf(report->bytes()));
    if (sel) {
        syncSelectionScroll();
        setSelection(*sel);
        wakeRenderer();
    }
}

// Whole rows (or columns) from a scroll amount in pixels, keeping the rest for
// the next scroll.
static std::int64_t wholeSteps(double& pending, double amount, double step) {
    const double total = pending + amount;
    if (!(std::fabs(total) >= step)) {  // NaN and a zero step count as nothing
        pending = std::isfinite(total) ? total : 0;
        return 0;
    }
    // Bounded: a scroll never asks for more steps than a screen could use many times over.
    const double steps = std::clamp(std::trunc(total / step), -1e6, 1e6);
    pending = std::isfinite(total) ? total - steps * step : 0;
    return std::int64_t(steps);
}

void EmbeddedSurface::mouseScroll(double dx, double dy, int scrollMods) {
    if (mouseHidden_) {
        mouseHidden_ = false;
        perform(action::u32(QUORREL_ACTION_MOUSE_VISIBILITY, 0));
    }
    const bool precise = (scrollMods & 1) != 0;
    const auto& factor = config_->mouse_scroll_multiplier;
    const double cellH = std::max<double>(size_.cellHeight, 1);
    const double cellW = std::max<double>(size_.cellWidth, 1);

    std::int64_t rows = 0;
    if (dy != 0) {
        // A wheel step scrolls at least one line.
        const double lines = dy > 0 ? std::max(dy, 1.0) : std::min(dy, -1.0);
        const double amount = precise ? dy * factor.precision : lines * cellH * factor.discrete;
        rows = wholeSteps(mouse_.pendingScrollY, amount, cellH);
    }
    std::int64_t columns = 0;
    if (dx != 0) {
        if (precise) columns = wholeSteps(mouse_.pendingScrollX, dx, cellW);
        else columns = std::int64_t(std::clamp(std::round(dx), -1e6, 1e6));  // halves away from zero
    }

    bool clearSelection = false;
    std::string writes;
    bool scrollViewport = false;
    {
        std::lock_guard lock(rendererState_.mutex);
        const bool tracking = terminal_.flags.mouse_event() != MouseEvents::none;
        // While the program tracks the mouse a selection of ours would only mislead.
        if (mouseReporting_ && tracking) clearSelection = true;
        if (terminal_.screens.active_key == ScreenKey::alternate && !tracking &&
            terminal_.modes.get(Mode::mouse_alternate_scroll)) {
            // Full-screen programs without mouse mode scroll by arrow keys.
            if (rows != 0) {
                clearSelection = true;
                const bool app = terminal_.modes.get(Mode::cursor_keys);
                const std::string_view arrow = rows > 0 ? (app ? "\x1bOA" : "\x1b[A") : (app ? "\x1bOB" : "\x1b[B");
                const std::int64_t n = std::min<std::int64_t>(std::abs(rows), terminal_.rows * 100);
                for (std::int64_t i = 0; i < n; ++i) writes += arrow;
            }
        } else if (mouseReporting_ && tracking) {
            auto surface = mouseSurface(terminal_, size_, mouse_);
            const double px = std::max(0.0f, pointerX_), py = std::max(0.0f, pointerY_);
            auto wheel = [&](std::int64_t count, std::uint8_t positive, std::uint8_t negative) {
                const std::int64_t n = std::min<std::int64_t>(std::abs(count), terminal_.rows * 100);
                for (std::int64_t i = 0; i < n; ++i)
                    if (auto r = input::MouseEncoder::encode(surface, count > 0 ? positive : negative,
                                                             input::MouseAction::press, mouse_.mods, px, py))
                        writes += r->bytes();
            };
            wheel(rows, 4, 5);
            wheel(columns, 6, 7);
            mouse_.lastReportedCell = surface.last_cell;
        } else {
            scrollViewport = rows != 0;
        }
    }
    if (clearSelection && hasSelection()) setSelection(std::nullopt);
    if (!writes.empty()) {
        queueWrite(inputBytesOf(writes));
        return;
    }
    if (scrollViewport) {
        IoMessage m(IoMessageTag::scroll_viewport);
        m.scrollViewport = {-rows, 2};
        queueIo(m);
    }
}

void EmbeddedSurface::imePoint(double& x, double& y, double& width, double& height) {
    std::uint16_t cx = 0, cy = 0;
    std::uint32_t preeditCells = 0;
    {
        std::lock_guard lock(rendererState_.mutex);
        cx = terminal_.screen().cursor.x;
        cy = terminal_.screen().cursor.y;
        if (inputs_.preedit)
            for (const auto& cell : *inputs_.preedit) preeditCells += cell.wide ? 2 : 1;
    }
    const double cw = size_.cellWidth, ch = size_.cellHeight;
    // The candidates go below the cursor cell, starting from its middle.
    x = (double(cx) * cw + size_.paddingLeft + cw / 2) / scaleX_;
    y = (double(cy) * ch + size_.paddingTop + ch) / scaleY_;
    const double room =
        std::max(0.0, double(size_.screenWidth) - size_.paddingLeft - size_.paddingRight) - (double(cx) + 1) * cw;
    width = std::min(double(preeditCells) * cw, room) / scaleX_;
    height = ch / scaleY_;
}

}  // namespace quorrel::apprt
