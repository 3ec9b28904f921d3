// The delete command's selectors and the deletions an erased display makes.

#include <limits>
#include <utility>

#include "os/Log.h"
#include "terminal/WorkMeter.h"
#include "terminal/kitty/ImageStore.h"

namespace quorrel::kitty {

namespace {

// Takes placements, and the images left without any, out of the store for a delete command, an
// erased display or a due prune. deleteWalk turns a command into a test for each placement,
// deleteCell pins the row it aims at and deleteTakes judges one placement; commands without a walk
// go to deleteUnwalked. With carry_deletes set and more than kDeleteShare placements, the work is
// kept in sweep_ instead, and deleteSome advances it by a share per call through the stages pins,
// orphans, select and purge. Either way a delete closes in endDelete or endErase, which compare
// the counts taken at the start before calling markChanged.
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
        // Copied out first, because the key goes with the entry that the next line removes.
        const std::uint32_t image = it->first.image_id;
        // The increment steps past the entry before it is erased, so the loop goes on from a live
        // iterator.
        removePlacement(it++, pages);
        if (deleteData) deleteImageIfUnplaced(image);
    }
}

// A placement id of 0 stands for every placement of the image. An unknown placement returns before
// the image check here, whereas with id 0 the check runs even if there was nothing to remove.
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
    // sweep_ holds a single sweep, so one in progress is run to its end before this erase can
    // start its own. With none, deleteSome returns true at once. The counts are taken after it,
    // which keeps the earlier sweep's removals out of this erase's comparison.
    while (!deleteSome(screen, std::numeric_limits<std::size_t>::max())) {}
    const DeleteCounts before{placements_.size(), images_.size(), total_bytes_};
    if (carry_deletes && placements_.size() > kDeleteShare) {
        KittyGraphicsDelete visible{};
        visible.delete_data = true;
        beginSweep(DeleteSweep{visible, before, {}, true}, screen.pages);
        return;
    }
    // Placements whose rows were erased go first: no rectangle finds them any more.
    pruneGarbagePlacements(screen.pages);
    deleteVisible(screen, true);
    endErase(before);
}

void ImageStore::endErase(const DeleteCounts& before) noexcept {
    // Images are left alone here, since the loop below removes every one without placements,
    // including those that had none before the erase.
    purgePlacements(false);
    for (auto it = images_.begin(); it != images_.end();) {
        const auto next = std::next(it);
        if (it->second.placement_count == 0) removeImage(it->first);
        it = next;
    }
    if (placements_.size() != before.placements || images_.size() != before.images) markChanged();
}

// Returns the command to test each placement against, or nothing when it names a single placement,
// edits frames, finds no image or has coordinates out of range.
std::optional<KittyGraphicsDelete> ImageStore::deleteWalk(const KittyGraphicsDelete& d,
                                                          const ImageScreen& screen) const noexcept {
    using S = DeleteSelector;
    KittyGraphicsDelete walk = d;
    switch (d.selector) {
    case S::all:
    case S::z:
    case S::cursor: return walk;
    // One named placement is a direct lookup in deleteById, so walking the table for it would be
    // wasted.
    case S::id: return d.placement_id == 0 && d.image_id != 0 ? std::optional(walk) : std::nullopt;
    case S::newest: {
        const auto* image = d.placement_id == 0 ? imageByIdOrNumber(0, d.image_number) : nullptr;
        if (!image) return std::nullopt;
        // The number is resolved once and the command rewritten by id, so a sweep spread over
        // several calls keeps to the image found now, even if a newer one takes the same number
        // meanwhile.
        walk.selector = S::id;
        walk.image_id = image->image_id;
        return walk;
    }
    case S::cell:
    case S::cell_z:
        // Zero is tested before the subtraction, which would wrap. The upper bound matters because
        // deleteCell narrows the column to 16 bits: x = 65'537 gives 65'536, which would become
        // column 0, and is refused here instead.
        return d.x == 0 || d.y == 0 || d.x - 1 > 65'535 || d.y - 1 > 65'535 ? std::nullopt : std::optional(walk);
    // Both ends are image ids and both are included: x = 3, y = 5 takes 3, 4 and 5, while x = 5, y
    // = 3 takes nothing.
    case S::range: return d.y == 0 || d.x > d.y ? std::nullopt : std::optional(walk);
    case S::column: return d.x == 0 ? std::nullopt : std::optional(walk);
    case S::row:
        // Rows count from 1 in the command and from 0 on the screen: with 24 rows, y = 24 passes
        // as row 23 and y = 25 is refused.
        return d.y == 0 || d.y - 1 > 65'535 || !screen.pages || d.y - 1 >= screen.rows ? std::nullopt
                                                                                       : std::optional(walk);
    case S::frames: return std::nullopt;
    }
    return std::nullopt;
}

