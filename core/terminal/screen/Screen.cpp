/*
 * Carries out cursor moves, page growth and link and style registration for one screen. The
 * cursor's style id and hyperlink id are references counted in the page its pin sits in, so a move
 * to another page releases them there and registers them anew. When a page has no room, the screen
 * grows it and retries, and growth can replace the page. Page references and the cursor's row and
 * cell pointers must therefore be fetched again after any such call.
 */
#include "terminal/screen/Screen.h"

#include <algorithm>
#include <new>

#include "os/Log.h"
#include "os/LogSites.h"

namespace quorrel {

// Can be called again on a live screen, since it first tears the old one down. initialised_ is set
// last, so after a failure a later deinit does nothing; that is why the failed pin below releases
// the pages by hand.
std::expected<void, Error> Screen::init(TerminalHandle h, std::pmr::memory_resource* alloc,
                                        const Options& options) noexcept {
    deinit();
    handle = h;
    allocator = alloc;
    if (auto r =
            pages.init(alloc, options.cols, options.rows, options.max_scrollback_bytes, options.max_scrollback_rows);
        !r)
        return r;
    auto pin = pages.trackPin(Pin{pages.first, 0, 0, false});
    if (!pin) {
        pages.deinit();
        return std::unexpected(pin.error());
    }
    // The fresh cursor drops pointers and ids from an earlier use, and the pin must be in place
    // before refreshCursorRefs, which reads the page through it.
    cursor = Cursor{};
    cursor.page_pin = *pin;
    refreshCursorRefs();
    kitty_images = ImageStorage{};
    kitty_images.store.shareBudget(options.image_budget);
    kitty_images.setLimit(options.image_storage_limit);
    kitty_images.image_options = options.image_options;
    prompt_clear_input_cells = 0;
    prompt_clear_state = PromptClearState::none;
    prompt_clear_count = 0;
    saved_cursor.reset();
    // An absent limit is not a zero limit: scrollback counts as off only when a byte limit is
    // given and equals 0.
    no_scrollback = options.max_scrollback_bytes.has_value() && *options.max_scrollback_bytes == 0;
    charset = CharsetState{};
    protected_mode = ProtectedMode::off;
    kitty_keyboard = KittyKeyboardStack{};
    prompt_click = PromptClick{};
    dirty = 0;
    initialised_ = true;
    return {};
}

// A second call returns at once. Resetting the cursor also drops its pin, row and cell pointers,
// which pointed into the pages just released.
void Screen::deinit() noexcept {
    if (!initialised_) return;
    kitty_images.deinit();
    cursor.hyperlink.reset();
    pages.deinit();
    cursor = Cursor{};
    initialised_ = false;
}

// Derives the direct row and cell pointers from the pin. Needed after anything that may replace
// the cursor's page, as the old pointers would lead into the former page.
void Screen::refreshCursorRefs() noexcept {
    Page& page = cursor.page_pin->node->page();
    cursor.page_row = page.getRow(cursor.page_pin->y);
    cursor.page_cell = page.getCells(cursor.page_row) + cursor.page_pin->x;
}

// ---------------------------------------------------------------------------
// Cursor moves

void Screen::moveCursorPin(const Pin& target) noexcept {
    Pin& pin = *cursor.page_pin;
    // Both rows are marked before the pin changes, while page_row still names the row being left.
    if (!target.eql(pin)) {
        cursor.page_row->setDirty(true);
        target.rowPtr()->setDirty(true);
    }
    if (target.node == pin.node) {
        if (target.y != pin.y) pin.stale = false;
        pin.y = target.y;
        pin.x = target.x;
    } else {
        // The old node is passed along because the cursor's ids must be released in that page, not
        // in the new one.
        cursorChangePage(pin.node, target);
    }
    refreshCursorRefs();
}

void Screen::cursorAbsoluteAcrossPages(std::uint16_t x, std::uint16_t y) noexcept {
    // The distance is taken from cursor.y before it is overwritten: going from row 10 to row 3
    // walks 7 rows up from the pin. With y unchanged, the pin's own row is kept and x alone
    // differs.
    Pin target = *cursor.page_pin;
    if (y < cursor.y) target = cursor.page_pin->upOverflow(cursor.y - y).pin;
    else if (y > cursor.y) target = cursor.page_pin->downOverflow(y - cursor.y).pin;
    target.x = x;
    cursor.x = x;
    cursor.y = y;
    moveCursorPin(target);
}

void Screen::cursorDown(std::uint16_t n) noexcept {
    cursor.y = std::uint16_t(cursor.y + n);
    moveCursorPin(cursor.page_pin->downOverflow(n).pin);
}

void Screen::cursorUp(std::uint16_t n) noexcept {
    cursor.y = std::uint16_t(cursor.y - n);
    moveCursorPin(cursor.page_pin->upOverflow(n).pin);
}

// The pin is the truth here and x and y are derived from it, the reverse of the ordinary moves.
void Screen::cursorReload() noexcept {
    Pin& pin = *cursor.page_pin;
    if (pages.pinIsActive(pin)) {
        cursor.x = pin.x;
        cursor.y = std::uint16_t(pages.pointFromPin(PointTag::active, pin)->y);
        refreshCursorRefs();
        return;
    }
    // The cursor's rows went into the scrollback: start at the top-left.
    refreshCursorRefs();
    // The references were renewed first because moveCursorPin sets a dirty flag through page_row,
    // which may be out of date after a page list change.
    const Pin target = *pages.pin(Point::active(0, 0));
    cursor.x = 0;
    cursor.y = 0;
    moveCursorPin(target);
}

// The images are marked dirty for every request, even one that leaves the viewport where it was.
// Inside this class Scroll means the nested request type, so the page list's own type needs the
// quorrel:: prefix.
void Screen::moveViewport(Scroll request) noexcept {
    kitty_images.dirty = true;
    switch (request.tag) {
    case Scroll::Tag::top: pages.moveViewport(quorrel::Scroll::toTop()); break;
    case Scroll::Tag::active: pages.moveViewport(quorrel::Scroll::toActive()); break;
    case Scroll::Tag::delta: pages.moveViewport(quorrel::Scroll::byDelta(request.value)); break;
    case Scroll::Tag::row: pages.moveViewport(quorrel::Scroll::toRow(std::uint64_t(request.value))); break;
    }
}

// ---------------------------------------------------------------------------
// Style and hyperlink upkeep

void Screen::cursorChangePage(PageNode* oldNode, const Pin& target) noexcept {
    std::optional<Style> kept;
    Page& old = oldNode->page();
    // The ids are released and zeroed while the old page is at hand. A nonzero id left over would
    // make syncCursorStyle or endHyperlink release it in the new page, where it means nothing.
    if (cursor.style_id != 0) {
        kept = cursor.style;
        old.styles.release(old.memory, cursor.style_id);
        cursor.style = Style{};
        cursor.style_id = 0;
    }
    if (cursor.hyperlink_id != 0) {
        old.hyperlink_set.release(old.memory, cursor.hyperlink_id);
        cursor.hyperlink_id = 0;
    }
    // When cursorChangedPage calls, target is the cursor pin itself, and these assignments then
    // change nothing but the stale flag.
    Pin& pin = *cursor.page_pin;
    pin.node = target.node;
    pin.y = target.y;
    pin.x = target.x;
    pin.stale = false;
    refreshCursorRefs();

    if (kept) {
        cursor.style = *kept;
        if (auto r = syncCursorStyle(); !r) {
            // Printing goes on in the default style rather than with a style that has no
            // registration.
            log::screenCursorStyleUpdateFailed(r.error());
            cursor.style = Style{};
            cursor.style_id = 0;
        }
    }
    if (cursor.hyperlink) {
        // Moved out first because startHyperlink replaces cursor.hyperlink while still reading the
        // uri and id given to it. An explicit link keeps its id; an implicit one is started
        // without an id and so takes a new implicit number. On failure the cursor may be left with
        // no link.
        CursorHyperlink link = std::move(*cursor.hyperlink);
        cursor.hyperlink.reset();
        std::optional<std::string_view> id;
        if (link.kind == HyperlinkKind::explicit_) id = link.explicit_id;
        if (auto r = startHyperlink(link.uri, id); !r) log::screenCursorHyperlinkUpdateFailed(r.error());
    }
    refreshCursorRefs();
}

void Screen::cursorChangedPage(const Pin& before) noexcept {
    // The pin already sits in its new page; the registrations are still in
    // the old one.
    cursorChangePage(before.node, *cursor.page_pin);
}

// Swaps the cursor's registration for one matching cursor.style; the default style needs none and
// has id 0. If the set has no room, the page is grown, or split when growth fails for a reason
// other than memory, and the add is tried once more.
std::expected<void, Error> Screen::syncCursorStyle() noexcept {
    {
        Page& page = cursorPage();
        const bool styled = !cursor.style.isDefault();
        const std::uint64_t hash = styled ? page.styles.prepare(page.memory, {}, cursor.style) : 0;
        // With the id at 0, restoreCursorRegistrations skips the style if the page grows below,
        // and the retry registers it a single time.
        if (cursor.style_id != 0) {
            page.styles.release(page.memory, cursor.style_id);
            cursor.style_id = 0;
        }
        if (!styled) return {};
        auto added = page.styles.addHashed(page.memory, {}, cursor.style, hash);
        if (added) {
            cursor.style_id = *added;
            return {};
        }
        // A set that needs a rehash is not short of room, so growth is asked for without naming a
        // dimension.
        const std::optional<CapacityDimension> dim =
            added.error() == PageError::NeedsRehash ? std::nullopt : std::optional(CapacityDimension::styles);
        auto grown = increaseCapacity(cursor.page_pin->node, dim);
        if (!grown) {
            if (grown.error() == Error::OutOfMemory) return std::unexpected(Error::OutOfMemory);
            if (auto s = pages.split(*cursor.page_pin, this); !s) return std::unexpected(s.error());
        }
    }
    // Fetched again because growing or splitting may have put the cursor in another page; the
    // inner scope keeps the earlier reference from being used here.
    Page& page = cursorPage();
    auto again = page.styles.add(page.memory, {}, cursor.style);
    if (again) {
        cursor.style_id = *again;
        return {};
    }
    if (again.error() == PageError::NeedsRehash) {
        // Printed cells stay unstyled until the next change of style.
        log::screenStyleRehashNeedsRehash();
        return {};
    }
    log::screenStyleAddFailed();
    return std::unexpected(Error::OutOfMemory);
}

// Makes one attempt without growing the page. The copy comes before endHyperlink, so running out
// of memory there leaves the current link in place; a failed insert comes after it and leaves the
// cursor with no link.
std::expected<void, PageError> Screen::startHyperlinkOnce(const CursorHyperlink& link) noexcept {
    std::optional<CursorHyperlink> copy;
    try {
        copy.emplace(link.copy(allocator));
    } catch (const std::bad_alloc&) {
        return std::unexpected(PageError::OutOfMemory);
    }
    endHyperlink();
    Page& page = cursorPage();
    auto id = page.insertHyperlink(copy->input());
    if (!id) return std::unexpected(id.error());
    cursor.hyperlink = std::move(copy);
    cursor.hyperlink_id = *id;
    return {};
}

std::expected<void, Error> Screen::startHyperlink(std::string_view uri, std::optional<std::string_view> id) noexcept {
    CursorHyperlink link{HyperlinkKind::implicit, 0, std::pmr::string(allocator), std::pmr::string(allocator)};
    try {
        link.uri.assign(uri);
        if (id) {
            link.kind = HyperlinkKind::explicit_;
            link.explicit_id.assign(*id);
        }
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::OutOfMemory);
    }
    // An implicit link takes the next number from the cursor's counter, and giveBack returns it on
    // each failing path. If the counter was 7, the link gets 7 and the counter ends at 8 on
    // success, 7 on failure.
    if (!id) link.implicit_id = cursor.hyperlink_implicit_id++;
    auto giveBack = [&] {
        if (!id) --cursor.hyperlink_implicit_id;
    };
    // Each retry grows the page, so the loop ends; the bound only guards a
    // growth that keeps answering the same way.
    for (int attempt = 0; attempt < 64; ++attempt) {
        auto r = startHyperlinkOnce(link);
        if (r) return {};
        std::optional<CapacityDimension> dim;
        switch (r.error()) {
        case PageError::OutOfMemory: giveBack(); return std::unexpected(Error::OutOfMemory);
        // The error picks what to grow: a full set asks for hyperlink bytes, a rehash names no
        // dimension, and the remaining errors ask for string bytes. Running out of memory ends the
        // loop, as a larger page would not help.
        case PageError::SetOutOfMemory: dim = CapacityDimension::hyperlink_bytes; break;
        case PageError::SetNeedsRehash: break;
        default: dim = CapacityDimension::string_bytes; break;
        }
        if (auto g = increaseCapacity(cursor.page_pin->node, dim); !g) {
            giveBack();
            return std::unexpected(g.error());
        }
    }
    giveBack();
    return std::unexpected(Error::OutOfMemory);
}

