#pragma once
// The kitty graphics images of one screen: storage under a byte limit with
// eviction, chunked transmissions, id assignment, placements, deletion,
// animation frames, and the command executor.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "terminal/kitty/ImageBudget.h"
#include "terminal/kitty/ImageDecode.h"
#include "terminal/kitty/ImageJob.h"
#include "terminal/kitty/ImageMedia.h"
#include "terminal/kitty/ImagePlacement.h"
#include "terminal/kitty/KittyGraphicsCommand.h"
#include "terminal/kitty/PlacementTable.h"

namespace quorrel::kitty {

// After a display the cursor goes down `lines` lines (scrolling like a line
// feed) and then to `column`.
struct CursorMove {
    bool set = false;
    std::uint32_t lines = 0;
    std::uint16_t column = 0;
};

// An image's stored size where its command tells it before any decoding:
// its declared size for raw pixels, the PNG header's for PNG.
struct KnownSize {
    std::uint32_t width = 0, height = 0;
    ImageFormat format = ImageFormat::rgba;  // as stored
    std::uint64_t bytes = 0;
};

class ImageStore {
public:
    using Placements = PartedMap<ImagePlacementKey, ImagePlacement, ImagePlacementKey::Hash>;
    static constexpr std::uint64_t kDefaultLimit = 320'000'000;
    static constexpr std::uint32_t kFirstImplicitId = 2'147'483'647;

    ImageStore() = default;
    ImageStore(ImageStore&&) = default;
    ImageStore& operator=(ImageStore&&) = default;

    // Runs one command on the screen described by `screen`; the reply to
    // send, if any. A display that moves the cursor says how in `cursor`.
    // With `jobs`, an image to inflate or decode is put there instead of
    // completed: the command then answers nothing until `finish` gets the job
    // back, run. With `ahead`, an image whose size the command tells is
    // stored and placed at once, its pixels following (see `placeAhead`);
    // without, nothing is stored before the job is back, as in one pass.
    // A command given whole lends its payload to the image rather than a copy.
    std::optional<KittyGraphicsResponse> execute(KittyGraphicsCommand&& cmd, const ImageScreen& screen = {},
                                                 CursorMove* cursor = nullptr, std::optional<ImageJob>* jobs = nullptr,
                                                 bool ahead = true) noexcept;
    std::optional<KittyGraphicsResponse> execute(const KittyGraphicsCommand& cmd, const ImageScreen& screen = {},
                                                 CursorMove* cursor = nullptr, std::optional<ImageJob>* jobs = nullptr,
                                                 bool ahead = true) noexcept;
    // Ends the command whose job ran, as `execute` would have.
    std::optional<KittyGraphicsResponse> finish(ImageJob& job, const ImageScreen& screen, CursorMove* cursor) noexcept;
    // Whether this store holds the image `job` stored ahead of its pixels, still awaiting them.
    bool awaits(const ImageJob& job) const noexcept;

    // A limit of 0 empties the store and switches the protocol off.
    void setLimit(std::uint64_t limit, PageList* pages = nullptr) noexcept;
    // Counts this store's bytes against `budget` as well as its own limit
    // (null: its own limit only). The budget outlives the store.
    void shareBudget(ImageBudget* budget) noexcept { total_bytes_.join(budget); }
    ImageBudget* budget() const noexcept { return total_bytes_.budget(); }
    // Frees at least `required` bytes, never the protected image; false when
    // not enough could be freed.
    bool evictBytes(std::uint64_t required, std::optional<std::uint32_t> protect = {},
                    PageList* pages = nullptr) noexcept;
    const KittyImage* imageByIdOrNumber(std::uint32_t id, std::uint32_t number) const noexcept;
    KittyImage* imageByIdOrNumber(std::uint32_t id, std::uint32_t number) noexcept;

