// Placing stored images (a=p and the display step of a=T) and keeping the
// placement map consistent with the images and the page list.

#include <algorithm>
#include <new>

#include "os/Log.h"
#include "terminal/kitty/ImageStore.h"

namespace quorrel::kitty {

namespace {

// Turns a display command into a placement, enters it in the table and works out the cursor's
// move, and holds the removal steps the deletions use as well. One placement is recorded in
// several places that must agree: placements_, ranked_ in key order, placed_order_ by age, its
// image's placement_count, parent_placements_ and, if pinned, the page list's tracked pins.
// display() writes these together and takes its own entries back when memory runs out.
// removePlacement() undoes them for one entry, so erasing from placements_ directly would leave
// the others behind.
constexpr std::uint32_t kMaxPlacementCount = (1U << 30) - 1;

KittyGraphicsResponse displayReply(std::string_view message, std::uint32_t imageId,
                                   const KittyGraphicsDisplay& d) noexcept {
    return {message, imageId, d.image_number, d.placement_id, 0};
}

}  // namespace

// The smaller of the store's own and the shared byte limit decides how many placements fit. The
// lower clamp leaves room for one even when a limit is 0.
std::size_t ImageStore::placementLimit() const noexcept {
    const ImageBudget* shared = budget();
    const std::uint64_t limit = shared ? std::min(limit_, shared->limit) : limit_;
    return std::size_t(std::clamp<std::uint64_t>(limit / kPlacementBytes, 1, kMaxPlacements));
}

void ImageStore::dropOldestPlacements(PageList* pages) noexcept {
    // Goes on until one more fits: at a limit of 100 with 100 placements, one is dropped and the
    // new one makes 100 again. Those awaiting an eviction sweep count as gone already.
    while (placements_.size() - evicted_placements_ >= placementLimit() && !placed_order_.empty()) {
        const auto it = placements_.find(placed_order_.begin()->second);
        if (it == placements_.end()) {
            placed_order_.erase(placed_order_.begin());  // never left behind; kept sound all the same
            continue;
        }
        // It leaves before the sweep reaches it, so the sweep will not count it down.
        if (evictedPlacement(it->first)) --evicted_placements_;
        removePlacement(it, pages);
    }
}

bool ImageStore::evictedPlacement(const ImagePlacementKey& key) const noexcept {
    return evicted_placements_ > 0 && sweep_ && sweep_->evicts(key.image_id);
}

// Afterwards `it` is invalid, as are references to its key. A null `pages` skips the untracking,
// which suits placements without a pin.
void ImageStore::removePlacement(Placements::iterator it, PageList* pages) noexcept {
    placed_order_.erase(it->second.placed);
    // Placements on it go with it: by the next whole prune, or a share at a time by the displays.
    if (it->second.kind == ImagePlacement::Kind::parent) --parent_placements_;
    // Set without checking whether anything hung from this placement; finding that out is left to
    // the next orphan pass.
    if (parent_placements_ > 0) orphans_ = true;
    if (it->second.pin && pages) pages->untrackPin(it->second.pin);
    if (auto img = images_.find(it->first.image_id); img != images_.end() && img->second.placement_count > 0)
        --img->second.placement_count;
    ranked_.erase(it->first);
    // Comes last, because the steps above read the key, pin and age from this entry.
    placements_.erase(it);
}

void ImageStore::deleteImagePlacements(std::uint32_t imageId, PageList* pages) noexcept {
    // Ranks sort by image first, so an image's placements lie side by side and the rest of the
    // table is not touched.
    for (auto r = ranked_.lower_bound({imageId, PlacementIdKind::external, 0});
         r != ranked_.end() && r->image_id == imageId;) {
        const ImagePlacementKey key = *r++;  // its removal takes it out of the ranks
        if (const auto it = placements_.find(key); it != placements_.end()) removePlacement(it, pages);
        else ranked_.erase(key);
    }
}

void ImageStore::deleteImageIfUnplaced(std::uint32_t imageId) noexcept {
    const auto it = images_.find(imageId);
    if (it != images_.end() && it->second.placement_count == 0) removeImage(imageId);
}

void ImageStore::purgePlacements(bool deleteUnplaced) noexcept {
    // Only a placement on a parent can lose its parent, and only once a placement went (a
    // prune looking a share at a time may still have some to find).
    if (parent_placements_ == 0 || (!orphans_ && !prune_round_)) {
        orphans_ = false;
        return;
    }
    // Each removal can orphan placements already passed, so the table is walked again until a
    // whole pass removes none.
    for (bool removed = true; removed;) {
        removed = false;
        for (auto it = placements_.begin(); it != placements_.end();) {
            if (!isGarbage(it->second, true)) {
                ++it;
                continue;
            }
            const std::uint32_t image = it->first.image_id;
            removePlacement(it++, nullptr);
            if (deleteUnplaced) deleteImageIfUnplaced(image);
            removed = true;
        }
    }
    // The removals in the loop set the mark again, and the last pass has just shown that nothing
    // is left for it.
    orphans_ = false;
}

// Returns the reply that refuses the command, or nothing once `parent` holds a usable key.
std::optional<KittyGraphicsResponse> ImageStore::chooseParent(const KittyGraphicsDisplay& d, std::uint32_t imageId,
                                                              PageList* pages, ImagePlacementKey& parent) noexcept {
    // Pruned first, so that a placement whose rows are gone is not picked as a parent.
    pruneGarbagePlacements(pages);
    if (!images_.contains(d.parent_id)) return displayReply("ENOPARENT: parent image not found", imageId, d);
    if (d.parent_placement_id != 0) {
        parent = {d.parent_id, PlacementIdKind::external, d.parent_placement_id};
        if (!placements_.contains(parent)) return displayReply("ENOPARENT: parent placement not found", imageId, d);
    } else {
        // The lowest-ranked placement: external ids before internal ones.
        const auto first = ranked_.lower_bound({d.parent_id, PlacementIdKind::external, 0});
        if (first == ranked_.end() || first->image_id != d.parent_id)
            return displayReply("ENOPARENT: parent placement not found", imageId, d);
        parent = *first;
    }
    const ImagePlacementKey self{imageId, PlacementIdKind::external, d.placement_id};
    // Without a placement id the new placement gets a fresh internal id, which no existing
    // placement can refer to, so neither this test nor the cycle test is needed.
    if (d.placement_id != 0 && parent == self)
        return displayReply("EINVAL: placement cannot be its own parent", imageId, d);
    ImagePlacementKey visit = parent;
    for (int depth = 0; depth < 8; ++depth) {
        const auto it = placements_.find(visit);
        if (it == placements_.end()) return displayReply("ENOENT: parent chain ancestor not found", imageId, d);
        if (it->second.kind != ImagePlacement::Kind::parent) return std::nullopt;
        // The chosen parent is visit 0, and visit 7 may only be the chain's root. Eight placements
        // from parent to root are accepted; if the eighth hangs from another one, the command is
        // refused.
        if (depth == 7) break;
        // Matters when a placement is displayed again: with B on A, moving A onto B visits B,
        // finds A as its parent and stops.
        if (d.placement_id != 0 && it->second.parent == self)
            return displayReply("ECYCLE: parent chain creates a cycle", imageId, d);
        visit = it->second.parent;
    }
    return displayReply("ETOODEEP: parent chain too deep", imageId, d);
}

std::optional<KittyGraphicsResponse> ImageStore::display(const KittyGraphicsDisplay& d, const ImageScreen& screen,
                                                         CursorMove* cursor) noexcept {
    if (d.image_id == 0 && d.image_number == 0) return KittyGraphicsResponse{"EINVAL: image ID or number required"};
    if (d.virtual_ && d.parent_id != 0)
        return displayReply("EINVAL: virtual placement cannot refer to a parent", d.image_id, d);
    const KittyImage* image = imageByIdOrNumber(d.image_id, d.image_number);
    if (!image) return displayReply("ENOENT: image not found", d.image_id, d);
    const std::uint32_t imageId = image->image_id;

    ImagePlacement placement;
    if (d.virtual_) {
        placement.kind = ImagePlacement::Kind::virtual_;
    } else if (d.parent_id != 0) {
        placement.kind = ImagePlacement::Kind::parent;
        if (auto fail = chooseParent(d, imageId, screen.pages, placement.parent)) return fail;
        placement.parent_x = d.horizontal_offset;
        placement.parent_y = d.vertical_offset;
    } else {
        std::optional<Pin> at;
        if (screen.pages) at = screen.pages->pin(Point::active(screen.cursor_x, screen.cursor_y));
        // A missing page list or a cell that cannot be pinned takes the same failure path as a pin
        // that could not be tracked.
        auto tracked =
            at ? screen.pages->trackPin(*at) : std::expected<Pin*, Error>(std::unexpected(Error::OutOfMemory));
        if (!tracked) {
            log::emit(log::Scope::kitty_gfx, log::Level::warning,
                      "failed to create pin for Kitty graphics err=", log::ErrorValue(tracked.error()));
            return displayReply("EINVAL: failed to prepare terminal state", imageId, d);
        }
        placement.pin = *tracked;
    }
    const CellSize cell = screen.cell();
    // Keeps the offset inside the cell: 12 in a cell 10 wide becomes 9. A width of 0 is left out,
    // as 0 - 1 would not give a usable bound.
    placement.x_offset = cell.width == 0 ? d.x_offset : std::min(d.x_offset, cell.width - 1);
    placement.y_offset = cell.height == 0 ? d.y_offset : std::min(d.y_offset, cell.height - 1);
    placement.source_x = d.x;
    placement.source_y = d.y;
    placement.source_width = d.width;
    placement.source_height = d.height;
    placement.columns = d.columns;
    placement.rows = d.rows;
    placement.z = d.z;
    pruneSomeGarbagePlacements(screen.pages);

    ImagePlacementKey key{imageId, PlacementIdKind::external, d.placement_id};
    // Internal ids are a separate kind and cannot meet a client's own. Each command without an id
    // therefore adds a placement, while a repeated id replaces one.
    if (d.placement_id == 0) key = {imageId, PlacementIdKind::internal, next_internal_placement_id_++};
    KittyImage& stored = images_.at(imageId);
    try {
        auto it = placements_.find(key);
        if (it == placements_.end()) {
            // Room is made only for a new key, since a replacement does not grow the table. The
            // drops change the table, so the key is looked up again.
            dropOldestPlacements(screen.pages);
            it = placements_.find(key);
        }
        placement.placed = ++placements_made_;
        placed_order_.emplace(placement.placed, key);
        if (it != placements_.end()) {
            // The old pin has to be released before the entry is overwritten, or it would stay
            // tracked with nothing left to untrack it. Dropping the old age as well makes a
            // replaced placement the newest.
            if (it->second.pin && screen.pages) screen.pages->untrackPin(it->second.pin);
            placed_order_.erase(it->second.placed);
            // The difference may wrap, and adding it wraps back: going from a parent to a pin with
            // a count of 5 gives 5 + (0 - 1) = 4.
            parent_placements_ += std::size_t(placement.kind == ImagePlacement::Kind::parent) -
                                  std::size_t(it->second.kind == ImagePlacement::Kind::parent);
            it->second = placement;
        } else {
            if (stored.placement_count >= kMaxPlacementCount) throw std::bad_alloc();
            // Ranked before it is stored, and taken out again if storing fails, so that both hold
            // the same keys.
            const auto rank = ranked_.insert(key).first;
            try {
                placements_.emplace(key, placement);
            } catch (const std::bad_alloc&) {
                ranked_.erase(rank);
                throw;
            }
            ++stored.placement_count;
            if (placement.kind == ImagePlacement::Kind::parent) ++parent_placements_;
        }
    } catch (const std::bad_alloc&) {
        // Does nothing if adding the age was itself what failed, as the number is unique to this
        // command.
        placed_order_.erase(placement.placed);
        if (placement.pin && screen.pages) screen.pages->untrackPin(placement.pin);
        return displayReply(responseText(LoadError::OutOfMemory), imageId, d);
    }
    markChanged();

    if (placement.kind == ImagePlacement::Kind::pin && !d.cursor_stays && cursor) {
        const auto [cols, rows] = gridSize(placement, stored.width, stored.height, cell);
        std::uint64_t lines = rows == 0 ? 0 : rows - 1u;
        const std::uint64_t pinCol = placement.pin->x;
        // An image reaching the right edge takes one more line: 10 columns and 4 rows from column
        // 70 of 80 give 4 lines and column 0, while 9 columns give 3 lines and column 79.
        if (pinCol + cols >= screen.cols) ++lines;
        const bool inRegion = screen.top <= screen.cursor_y && screen.cursor_y <= screen.bottom &&
                              screen.left <= screen.cursor_x && screen.cursor_x <= screen.right;
        // Bounds the move for very tall images: with 24 rows, the cursor on row 20 and the
        // region's bottom at 23, at most 3 + 24 = 27 lines are asked for.
        const std::uint64_t cap =
            inRegion ? std::uint64_t(screen.bottom - screen.cursor_y) + screen.rows : std::uint64_t(screen.rows);
        cursor->set = true;
        cursor->lines = std::uint32_t(std::min(lines, cap));
        cursor->column = pinCol + cols < screen.cols ? std::uint16_t(pinCol + cols) : 0;
    }
    return displayReply("OK", imageId, d);
}

}  // namespace quorrel::kitty
