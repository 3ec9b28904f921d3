// Keeping pin placements on their picture while only a scrolling region
// scrolls: the region's cells move but pins stay on their rows.

#include <algorithm>
#include <new>

#include "os/Log.h"
#include "terminal/WorkMeter.h"
#include "terminal/kitty/ImageStore.h"

namespace quorrel::kitty {

namespace {

// Upper bound for products of cell height and a row count, so that cutting one down to 32 bits
// loses nothing.
constexpr std::uint64_t kScrollMax32 = 0xFFFF'FFFFULL;

// Limits the source rectangle to the image and stores it so.
ShownRect limitSource(ImagePlacement& p, const KittyImage& image) noexcept {
    // Both clip functions call this on a copy, since it overwrites the source fields even when the
    // cut is then refused.
    const ShownRect r = shownRect(p, image.width, image.height);
    p.source_x = r.x;
    p.source_y = r.y;
    p.source_width = r.width;
    p.source_height = r.height;
    return r;
}

// Cuts `cut` rows off the bottom of a placement `rows` rows high; false
// when nothing would be left.
bool clipBottom(ImagePlacement& p, const KittyImage& image, CellSize cell, std::uint32_t cut,
                std::uint32_t rows) noexcept {
    ImagePlacement q = p;
    const ShownRect r = limitSource(q, image);
    if (r.height == 0) return false;
    if (q.rows != 0) {
        // A placement with a row count is scaled to it, so the cut takes its share of the pixels:
        // 100 pixels over 5 rows with 2 cut loses 100 * 2 / 5 = 40, leaving 60 pixels on 3 rows.
        // The product is 64 bits wide so that it cannot wrap.
        const std::uint64_t pixels = std::uint64_t(r.height) * cut / q.rows;
        if (r.height <= pixels) return false;
        q.source_height = std::uint32_t(r.height - pixels);
        q.rows -= std::min(q.rows, cut);
    } else {
        // Unscaled, the picture may fill what its remaining rows offer less its offset into the
        // first cell: cells 20 high, 4 rows, 1 cut and an offset of 5 leave room for 60 - 5 = 55
        // pixels.
        const std::uint64_t available =
            std::min<std::uint64_t>(std::uint64_t(cell.height) * (rows - cut), kScrollMax32);
        const std::uint32_t yOffset = cell.height == 0 ? 0 : std::min(p.y_offset, cell.height - 1);
        if (available <= yOffset) return false;
        q.source_height = std::uint32_t(std::min<std::uint64_t>(r.height, available - yOffset));
    }
    p = q;
    return true;
}

// Cuts `above` rows off the top; false when nothing would be left.
bool clipTop(ImagePlacement& p, const KittyImage& image, CellSize cell, std::uint32_t above,
             std::uint32_t rows) noexcept {
    ImagePlacement q = p;
    const ShownRect r = limitSource(q, image);
    // `rows` divides here and must not be 0; the caller clips only placements whose grid size is
    // known. With 90 pixels on 3 rows and 1 row above the region, 30 pixels go: the source starts
    // 30 lower and is 60 high.
    const std::uint64_t cut = q.rows != 0 ? std::uint64_t(r.height) * above / rows
                                          : std::min<std::uint64_t>(std::uint64_t(cell.height) * above, kScrollMax32);
    if (r.height <= cut) return false;
    q.source_y = std::uint32_t(r.y + cut);
    q.source_height = std::uint32_t(r.height - cut);
    if (q.rows != 0) q.rows -= std::min(q.rows, above);
    p = q;
    return true;
}

}  // namespace

// Works out where each live pin has to go and lists it in `moves`; the pins themselves are not
// moved here. The placements are changed at once, though: one pushed partly over the region's edge
// is clipped, and one pushed out is removed. `shift` is added to the row, so a negative one moves
// pictures up.
void ImageStore::adjustForScroll(PinMoveList& moves, std::int64_t shift, bool regionOnly,
                                 const ImageScreen& screen) noexcept {
    if (!screen.pages) return;
    if (screen.top == 0 && screen.bottom + 1u == screen.rows && screen.left == 0 && screen.right + 1u == screen.cols)
        return;
    const PageList& pages = *screen.pages;
    const CellSize cell = screen.cell();
    bool changed = false;
    // Charged as hidden work: a scroll's share of the hold follows the placements it moves.
    probeWork += placements_.size() * kPlacementScrolled;
    for (auto it = placements_.begin(); it != placements_.end();) {
        ImagePlacement& p = it->second;
        if (p.kind != ImagePlacement::Kind::pin || !p.pin || p.pin->stale) {
            ++it;
            continue;
        }
        const auto point = pages.pointFromPin(PointTag::active, *p.pin);
        if (!point) {
            ++it;
            continue;
        }
        const std::int64_t row = point->y;
        const std::uint32_t col = point->x;
        if (regionOnly && (row < screen.top || row > screen.bottom)) {
            ++it;
            continue;
        }
        // Starts as the cell the pin is on now, so a placement that is not wholly inside the
        // region is listed with its old place.
        std::optional<std::pair<std::uint32_t, std::uint32_t>> target{{col, std::uint32_t(row)}};
        bool remove = false;
        const auto img = images_.find(it->first.image_id);
        const auto [columns, rows] = img == images_.end() ? std::pair<std::uint32_t, std::uint32_t>{0, 0}
                                                          : gridSize(p, img->second.width, img->second.height, cell);
        const bool sized = img != images_.end() && columns != 0 && rows != 0;
        // The last row covered is row + rows - 1: 3 rows from row 5 end on row 7. The right edge
        // is first limited to the screen, so a picture running off it counts as ending in the last
        // column.
        const bool inside = sized && row >= screen.top && row + rows - 1 <= screen.bottom && col >= screen.left &&
                            std::min<std::uint64_t>(std::uint64_t(col) + columns, screen.cols) - 1 <= screen.right;
        if (inside) {
            const std::int64_t newRow = row + shift;
            // Rows that would stand over the region's top: with the top at 2, a picture on row 3
            // shifted by -3 lands on row 0 and has 2 above.
            const std::int64_t above = std::int64_t(screen.top) - newRow;
            if (above >= std::int64_t(rows) || newRow > std::int64_t(screen.bottom)) {
                remove = true;
            } else if (above >= 1) {
                // What is left after clipping begins at the region's first row, whatever row the
                // shift gave.
                if (clipTop(p, img->second, cell, std::uint32_t(above), rows)) target = {{col, screen.top}};
                else remove = true;
                changed = true;
            } else if (const std::int64_t below = newRow + rows - 1 - std::int64_t(screen.bottom); below >= 1) {
                if (clipBottom(p, img->second, cell, std::uint32_t(below), rows))
                    target = {{col, std::uint32_t(newRow)}};
                else remove = true;
                changed = true;
            } else {
                target = {{col, std::uint32_t(newRow)}};
            }
        }
        if (remove) {
            // The iterator steps on before the erasure, which would otherwise leave it pointing at
            // a removed entry.
            removePlacement(it++, screen.pages);
            changed = true;
            continue;
        }
        try {
            // When the list cannot grow, this one entry is lost and the loop goes on with the
            // others.
            moves.entries.push_back({p.pin, target->second, std::uint16_t(target->first)});
        } catch (const std::bad_alloc&) {
            log::emit(log::Scope::kitty_gfx, log::Level::warning, "OOM adjusting image placement for scroll");
        }
        ++it;
    }
    if (!changed) return;
    // Placements on those removed go too: over holds, before anything after, when many.
    if (!carryPrune(screen.pages, true)) purgePlacements(false);
    markChanged();
}

}  // namespace quorrel::kitty