    // Placements and their upkeep.
    std::optional<KittyGraphicsResponse> display(const KittyGraphicsDisplay& d, const ImageScreen& screen,
                                                 CursorMove* cursor) noexcept;
    void executeDelete(const KittyGraphicsDelete& d, const ImageScreen& screen) noexcept;
    // Erasing the whole display: visible placements go, then every image
    // left without one.
    void deleteAndPrune(const ImageScreen& screen) noexcept;
    // Drops pin placements whose rows were discarded.
    void pruneGarbagePlacements(PageList* pages) noexcept;
    // The same over several calls, each looking at about `kPruneShare` placements: a display
    // does this one, so that its cost stays the same however many placements the scrollback
    // holds. Until a round ends, placements of rows gone may still be in the table (the
    // renderer skips them, as it does between a scroll and the next prune).
    void pruneSomeGarbagePlacements(PageList* pages) noexcept;
    static constexpr std::size_t kPruneShare = 1024;
    // Before a region scroll by `shift` rows: cuts or drops placements that
    // leave the region and records where the others' pins must go.
    void adjustForScroll(PinMoveList& moves, std::int64_t shift, bool regionOnly, const ImageScreen& screen) noexcept;
    // Gives every placement's pin back to the page list (before a reset).
    void releasePins(PageList* pages) noexcept;
    // The same for a store a reset left with many placements, taking out about `share` of
    // them (charged as hidden work); true once none is left.
    bool clearSome(PageList* pages, std::size_t share) noexcept;

    // Moves the animation of every played image on; the earliest time (ms)
    // at which another frame is due, if any.
    std::optional<std::uint64_t> advanceAnimations(std::uint64_t nowMs) noexcept;

    const std::map<std::uint32_t, KittyImage>& images() const noexcept { return images_; }
    const Placements& placements() const noexcept { return placements_; }

    // The virtual placement of `imageId` that a placeholder cell names: with
    // a placement id, the one with that external id; without, external ids
    // before internal ones and the lower id first. Works on this storage's
    // map and on copies of it whose entries answer placementKey() and
    // isVirtualPlacement(); the entry found, or null.
    template <class Entries>
    static auto findVirtualPlacement(const Entries& placements, std::uint32_t imageId,
                                     std::optional<std::uint32_t> placementId) noexcept
        -> decltype(&*std::begin(placements));
    const Placements::value_type* findVirtualPlacement(std::uint32_t imageId,
                                                       std::optional<std::uint32_t> placementId) const noexcept {
        return findVirtualPlacement(placements_, imageId, placementId);
    }
    // What a placement holds besides its image (its table entry, its place in the age order
    // and in the ranks, its pin and the pin's entry in the page list), counted against the
    // limit too: a stream placing an image again and again holds at most the limit's worth
    // of placements, the oldest going first.
    static constexpr std::uint64_t kPlacementBytes = 256;
    std::size_t placementLimit() const noexcept;
    // And never more than this many, however high the limit: each is looked over by the
    // commands over placements, and freed when the terminal closes.
    static constexpr std::size_t kMaxPlacements = std::size_t(1) << 16;
    std::uint64_t totalBytes() const noexcept { return total_bytes_; }
    std::uint64_t limit() const noexcept { return limit_; }
    bool loading() const noexcept { return loading_.has_value(); }

