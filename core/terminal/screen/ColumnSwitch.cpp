// A column switch (DECCOLM) over several holds: the primary screen's reflow
// is built beside its pages a meter's share at a time, then the switch is
// made as in one go, the prepared pages taking the old ones' place. A resize
// from the host goes the same way (HostResize.cpp).

#include <limits>
#include <utility>

#include "terminal/screen/Terminal.h"

namespace quorrel {

std::optional<bool> Terminal::primaryKeepsLayout(std::uint16_t nc, bool erasedAfter) noexcept {
    Screen& primary = *screens.get(ScreenKey::primary);
    if (!modes.is<Mode::wraparound>()) return false;
    PageList::Resize opts;
    opts.cursor = PageList::ResizeCursor{primary.cursor.page_pin, primary.cursor.x, primary.cursor.y};
    opts.cols = nc;
    opts.rows = rows;
    opts.reflow = true;
    opts.cursor_anchored = flags.cursor_anchored();
    opts.work = work;
    // As the resize decides it: the erase after keeps nothing of the screen unless it keeps protected cells.
    opts.active_erased =
        erasedAfter && screens.active_key == ScreenKey::primary && primary.protected_mode != ProtectedMode::iso;
    return primary.pages.keepsLayout(nc, opts, work, true);
}

bool Terminal::pinsFitHold() const noexcept {
    if (!work || work->pauseAt == std::numeric_limits<std::uint64_t>::max()) return true;
    // A few pins go with the rest of the switch's work; many (a table of placements) are a
    // hold's good share on their own.
    const std::uint64_t pinsWork = screens.get(ScreenKey::primary)->pages.tracked_pins.size() * WorkMeter::trackedPin;
    if (pinsWork <= work->pauseAt / 8) return true;
    const std::uint64_t left = work->pauseAt > work->used ? work->pauseAt - work->used : 0;
    return pinsWork <= left;
}

bool Terminal::reflowAhead(std::uint16_t nc, int& starts, bool erasedAfter) noexcept {
    const bool sliced = work && work->pauseAt != std::numeric_limits<std::uint64_t>::max();
    if (!sliced || nc == cols || !modes.is<Mode::wraparound>()) return true;
    Screen& primary = *screens.get(ScreenKey::primary);
    PageList& list = primary.pages;
    bool begun = list.reflowBegun();
    if (!begun) {
        const std::optional<bool> keeps = primaryKeepsLayout(nc, erasedAfter);
        if (!keeps) return false;
        // The pages only change width, but every tracked pin (a full table of placements) is
        // still carried: more than the hold has left is carried by a reflow built ahead.
        if (*keeps && pinsFitHold()) return true;
    }
    // Beginning a reflow, checking that the list is as it was between holds and the resize that
    // takes the prepared pages each go over every tracked pin once: a full table of placements
    // makes each of them a good part of a hold.
    const std::uint64_t pinsWork = list.tracked_pins.size() * WorkMeter::trackedPin;
    const bool fresh = work->used == 0;
    if (!begun && starts++ < mostReflowStarts) {
        // The saved cursor's pin is made now, as the one-go resize makes it, so that the reflow moves it.
        list.untrackPin(std::exchange(column_switch_saved, nullptr));
        if (primary.saved_cursor)
            if (auto p = list.pin(Point::active(primary.saved_cursor->x, primary.saved_cursor->y)))
                if (auto t = list.trackPin(*p)) column_switch_saved = *t;
        PageList::Resize opts;
        opts.cursor = PageList::ResizeCursor{primary.cursor.page_pin, primary.cursor.x, primary.cursor.y};
        opts.cols = nc;
        opts.rows = rows;  // the reflow comes before any change of the rows
        opts.cursor_anchored = flags.cursor_anchored();
        auto b = list.beginReflow(nc, opts);
        begun = b && *b;
        if (begun) chargeWork(pinsWork);
    }
    if (!begun) return true;
    chargeWork(pinsWork);
    const std::uint64_t before = work->used;
    auto stepped = list.stepReflow(*work);
    if (!stepped) return true;
    // Not all copied yet, or dropped because the list changed: the next hold goes on. Copied,
    // the resize that takes the prepared pages looks at every pin once more and puts each in
    // its place, scattered over memory as a table's are, and lets go of the set of their
    // copies: with more pins than a few, a hold begun with other work (the last rows copied
    // among it) leaves it to the next, which it has to itself.
    const bool fewPins = pinsWork <= work->pauseAt / 8;
    const bool copiedNow = work->used > before;
    if (*stepped && !fewPins && (!fresh || copiedNow)) return false;
    if (*stepped) chargeWork(2 * pinsWork);
    return *stepped;
}

std::expected<void, Error> Terminal::resumeColumnSwitch() noexcept {
    if (!column_switch) return {};
    if (!reflowAhead(column_switch->wide ? 132 : 80, column_switch->starts, true)) return {};
    const ColumnSwitch sw = *column_switch;
    column_switch.reset();
    const std::uint16_t before = cols;
    auto r = switchColumns(sw.alloc, sw.wide);
    endFoldedSwitches(sw, before);
    return r;
}

void Terminal::endColumnSwitch(bool widthFollows) noexcept {
    if (!column_switch) return;
    const ColumnSwitch sw = *column_switch;
    column_switch.reset();
    Screen& primary = *screens.get(ScreenKey::primary);
    primary.pages.dropReflow();
    primary.pages.untrackPin(std::exchange(column_switch_saved, nullptr));
    if (!widthFollows) {
        const std::uint16_t before = cols;
        (void)switchColumns(sw.alloc, sw.wide);
        endFoldedSwitches(sw, before);
        return;
    }
    // The resize that follows sets the width: reflowing to the switch's
    // width first would only be undone by it.
    eraseDisplay(EraseDisplay::complete, false);
    cursorHome();
    endFoldedSwitches(sw, sw.wide ? 132 : 80);
}

void Terminal::foldColumnSwitch(bool wide) noexcept {
    ColumnSwitch& sw = *column_switch;
    PageList& list = screens.get(ScreenKey::primary)->pages;
    list.dropReflow();
    list.untrackPin(std::exchange(column_switch_saved, nullptr));
    sw.wide = wide;
    sw.starts = 0;
    sw.crossed = sw.crossed || cols != (wide ? 132 : 80);
}

void Terminal::endFoldedSwitches(const ColumnSwitch& sw, std::uint16_t before) noexcept {
    // A width set anew has its tab stops made anew; one a run came back to has not.
    if (sw.foldable && sw.crossed && before == (sw.wide ? 132 : 80)) tabstops.reset();
}

bool Terminal::switchedScreen() noexcept {
    // The narrower width of a switch: what is pinned on a blank row at a column it cuts is
    // pulled in to its last one, so a run of switches would not end as its last alone.
    constexpr std::uint16_t narrow = 80;
    if (screens.active_key != ScreenKey::primary || screens.get(ScreenKey::alternate)) return false;
    Screen& s = *screens.get(ScreenKey::primary);
    const Cursor& c = s.cursor;
    if (!modes.is<Mode::wraparound>() || s.protected_mode == ProtectedMode::iso) return false;
    if (c.x != 0 || c.y != 0 || c.pending_wrap || c.semantic_content != SemanticContent::output) return false;
    if (scrolling_region != ScrollingRegion{0, std::uint16_t(rows - 1), 0, std::uint16_t(cols - 1)}) return false;
    if (s.saved_cursor && (s.saved_cursor->x >= narrow || s.saved_cursor->pending_wrap)) return false;
    PageList& list = s.pages;
    if (const auto above = list.activeTop().up(1); above && above->rowPtr()->wrap()) return false;
    chargeWork(std::uint64_t(rows) * cols);
    for (RowIterator it = list.rowIterator(Direction::down, Point::active(0, 0)); auto r = it.next();) {
        const Row* row = r->rowPtr();
        if (row->wrap() || row->wrap_continuation() || row->semantic_prompt() != SemanticPrompt::none) return false;
        const Page& page = r->node->page();
        if (!cellsAre(page.getCells(row), page.size.cols, Cell{})) return false;
    }
    for (const Pin* p : list.tracked_pins)
        if (p != c.page_pin && p->x >= narrow && list.pinIsActive(*p)) return false;
    return true;
}

}  // namespace quorrel
