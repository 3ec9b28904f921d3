// Pruning the placements whose rows the page list discarded, all at once or a
// share of the table at a time.

#include <limits>
#include <utility>

#include "terminal/WorkMeter.h"
#include "terminal/kitty/ImageStore.h"

namespace quorrel::kitty {

bool ImageStore::isGarbage(const ImagePlacement& p, bool parents) const noexcept {
    if (parents) return p.kind == ImagePlacement::Kind::parent && !placements_.contains(p.parent);
    return p.kind == ImagePlacement::Kind::pin && p.pin && p.pin->stale;
}

std::size_t ImageStore::pruneStep(PruneRound& r, PageList* pages, std::size_t budget) noexcept {
    const std::size_t buckets = placements_.partBucketCount(r.part);
    if (buckets != r.buckets) {
        r.buckets = buckets;
        r.bucket = 0;
    }
    std::size_t looked = 0, dropped = 0;
    for (; r.bucket < buckets && looked < budget; ++r.bucket) {
        for (auto it = placements_.partBegin(r.part, r.bucket), end = placements_.partEnd(r.part, r.bucket);
             it != end;) {
            const auto at = it++;  // erasing it leaves the others where they are
            ++looked;
            if (!isGarbage(at->second, r.parents)) continue;
            removePlacement(placements_.find(at->first), r.parents ? nullptr : pages);
            ++dropped;
        }
    }
    if (r.bucket == buckets) {
        ++r.part;
        r.bucket = r.buckets = 0;
    }
    r.removed = r.removed || dropped != 0;
    // Charged as hidden work: the command that asked for it is charged the same however many.
    probeWork += looked * kPlacementLooked + dropped * kPlacementDropped;
    return looked;
}

bool ImageStore::prunePasses(PruneRound& r, PageList* pages, std::size_t budget) noexcept {
    for (std::size_t looked = 0; looked < budget;) {
        if (r.part == Placements::partCount) {
            // A pass ended: the orphans' passes follow one that removed pins, and go on while
            // one removes an orphan (its own children may be left).
            if (!r.removed) return true;
            r.parents = true;
            r.part = 0;
            r.removed = false;
        }
        looked += pruneStep(r, pages, budget - looked);
    }
    return false;
}

void ImageStore::pruneGarbagePlacements(PageList* pages) noexcept {
    // Every display prunes: look at the placements only when some pin went
    // stale since they were last looked at, so that placing costs the same
    // however many placements there are.
    if (pages && pages == pruned_pages_ && pages->stale_marks == pruned_marks_ && !orphans_) return;
    PruneRound whole{pages, pages ? pages->stale_marks : 0};
    whole.removed = std::exchange(orphans_, false);  // the orphans' passes follow the pins'
    if (pages) {
        pruned_pages_ = pages;
        pruned_marks_ = whole.marks;
    }
    const std::size_t before = placements_.size();
    prunePasses(whole, pages, std::numeric_limits<std::size_t>::max());
    prune_round_.reset();  // every placement looked at
    if (placements_.size() != before) markChanged();
}

void ImageStore::pruneSomeGarbagePlacements(PageList* pages) noexcept {
    if (!pages) return pruneGarbagePlacements(pages);
    if (!prune_round_ || prune_round_->pages != pages) {
        const bool stale = pages != pruned_pages_ || pages->stale_marks != pruned_marks_;
        if (!stale && !orphans_) return;
        prune_round_ = PruneRound{pages, pages->stale_marks};
        // Only orphans to look for: their passes at once; else after the pins'.
        prune_round_->parents = !stale;
        prune_round_->removed = stale && orphans_;
        orphans_ = false;
    }
    const std::size_t before = placements_.size();
    if (prunePasses(*prune_round_, pages, kPruneShare)) {
        pruned_pages_ = pages;
        pruned_marks_ = prune_round_->marks;
        prune_round_.reset();
    }
    if (placements_.size() != before) markChanged();
}

}  // namespace quorrel::kitty
