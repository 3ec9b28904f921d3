// A column switch (DECCOLM) over several holds: the primary screen's reflow
// is built beside its pages a meter's share at a time, then the switch is
// made as in one go, the prepared pages taking the old ones' place.

#include <limits>
#include <utility>

#include "terminal/screen/Terminal.h"

namespace quorrel {

namespace {

// Something else kept changing the list this many times: the switch then
// goes in one go rather than starting over again.
constexpr int mostStarts = 3;

}  // namespace

std::expected<void, Error> Terminal::resumeColumnSwitch() noexcept {
    if (!column_switch) return {};
    const ColumnSwitch sw = *column_switch;
    const std::uint16_t nc = sw.wide ? 132 : 80;
    Screen& primary = *screens.get(ScreenKey::primary);
    PageList& list = primary.pages;
    const bool sliced = work && work->pauseAt != std::numeric_limits<std::uint64_t>::max();
    if (sliced && nc != cols && modes.is<Mode::wraparound>()) {
        bool begun = list.reflowBegun();
        if (!begun && column_switch->starts++ < mostStarts) {
            // The saved cursor's pin is made now, as the one-go resize makes it, so that the reflow moves it.
            list.untrackPin(std::exchange(column_switch_saved, nullptr));
            if (primary.saved_cursor)
                if (auto p = list.pin(Point::active(primary.saved_cursor->x, primary.saved_cursor->y)))
                    if (auto t = list.trackPin(*p)) column_switch_saved = *t;
            PageList::Resize opts;
            opts.cursor = PageList::ResizeCursor{primary.cursor.page_pin, primary.cursor.x, primary.cursor.y};
            opts.cols = nc;
            opts.rows = rows;
            opts.cursor_anchored = flags.cursor_anchored();
            auto b = list.beginReflow(nc, opts);
            begun = b && *b;
        }
        if (begun) {
            auto stepped = list.stepReflow(*work);
            // Not all copied yet, or dropped because the list changed: the next hold goes on.
            if (stepped && !*stepped) return {};
        }
    }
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