// An id of 0 means nothing is registered, so the stored link is dropped without touching the page.
void Screen::endHyperlink() noexcept {
    if (cursor.hyperlink_id != 0) {
        Page& page = cursorPage();
        page.hyperlink_set.release(page.memory, cursor.hyperlink_id);
        cursor.hyperlink_id = 0;
    }
    cursor.hyperlink.reset();
}

// Growth may hand back a different node, so callers must go on with the result. Only the cursor's
// own page needs the extra steps: new pointers first, then the registrations, which use the new
// page, then x and y from the pin.
std::expected<PageNode*, Error> Screen::increaseCapacity(PageNode* node,
                                                         std::optional<CapacityDimension> dim) noexcept {
    if (node != cursor.page_pin->node) return pages.increaseCapacity(node, dim);
    auto fresh = pages.increaseCapacity(node, dim);
    if (!fresh) return fresh;
    // The new page holds every cell's references but none for the cursor.
    refreshCursorRefs();
    restoreCursorRegistrations();
    cursorReload();
    return fresh;
}

// Adds directly and with startHyperlinkOnce, not through syncCursorStyle or startHyperlink, since
// those grow the page on failure and would re-enter increaseCapacity. What does not fit is dropped
// with a warning.
void Screen::restoreCursorRegistrations() noexcept {
    Page& page = cursorPage();
    if (cursor.style_id != 0) {
        auto added = page.styles.add(page.memory, {}, cursor.style);
        if (added) {
            cursor.style_id = *added;
        } else {
            log::emit(log::Scope::screen, log::Level::warning,
                      "(Screen.increaseCapacity) Failed to add cursor style back to page, err=",
                      log::ErrorValue(added.error()));
            cursor.style = Style{};
            cursor.style_id = 0;
        }
    }
    if (cursor.hyperlink) {
        CursorHyperlink link = std::move(*cursor.hyperlink);
        cursor.hyperlink.reset();
        // The id belonged to the former page; zeroing it stops endHyperlink from releasing it in
        // this one. The link keeps its implicit number here, as it is passed on whole.
        cursor.hyperlink_id = 0;
        if (auto r = startHyperlinkOnce(link); !r)
            log::emit(log::Scope::screen, log::Level::warning,
                      "(Screen.increaseCapacity) Failed to add cursor hyperlink back to page, err=",
                      log::ErrorValue(r.error()));
    }
}