    ImageLoadLimits load_limits;
    // While set (the output road parses): where images and frames taken out
    // of the store go, for their memory to be freed once the terminal's lock
    // is let go. Unset, they are freed at once.
    std::vector<KittyImage>* release_to = nullptr;
    // Hands every image, and the bytes of one being gathered, to
    // `release_to`, before the store is reset whole.
    void releaseImages() noexcept;
    bool dirty = false;
    std::uint64_t generation = 0;

private:
    std::optional<KittyGraphicsResponse> transmit(KittyGraphicsCommand& cmd, const ImageScreen& screen,
                                                  CursorMove* cursor) noexcept;
    std::optional<KittyGraphicsResponse> query(KittyGraphicsCommand& cmd) noexcept;
    std::optional<KittyGraphicsResponse> store(PendingImage& pending, const ImageScreen& screen,
                                               CursorMove* cursor) noexcept;
    // Evicts what storing the image would, before it is decoded: the
    // decoded pixels and the images they push out are never held at once.
    // The image's size where its command tells it (its header read once).
    std::optional<KnownSize> makeRoomBeforeDecoding(const PendingImage& pending, PageList* pages) noexcept;
    // Evicts what storing `size` bytes under `id` takes; false when the
    // image cannot fit, over the limit or with too little to evict.
    bool makeRoom(std::uint64_t size, std::uint32_t id, PageList* pages) noexcept;
    // Whether the command names a file or shared memory the job may read:
    // a medium accepted, the whole image in one command.
    bool readByJob(const KittyGraphicsCommand& cmd) const noexcept;
    // Leaves the reading of the command's file or shared memory to the job;
    // false when out of memory.
    bool readLater(ImageJob& job, KittyGraphicsCommand& cmd) noexcept;
    // An image read by its job without an id gets one now, as it would have
    // once read at once.
    void nameReadImage(ImageJob& job) noexcept;
    // Runs the job now, or hands it to `defer_to_` when it is heavy; true when handed.
    bool runOrDefer(ImageJob& job) noexcept;
    std::optional<KittyGraphicsResponse> place(ImageJob& job, const ImageScreen& screen, CursorMove* cursor) noexcept;
    // Stores `image`, counted as `size` bytes, and places it as the job's command asks; its reply.
    std::optional<KittyGraphicsResponse> keep(KittyImage&& image, std::uint64_t size, const ImageJob& job,
                                              const ImageScreen& screen, CursorMove* cursor) noexcept;
    // A deferred transmission whose size is known: its image is stored and
    // placed now, as its pixels would have it, and they follow when the job ends.
    void placeAhead(ImageJob& job, const std::optional<KnownSize>& size, const ImageScreen& screen,
                    CursorMove* cursor) noexcept;
    // Gives the image stored ahead its pixels, or takes it and its placements
    // out when the job failed; its result is dropped where the image is gone.
    std::optional<KittyGraphicsResponse> finishAhead(ImageJob& job, const ImageScreen& screen) noexcept;
    void assignId(PendingImage& pending) noexcept;
    void removeImage(std::uint32_t id) noexcept;
    // Where a removed image or frame goes to be freed; dropped here when nowhere.
    void release(KittyImage&& image) noexcept;
    void release(Pixels&& pixels) noexcept;
    // Gives up the image being gathered, its bytes released as above.
    void dropLoading() noexcept;
    void markChanged() noexcept;
    // Bytes to free before `adding` more (replacing `freeing`) fit under the
    // limit and the shared budget.
    std::uint64_t excess(std::uint64_t adding, std::uint64_t freeing) const noexcept;
    // What completing an image for this store may take.
    CompleteLimits completeLimits() const noexcept;

public:
    // A delete over more placements than `kDeleteShare`, while `carry_deletes` is set, looks
    // over them a share at a time: `deleteSome` goes on with it for about `share` placements
    // (charged as hidden work), true once it ended. The one who set the flag calls it before
    // anything else reaches the store. A delete answers nothing, so nothing waits for it.
    bool carry_deletes = false;
    bool deleting() const noexcept { return sweep_.has_value(); }
    // Whether the placement is one of an evicted image, left for its sweep (nothing to draw).
    bool evictedPlacement(const ImagePlacementKey& key) const noexcept;
    bool deleteSome(const ImageScreen& screen, std::size_t share = kDeleteShare) noexcept;
    static constexpr std::size_t kDeleteShare = 4096;
    // Whether a whole prune would look over the placements (pins went stale, or a placement
    // on a parent may have lost it since the last one).
    bool mayPrune(const PageList* pages) const noexcept;
    // With `carry_deletes` and a table larger than a share, a prune that is due is begun as a
    // carried sweep (`deleting()` from then on); true while one is under way.
    // With `orphansOnly`, only the purge of placements whose parent went, as after a removal.
    bool carryPrune(PageList* pages, bool orphansOnly = false) noexcept;
    // What looking over a placement and dropping one cost, in the work meter's units.
    static constexpr std::uint64_t kPlacementLooked = 8;
    static constexpr std::uint64_t kPlacementDropped = 512;
    // A pin placement looked at by a region scroll: its row found, and its pin put back.
    static constexpr std::uint64_t kPlacementScrolled = 64;

private:
    // Placement helpers.
    std::optional<KittyGraphicsResponse> chooseParent(const KittyGraphicsDisplay& d, std::uint32_t imageId,
                                                      PageList* pages, ImagePlacementKey& parent) noexcept;
    void removePlacement(Placements::iterator it, PageList* pages) noexcept;
    // Makes room for one more placement: the oldest go while the store holds its limit's worth.
    void dropOldestPlacements(PageList* pages) noexcept;
    void deleteImagePlacements(std::uint32_t imageId, PageList* pages) noexcept;
    void deleteImageIfUnplaced(std::uint32_t imageId) noexcept;
    void purgePlacements(bool deleteUnplaced) noexcept;
    void deleteById(std::uint32_t imageId, std::uint32_t placementId, bool deleteData, PageList* pages) noexcept;
    template <class Pred>
    void deleteWhere(Pred pred, bool deleteData, PageList* pages) noexcept;
    // A delete selector that looks over every placement: the command as it is walked (a
    // `newest` one names its image), none for the others (and for ones that take nothing).
    std::optional<KittyGraphicsDelete> deleteWalk(const KittyGraphicsDelete& d,
                                                  const ImageScreen& screen) const noexcept;
    // The cell a walking selector names, as a pin, if it names one.
    std::optional<Pin> deleteCell(const KittyGraphicsDelete& d, const ImageScreen& screen) const noexcept;
    bool deleteTakes(const KittyGraphicsDelete& d, const ImagePlacementKey& key, const ImagePlacement& p,
                     const ImageScreen& screen, const std::optional<Pin>& at) const noexcept;
    struct DeleteCounts {
        std::size_t placements = 0, images = 0;
        std::uint64_t bytes = 0;
    };
    // What a delete does once its placements went: images left without any, orphans, the mark.
    void endDelete(const KittyGraphicsDelete& d, const DeleteCounts& before) noexcept;
    void endErase(const DeleteCounts& before) noexcept;
    void deleteVisible(const ImageScreen& screen, bool deleteData) noexcept;
    void deleteFrames(const KittyGraphicsDelete& d, PageList* pages) noexcept;

