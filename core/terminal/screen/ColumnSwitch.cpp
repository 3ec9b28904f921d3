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

bool Terminal::reflowAhead(std::uint16_t nc, int& starts, bool erasedAfter) noexcept {
    const bool sliced = work && work->pauseAt != std::numeric_limits<std::uint64_t>::max();
    if (!sliced || nc == cols || !modes.is<Mode::wraparound>()) return true;
    Screen& primary = *screens.get(ScreenKey::primary);
    PageList& list = primary.pages;
    bool begun = list.reflowBegun();
    if (!begun) {
        const std::optional<bool> keeps = primaryKeepsLayout(nc, erasedAfter);
        if (!keeps) return false;
        if (*keeps) return true;
    }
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
    }
    if (!begun) return true;
    auto stepped = list.stepReflow(*work);
    // Not all copied yet, or dropped because the list changed: the next hold goes on.
    return !stepped || *stepped;
}

std::expected<void, Error> Terminal::resumeColumnSwitch() noexcept {
    if (!column_switch) return {};
    if (!reflowAhead(column_switch->wide ? 132 : 80, column_switch->starts, true)) return {};
    const ColumnSwitch sw = *column_switch;
    column_switch.reset();
    return switchColumns(sw.alloc, sw.wide);
}

void Terminal::endColumnSwitch(bool widthFollows) noexcept {
    if (!column_switch) return;
    const ColumnSwitch sw = *column_switch;
    column_switch.reset();
    Screen& primary = *screens.get(ScreenKey::primary);
    primary.pages.dropReflow();
    primary.pages.untrackPin(std::exchange(column_switch_saved, nullptr));
    if (!widthFollows) {
        (void)switchColumns(sw.alloc, sw.wide);
        return;
    }
    // The resize that follows sets the width: reflowing to the switch's
    // width first would only be undone by it.
    eraseDisplay(EraseDisplay::complete, false);
    cursorHome();
}

}  // namespace quorrel
