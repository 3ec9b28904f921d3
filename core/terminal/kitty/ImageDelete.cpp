// The delete command's selectors and the deletions an erased display makes.

#include <limits>

#include "os/Log.h"
#include "terminal/WorkMeter.h"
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

void ImageStore::deleteVisible(const ImageScreen& screen, bool deleteData) noexcept {
    const KittyGraphicsDelete all{};
    deleteWhere([&](const ImagePlacementKey& key,
                    const ImagePlacement& p) { return deleteTakes(all, key, p, screen, std::nullopt); },
                deleteData, screen.pages);
}

void ImageStore::deleteAndPrune(const ImageScreen& screen) noexcept {
    while (!deleteSome(screen, std::numeric_limits<std::size_t>::max())) {}
    const DeleteCounts before{placements_.size(), images_.size(), total_bytes_};
    if (carry_deletes && placements_.size() > kDeleteShare) {
        KittyGraphicsDelete visible{};
        visible.delete_data = true;
        sweep_ = DeleteSweep{visible, before, {}, true};
        return;
    }
    // Placements whose rows were erased go first: no rectangle finds them any more.
    pruneGarbagePlacements(screen.pages);
    deleteVisible(screen, true);
    endErase(before);
}

void ImageStore::endErase(const DeleteCounts& before) noexcept {
    purgePlacements(false);
    for (auto it = images_.begin(); it != images_.end();) {
        const auto next = std::next(it);
        if (it->second.placement_count == 0) removeImage(it->first);
        it = next;
    }
    if (placements_.size() != before.placements || images_.size() != before.images) markChanged();
}