    // Animation.
    std::optional<KittyGraphicsResponse> transmitFrame(KittyGraphicsCommand& cmd) noexcept;
    // Paints a completed frame in, or leaves its decoding (and the reading
    // of the `source` command's file or shared memory) to a job.
    std::optional<KittyGraphicsResponse> applyFrame(PendingImage& pending,
                                                    KittyGraphicsCommand* source = nullptr) noexcept;
    KittyGraphicsResponse paintFrame(ImageJob& job) noexcept;
    // Whether the job painted `frame` (0: a new one) of the target whole,
    // starting from `source` as the store still holds it; `rootKept`: the
    // image's own pixels are still those the job widened.
    bool paintedByJob(const ImageJob& job, const KittyImage& target, std::uint32_t frame, const Pixels* source,
                      bool rootKept) const noexcept;
    std::expected<KittyImage*, std::string_view> frameTarget(std::uint32_t imageId, std::uint32_t imageNumber,
                                                             const FrameParams& params) noexcept;
    KittyGraphicsResponse controlAnimation(const KittyGraphicsAnimation& a) noexcept;
    // Composes at once, leaves a large rectangle to a job, or ends the
    // command whose job (`done`) ran.
    std::optional<KittyGraphicsResponse> compose(const KittyGraphicsCompose& c, ImageJob* done = nullptr) noexcept;
    // The fewest bytes of a composed rectangle worth a job.
    static constexpr std::uint64_t kComposeJobBytes = 1u << 16;
    bool reserveFrameBytes(std::uint32_t imageId, std::uint64_t bytes) noexcept;

