// The pointer over a surface: link hover, click series, drag selections with
// their edge scrolling, and clicks into the shell's prompt.

#include <algorithm>
#include <cmath>

#include "apprt/EmbeddedApp.h"
#include "apprt/EmbeddedSurface.h"
#include "apprt/RuntimeAction.h"
#include "os/Log.h"

namespace quorrel::apprt {

namespace log = quorrel::log;
using input::InputMods;

namespace {

constexpr std::uint32_t lineWhitespaceChars[] = {0, 32, 9};

// The span borrows the string's storage, so the string must outlive its use.
std::span<const std::uint8_t> pointerBytesOf(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

std::uint64_t EmbeddedSurface::clickIntervalNs() const {
    // A configured interval of 0 means 500 ms, that is 500'000'000 ns.
    return (config_->click_repeat_interval ? config_->click_repeat_interval : 500) * 1'000'000ull;
}

// Points in the padding or outside the window land on the nearest edge cell. With a left padding
// of 4 and cells 10 wide, px 37 gives 3.3, so column 3. A cell size below 1 counts as 1, which
// avoids dividing by zero.
GridPoint EmbeddedSurface::cellAt(float px, float py) const {
    const GridSize g = gridSize(size_);
    const double cx =
        std::clamp((px - double(size_.paddingLeft)) / std::max<double>(size_.cellWidth, 1), 0.0, double(g.columns - 1));
    const double cy =
        std::clamp((py - double(size_.paddingTop)) / std::max<double>(size_.cellHeight, 1), 0.0, double(g.rows - 1));
    return {std::uint16_t(cx), std::uint32_t(cy)};
}

void EmbeddedSurface::processLinks(float px, float py, GridPoint cell, std::uint16_t mods) {
    const bool wasOver = overLink_;
    // Cleared before the lookup, so that each way out without a link leaves it false; wasOver
    // remembers whether there is anything to undo.
    overLink_ = false;
    linkPoint_ = cell;
    // Dragging away from the pressed cell shows no links.
    const bool draggedAway = mouse_.leftPressed && mouse_.clickPin && cellAt(mouse_.pressX, mouse_.pressY) != cell;
    std::optional<std::string> url;
    bool preview = false;
    if (!draggedAway) {
        // A hyperlink wins over text that matches a pattern. The two preview tests differ on
        // purpose of the setting: a value that is neither true_ nor false_ previews hyperlinks but
        // not text links.
        if ((url = hyperlinkAt(px, py))) {
            preview = config_->link_previews != config::LinkPreviews::false_;
        } else if ((url = textLinkAt(px, py, mods))) {
            preview = config_->link_previews == config::LinkPreviews::true_;
        }
    }
    if (!url) {
        // Forced, because overLink_ is already false here and leaveLink would otherwise return
        // without restoring the shape.
        if (wasOver) leaveLink(true);
        return;
    }
    overLink_ = true;
    {
        std::lock_guard lock(rendererState_.mutex);
        inputs_.mouse.point = cell;
    }
    perform(action::u32(QUORREL_ACTION_MOUSE_SHAPE, static_cast<std::uint32_t>(MouseShape::pointer)));
    if (preview) perform(action::mouseOverLink(url->c_str(), url->size()));
    wakeRenderer();
}

void EmbeddedSurface::leaveLink(bool force) {
    if (!overLink_ && !force) return;
    overLink_ = false;
    MouseShape shape;
    {
        // Only the read needs the lock; the actions run after it is released. The shape restored
        // is the one the terminal holds now, not the one from when the pointer reached the link.
        std::lock_guard lock(rendererState_.mutex);
        shape = terminal_.mouse_shape;
    }
    perform(action::u32(QUORREL_ACTION_MOUSE_SHAPE, static_cast<std::uint32_t>(shape)));
    perform(action::mouseOverLink(nullptr, 0));
    wakeRenderer();
}

// Starts a new series at the pin; the caller holds the terminal lock. The old series ends first,
// so its tracked pin is given back and not left behind in the page list. On failure no series
// remains, with a click count of 0 and no pin.
bool EmbeddedSurface::holdClickPin(const Pin& pin) {
    endClickSeries();
    auto tracked = terminal_.screen().pages.trackPin(pin);
    if (!tracked) {
        log::emit(log::Scope::surface, log::Level::warning,
                  "click pin not tracked err=", log::ErrorValue(tracked.error()));
        return false;
    }
    mouse_.clickPin = *tracked;
    mouse_.clickScreenKey = terminal_.screens.active_key;
    // The key alone can't tell a screen from a later one put in its place, so the generation is
    // kept with it.
    mouse_.clickScreenGeneration = terminal_.screens.generation[std::size_t(mouse_.clickScreenKey)];
    return true;
}

void EmbeddedSurface::endClickSeries() {
    mouse_.clickCount = 0;
    // Taken out of mouse_ before anything else, so a second call finds null and can't untrack the
    // same pin twice.
    Pin* pin = std::exchange(mouse_.clickPin, nullptr);
    if (!pin) return;
    // A screen replaced since took its pages, and the pin with them.
    const auto key = std::size_t(mouse_.clickScreenKey);
    if (Screen* screen = terminal_.screens.get(mouse_.clickScreenKey);
        screen && terminal_.screens.generation[key] == mouse_.clickScreenGeneration)
        screen->pages.untrackPin(pin);
}

std::size_t EmbeddedSurface::trackedPinCount() {
    // Takes the lock itself and counts the pins of the active screen, not those of the other one.
    std::lock_guard lock(rendererState_.mutex);
    return terminal_.screen().pages.tracked_pins.size();
}

bool EmbeddedSurface::clickSeriesLive() const {
    return mouse_.clickPin && !mouse_.clickPin->stale && terminal_.screens.active_key == mouse_.clickScreenKey &&
           terminal_.screens.generation[std::size_t(mouse_.clickScreenKey)] == mouse_.clickScreenGeneration;
}

// The caller holds the terminal lock and has checked that clickPin is not null, as it is
// dereferenced at once. The pin is tracked, so the drag starts from the pressed text even after
// the viewport has moved.
std::optional<Selection> EmbeddedSurface::dragTo(const Pin& pin, float px, std::uint16_t mods) {
    SelectionDrag d;
    d.click = *mouse_.clickPin;
    d.clickX = mouse_.pressX;
    d.pin = pin;
    d.x = px;
    d.wordChars = config_->selection_word_chars.chars;
    d.columns = gridSize(size_).columns;
    d.cellWidth = size_.cellWidth;
    d.paddingLeft = size_.paddingLeft;
    d.rectangle = (mods & InputMods::alt) != 0;
    if (!pin.eql(d.click)) mouse_.dragged = true;
    auto sel = dragSelection(terminal_.screen(), mouse_.clickMode, d);
    // In cell mode a drag inside one cell can already select it. That has to count as a drag too,
    // or the release would open a link or move the prompt cursor.
    if (sel && mouse_.clickMode == ClickMode::cell) mouse_.dragged = true;
    return sel;
}

void EmbeddedSurface::syncSelectionScroll() {
    const bool want = mouse_.selectionScroll != SelectionScroll::none;
    // selectionScrollActive_ follows the ticks and not the requests, so a change is queued again
    // on each call until a tick reports the new state.
    if (want == selectionScrollActive_) return;
    queueIo(IoMessage::withFlag(IoMessageTag::selection_scroll, want));
}

void EmbeddedSurface::selectionScrollTick(bool active) {
    selectionScrollActive_ = active;
    if (!active) return;
    // The drag no longer asks for scrolling but a tick still arrived, so the stop is requested
    // from here.
    if (mouse_.selectionScroll == SelectionScroll::none) {
        queueIo(IoMessage::withFlag(IoMessageTag::selection_scroll, false));
        return;
    }
    std::optional<Selection> sel;
    {
        std::lock_guard lock(rendererState_.mutex);
        if (mouse_.clickCount == 0 || !mouse_.clickPin) return;
        Screen& screen = terminal_.screen();
        if (!clickSeriesLive()) {  // the program switched screens, or the start scrolled away
            endClickSeries();
            return;
        }
        const std::int64_t rows = mouse_.selectionScroll == SelectionScroll::up ? -1 : 1;
        // Scrolls before looking up the pin, so that the selection reaches the row just brought
        // into view. The pointer may lie above or left of the surface during such a drag, hence
        // the negative coordinates raised to 0.
        screen.moveViewport({Screen::Scroll::Tag::delta, rows});
        if (auto pin = pinAt(std::max(0.0f, pointerX_), std::max(0.0f, pointerY_)))
            sel = dragTo(*pin, pointerX_, mouse_.mods.bits);
    }
    setSelection(sel);
    wakeRenderer();
}

// Returns false on each path, also when the press made a selection.
bool EmbeddedSurface::leftPress(float px, float py, std::uint16_t mods) {
    const std::uint64_t now = monotonicNs();
    std::optional<Selection> sel;
    bool clear = false;
    {
        std::lock_guard lock(rendererState_.mutex);
        auto pin = pinAt(px, py);
        if (!pin) return false;
        const Screen& screen = terminal_.screen();
        // The time is measured from the previous press but the distance from the first one, as
        // pressX and pressY stay put while a series goes on. Repeated clicks therefore can't creep
        // across the surface, and the limit is one cell width in any direction.
        const bool continues = mouse_.clickCount > 0 && mouse_.lastClickNs && now >= *mouse_.lastClickNs &&
                               now - *mouse_.lastClickNs <= clickIntervalNs() &&
                               std::hypot(px - mouse_.pressX, py - mouse_.pressY) <= double(size_.cellWidth) &&
                               clickSeriesLive();
        mouse_.lastClickNs = now;
        mouse_.dragged = false;
        mouse_.selectionScroll = SelectionScroll::none;
        if (continues) {
            // Stays at 3, so a fourth quick click selects the line again and doesn't go back to
            // single cells.
            mouse_.clickCount = std::uint8_t(std::min(mouse_.clickCount + 1, 3));
        } else {
            if (!holdClickPin(*pin)) return false;
            // Set after holdClickPin, which resets the count to 0 when it ends the old series.
            mouse_.clickCount = 1;
            mouse_.pressX = px;
            mouse_.pressY = py;
        }
        const bool output = (mods & InputMods::super) != 0;
        static constexpr ClickMode modes[] = {ClickMode::cell, ClickMode::word, ClickMode::line};
        // Counts 1, 2 and 3 pick cell, word and line through index count - 1; a third click with
        // super held picks output instead.
        mouse_.clickMode = mouse_.clickCount == 3 && output ? ClickMode::output : modes[mouse_.clickCount - 1];
        switch (mouse_.clickMode) {
        case ClickMode::cell: break;
        case ClickMode::word: sel = screen.selectWord(*pin, config_->selection_word_chars.chars); break;
        case ClickMode::line: sel = screen.selectLine(*pin, lineWhitespaceChars); break;
        case ClickMode::output: sel = screen.selectOutput(*pin); break;
        }
        // A single click drops an existing selection. A double or triple click that finds nothing
        // to select leaves it as it is.
        clear = !sel && mouse_.clickCount == 1 && screen.selection.has_value();
    }
    if (sel || clear) {
        setSelection(sel);
        wakeRenderer();
    }
    return false;
}

// Returns true when the click opened a link or was passed to the prompt. Links are tried first, so
// one click never does both.
bool EmbeddedSurface::leftRelease(float px, float py, std::uint16_t mods) {
    GridPoint cell = cellAt(px, py);
    std::optional<Pin> pin;
    bool linksApply = false;
    {
        std::lock_guard lock(rendererState_.mutex);
        pin = pinAt(px, py);
        // While a program listens to the mouse, clicks belong to it, and links need shift.
        linksApply = terminal_.flags.mouse_event() == MouseEvents::none || (mods & InputMods::shift);
        // A release on another cell, outside the grid or after the series died counts as a drag,
        // which rules out both links and prompt clicks below.
        if (mouse_.clickCount > 0 && !(pin && clickSeriesLive() && pin->eql(*mouse_.clickPin))) mouse_.dragged = true;
    }
    mouse_.selectionScroll = SelectionScroll::none;
    if (selectionScrollActive_) queueIo(IoMessage::withFlag(IoMessageTag::selection_scroll, false));

    // A click (not a drag) on a link opens it; the link is looked up again, as the
    // modifiers it wants may have been pressed since the pointer arrived.
    if (linksApply && !mouse_.dragged) {
        // Starts out holding success, so finding no link logs nothing. A failed open is logged and
        // the click goes on to the prompt.
        std::expected<void, SurfaceError> r;
        bool opened = false;
        if (auto uri = hyperlinkAt(px, py)) {
            r = openUrl(QUORREL_OPEN_URL_KIND_HYPERLINK, *uri);
            opened = r.has_value();
        } else if (auto text = textLinkAt(px, py, mods)) {
            r = openUrl(QUORREL_OPEN_URL_KIND_UNKNOWN, *text);
            opened = r.has_value();
        }
        if (!r)
            log::emit(log::Scope::surface, log::Level::warning,
                      "error processing links err=", log::ErrorValue(r.error()));
        if (opened) return true;
    }
    return pin && promptClick(*pin, cell);
}

bool EmbeddedSurface::promptClick(const Pin& pin, GridPoint cell) {
    std::string writes;
    {
        std::lock_guard lock(rendererState_.mutex);
        const Screen& screen = terminal_.screen();
        const bool atPrompt = screen.cursor.page_row->semantic_prompt() != SemanticPrompt::none ||
                              screen.cursor.semantic_content != SemanticContent::output;
        if (screen.prompt_click.tag == PromptClick::Tag::none || !config_->cursor_click_to_move ||
            terminal_.screens.active_key != ScreenKey::primary || !atPrompt || mouse_.dragged || screen.selection)
            return false;
        // Walks up from the cursor to the nearest prompt. Its column is then set to 0, so a click
        // anywhere on its first row counts and one on earlier rows is refused.
        auto start = screen.pages.promptIterator(Direction::up, *screen.cursor.page_pin).next();
        if (!start) {
            log::emit(log::Scope::surface, log::Level::warning, "cursor is at prompt but no prompt found");
            return false;
        }
        start->x = 0;
        if (pin.before(*start)) return false;
        if (screen.prompt_click.tag == PromptClick::Tag::cl) {
            // Cursor keys mode decides the form of the arrow keys. A move of 3 to the left sends
            // ESC [ D three times, or ESC O D with the mode on.
            const bool app = terminal_.modes.get(Mode::cursor_keys);
            const PromptClickMove move = screen.promptClickMove(pin);
            for (std::uint64_t i = 0; i < move.left; ++i) writes += app ? "\x1bOD" : "\x1b[D";
            for (std::uint64_t i = 0; i < move.right; ++i) writes += app ? "\x1bOC" : "\x1b[C";
        } else {
            // An SGR mouse press of button 0 with coordinates counted from 1: the cell at x 4, y 9
            // gives ESC [ < 0 ; 5 ; 10 M.
            writes = "\x1b[<0;" + std::to_string(cell.x + 1) + ";" + std::to_string(cell.y + 1) + "M";
        }
    }
    // Queued after the lock is released. A move of zero cells leaves the string empty and the
    // click still counts as handled.
    queueWrite(pointerBytesOf(writes));
    return true;
}

}  // namespace quorrel::apprt