// Gives the row the selector aims at as a pin, so that it can be compared with placements' pins by
// rowIsBetween. Selectors that compare no row get nothing, and so does a screen without a page
// list.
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
    // Worked out on demand, so that selectors decided by id or z skip the image lookup. A
    // placement whose image is gone has no rectangle, and no selector that needs one takes it.
    const auto rect = [&]() -> std::optional<CellRect> {
        const auto img = images_.find(key.image_id);
        if (img == images_.end()) return std::nullopt;
        return gridRect(p, img->second.width, img->second.height, screen);
    };
    switch (d.selector) {
    case S::all: {
        // Virtual placements and those on a parent are passed over here. The latter go with the
        // orphans once the placement they hang from has gone.
        if (p.kind != ImagePlacement::Kind::pin || !p.pin || p.pin->stale || !screen.pages) return false;
        if (screen.pages->pinIsActive(*p.pin)) return true;
        // A placement hanging from the scrollback into the screen.
        const auto r = rect();
        // With its pin 3 rows above the screen and 5 rows of height, a placement ends on screen
        // row 1, so its bottom right corner is active and it is taken.
        return r && screen.pages->pinIsActive(r->bottom_right);
    }
    case S::id: return key.image_id == d.image_id;
    case S::cursor:
    case S::cell:
    case S::cell_z: {
        if (!at || (d.selector == S::cell_z && p.z != d.z)) return false;
        // The cursor's column already counts from 0, the command's from 1.
        const std::uint32_t x = d.selector == S::cursor ? screen.cursor_x : d.x - 1;
        const auto r = rect();
        // Both edges are included: a rectangle over columns 4 to 6 is taken by x = 7 in the
        // command, which is column 6 here, but not by x = 8.
        return r && r->top_left.x <= x && x <= r->bottom_right.x && rowIsBetween(*at, r->top_left, r->bottom_right);
    }
    case S::range: return key.image_id >= d.x && key.image_id <= d.y;
    case S::column: {
        const auto r = rect();
        // No row is compared, so a placement need not be on the screen to match.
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
    const auto walk = deleteWalk(d, screen);
    // A table too large to look over in one action is looked over a share at a time: the
    // prune, the selector's walk and the purge after it.
    if (carry_deletes && placements_.size() > kDeleteShare) {
        // A command without a walk is carried as it came; `walks` then tells deleteSome to hand it
        // to deleteUnwalked when the select stage is reached.
        DeleteSweep sweep{walk.value_or(d), before};
        sweep.walks = walk.has_value();
        beginSweep(sweep, pages);
        return;
    }
    pruneGarbagePlacements(pages);
    if (walk) {
        const auto at = deleteCell(*walk, screen);
        // For a range the images are left to endDelete, which goes through the ids themselves and
        // so also reaches images that had no placement to be found by.
        deleteWhere([&](const ImagePlacementKey& key,
                        const ImagePlacement& p) { return deleteTakes(*walk, key, p, screen, at); },
                    walk->delete_data && walk->selector != DeleteSelector::range, pages);
        // The rewritten command is passed on, not `d`: a newest selector has become an id by now,
        // and endDelete checks the image only for that selector.
        return endDelete(*walk, before);
    }
    deleteUnwalked(d, pages);
    endDelete(d, before);
}

// Handles what deleteWalk returned nothing for. Zero coordinates are logged, while too large ones
// and inverted ranges end without a message.
void ImageStore::deleteUnwalked(const KittyGraphicsDelete& d, PageList* pages) noexcept {
    using S = DeleteSelector;
    const bool data = d.delete_data;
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
}

void ImageStore::endDelete(const KittyGraphicsDelete& d, const DeleteCounts& before) noexcept {
    // Covers an image that had no placements to begin with, which no walk over placements would
    // come across.
    if (d.delete_data && d.selector == DeleteSelector::id) deleteImageIfUnplaced(d.image_id);
    if (d.delete_data && d.selector == DeleteSelector::range) {
        for (auto it = images_.lower_bound(d.x); it != images_.end() && it->first <= d.y;) {
            const auto next = std::next(it);
            if (it->second.placement_count == 0) removeImage(it->first);
            it = next;
        }
    }
    // Placements whose parent went above are collected now, and their images too when data is to
    // be deleted.
    purgePlacements(d.delete_data);
    // Bytes are compared as well, because pixel data can change while both counts stay the same.
    if (placements_.size() != before.placements || images_.size() != before.images || total_bytes_ != before.bytes)
        markChanged();
}

void ImageStore::beginSweep(DeleteSweep sweep, PageList* pages) noexcept {
    // The stale marks are noted at the start. If they stand at 7 now and reach 9 while the sweep
    // runs, 7 is what gets recorded at the end of the prune, and mayPrune finds another one due.
    sweep.walk = PruneRound{pages, pages ? pages->stale_marks : 0};
    // The prune a delete begins with, when it has one to do: the pins gone, then the orphans.
    if (sweep.prune && !sweep.pins) {
        sweep.stage = DeleteSweep::Stage::orphans;
        // Cleared before the pass, so that finding it set afterwards means a placement went during
        // the pass.
        orphans_ = false;
    } else if (mayPrune(pages)) {
        sweep.stage = DeleteSweep::Stage::pins;
        sweep.pins = true;
        sweep.walk.removed = std::exchange(orphans_, false);  // the orphans' passes follow the pins'
    } else {
        sweep.stage = DeleteSweep::Stage::select;
    }
    // Replaces whatever sweep was there, so an earlier one has to be finished or ruled out first,
    // as deleteAndPrune and carryPrune do.
    sweep_ = sweep;
}

bool ImageStore::nextSweepPass(DeleteSweep& w) noexcept {
    const bool removed = std::exchange(w.walk.removed, false);
    if (!nextSweepStage(w, removed)) return false;
    w.walk.part = 0;
    // A bucket count of 0 makes deleteSome read the part's real count before it starts.
    w.walk.bucket = w.walk.buckets = 0;
    return true;
}

bool ImageStore::nextSweepStage(DeleteSweep& w, bool removed) noexcept {
    using St = DeleteSweep::Stage;
    // Another pass over the orphans while a placement went since the last began (its
    // children may be in buckets already passed). With no placement on a parent left there
    // are none, and none is due: the mark goes either way, or the next display would prune
    // the whole table again in one go.
    const bool orphans = std::exchange(orphans_, false) && parent_placements_ > 0;
    switch (w.stage) {
    case St::pins:
        if ((removed || orphans) && parent_placements_ > 0) {
            w.stage = St::orphans;
            return true;
        }
        break;
    case St::orphans:
        // Repeats until a pass removes nothing. With C on B and B on A gone, a pass that meets C
        // before B takes only B; the mark set by that removal brings the pass that takes C.
        if (orphans) return true;
        break;
    case St::select:
        if (!orphans) return false;
        w.stage = St::purge;
        return true;
    case St::purge: return orphans;
    }
    // The prune ended: every placement was looked at, as a whole prune looks at them.
    if (w.pins && w.walk.pages) {
        // Remembered for mayPrune, which reports no prune due while the page list, its marks and
        // the orphans mark stay as they are.
        pruned_pages_ = w.walk.pages;
        pruned_marks_ = w.walk.marks;
        prune_round_.reset();
    }
    if (w.prune) return false;
    w.stage = St::select;
    return true;
}

// Returns true once no sweep is left and false while there is more to do. `share` counts
// placements looked at, not those removed.
bool ImageStore::deleteSome(const ImageScreen& screen, std::size_t share) noexcept {
    if (!sweep_) return true;
    DeleteSweep& w = *sweep_;
    using St = DeleteSweep::Stage;
    const auto at = deleteCell(w.d, screen);
    const bool data = w.d.delete_data && w.d.selector != DeleteSelector::range;
    // Each stage as the delete in one go does it: the prune first (the pins gone, then the
    // orphans), the selector's placements (pins gone still go on the way), then the orphans
    // they left, the images left without placements going as the purge after it takes them.
    // 0: kept, 1: removed, 2: removed and its image too if it has none left, 3: one of an
    // evicted image.
    const auto take = [&](const ImagePlacementKey& key, const ImagePlacement& p) {
        switch (w.stage) {
        case St::pins: return isGarbage(p, false) ? 1 : 0;
        case St::orphans: return isGarbage(p, true) ? 1 : 0;
        case St::select:
            // A sweep that evicts images selects by image id alone; the command's selector plays
            // no part in it.
            if (!w.evicted.empty()) return w.evicts(key.image_id) ? 3 : 0;
            return isGarbage(p, false) ? 1 : deleteTakes(w.d, key, p, screen, at) ? (data ? 2 : 1) : 0;
        case St::purge: return isGarbage(p, true) ? (w.d.delete_data && !w.erase ? 2 : 1) : 0;
        }
        return 0;
    };
    for (std::size_t looked = 0; looked < share;) {
        if (w.walk.part == Placements::partCount && !nextSweepPass(w)) break;
        if (w.stage == St::select && !w.walks) {
            // A selector that names its placements takes them at once.
            deleteUnwalked(w.d, screen.pages);
            // Marks the pass as used up, so the next turn moves to the purge if those removals
            // left orphans, or ends the sweep.
            w.walk.part = Placements::partCount;
            continue;
        }
        const std::size_t buckets = placements_.partBucketCount(w.walk.part);
        // The table may have been rehashed since the last call, and then a bucket number no longer
        // means the same entries. The part starts again from bucket 0: some entries are looked at
        // twice, but none is missed.
        if (buckets != w.walk.buckets) {
            w.walk.buckets = buckets;
            w.walk.bucket = 0;
        }
        const bool orphans = w.stage == St::orphans || w.stage == St::purge;
        std::size_t dropped = 0, seen = 0;
        // The share is checked between buckets, so a bucket is finished once begun: with a share
        // of 100 and 98 looked at, a bucket of 5 brings it to 103.
        for (; w.walk.bucket < buckets && looked + seen < share; ++w.walk.bucket) {
            for (auto it = placements_.partBegin(w.walk.part, w.walk.bucket),
                      end = placements_.partEnd(w.walk.part, w.walk.bucket);
                 it != end;) {
                const auto here = it++;  // erasing it leaves the others where they are
                ++seen;
                const int taken = take(here->first, here->second);
                if (taken == 0) continue;
                const std::uint32_t image = here->first.image_id;
                // dropOldestPlacements leaves these out of its total, so the count must fall along
                // with them; the test keeps it from wrapping below 0.
                if (taken == 3 && evicted_placements_ > 0) --evicted_placements_;
                // removePlacement takes an iterator of the whole map, hence the lookup by key.
                // Orphans hang from a parent and hold no pin, so they need no page list.
                removePlacement(placements_.find(here->first), orphans ? nullptr : screen.pages);
                if (taken == 2) deleteImageIfUnplaced(image);
                ++dropped;
            }
        }
        if (w.walk.bucket == buckets) {
            ++w.walk.part;
            w.walk.bucket = w.walk.buckets = 0;
        }
        w.walk.removed = w.walk.removed || dropped != 0;
        looked += seen;
        probeWork += seen * kPlacementLooked + dropped * kPlacementDropped;
    }
    if (w.walk.part < Placements::partCount) return false;
    // Moved out and reset before the closing steps, which then run with no sweep in progress. `w`
    // refers into sweep_ and must not be used after the reset.
    const DeleteSweep done = std::move(w);
    sweep_.reset();
    evicted_placements_ = 0;
    if (done.prune) {
        if (placements_.size() != done.before.placements) markChanged();
    } else if (done.erase) {
        endErase(done.before);
    } else {
        endDelete(done.d, done.before);
    }
    return true;
}

bool ImageStore::mayPrune(const PageList* pages) const noexcept {
    return !(pages && pages == pruned_pages_ && pages->stale_marks == pruned_marks_ && !orphans_);
}

// Returns true when a sweep is already running or was started here. False means that nothing was
// carried, because no prune is due, the table is small or there is no page list.
bool ImageStore::carryPrune(PageList* pages, bool orphansOnly) noexcept {
    if (sweep_) return true;
    const bool due = orphansOnly ? orphans_ && parent_placements_ > 0 : mayPrune(pages);
    if (!carry_deletes || !pages || placements_.size() <= kDeleteShare || !due) return false;
    DeleteSweep sweep{{}, {placements_.size(), images_.size(), total_bytes_}};
    sweep.prune = true;
    sweep.pins = !orphansOnly;
    beginSweep(sweep, pages);
    return true;
}

}  // namespace quorrel::kitty