    std::map<std::uint32_t, KittyImage> images_;
    Placements placements_;
    std::optional<PendingImage> loading_;
    std::uint8_t loading_quiet_ = 0;
    StoredBytes total_bytes_;
    std::uint64_t limit_ = kDefaultLimit;
    std::uint32_t next_image_id_ = kFirstImplicitId;
    std::uint32_t next_internal_placement_id_ = 0;
    // The placements by when they were placed (ImagePlacement::placed), oldest first.
    std::map<std::uint64_t, ImagePlacementKey> placed_order_;
    // Their keys in rank order: an image's placements, its lowest-ranked first, without a walk
    // over the table.
    std::set<ImagePlacementKey> ranked_;
    std::uint64_t placements_made_ = 0;
    // Placements on a parent, and whether one may have lost its parent since the last prune.
    std::size_t parent_placements_ = 0;
    bool orphans_ = false;
    PageList* executing_pages_ = nullptr;          // while a command runs: where pins go back
    std::optional<ImageJob>* defer_to_ = nullptr;  // while a command runs: where heavy images go
    bool ahead_ = true;                            // while a command runs: whether they go ahead
    std::vector<KittyImage>* released_ = nullptr;  // while set: where removed images go, before `release_to`
    // The page list's stale marks when its placements were last pruned.
    const PageList* pruned_pages_ = nullptr;
    std::uint64_t pruned_marks_ = 0;
    // A prune made a share at a time: first the pins gone, then (when some went) the
    // placements whose parent went, pass after pass until one removes none.
    struct PruneRound {
        const PageList* pages = nullptr;
        std::uint64_t marks = 0;  // the list's stale marks when the round began
        std::size_t part = 0;     // where the pass goes on: a part of the table,
        std::size_t bucket = 0;   // a bucket of it,
        std::size_t buckets = 0;  // and the part's bucket count then (another: from its start)
        bool parents = false;     // in the passes over placements on a parent
        bool removed = false;     // the pass under way removed some
    };
    std::optional<PruneRound> prune_round_;
    struct DeleteSweep {
        KittyGraphicsDelete d;
        DeleteCounts before;
        PruneRound walk;     // where it goes on
        bool erase = false;  // the display erased: every image left without a placement goes
        bool prune = false;  // only the prune: the pins gone and the orphans
        bool pins = false;   // it looked for the pins gone
        bool walks = true;   // the selector looks over every placement (else it names them)
        // What the pass under way looks for: the pins gone, then the orphans (the prune a
        // delete begins with, when one is due), the selector's placements, then the orphans
        // they left.
        enum class Stage : std::uint8_t { pins, orphans, select, purge } stage = Stage::select;
        // Images evicted whose placements it takes (the selector then takes nothing else).
        std::vector<std::uint32_t> evicted;
        bool evicts(std::uint32_t id) const noexcept {
            return std::find(evicted.begin(), evicted.end(), id) != evicted.end();
        }
    };
    // Placements of evicted images still in the table, until their sweep takes them: they no
    // longer count against the limit.
    std::size_t evicted_placements_ = 0;
    // With `carry_deletes` and many placements, the `placed` placements of image `id`, evicted,
    // are left to a sweep; false when they are to go at once.
    bool evictPlacementsLater(std::uint32_t id, std::size_t placed, PageList* pages) noexcept;
    std::optional<DeleteSweep> sweep_;
    // Sets the sweep going from its first stage over the whole table.
    void beginSweep(DeleteSweep sweep, PageList* pages) noexcept;
    // At the end of a pass: the next one begins (true) or the sweep is over.
    bool nextSweepPass(DeleteSweep& w) noexcept;
    bool nextSweepStage(DeleteSweep& w, bool removed) noexcept;
    // What a delete whose selector names its placements does once the table is pruned.
    void deleteUnwalked(const KittyGraphicsDelete& d, PageList* pages) noexcept;
    // A pin placement whose row went, or (`parents`) a placement on a parent that went.
    bool isGarbage(const ImagePlacement& p, bool parents) const noexcept;
    // Looks over the round's part from its bucket on, about `budget` placements, and removes
    // those gone; how many it looked at.
    std::size_t pruneStep(PruneRound& round, PageList* pages, std::size_t budget) noexcept;
    // Steps until the round ends (true) or `budget` placements were looked at.
    bool prunePasses(PruneRound& round, PageList* pages, std::size_t budget) noexcept;
};

// Sends what a store drops to `to` while it lives.
class ReleasingTo {
public:
    ReleasingTo(ImageStore& store, std::vector<KittyImage>* to) noexcept : store_(store) { store_.release_to = to; }
    ~ReleasingTo() { store_.release_to = nullptr; }
    ReleasingTo(const ReleasingTo&) = delete;
    ReleasingTo& operator=(const ReleasingTo&) = delete;

private:
    ImageStore& store_;
};

inline const ImagePlacementKey& placementKey(const ImageStore::Placements::value_type& e) noexcept { return e.first; }
inline bool isVirtualPlacement(const ImageStore::Placements::value_type& e) noexcept {
    return e.second.kind == ImagePlacement::Kind::virtual_;
}

template <class Entries>
auto ImageStore::findVirtualPlacement(const Entries& placements, std::uint32_t imageId,
                                      std::optional<std::uint32_t> placementId) noexcept
    -> decltype(&*std::begin(placements)) {
    decltype(&*std::begin(placements)) best = nullptr;
    for (const auto& e : placements) {
        const ImagePlacementKey& k = placementKey(e);
        if (k.image_id != imageId || !isVirtualPlacement(e)) continue;
        if (placementId) {
            if (k.kind == PlacementIdKind::external && k.placement_id == *placementId) return &e;
            continue;
        }
        if (!best || k < placementKey(*best)) best = &e;
    }
    return best;
}

}  // namespace quorrel::kitty
