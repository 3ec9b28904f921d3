#include "renderer/TerminalFrameSource.h"

#include <algorithm>
#include <new>

#include "os/Log.h"
#include "renderer/ImageStorageScene.h"
#include "renderer/RowClusters.h"
#include "terminal/screen/Terminal.h"

namespace quorrel {
namespace {

TerminalCursorStyle cursorShape(CursorStyle s) noexcept {
    switch (s) {
    case CursorStyle::bar: return TerminalCursorStyle::bar;
    case CursorStyle::underline: return TerminalCursorStyle::underline;
    case CursorStyle::block: break;
    }
    return TerminalCursorStyle::block;
}

// The row's cells and styles; its clusters are left to `clusters`.
void copyRow(SnapshotRow& out, Page& page, Row* row, std::uint16_t cols, RowClusters& clusters) {
    out.row = *row;
    out.dirty = true;
    out.highlights.clear();
    out.selection.reset();
    const Cell* cells = page.getCells(row);
    out.cells.assign(cells, cells + cols);
    // A row without styles keeps none (the default style): filling a style per cell was most
    // of the copy of a large plain screen, under the mutex.
    bool styled = false;
    std::uint32_t clustered = 0;
    out.clearGraphemes();
    if (row->styled() || row->grapheme())
        for (std::uint16_t x = 0; x < cols; ++x) {
            const Cell c = cells[x];
            if (c.style_id() != 0) {
                if (!styled) out.styles.assign(cols, Style{});
                styled = true;
                out.styles[x] = page.styles.get(page.memory, c.style_id());
            }
            if (c.hasGrapheme()) ++clustered;
        }
    if (!styled) out.styles.clear();
    if (clustered != 0) clusters.add(page, *row, out, clustered);
}

constexpr std::uint16_t modSuper = 8;

std::optional<std::pair<Page*, const Hyperlink*>> hyperlinkAt(const SnapshotRow& row, std::uint16_t x) {
    auto* node = static_cast<PageNode*>(const_cast<void*>(row.node));
    if (node == nullptr) return std::nullopt;
    Page& page = node->page();
    const Cell* cell = page.getCell(x, row.pageRow);
    if (!cell->hyperlink()) return std::nullopt;
    const auto id = page.lookupHyperlink(cell);
    if (!id) return std::nullopt;
    return std::pair{&page, &page.hyperlink_set.get(page.memory, *id)};
}

// Every viewport cell that carries the same hyperlink as the cell under the mouse.
void collectHoveredHyperlink(const FrameSnapshot& s, const MouseState& mouse, LinkCellSet& out) {
    if (!mouse.point || mouse.mods != modSuper) return;
    const GridPoint p = *mouse.point;
    if (p.y >= s.rowList.size() || p.x >= s.cols) return;
    const auto hovered = hyperlinkAt(s.rowList[p.y], p.x);
    if (!hovered) return;
    for (std::uint32_t y = 0; y < s.rowList.size(); ++y) {
        const SnapshotRow& row = s.rowList[y];
        if (!row.row.hyperlink()) continue;
        for (std::uint16_t x = 0; x < row.cells.size(); ++x) {
            if (!row.cells[x].hyperlink()) continue;
            const auto link = hyperlinkAt(row, x);
            if (link && Hyperlink::eql(*hovered->second, *hovered->first, *link->second, *link->first))
                out.add(GridPoint{x, y});
        }
    }
}

}  // namespace

void TerminalFrameSource::prepareRows(FrameSnapshot& s, std::vector<SnapshotRow>& spare, std::uint16_t cols,
                                      std::uint16_t rows) {
    // The room is written once here, so that the copy under the mutex takes no page fault
    // either (a fault waits on the address space, which the GL rasterizer's threads keep busy
    // mapping frames). What a row holds stays.
    const auto room = [](auto& list, std::size_t n) {
        const std::size_t had = list.size();
        if (had >= n) return;
        list.resize(n);
        list.resize(had);
    };
    const auto ready = [cols, &room](SnapshotRow& row) {
        room(row.cells, cols);
        room(row.styles, cols);
        room(row.clusterSpans, cols);
        // Room for two extra code points in every cell; more grows the buffer once.
        room(row.clusterCodepoints, std::size_t(cols) * 2);
    };
    // Rows pass between the two lists under the mutex: either can hold them all.
    room(s.rowList, rows);
    room(spare, rows);
    for (SnapshotRow& row : s.rowList) ready(row);
    for (SnapshotRow& row : spare) ready(row);
    const std::size_t have = s.rowList.size() + spare.size();
    for (std::size_t i = have; i < rows; ++i) ready(spare.emplace_back());
}

void TerminalFrameSource::update(FrameSnapshot& s, Terminal& terminal, const void*& lastScreen,
                                 const std::function<bool()>& between, std::vector<SnapshotRow>* spare,
                                 const std::function<bool()>& pauseDue) {
    // Rows copied in this update: after a pause they are copied again only when they changed.
    std::vector<bool> fresh;
    bool wasFull = false, changed = false;
restart:
    Screen& screen = terminal.screen();
    PageList& pages = screen.pages;
    const Pin topLeft = pages.getTopLeft(PointTag::viewport);
    const bool firstRowMoved =
        !s.rowList.empty() && (s.rowList[0].node != topLeft.node || s.rowList[0].pageRow != topLeft.y);
    if (lastScreen != &screen || s.cols != pages.cols || s.rows != pages.rows) fresh.clear();
    bool full = lastScreen != &screen || terminal.flags.dirty_palette() || terminal.flags.dirty_clear() ||
                terminal.flags.dirty_reverse_colors() || screen.dirty != 0 || s.cols != pages.cols ||
                s.rows != pages.rows || firstRowMoved || s.redraw == RedrawState::full || wasFull;
    wasFull = full;
    lastScreen = &screen;
    s.cols = pages.cols;
    s.rows = pages.rows;
    fresh.resize(s.rows, false);

    // Colours.
    const TerminalColors& colors = terminal.colors;
    if (auto bg = colors.background.get(), fg = colors.foreground.get(); bg && fg) {
        s.background = *bg;
        s.foreground = *fg;
        if (terminal.modes.get(Mode::reverse_colors)) std::swap(s.background, s.foreground);
    }
    s.cursorColor = colors.cursor.get();
    s.palette = colors.palette.current;

    // Cursor.
    const Cursor& cursor = screen.cursor;
    s.cursor.cell = cursor.page_cell != nullptr ? *cursor.page_cell : Cell{};
    s.cursor.style = cursor.style;
    s.cursor.x = cursor.x;
    s.cursor.y = cursor.y;
    s.cursor.shape = cursorShape(cursor.cursor_style);
    s.cursor.passwordInput = terminal.flags.password_input();
    s.cursor.visible = terminal.modes.get(Mode::cursor_visible);
    s.cursor.blinking = terminal.modes.get(Mode::cursor_blinking);
    s.cursor.inViewport = false;
    s.cursor.onSpacerTail = false;

    while (spare && s.rowList.size() > s.rows) {
        spare->push_back(std::move(s.rowList.back()));
        s.rowList.pop_back();
    }
    while (spare && !spare->empty() && s.rowList.size() < s.rows) {
        SnapshotRow& row = s.rowList.emplace_back(std::move(spare->back()));
        spare->pop_back();
        row.node = nullptr;
    }
    if (s.rowList.size() != s.rows) s.rowList.resize(s.rows);
    std::vector<Page*> seen;
    // Kept from copy to copy on this renderer thread: its lists keep their room, so the copy under
    // the mutex does not allocate for them.
    static thread_local RowClusters clusters;
    clusters.clear();
    RowIterator it = pages.rowIterator(Direction::down, Point::viewport(0, 0));
    std::uint16_t y = 0;
    for (auto pin = it.next(); pin && y < s.rows; pin = it.next(), ++y) {
        // The pause gives the mutex up: what it changed is found again from the top.
        if (y > 0 && y % bandRows == 0 && between && (!pauseDue || pauseDue())) {
            clusters.take(s.cols);
            if (between()) goto restart;
        }
        Page& page = pin->node->page();
        if (std::find(seen.begin(), seen.end(), &page) == seen.end()) seen.push_back(&page);
        Row* row = page.getRow(pin->y);
        SnapshotRow& out = s.rowList[y];
        const bool moved = out.node != pin->node || out.serial != pin->node->serial || out.pageRow != pin->y;
        if ((full && !fresh[y]) || moved || page.dirty || row->dirty()) {
            out.node = pin->node;
            out.serial = pin->node->serial;
            out.pageRow = pin->y;
            copyRow(out, page, row, s.cols, clusters);
            row->setDirty(false);
            fresh[y] = true;
            changed = true;
        }
        if (cursor.page_pin != nullptr && cursor.page_pin->node == pin->node && cursor.page_pin->y == pin->y) {
            s.cursor.inViewport = true;
            s.cursor.viewportX = cursor.x;
            s.cursor.viewportY = y;
            s.cursor.onSpacerTail = cursor.x > 0 && out.cells[cursor.x - 1].wide() == Wide::wide;
        }
    }
    clusters.take(s.cols);
    for (Page* page : seen) page->dirty = false;

    // Selection: a change arrives with the screen's dirty flag, which makes this a full copy.
    if (full || changed) {
        std::optional<std::pair<std::uint16_t, std::uint32_t>> tl, br;
        bool rectangle = false;
        if (screen.selection) {
            const auto a = pages.pointFromPin(PointTag::viewport, screen.selection->topLeft(screen));
            const auto b = pages.pointFromPin(PointTag::viewport, screen.selection->bottomRight(screen));
            if (a && b) {
                tl = std::pair{a->x, a->y};
                br = std::pair{b->x, b->y};
                rectangle = screen.selection->rectangle;
            }
        }
        for (std::uint16_t r = 0; r < s.rowList.size(); ++r)
            s.rowList[r].selection = tl ? selectionRowRange(*tl, *br, rectangle, r, s.cols) : std::nullopt;
    }

    if (full) s.redraw = RedrawState::full;
    else if (changed && s.redraw == RedrawState::none) s.redraw = RedrawState::partial;
    terminal.flags.setDirtyPalette(false);
    terminal.flags.setDirtyClear(false);
    terminal.flags.setDirtyReverseColors(false);
    screen.dirty = 0;
}

std::optional<std::uint64_t> TerminalFrameSource::copyImages(const RendererImages& images, std::uint64_t nowMs,
                                                             const std::function<bool()>& pause,
                                                             std::optional<PlacementScene>& scene) {
    ImageStorage& storage = terminal_.screen().kitty_images;
    const auto due = storage.store.advanceAnimations(nowMs);
    storage.sync();
    // Placeholder cells can move without the storage changing, and pinned
    // placements move with the viewport.
    const auto view = [this] {
        const PageList& pages = terminal_.screen().pages;
        const auto top = pages.pointFromPin(PointTag::screen, pages.getTopLeft(PointTag::viewport));
        return std::tuple<const void*, std::uint64_t, std::uint64_t, std::uint64_t>{
            &terminal_.screen().kitty_images, top ? top->y : 0, terminal_.screen().kitty_images.generation,
            pages.generation};
    };
    const auto before = view();
    if (storage.dirty || images.restage || images.hasVirtual || std::get<0>(before) != std::get<0>(imageView_) ||
        std::get<1>(before) != std::get<1>(imageView_)) {
        // Cleared before the copy: whatever marks the storage while the mutex is let go
        // between bands stays marked for the next frame.
        storage.dirty = false;
        try {
            scene.emplace();
            const SceneCopy copy = copyImageStorage(*scene, terminal_, pause, 4096, stopping);
            if (!copy.complete) scene.reset();
            ImageStorage& now = terminal_.screen().kitty_images;
            now.sync();
            imageView_ = view();
            // What changed while the mutex was let go may be missing from the copy: the next
            // frame collects again.
            if (!copy.complete || (copy.paused && imageView_ != before)) now.dirty = true;
        } catch (const std::bad_alloc&) {
            scene.reset();
            terminal_.screen().kitty_images.dirty = true;
            log::emit(log::Scope::renderer_image, log::Level::warning,
                      "error preparing kitty placement err=", log::ErrorValue(RenderError::OutOfMemory));
        }
    }
    if (!due) return std::nullopt;
    return *due > nowMs ? *due - nowMs : 0;
}

void TerminalFrameSource::collectImages(const PlacementScene& scene, const FrameSnapshot& snapshot,
                                        RendererImages& images, bool& changed, bool& staged) {
    std::unique_lock<std::mutex> draw;
    if (images.guard) draw = std::unique_lock(*images.guard);
    // Much of the terminal's editing marks the storage without touching an image: only
    // placements that came, went or moved, and images with new pixels, change the frame.
    const bool hadPlacements = !images.placements.empty();
    std::vector<GpuImagePlacement> before;
    try {
        if (hadPlacements) before = images.placements;
        collectKittyPlacements(images, scene, snapshot);
        images.restage = false;
        changed = hadPlacements ? images.placements != before : !images.placements.empty();
    } catch (const std::bad_alloc&) {
        images.placements.clear();
        changed = true;
        log::emit(log::Scope::renderer_image, log::Level::warning,
                  "error preparing kitty placement err=", log::ErrorValue(RenderError::OutOfMemory));
    }
    // Pixels staged or dropped change the frame once the drawing thread has them up or
    // gone, which it sees itself; the frame only has to be drawn to get there.
    for (const auto& [key, image] : images.map)
        if (image.isUnloading() || (image.needsUpload() && image.rowsUploaded() == 0)) staged = true;
}

CompressionStep TerminalFrameSource::compressionStep(std::optional<std::uint64_t>& remembered, bool compress) {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return CompressionStep::busy;
    // Always the primary screen, whichever is active.
    Screen* primary = terminal_.screens.get(ScreenKey::primary);
    if (primary == nullptr) return CompressionStep::done;
    const std::uint64_t generation = primary->pages.generation & PageList::generationMask;
    if (remembered != generation) {
        remembered = generation;
        return CompressionStep::changed;
    }
    if (!compress) return CompressionStep::done;
    return primary->pages.compressIdlePages() == 1 ? CompressionStep::more : CompressionStep::done;
}

// Total rows, the viewport's offset from the top and the visible rows.
std::array<std::uint64_t, 3> TerminalFrameSource::scrollbar(const PageList& pages) {
    const std::uint64_t rows = pages.rows;
    if (pages.row_limit == 0) return {rows, 0, rows};
    const std::uint64_t total = std::max<std::uint64_t>(pages.total_rows, rows);
    switch (pages.viewport) {
    case Viewport::top: return {total, 0, rows};
    case Viewport::active: return {total, total - rows, rows};
    case Viewport::pin: break;
    }
    const auto top = pages.pointFromPin(PointTag::screen, pages.getTopLeft(PointTag::viewport));
    return {total, top ? top->y : 0, rows};
}

std::expected<FrameCapture, RenderError> TerminalFrameSource::capture(FrameSnapshot& snapshot, RendererImages& images) {
    std::optional<RendererTurn::Hold> hold(std::in_place, turn_, mutex_);
    // A terminal larger than the row buffers have room for has them made without the
    // mutex (a large frame's are megabytes), then the update starts over.
    // A snapshot started afresh (the renderer does so now and then) has its rows made again too.
    if (const PageList& p = terminal_.screen().pages;
        p.cols > preparedCols_ || p.rows > preparedRows_ || snapshot.rowList.size() + spareRows_.size() < p.rows) {
        preparedCols_ = std::max(preparedCols_, p.cols);
        preparedRows_ = std::max(preparedRows_, std::uint16_t(p.rows));
        hold.reset();
        try {
            prepareRows(snapshot, spareRows_, preparedCols_, preparedRows_);
        } catch (const std::bad_alloc&) {
            return std::unexpected(RenderError::OutOfMemory);
        }
        hold.emplace(turn_, mutex_);
    }
    FrameCapture result;
    // Synchronized output: the previous frame stays until the program ends it.
    if (terminal_.modes.get(Mode::synchronized_output)) {
        result.held = true;
        return result;
    }
    // After a resize cleared the prompt, the old frame stays until the shell redrew it.
    const std::uint64_t now = nowNs();
    if (promptHold_.step(terminal_, now)) {
        result.held = true;
        result.promptHoldMs = promptHold_.remainingMs(now);
        return result;
    }
    PageList& pages = terminal_.screen().pages;
    if (inputs_.scrollToBottomOnOutput && pages.last != nullptr) {
        // New output (a new last row) brings a scrolled-back viewport down.
        const std::pair<const void*, std::uint32_t> end{pages.last, pages.last->header.size.rows};
        if (follow_ != end) {
            follow_ = end;
            pages.moveViewport(Scroll::toActive());
        }
    }
    // An update that has held the mutex a while (a viewport of many cells, or a thread
    // preempted by the GL rasterizer's) lets someone waiting (a key press) in between
    // bands of rows, a few times a frame; a short one keeps it, not to give the reader
    // another slice in the middle of a frame.
    int pauses = 0;
    std::uint64_t heldSince = now;
    const std::function<bool()> pauseDue = [&] {
        return pauses < maxPauses && mutex_.waiting() != 0 && nowNs() - heldSince >= pauseAfterNs;
    };
    const std::function<bool()> between = [&] {
        if (!pauseDue()) return false;
        ++pauses;
        hold->letWaitersIn();
        heldSince = nowNs();
        return true;
    };
    try {
        update(snapshot, terminal_, lastScreen_, between, &spareRows_, pauseDue);
    } catch (const std::bad_alloc&) {
        return std::unexpected(RenderError::OutOfMemory);
    }
    result.scrollbar = scrollbar(pages);
    // Placements are copied in bands that let the mutex go, however many there are (a stream
    // can place without end); what the renderer makes of them needs no mutex.
    const std::function<bool()> placementPause = [&] {
        if (nowNs() - heldSince < placementHoldNs) return false;
        hold->letWaitersIn();
        heldSince = nowNs();
        return true;
    };
    std::optional<PlacementScene> scene;
    result.animationDueMs = copyImages(images, now / 1'000'000, placementPause, scene);
    result.preedit = inputs_.preedit;
    result.mouse = inputs_.mouse;
    try {
        collectHoveredHyperlink(snapshot, result.mouse, result.hoveredLink);
    } catch (const std::bad_alloc&) {
        result.hoveredLink.clear();
        log::emit(log::Scope::generic_renderer, log::Level::warning,
                  "error searching for OSC8 links err=", log::ErrorValue(RenderError::OutOfMemory));
    }
    hold.reset();
    if (scene) collectImages(*scene, snapshot, images, result.imagesChanged, result.imagesStaged);
    return result;
}

}  // namespace quorrel
