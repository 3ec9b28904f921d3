#pragma once
// A range of cells marked by the user: plain (reading order from the first
// to the last cell) or rectangular (the same columns on every row). Its two
// ends are either plain pins or tracked pins of the screen's page list.

#include <cstdint>
#include <expected>

#include "os/Error.h"
#include "terminal/page/PageList.h"

namespace quorrel {

// Row over the whole list and column of a pin; (0, 0) for a pin whose page is not in the list
// or whose row does not fit in 32 bits.
struct ScreenCoord {
    std::uint32_t row = 0;
    std::uint16_t col = 0;
};
ScreenCoord screenCoord(const PageList& list, const Pin& p) noexcept;

class Screen;

struct Selection {
    enum class Adjustment : std::uint8_t {
        left,
        right,
        up,
        down,
        home,
        end,
        page_up,
        page_down,
        beginning_of_line,
        end_of_line,
    };

    // Untracked: the pins themselves; tracked: the list's tracked pins.
    Pin start_pin;
    Pin end_pin;
    Pin* start_ref = nullptr;
    Pin* end_ref = nullptr;
    bool tracked = false;
    bool rectangle = false;

    static Selection init(const Pin& start, const Pin& end, bool rectangle = false) noexcept {
        Selection s;
        s.start_pin = start;
        s.end_pin = end;
        s.rectangle = rectangle;
        return s;
    }

    Pin start() const noexcept { return tracked ? *start_ref : start_pin; }
    Pin end() const noexcept { return tracked ? *end_ref : end_pin; }
    Pin& endRef() noexcept { return tracked ? *end_ref : end_pin; }

    // Corners in screen order (for a rectangle: the upper row with the left
    // column, the lower row with the right column).
    Pin topLeft(const Screen& screen) const noexcept;
    Pin bottomRight(const Screen& screen) const noexcept;

    // Moves the end as a selection-adjusting key asks.
    void adjust(const Screen& screen, Adjustment how) noexcept;
    bool contains(const Screen& screen, const Pin& p) const noexcept;

    // The same selection over tracked pins of `list`, and giving them back.
    std::expected<Selection, Error> track(PageList& list) const noexcept;
    void untrack(PageList& list) noexcept;
};

}  // namespace quorrel
