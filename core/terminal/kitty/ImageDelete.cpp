// The delete command's selectors and the deletions an erased display makes.

#include "os/Log.h"
#include "terminal/kitty/ImageStore.h"

namespace quorrel::kitty {

namespace {

void warnDelete(auto&&... parts) noexcept {
    log::emit(log::Scope::kitty_gfx, log::Level::warning, std::forward<decltype(parts)>(parts)...);
}

}  // namespace

template <class Pred>
void ImageStore::deleteWhere(Pred pred, bool deleteData, PageList* pages) noexcept {
    for (auto it = placements_.begin(); it != placements_.end();) {
        if (!pred(it->first, it->second)) {
            ++it;
            continue;
        }
        const std::uint32_t image = it->first.image_id;
        removePlacement(it++, pages);
        if (deleteData) deleteImageIfUnplaced(image);
    }
}

void ImageStore::deleteById(std::uint32_t imageId, std::uint32_t placementId, bool deleteData,
                            PageList* pages) noexcept {
    if (imageId == 0) return;
    if (placementId == 0) {
        deleteImagePlacements(imageId, pages);
    } else {
        const auto it = placements_.find(ImagePlacementKey{imageId, PlacementIdKind::external, placementId});
        if (it == placements_.end()) return;
        removePlacement(it, pages);
    }
    if (deleteData) deleteImageIfUnplaced(imageId);
}

void ImageStore::deleteAtCell(const ImageScreen& screen, std::uint16_t x, std::uint32_t y, bool deleteData,
                              std::optional<std::int32_t> z) noexcept {
    if (!screen.pages) return;
    const auto at = screen.pages->pin(Point::active(x, y));
    if (!at) return;
    deleteWhere(
        [&](const ImagePlacementKey& key, const ImagePlacement& p) {
            if (z && p.z != *z) return false;
            const auto img = images_.find(key.image_id);
            if (img == images_.end()) return false;
            const auto rect = gridRect(p, img->second.width, img->second.height, screen);
            return rect && rect->top_left.x <= x && x <= rect->bottom_right.x &&
                   rowIsBetween(*at, rect->top_left, rect->bottom_right);
        },
        deleteData, screen.pages);
}

void ImageStore::deleteVisible(const ImageScreen& screen, bool deleteData) noexcept {
    if (!screen.pages) return;
    const PageList& pages = *screen.pages;
    deleteWhere(
        [&](const ImagePlacementKey& key, const ImagePlacement& p) {
            if (p.kind != ImagePlacement::Kind::pin || !p.pin || p.pin->stale) return false;
            if (pages.pinIsActive(*p.pin)) return true;
            // A placement hanging from the scrollback into the screen.
            const auto img = images_.find(key.image_id);
            if (img == images_.end()) return false;
            const auto rect = gridRect(p, img->second.width, img->second.height, screen);
            return rect && pages.pinIsActive(rect->bottom_right);
        },
        deleteData, screen.pages);
}

void ImageStore::deleteAndPrune(const ImageScreen& screen) noexcept {
    const std::size_t placements = placements_.size(), images = images_.size();
    // Placements whose rows were erased go first: no rectangle finds them any more.
    pruneGarbagePlacements(screen.pages);
    deleteVisible(screen, true);
    purgePlacements(false);
    for (auto it = images_.begin(); it != images_.end();) {
        const auto next = std::next(it);
        if (it->second.placement_count == 0) removeImage(it->first);
        it = next;
    }
    if (placements_.size() != placements || images_.size() != images) markChanged();
}

void ImageStore::executeDelete(const KittyGraphicsDelete& d, const ImageScreen& screen) noexcept {
    const std::size_t placements = placements_.size(), images = images_.size();
    const std::uint64_t bytes = total_bytes_;
    PageList* pages = screen.pages;
    pruneGarbagePlacements(pages);
    const bool data = d.delete_data;
    const auto rectOf = [&](const ImagePlacementKey& key, const ImagePlacement& p) -> std::optional<CellRect> {
        const auto img = images_.find(key.image_id);
        if (img == images_.end()) return std::nullopt;
        return gridRect(p, img->second.width, img->second.height, screen);
    };
    using S = DeleteSelector;
    switch (d.selector) {
    case S::all: deleteVisible(screen, data); break;
    case S::id: deleteById(d.image_id, d.placement_id, data, pages); break;
    case S::newest:
        if (const auto* image = imageByIdOrNumber(0, d.image_number))
            deleteById(image->image_id, d.placement_id, data, pages);
        break;
    case S::cursor: deleteAtCell(screen, screen.cursor_x, screen.cursor_y, data, std::nullopt); break;
    case S::cell:
    case S::cell_z:
        if (d.x == 0 || d.y == 0) {
            warnDelete("delete intersect cell coords must be at least 1");
            break;
        }
        if (d.x - 1 > 65'535 || d.y - 1 > 65'535) break;
        deleteAtCell(screen, std::uint16_t(d.x - 1), d.y - 1, data,
                     d.selector == S::cell_z ? std::optional(d.z) : std::nullopt);
        break;
    case S::range:
        if (d.y == 0 || d.x > d.y) break;
        deleteWhere([&](const ImagePlacementKey& key,
                        const ImagePlacement&) { return key.image_id >= d.x && key.image_id <= d.y; },
                    false, pages);
        if (data) {
            for (auto it = images_.lower_bound(d.x); it != images_.end() && it->first <= d.y;) {
                const auto next = std::next(it);
                if (it->second.placement_count == 0) removeImage(it->first);
                it = next;
            }
        }
        break;
    case S::column:
        if (d.x == 0) {
            warnDelete("delete column must be greater than zero");
            break;
        }
        deleteWhere(
            [&](const ImagePlacementKey& key, const ImagePlacement& p) {
                const auto r = rectOf(key, p);
                return r && r->top_left.x <= d.x - 1 && d.x - 1 <= r->bottom_right.x;
            },
            data, pages);
        break;
    case S::row: {
        if (d.y == 0) {
            warnDelete("delete row must be greater than zero");
            break;
        }
        if (d.y - 1 > 65'535 || !pages || d.y - 1 >= screen.rows) break;
        const auto at = pages->pin(Point::active(0, d.y - 1));
        if (!at) break;
        deleteWhere(
            [&](const ImagePlacementKey& key, const ImagePlacement& p) {
                const auto r = rectOf(key, p);
                return r && rowIsBetween(*at, r->top_left, r->bottom_right);
            },
            data, pages);
        break;
    }
    case S::z:
        deleteWhere([&](const ImagePlacementKey&,
                        const ImagePlacement& p) { return p.kind != ImagePlacement::Kind::virtual_ && p.z == d.z; },
                    data, pages);
        break;
    case S::frames: deleteFrames(d, pages); break;
    }
    purgePlacements(data);
    if (placements_.size() != placements || images_.size() != images || total_bytes_ != bytes) markChanged();
}

}  // namespace quorrel::kitty
