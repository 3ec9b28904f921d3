// A resize from the host over several holds: the primary screen's reflow is
// built beside its pages a meter's share at a time, as a column switch's is,
// then the resize is made as in one go and takes the prepared pages.

#include <utility>

#include "os/Log.h"
#include "terminal/screen/Terminal.h"

namespace quorrel {

void Terminal::dropHostResize() noexcept {
    resize_after.reset();
    if (!host_resize) return;
    const bool begun = !host_resize->waiting;
    host_resize.reset();
    if (!begun) return;
    PageList& list = screens.get(ScreenKey::primary)->pages;
    list.dropReflow();
    list.untrackPin(std::exchange(column_switch_saved, nullptr));
}

void Terminal::deferHostResize(std::pmr::memory_resource* alloc, const ResizeOptions& opts) noexcept {
    // One the bytes asked for goes on at the size they asked; this one follows it.
    if (resizingAsAsked()) {
        resize_after = HostResize{opts, alloc, 0, true};
        return;
    }
    dropHostResize();
    host_resize = HostResize{opts, alloc, 0, true};
}

void Terminal::takeResizeAfter() noexcept {
    if (host_resize || !resize_after) return;
    host_resize = std::exchange(resize_after, std::nullopt);
    host_resize->waiting = true;
}

std::expected<void, Error> Terminal::beginWaitingHostResize(std::uint64_t oneGo) noexcept {
    if (!hostResizeWaits()) return {};
    const HostResize waited = *host_resize;
    host_resize.reset();
    return resizeOverHolds(waited.alloc, waited.opts, oneGo);
}

std::expected<void, Error> Terminal::resizeOverHolds(std::pmr::memory_resource* alloc, const ResizeOptions& opts,
                                                     std::uint64_t oneGo, bool asked) noexcept {
    // A newer size takes the place of one still being prepared; one the host made that waits
    // follows the one the bytes ask for now.
    if (asked && hostResizeWaits()) {
        resize_after = std::exchange(host_resize, std::nullopt);
    } else {
        dropHostResize();
    }
    const auto r = startResize(alloc, opts, oneGo, asked);
    takeResizeAfter();
    return r;
}

std::expected<void, Error> Terminal::startResize(std::pmr::memory_resource* alloc, const ResizeOptions& opts,
                                                 std::uint64_t oneGo, bool asked) noexcept {
    // A scroll up under way ends first, at the size it was asked at: a reflow built ahead sees its rows.
    if (opts.cols != 0 && opts.rows != 0 && (opts.cols != cols || opts.rows != rows)) endScroll();
    // A narrower width changes the rows first, which a reflow built ahead would not see.
    const bool ahead = opts.cols != 0 && opts.rows != 0 && opts.cols != cols && (opts.cols > cols || opts.rows == rows);
    if (!ahead || !modes.is<Mode::wraparound>() || switchingColumns() || resizeWorkBound(opts.cols) <= oneGo)
        return resize(alloc, opts);
    host_resize = HostResize{opts, alloc, 0, false, asked};
    return {};
}

void Terminal::endHostResize() noexcept {
    if (!host_resize) return;
    const HostResize done = *host_resize;
    host_resize.reset();
    if (auto r = resize(done.alloc, done.opts); !r)
        log::emit(log::Scope::terminal, log::Level::warning, "error during resize err=", log::ErrorValue(r.error()));
    takeResizeAfter();
}

std::expected<void, Error> Terminal::resumeHostResize() noexcept {
    if (!host_resize || host_resize->waiting) return {};
    if (!reflowAhead(host_resize->opts.cols, host_resize->starts, false)) return {};
    const HostResize done = *host_resize;
    host_resize.reset();
    auto r = resize(done.alloc, done.opts);
    takeResizeAfter();
    return r;
}

}  // namespace quorrel