std::optional<KittyGraphicsDelete> ImageStore::deleteWalk(const KittyGraphicsDelete& d,
                                                          const ImageScreen& screen) const noexcept {
    using S = DeleteSelector;
    KittyGraphicsDelete walk = d;
    switch (d.selector) {
    case S::all:
    case S::z:
    case S::cursor: return walk;
    case S::id: return d.placement_id == 0 && d.image_id != 0 ? std::optional(walk) : std::nullopt;
    case S::newest: {
        const auto* image = d.placement_id == 0 ? imageByIdOrNumber(0, d.image_number) : nullptr;
        if (!image) return std::nullopt;
        walk.selector = S::id;
        walk.image_id = image->image_id;
        return walk;
    }
    case S::cell:
    case S::cell_z:
        return d.x == 0 || d.y == 0 || d.x - 1 > 65'535 || d.y - 1 > 65'535 ? std::nullopt : std::optional(walk);
    case S::range: return d.y == 0 || d.x > d.y ? std::nullopt : std::optional(walk);
    case S::column: return d.x == 0 ? std::nullopt : std::optional(walk);
    case S::row:
        return d.y == 0 || d.y - 1 > 65'535 || !screen.pages || d.y - 1 >= screen.rows ? std::nullopt
                                                                                       : std::optional(walk);
    case S::frames: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<Pin> ImageStore::deleteCell(const KittyGraphicsDelete& d, const ImageScreen& screen) const noexcept {
    using S = DeleteSelector;
    if (!screen.pages) return std::nullopt;
    switch (d.selector) {
    case S::cursor: return screen.pages->pin(Point::active(screen.cursor_x, screen.cursor_y));
    case S::cell:
    case S::cell_z: return screen.pages->pin(Point::active(std::uint16_t(d.x - 1), d.y - 1));
    case S::row: return screen.pages->pin(Point::active(0, d.y - 1));
    default: return std::nullopt;
    }
}

bool ImageStore::deleteTakes(const KittyGraphicsDelete& d, const ImagePlacementKey& key, const ImagePlacement& p,
                             const ImageScreen& screen, const std::optional<Pin>& at) const noexcept {
    using S = DeleteSelector;
    const auto rect = [&]() -> std::optional<CellRect> {
        const auto img = images_.find(key.image_id);
        if (img == images_.end()) return std::nullopt;
        return gridRect(p, img->second.width, img->second.height, screen);
    };
    switch (d.selector) {
    case S::all: {
        if (p.kind != ImagePlacement::Kind::pin || !p.pin || p.pin->stale || !screen.pages) return false;
        if (screen.pages->pinIsActive(*p.pin)) return true;
        // A placement hanging from the scrollback into the screen.
        const auto r = rect();
        return r && screen.pages->pinIsActive(r->bottom_right);
    }
    case S::id: return key.image_id == d.image_id;
    case S::cursor:
    case S::cell:
    case S::cell_z: {
        if (!at || (d.selector == S::cell_z && p.z != d.z)) return false;
        const std::uint32_t x = d.selector == S::cursor ? screen.cursor_x : d.x - 1;
        const auto r = rect();
        return r && r->top_left.x <= x && x <= r->bottom_right.x && rowIsBetween(*at, r->top_left, r->bottom_right);
    }
    case S::range: return key.image_id >= d.x && key.image_id <= d.y;
    case S::column: {
        const auto r = rect();
        return r && r->top_left.x <= d.x - 1 && d.x - 1 <= r->bottom_right.x;
    }
    case S::row: {
        const auto r = rect();
        return at && r && rowIsBetween(*at, r->top_left, r->bottom_right);
    }
    case S::z: return p.kind != ImagePlacement::Kind::virtual_ && p.z == d.z;
    default: return false;
    }
}

void ImageStore::executeDelete(const KittyGraphicsDelete& d, const ImageScreen& screen) noexcept {
    const DeleteCounts before{placements_.size(), images_.size(), total_bytes_};
    PageList* pages = screen.pages;
    const bool data = d.delete_data;
    using S = DeleteSelector;
    if (const auto walk = deleteWalk(d, screen)) {
        // A table too large to look over in one action is looked over a share at a time.
        if (carry_deletes && placements_.size() > kDeleteShare) {
            sweep_ = DeleteSweep{*walk, before};
            return;
        }
        pruneGarbagePlacements(pages);
        const auto at = deleteCell(*walk, screen);
        deleteWhere([&](const ImagePlacementKey& key,
                        const ImagePlacement& p) { return deleteTakes(*walk, key, p, screen, at); },
                    data && walk->selector != S::range, pages);
        return endDelete(*walk, before);
    }
    pruneGarbagePlacements(pages);
    switch (d.selector) {
    case S::id: deleteById(d.image_id, d.placement_id, data, pages); break;
    case S::newest:
        if (const auto* image = imageByIdOrNumber(0, d.image_number))
            deleteById(image->image_id, d.placement_id, data, pages);
        break;
    case S::cell:
    case S::cell_z:
        if (d.x == 0 || d.y == 0) warnDelete("delete intersect cell coords must be at least 1");
        break;
    case S::column:
        if (d.x == 0) warnDelete("delete column must be greater than zero");
        break;
    case S::row:
        if (d.y == 0) warnDelete("delete row must be greater than zero");
        break;
    case S::frames: deleteFrames(d, pages); break;
    default: break;
    }
    endDelete(d, before);
}

void ImageStore::endDelete(const KittyGraphicsDelete& d, const DeleteCounts& before) noexcept {
    if (d.delete_data && d.selector == DeleteSelector::id) deleteImageIfUnplaced(d.image_id);
    if (d.delete_data && d.selector == DeleteSelector::range) {
        for (auto it = images_.lower_bound(d.x); it != images_.end() && it->first <= d.y;) {
            const auto next = std::next(it);
            if (it->second.placement_count == 0) removeImage(it->first);
            it = next;
        }
    }
    purgePlacements(d.delete_data);
    if (placements_.size() != before.placements || images_.size() != before.images || total_bytes_ != before.bytes)
        markChanged();
}

bool ImageStore::deleteSome(const ImageScreen& screen, std::size_t share) noexcept {
    if (!sweep_) return true;
    DeleteSweep& w = *sweep_;
    const auto at = deleteCell(w.d, screen);
    const bool data = w.d.delete_data && w.d.selector != DeleteSelector::range;
    // Placements of rows gone go on the way, as the prune before a delete takes them.
    const auto take = [&](const ImagePlacementKey& key, const ImagePlacement& p) {
        return isGarbage(p, false) ? 1 : deleteTakes(w.d, key, p, screen, at) ? 2 : 0;
    };
    for (std::size_t looked = 0; looked < share && w.walk.part < Placements::partCount;) {
        const std::size_t buckets = placements_.partBucketCount(w.walk.part);
        if (buckets != w.walk.buckets) {
            w.walk.buckets = buckets;
            w.walk.bucket = 0;
        }
        std::size_t dropped = 0, seen = 0;
        for (; w.walk.bucket < buckets && looked + seen < share; ++w.walk.bucket) {
            for (auto it = placements_.partBegin(w.walk.part, w.walk.bucket),
                      end = placements_.partEnd(w.walk.part, w.walk.bucket);
                 it != end;) {
                const auto here = it++;  // erasing it leaves the others where they are
                ++seen;
                const int taken = take(here->first, here->second);
                if (taken == 0) continue;
                const std::uint32_t image = here->first.image_id;
                removePlacement(placements_.find(here->first), screen.pages);
                if (taken == 2 && data) deleteImageIfUnplaced(image);
                ++dropped;
            }
        }
        if (w.walk.bucket == buckets) {
            ++w.walk.part;
            w.walk.bucket = w.walk.buckets = 0;
        }
        looked += seen;
        probeWork += seen * kPlacementLooked + dropped * kPlacementDropped;
    }
    if (w.walk.part < Placements::partCount) return false;
    const DeleteSweep done = std::move(w);
    sweep_.reset();
    if (done.erase) endErase(done.before);
    else endDelete(done.d, done.before);
    return true;
}

}  // namespace quorrel::kitty
