// Resizing a terminal: both screens' page lists (the primary one reflowed
// when autowrap is on), their cursors and saved cursors, the tab stops and
// the scrolling region.

#include <algorithm>
#include <new>
#include <utility>

#include "os/LogSites.h"
#include "terminal/screen/Terminal.h"

namespace quorrel {

namespace {

std::uint32_t saturatedProduct(std::uint32_t a, std::uint32_t b) noexcept {
    const std::uint64_t p = std::uint64_t(a) * b;
    return p > 0xFFFFFFFFull ? 0xFFFFFFFFu : std::uint32_t(p);
}

bool listHolds(const PageList& list, const PageNode* node, std::uint64_t serial) noexcept {
    for (const PageNode* n = list.first; n; n = n->next)
        if (n == node) return n->serial == serial;
    return false;
}

}  // namespace

std::expected<std::unique_ptr<Screen>, Error> Terminal::makeAlternateScreen(std::pmr::memory_resource* alloc,
                                                                            std::uint16_t c, std::uint16_t r) noexcept {
    std::unique_ptr<Screen> alt(new (std::nothrow) Screen);
    if (!alt) return std::unexpected(Error::OutOfMemory);
    const Screen& primary = *screens.get(ScreenKey::primary);
    Screen::Options o;
    o.max_scrollback_bytes = 0;
    o.image_storage_limit = primary.kitty_images.total_limit;
    o.image_budget = primary.kitty_images.store.budget();
    o.image_options = primary.kitty_images.image_options;
    o.cols = c;
    o.rows = r;
    if (auto init = alt->init(primary.handle, alloc, o); !init) return std::unexpected(init.error());
    return alt;
}

std::expected<void, Error> Terminal::resizeScreen(Screen& s, std::uint16_t newCols, std::uint16_t newRows, bool reflow,
                                                  PromptRedraw redraw, bool erasedAfter) noexcept {
    PageList& list = s.pages;
    Cursor& cur = s.cursor;

    // Saved cursor: followed through the page changes by a tracked pin.
    Pin* savedPin = nullptr;
    if (column_switch_saved && &s == screens.get(ScreenKey::primary)) {
        savedPin = std::exchange(column_switch_saved, nullptr);
    } else if (s.saved_cursor) {
        if (auto p = list.pin(Point::active(s.saved_cursor->x, s.saved_cursor->y))) {
            auto t = list.trackPin(*p);
            if (!t) return std::unexpected(t.error());
            savedPin = *t;
        }
    }

    // The cursor lets go of its registrations; extra references keep its
    // style and link alive in the old page while rows are copied.
    std::optional<CursorHyperlink> keptLink = std::move(cur.hyperlink);
    cur.hyperlink.reset();
    PageNode* keptNode = cur.page_pin->node;
    const std::uint64_t keptSerial = keptNode->serial;
    const Style keptStyle = cur.style;
    const std::uint16_t keptStyleId = cur.style_id;
    const std::uint16_t keptLinkId = cur.hyperlink_id;
    {
        Page& page = keptNode->page();
        if (keptStyleId != 0) page.styles.use(page.memory, keptStyleId);
        if (keptLinkId != 0) page.hyperlink_set.use(page.memory, keptLinkId);
    }
    cur.style = Style{};
    (void)s.syncCursorStyle();
    if (keptLinkId != 0) {
        Page& page = keptNode->page();
        page.hyperlink_set.release(page.memory, keptLinkId);
        cur.hyperlink_id = 0;
    }

    PageList::Resize opts;
    opts.cursor = PageList::ResizeCursor{cur.page_pin, cur.x, cur.y};
    opts.cols = newCols;
    opts.rows = newRows;
    opts.reflow = reflow;
    opts.cursor_anchored = flags.cursor_anchored();
    opts.work = work;
    opts.active_erased = erasedAfter;
    auto resized = list.resize(opts);

    if (!resized) {
        list.untrackPin(savedPin);
        if (listHolds(list, keptNode, keptSerial) && cur.page_pin->node == keptNode) {
            // The extra references stand for the cursor's own again.
            cur.style = keptStyle;
            cur.style_id = keptStyleId;
            cur.hyperlink = std::move(keptLink);
            cur.hyperlink_id = keptLinkId;
            s.cursorReload();
            return resized;
        }
        // The page they were taken in is gone: register the cursor's style
        // and link in the page it is on now.
        if (listHolds(list, keptNode, keptSerial)) {
            Page& page = keptNode->page();
            if (keptStyleId != 0) page.styles.release(page.memory, keptStyleId);
            if (keptLinkId != 0) page.hyperlink_set.release(page.memory, keptLinkId);
        }
        s.cursorReload();
        cur.style = keptStyle;
        if (auto r = s.syncCursorStyle(); !r) {
            log::screenCursorReloadStyleFailed(r.error());
            cur.style = Style{};
            cur.style_id = 0;
        }
        if (keptLink) {
            std::optional<std::string_view> id;
            if (keptLink->kind == HyperlinkKind::explicit_) id = keptLink->explicit_id;
            if (auto r = s.startHyperlink(keptLink->uri, id); !r) log::screenResizeHyperlinkUpdateFailed(r.error());
        }
        return resized;
    }

    s.kitty_images.dirty = true;
    if (s.no_scrollback)
        if (auto r = list.eraseRows(Point::history(0, 0)); !r)
            log::emit(log::Scope::terminal, log::Level::warning,
                      "dropping rows above the active area failed err=", log::ErrorValue(r.error()));
    s.cursorReload();
    s.resizeClearPrompt(redraw);

    cur.style = keptStyle;
    if (auto r = s.syncCursorStyle(); !r) {
        log::screenCursorReloadStyleFailed(r.error());
        cur.style = Style{};
        cur.style_id = 0;
    }

    if (savedPin) {
        SavedCursor& saved = *s.saved_cursor;
        if (auto pt = list.pointFromPin(PointTag::active, *savedPin)) {
            saved.x = pt->x;
            saved.y = std::uint16_t(pt->y);
            if (saved.pending_wrap && saved.x + 1u != newCols) {
                saved.pending_wrap = false;
                ++saved.x;
            }
        } else {
            saved.x = saved.y = 0;
            saved.pending_wrap = false;
        }
    }

    if (keptLink) {
        std::optional<std::string_view> id;
        if (keptLink->kind == HyperlinkKind::explicit_) id = keptLink->explicit_id;
        if (auto r = s.startHyperlink(keptLink->uri, id); !r) log::screenResizeHyperlinkUpdateFailed(r.error());
        keptLink.reset();
    }

    if (cur.page_pin->node == keptNode && keptNode->serial == keptSerial) {
        Page& page = keptNode->page();
        if (keptStyleId != 0) page.styles.release(page.memory, keptStyleId);
        if (keptLinkId != 0) page.hyperlink_set.release(page.memory, keptLinkId);
    }
    list.untrackPin(savedPin);
    return {};
}

std::uint64_t Terminal::resizeWorkBound(std::uint16_t newCols) const noexcept {
    // Every row of the primary screen read and written whole in the wider
    // width, every cluster and link entry made again in its new page (a
    // screen of linked clusters costs many times its cells), and every tracked
    // pin carried (a full table of placements is a pin each). A compressed
    // page's maps cannot be read: it counts as full.
    const PageList& list = screens.get(ScreenKey::primary)->pages;
    std::uint64_t entries = 0;
    for (const PageNode* n = list.first; n; n = n->next) {
        const Page& page = n->header;
        entries += n->compressed
                       ? std::uint64_t(page.grapheme_map.capacity) + page.hyperlink_map.capacity
                       : std::uint64_t(page.grapheme_map.count(page.memory)) + page.hyperlink_map.count(page.memory);
    }
    const std::uint64_t width = std::max(cols, newCols);
    return list.total_rows * (WorkMeter::row + width * 2 * WorkMeter::resizedCell) +
           entries * WorkMeter::graphemeEntry + list.tracked_pins.size() * WorkMeter::trackedPin;
}

std::expected<void, Error> Terminal::resize(std::pmr::memory_resource* alloc, const ResizeOptions& opts) noexcept {
    if (opts.cols == 0 || opts.rows == 0) return std::unexpected(Error::InvalidValue);
    const std::uint32_t oldWidth = width_px, oldHeight = height_px;
    if (opts.cell_size) {
        width_px = saturatedProduct(opts.cols, opts.cell_size->width);
        height_px = saturatedProduct(opts.rows, opts.cell_size->height);
    }
    if (opts.cols == cols && opts.rows == rows) return {};
    // A scroll up under way is done first, at the size it was asked at.
    endScroll();
    // A column switch under way comes first; this resize sets the width.
    endColumnSwitch(true);

    std::optional<Tabstops> fresh;
    if (opts.cols != cols) {
        fresh.emplace();
        if (auto r = fresh->init(alloc, opts.cols); !r) {
            width_px = oldWidth;
            height_px = oldHeight;
            return std::unexpected(Error::OutOfMemory);
        }
    }

    Screen& primary = *screens.get(ScreenKey::primary);
    // The erase after keeps nothing of the screen unless it keeps protected cells (ISO protection).
    const bool primaryErased =
        opts.erased_after && screens.active_key == ScreenKey::primary && primary.protected_mode != ProtectedMode::iso;
    if (auto r = resizeScreen(primary, opts.cols, opts.rows, modes.is<Mode::wraparound>(), flags.prompt_redraw(),
                              primaryErased);
        !r) {
        width_px = oldWidth;
        height_px = oldHeight;
        return r;
    }

    if (Screen* alt = screens.get(ScreenKey::alternate)) {
        if (auto r = resizeScreen(*alt, opts.cols, opts.rows, false, PromptRedraw::none); !r) {
            log::emit(log::Scope::terminal, log::Level::warning,
                      "alternate screen resize failed, replacing it err=", log::ErrorValue(r.error()));
            const bool altActive = screens.active_key == ScreenKey::alternate;
            const CharsetState charset = alt->charset;
            if (altActive) {
                screens.active_key = ScreenKey::primary;
                screens.active = &primary;
            }
            screens.screens[std::size_t(ScreenKey::alternate)].reset();
            ++screens.generation[std::size_t(ScreenKey::alternate)];
            if (altActive) {
                auto made = makeAlternateScreen(alloc, opts.cols, opts.rows);
                if (made) {
                    (*made)->charset = charset;
                    screens.screens[std::size_t(ScreenKey::alternate)] = std::move(*made);
                    screens.active_key = ScreenKey::alternate;
                    screens.active = screens.get(ScreenKey::alternate);
                } else {
                    log::emit(log::Scope::terminal, log::Level::warning,
                              "alternate screen replacement failed, falling back to primary err=",
                              log::ErrorValue(made.error()));
                }
            }
        }
    }

    if (fresh) tabstops = std::move(*fresh);
    flags.setDirtyClear(true);
    cols = opts.cols;
    rows = opts.rows;
    scrolling_region = {0, std::uint16_t(rows - 1), 0, std::uint16_t(cols - 1)};
    return {};
}

}  // namespace quorrel