namespace {

// Names the part of the page that ran out. Other errors give no dimension, and the caller asks for
// growth without one.
std::optional<CapacityDimension> dimensionFor(PageError e) noexcept {
    switch (e) {
    case PageError::HyperlinkMapOutOfMemory:
    case PageError::HyperlinkSetOutOfMemory: return CapacityDimension::hyperlink_bytes;
    case PageError::StyleSetOutOfMemory: return CapacityDimension::styles;
    case PageError::StringAllocOutOfMemory: return CapacityDimension::string_bytes;
    case PageError::GraphemeMapOutOfMemory:
    case PageError::GraphemeAllocOutOfMemory: return CapacityDimension::grapheme_bytes;
    default: return std::nullopt;
    }
}

// The columns' code points alone: default style, no link, no extra code
// points. What a copy degrades to when the page cannot grow.
void plainCopyRange(Page& dst, Row* dstRow, const Page& src, const Row* srcRow, std::size_t x0,
                    std::size_t x1) noexcept {
    // Clamped to the narrower page: columns 10 to 100 between pages of 80 and 120 columns copy 10
    // to 79.
    x1 = std::min({x1, std::size_t(dst.size.cols), std::size_t(src.size.cols)});
    if (x0 >= x1) return;
    Cell* to = dst.getCells(dstRow);
    // Clearing comes first so that the old cells give up what they referred to before their words
    // are overwritten.
    dst.clearCells(dstRow, to + x0, x1 - x0);
    const Cell* from = src.getCells(srcRow);
    for (std::size_t x = x0; x < x1; ++x) {
        Cell c = from[x];
        // Style ids, links and extra code points are kept in the source page, so a copied cell
        // must not claim them in this one.
        c.setStyleId(0);
        c.setHyperlink(false);
        if (c.content_tag() == ContentTag::codepoint_grapheme) c.setContentTag(ContentTag::codepoint);
        to[x] = c;
    }
    dstRow->setDirty(true);
}

}  // namespace

// Does not report failure to the caller: if growth fails or 64 attempts run out, the row is still
// copied, but plain. The page is fetched anew in each round because growth may replace dst.
PageNode* Screen::cloneRowFromWithCapacity(PageNode* dst, std::size_t dstY, const Page& src, const Row* srcRow,
                                           std::size_t xStart, std::size_t xEnd) noexcept {
    for (int attempt = 0; attempt < 64; ++attempt) {
        Page& page = dst->page();
        auto r = page.cloneRowFrom(src, page.getRow(dstY), srcRow, xStart, xEnd);
        if (r) return dst;
        // Goes through the screen's own increaseCapacity because dst may be the cursor's page,
        // whose pointers and registrations must follow the growth.
        auto grown = increaseCapacity(dst, dimensionFor(r.error()));
        if (!grown) {
            log::emit(log::Scope::screen, log::Level::error,
                      "row copy fell back to a plain copy err=", log::ErrorValue(grown.error()));
            break;
        }
        dst = *grown;
    }
    Page& page = dst->page();
    plainCopyRange(page, page.getRow(dstY), src, srcRow, xStart, xEnd);
    return dst;
}

}  // namespace quorrel
