// Storing kitty graphics images and executing graphics commands.

#include "terminal/kitty/ImageStore.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <new>
#include <tuple>
#include <utility>

#include "os/Log.h"
#include "terminal/WorkMeter.h"

namespace quorrel::kitty {

namespace {

// Shared by every store of every terminal so renderers can tell changes apart.
std::atomic<std::uint64_t> g_change_counter{0};

// settle() tells success from failure by comparing the message with this text, so a reply that
// reports success has to carry it.
constexpr std::string_view kOk = "OK";

// The total is kept in this measure: removeImage() subtracts it, so the size given to keep() has
// to agree with it.
std::uint64_t byteSize(const KittyImage& image) noexcept { return image.byteSize(); }

// An id the terminal chose itself was never the program's: what answers it carries no ids,
// so it is logged and never written.
KittyGraphicsResponse reply(std::string_view message, const PendingImage& p) noexcept {
    // With both ids 0, settle() logs an error and then drops the reply.
    if (p.implicit_id) return {message, 0, 0, 0, 0};
    return {message, p.image_id, p.image_number, p.placement_id, 0};
}

// The ids a job's reply carries.
PendingImage idsOf(const ImageJob& job) noexcept {
    PendingImage ids{job.image_id, job.image_number, job.placement_id};
    ids.implicit_id = job.implicit_id;
    return ids;
}

// For failures met before there is a pending image: the ids are those the command brought.
KittyGraphicsResponse reply(std::string_view message, const KittyGraphicsTransmission& t) noexcept {
    return {message, t.image_id, t.image_number, t.placement_id, 0};
}

std::pair<std::uint32_t, std::uint32_t> idPair(const KittyGraphicsCommand& cmd) noexcept {
    using A = KittyGraphicsAction;
    switch (cmd.action) {
    case A::query:
    case A::transmit:
    case A::transmit_and_display:
    case A::transmit_animation_frame: return {cmd.transmission.image_id, cmd.transmission.image_number};
    case A::display: return {cmd.display.image_id, cmd.display.image_number};
    case A::delete_: return {cmd.delete_.image_id, cmd.delete_.image_number};
    case A::control_animation: return {cmd.animation.image_id, cmd.animation.image_number};
    case A::compose_animation: return {cmd.compose.image_id, cmd.compose.image_number};
    }
    return {0, 0};
}

// A query's answer once its image was completed; the image goes at once.
KittyGraphicsResponse answer(const ImageJob& job) noexcept {
    const PendingImage ids = idsOf(job);
    return reply(job.result ? kOk : responseText(job.result.error()), ids);
}

// Every reply is logged when it is an error, then sent as the quiet level allows.
std::optional<KittyGraphicsResponse> settle(std::optional<KittyGraphicsResponse> resp, std::uint8_t quiet) noexcept {
    // The order matters: errors are logged before the quiet level is looked at, so they reach the
    // log even when the program asked for silence. Level 1 holds back successes, level 2
    // everything, and a reply without an id or number has nobody to go to.
    if (!resp) return std::nullopt;
    const bool ok = resp->message == kOk;
    if (!ok)
        log::emit(log::Scope::kitty_gfx, log::Level::warning, "erroneous kitty graphics response: ", resp->message);
    if (quiet == 2 || (quiet == 1 && ok)) return std::nullopt;
    if (resp->image_id == 0 && resp->image_number == 0) return std::nullopt;
    return resp;
}

}  // namespace

// How many bytes must go before `adding` fits, given that `freeing` leaves anyway. With a total of
// 90, a limit of 100, 30 coming and 10 going, 110 is 10 too many. The larger of the store's own
// and the shared budget's excess is returned, as both have to be met. `freeing` must be part of
// the total, or the subtraction wraps.
std::uint64_t ImageStore::excess(std::uint64_t adding, std::uint64_t freeing) const noexcept {
    const std::uint64_t after = total_bytes_ - freeing + adding;
    const std::uint64_t own = after > limit_ ? after - limit_ : 0;
    const ImageBudget* shared = budget();
    return shared ? std::max(own, shared->excess(adding, freeing)) : own;
}

// An image may be no larger than the tighter of the two limits; without a shared budget there is
// no meter to charge.
CompleteLimits ImageStore::completeLimits() const noexcept {
    const ImageBudget* shared = budget();
    return {std::min(limit_, shared ? shared->limit : limit_), shared ? shared->work : nullptr};
}

void ImageStore::markChanged() noexcept {
    dirty = true;
    // fetch_add gives the value before the addition, hence the + 1. Relaxed order is enough,
    // because the number only has to differ between changes and orders no other memory.
    generation = g_change_counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

KittyImage* ImageStore::imageByIdOrNumber(std::uint32_t id, std::uint32_t number) noexcept {
    return const_cast<KittyImage*>(std::as_const(*this).imageByIdOrNumber(id, number));
}

// An id names one image, but several may carry the same number: then the one with the highest
// generation is meant, which takes a look at every image. An id other than 0 wins, and the number
// is not tried when that id is unknown.
const KittyImage* ImageStore::imageByIdOrNumber(std::uint32_t id, std::uint32_t number) const noexcept {
    if (id != 0) {
        const auto it = images_.find(id);
        return it == images_.end() ? nullptr : &it->second;
    }
    const KittyImage* best = nullptr;
    for (const auto& [_, image] : images_) {
        if (image.image_number == number && (!best || image.generation > best->generation)) best = &image;
    }
    return best;
}

// Leaves the placements of the image in the table; callers deal with those themselves. The size is
// subtracted before release() may move the pixels away, while byteSize() still gives what was
// counted.
void ImageStore::removeImage(std::uint32_t id) noexcept {
    const auto it = images_.find(id);
    if (it == images_.end()) return;
    total_bytes_ -= byteSize(it->second);
    release(std::move(it->second));
    images_.erase(it);
}

// Passes the image to a list so that its memory is freed later by the list's owner. The running
// command's list comes first, then the standing one; with neither, or with no bytes to free, the
// image stays with the caller.
void ImageStore::release(KittyImage&& image) noexcept {
    std::vector<KittyImage>* to = released_ ? released_ : release_to;
    if (!to || image.byteSize() == 0) return;
    try {
        to->push_back(std::move(image));
    } catch (const std::bad_alloc&) {
        // Freed here, then.
    }
}

void ImageStore::releaseImages() noexcept {
    while (!images_.empty()) removeImage(images_.begin()->first);
    dropLoading();
}

void ImageStore::dropLoading() noexcept {
    // The chunks gathered so far take the same way out as a stored image's pixels, rather than
    // being freed by the reset.
    if (Pixels gathered; loading_ && gathered.assign(std::move(loading_->data))) release(std::move(gathered));
    loading_.reset();
}

// Removes images one at a time until `required` bytes are freed, leaving out `protect`. False
// means that too little could be freed; what was removed by then stays removed.
bool ImageStore::evictBytes(std::uint64_t required, std::optional<std::uint32_t> protect, PageList* pages) noexcept {
    std::uint64_t freed = 0;
    bool removed = false;
    while (freed < required) {
        // Images without placements go first, those marked with N before the
        // others, then the least recently stored.
        const KittyImage* victim = nullptr;
        // The lowest key goes first. Its first part is 0 for an unplaced image marked N, 1 for an
        // unplaced one without, 2 for a placed one marked N and 3 for a placed one without;
        // generation and then id settle ties.
        const auto key = [](const KittyImage& i) {
            return std::tuple((i.placement_count > 0 ? 2 : 0) + (i.n_flag ? 0 : 1), i.generation, i.image_id);
        };
        for (const auto& [id, image] : images_) {
            if (protect && id == *protect) continue;
            if (!victim || key(image) < key(*victim)) victim = &image;
        }
        if (!victim) break;
        // Both are copied because the victim is erased below while they are still needed.
        const std::uint32_t id = victim->image_id;
        const std::uint64_t size = byteSize(*victim);
        if (!evictPlacementsLater(id, victim->placement_count, pages)) deleteImagePlacements(id, pages);
        log::emit(log::Scope::kitty_gfx, log::Level::info, "evicting image id=", id, " bytes=", size);
        removeImage(id);
        freed += size;
        removed = true;
    }
    if (removed) {
        // The orphans of placements left to a sweep go with them.
        if (!sweep_ || sweep_->evicted.empty()) purgePlacements(false);
        markChanged();
    }
    return freed >= required;
}

// Leaves the placements of an evicted image to a sweep that runs in shares. False tells the caller
// to delete them itself at once, as for an image without placements or a table small enough for a
// single share.
bool ImageStore::evictPlacementsLater(std::uint32_t id, std::size_t placed, PageList* pages) noexcept {
    if (placed == 0 || !carry_deletes || placements_.size() <= kDeleteShare) return false;
    // Another image of this eviction joins its sweep, not yet begun.
    const bool joins = sweep_ && !sweep_->evicted.empty() && sweep_->walk.part == 0 && sweep_->walk.bucket == 0;
    // A sweep that has begun may already have passed placements of this image and would leave them
    // behind, so an id can join only while the walk stands at its first bucket.
    if (sweep_ && !joins) return false;
    try {
        if (joins) {
            sweep_->evicted.push_back(id);
        } else {
            // The counts are taken now, before the caller removes the image, and so describe the
            // store as it was before the eviction.
            DeleteSweep sweep{{}, {placements_.size(), images_.size(), total_bytes_}};
            sweep.evicted.push_back(id);
            sweep.walk = PruneRound{pages, pages ? pages->stale_marks : 0};
            sweep_ = std::move(sweep);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    evicted_placements_ += placed;
    return true;
}

// Placements stay in the table without a pin. Clearing the pointer keeps a pin from being
// untracked a second time when its placement is removed.
void ImageStore::releasePins(PageList* pages) noexcept {
    for (auto& [_, p] : placements_) {
        if (p.pin && pages) pages->untrackPin(p.pin);
        p.pin = nullptr;
    }
}

// Removes at most `share` placements and tells whether the table is empty, so a caller can repeat
// it until it returns true.
bool ImageStore::clearSome(PageList* pages, std::size_t share) noexcept {
    std::size_t dropped = 0;
    for (; dropped < share && !placements_.empty(); ++dropped) removePlacement(placements_.begin(), pages);
    probeWork += dropped * kPlacementDropped;
    return placements_.empty();
}

void ImageStore::setLimit(std::uint64_t limit, PageList* pages) noexcept {
    if (limit == 0) {
        // Pins are given back before the store is overwritten below; afterwards nothing here would
        // know them, and the page list would go on tracking them.
        releasePins(pages);
        releaseImages();  // to `release_to` when set, not freed here
        // The assignment below replaces the whole store, so the load limits and the shared budget
        // are taken out first and put back after it. The limit and the change mark are set after
        // it for the same reason.
        ImageLoadLimits keep = std::move(load_limits);
        ImageBudget* shared = budget();
        *this = ImageStore{};
        shareBudget(shared);
        load_limits = std::move(keep);
        limit_ = 0;
        markChanged();
        return;
    }
    if (limit < total_bytes_) {
        // With 300 bytes stored and a new limit of 200, 100 have to go. The new limit is taken on
        // even when the eviction falls short.
        const std::uint64_t evicting = total_bytes_ - limit;
        log::emit(log::Scope::kitty_gfx, log::Level::info, "evicting images to lower limit, evicting=", evicting);
        if (!evictBytes(evicting, std::nullopt, pages))
            log::emit(log::Scope::kitty_gfx, log::Level::warning, "failed to evict enough images for required bytes");
    }
    limit_ = limit;
}

void ImageStore::assignId(PendingImage& p) noexcept {
    // One try more than there are images is enough to find a free id: with 1, 2 and 3 taken, the
    // search from 1 stops at 4 within its 4 tries.
    const std::size_t tries = images_.size() + 1;
    if (p.image_number != 0) {
        std::uint32_t id = 1;
        for (std::size_t i = 0; i < tries && images_.contains(id); ++i) ++id;
        p.image_id = id;
        return;
    }
    // Without a number, ids are counted on from the last one given instead of reusing the lowest.
    // The counter may wrap to 0, which means no id and is therefore stepped over.
    std::uint32_t id = next_image_id_;
    for (std::size_t i = 0; i < tries && (id == 0 || images_.contains(id)); ++i) ++id;
    if (id == 0) id = 1;
    next_image_id_ = id + 1;
    p.image_id = id;
    p.implicit_id = true;
}

// True when the data has to be fetched from elsewhere, by an allowed medium and in one piece; then
// the reading is left to the job. Other transmissions go through loadPending() at once.
bool ImageStore::readByJob(const KittyGraphicsCommand& cmd) const noexcept {
    const auto& t = cmd.transmission;
    return t.medium != Medium::direct && mediumAllowed(t, load_limits) && !t.more_chunks;
}

bool ImageStore::readLater(ImageJob& job, KittyGraphicsCommand& cmd) noexcept {
    try {
        // The copy that can fail comes before the move, so that on false the command is still
        // whole and the caller can answer with its ids.
        job.load_limits = load_limits;
    } catch (const std::bad_alloc&) {
        return false;
    }
    job.source = std::move(cmd);
    return true;
}

// An image read by its job gets its id only now, when it is about to be stored, so the id is
// checked against the images present at this moment. The job needs it for the reply and the result
// for the table, so both are written.
void ImageStore::nameReadImage(ImageJob& job) noexcept {
    if (!job.read || job.image_id != 0) return;
    PendingImage ids{0, job.image_number, job.placement_id};
    assignId(ids);
    job.image_id = ids.image_id;
    job.implicit_id = ids.implicit_id;
    if (job.result) {
        job.result->image_id = ids.image_id;
        job.result->implicit_id = ids.implicit_id;
    }
}

// On true the job has been moved to where the caller of execute() will find it, and `job` must not
// be used for a result. On false it ran here and its result is set. Without a place to defer to,
// even a heavy job runs at once.
bool ImageStore::runOrDefer(ImageJob& job) noexcept {
    if (defer_to_ && job.heavy()) {
        // Nothing outside the lock may charge a meter it shares.
        job.limits.work = nullptr;
        *defer_to_ = std::move(job);
        return true;
    }
    job.run();
    return false;
}

namespace {

// The PNG header is inflated first when the PNG comes compressed.
std::optional<KnownSize> knownSize(const PendingImage& p) noexcept {
    KnownSize k{p.width, p.height, p.format, 0};
    if (p.format == ImageFormat::png) {
        static constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
        // The signature, the IHDR chunk's length and type, then its width and height.
        constexpr std::size_t headBytes = 24;
        // Declared out here because `head` may point into it until the end of the function.
        std::vector<std::uint8_t> inflated;
        std::span<const std::uint8_t> head = p.data;
        if (p.compression) head = inflated = inflatedHead(p.data, headBytes);
        if (head.size() < headBytes || !std::equal(signature, signature + 8, head.begin())) return std::nullopt;
        // PNG numbers have their highest byte first: 00 00 01 02 is 258. The width stands at 16,
        // after 8 bytes of signature and 4 each of chunk length and type, and the height at 20.
        const auto be32 = [&](std::size_t at) {
            return std::uint32_t(head[at]) << 24 | std::uint32_t(head[at + 1]) << 16 |
                   std::uint32_t(head[at + 2]) << 8 | head[at + 3];
        };
        k.width = be32(16), k.height = be32(20);
        // A PNG is counted as decoded to four bytes a pixel whatever it holds: 100 by 50 takes
        // 20000 bytes.
        k.format = ImageFormat::rgba;
    }
    // Past the largest side the decoding refuses the image, and the product could wrap.
    if (k.width == 0 || k.height == 0 || k.width > kMaxDimension || k.height > kMaxDimension) return std::nullopt;
    k.bytes = std::uint64_t(k.width) * k.height * bytesPerPixel(k.format);
    return k;
}

}  // namespace

bool ImageStore::makeRoom(std::uint64_t size, std::uint32_t id, PageList* pages) noexcept {
    // An image larger than a whole limit would not fit even in an empty store, so it is refused
    // before anything is evicted for it.
    if (size > limit_ || (budget() && size > budget()->limit)) return false;
    const auto same = images_.find(id);
    // An image under the same id is about to be replaced, so its bytes count as freed. It is also
    // protected below, since evicting it would count them twice. With a limit of 100, a total of
    // 80, 30 replaced and 60 coming, 80 - 30 + 60 = 110 and 10 more must go.
    const std::uint64_t replaced = same == images_.end() ? 0 : byteSize(same->second);
    // Never underflows: replaced is part of the total.
    if (const std::uint64_t needed = excess(size, replaced); needed > 0) {
        log::emit(log::Scope::kitty_gfx, log::Level::info, "evicting images to make space for ", needed, " bytes");
        if (!evictBytes(needed, id, pages)) {
            log::emit(log::Scope::kitty_gfx, log::Level::warning, "failed to evict enough images for required bytes");
            return false;
        }
    }
    return true;
}

std::optional<KnownSize> ImageStore::makeRoomBeforeDecoding(const PendingImage& pending, PageList* pages) noexcept {
    // Too large an image is refused by its decoding, before it takes memory.
    const auto size = knownSize(pending);
    // Room is made early so that old pixels leave before the decoded ones arrive. The outcome is
    // ignored, because place() asks again with the real size and refuses there.
    if (size) (void)makeRoom(size->bytes, pending.image_id, pages);
    return size;
}

std::optional<KittyGraphicsResponse> ImageStore::store(PendingImage& pending, const ImageScreen& screen,
                                                       CursorMove* cursor) noexcept {
    const auto size = makeRoomBeforeDecoding(pending, screen.pages);
    // The pending image moves into the job, which is why its size was taken beforehand. A deferred
    // job is answered by finish(), not here.
    ImageJob job = ImageJob::of(ImageJob::Kind::store, std::move(pending), completeLimits());
    if (!runOrDefer(job)) return place(job, screen, cursor);
    if (ahead_) placeAhead(**defer_to_, size, screen, cursor);
    return std::nullopt;
}

std::optional<KittyGraphicsResponse> ImageStore::place(ImageJob& job, const ImageScreen& screen,
                                                       CursorMove* cursor) noexcept {
    // Comes first, so that the ids copied below, and a failure's reply, already include an id
    // assigned just now.
    nameReadImage(job);
    const PendingImage ids = idsOf(job);
    auto& image = job.result;
    if (!image) return reply(responseText(image.error()), ids);
    const std::uint64_t size = byteSize(*image);
    if (!makeRoom(size, image->image_id, screen.pages)) return reply(responseText(LoadError::OutOfMemory), ids);
    return keep(std::move(*image), size, job, screen, cursor);
}

// Puts the image into the table, displays it if asked, and gives the reply. The caller must have
// made room for `size`; nothing here checks the limit.
std::optional<KittyGraphicsResponse> ImageStore::keep(KittyImage&& image, std::uint64_t size, const ImageJob& job,
                                                      const ImageScreen& screen, CursorMove* cursor) noexcept {
    const PendingImage ids = idsOf(job);
    const std::uint32_t id = image.image_id;
    // The old image goes with its placements and those hanging on them, so none of them shows the
    // new picture.
    if (images_.contains(id)) {
        deleteImagePlacements(id, screen.pages);
        purgePlacements(false);
        removeImage(id);
    }
    try {
        // This is the step that may run out of memory. It comes before the total is raised, so a
        // failure leaves the count right.
        auto& stored = images_[id];
        stored = std::move(image);
        stored.placement_count = 0;
        total_bytes_ += size;
        markChanged();
        stored.generation = generation;
        // `stored` marks this very act of storing. The generation may be renewed later, as when
        // awaited pixels arrive, but awaits() compares `stored` and still recognises the image.
        stored.stored = generation;
    } catch (const std::bad_alloc&) {
        return reply(responseText(LoadError::OutOfMemory), ids);
    }
    std::optional<KittyGraphicsResponse> resp = reply(kOk, ids);
    if (job.display) {
        KittyGraphicsDisplay d = *job.display;
        // The id picks out exactly this image, and the number is cleared so that the display goes
        // by the id alone.
        d.image_id = id;
        d.image_number = 0;
        resp = display(d, screen, cursor);
        if (resp) {
            resp->image_id = id;
            resp->image_number = ids.image_number;  // the client's number comes back as with a=t
        }
    }
    if (job.implicit_id) return std::nullopt;
    return resp;
}

namespace {

// Whether the display of `job` would move the cursor: a pin placement without C=1.
bool movesCursor(const ImageJob& job) noexcept {
    const auto& d = job.display;
    return d && !d->cursor_stays && !d->virtual_ && d->parent_id == 0;
}

// Whether the job may still refuse an image of `size`: raw pixels sent as they are can be
// counted now, inflated or decoded ones only once the job ran.
bool mayBeRefused(const ImageJob& job, const KnownSize& size) noexcept {
    // At four bytes a pixel, 10 by 10 needs 400 bytes: exactly 400 raw bytes can be counted on,
    // 399 cannot.
    const PendingImage& p = job.pending;
    return p.compression || p.format == ImageFormat::png || p.data.size() != size.bytes;
}

}  // namespace

// Stores and displays an image that has its size but no pixels yet, so the commands after it can
// go on while the job runs. finishAhead() fills in the pixels or takes it all back. Each early
// return leaves `job.ahead` unset, and finish() then places the image in the ordinary way.
void ImageStore::placeAhead(ImageJob& job, const std::optional<KnownSize>& size, const ImageScreen& screen,
                            CursorMove* cursor) noexcept {
    if (job.kind != ImageJob::Kind::store || job.source) return;
    const PendingImage& p = job.pending;
    // Where the decoding would refuse the image, it does so as ever.
    if (!size || size->bytes > job.limits.keep_bytes) return;
    // A refused image moves nothing, and what follows it must find the cursor where one pass
    // leaves it: an image whose display moves the cursor goes ahead only when it cannot be
    // refused. Otherwise the stream waits for its job, as it does without going ahead.
    if (movesCursor(job) && mayBeRefused(job, *size)) return;
    if (!makeRoom(size->bytes, p.image_id, screen.pages)) return;
    // A refusal takes the placement back, and the number it took with it.
    job.ahead_placement_id = next_internal_placement_id_;
    KittyImage header{p.image_id, p.image_number, size->width, size->height, size->format, p.n_flag, p.implicit_id};
    // A count other than 0 marks the image as still waiting for its pixels; awaits() and
    // finishAhead() go by it.
    header.awaited_bytes = size->bytes;
    job.ahead_reply = keep(std::move(header), size->bytes, job, screen, cursor);
    // keep() may have failed, so the job counts as ahead only if the waiting image is really in
    // the table.
    const auto it = images_.find(p.image_id);
    job.ahead = it != images_.end() && it->second.awaited_bytes != 0;
    if (job.ahead) job.ahead_stored = it->second.stored;
}

// The id alone would not do: an image deleted and sent again under the same id has another
// `stored` value, and this job's pixels do not belong to it.
bool ImageStore::awaits(const ImageJob& job) const noexcept {
    const auto it = images_.find(job.image_id);
    return job.ahead && it != images_.end() && it->second.stored == job.ahead_stored && it->second.awaited_bytes != 0;
}

std::optional<KittyGraphicsResponse> ImageStore::finishAhead(ImageJob& job, const ImageScreen& screen) noexcept {
    const PendingImage ids = idsOf(job);
    auto& image = job.result;
    const bool here = awaits(job);
    if (image && here) {
        KittyImage& stored = images_.find(job.image_id)->second;
        // The placements were laid out by the size read from the header, so pixels of another size
        // are turned into an error and the image is taken back below.
        if (image->width == stored.width && image->height == stored.height) {
            // Taken off with the old measure and added again with the new one, because replacing
            // the pixels and the awaited count changes what byteSize() gives.
            total_bytes_ -= byteSize(stored);
            stored.data = std::move(image->data);
            stored.format = image->format;
            stored.awaited_bytes = 0;
            total_bytes_ += byteSize(stored);
            markChanged();
            stored.generation = generation;
            return job.ahead_reply;
        }
        image = std::unexpected(LoadError::InvalidData);
    }
    // Deleted, replaced or reset meanwhile: the command had answered before that.
    if (image || !here) return image ? job.ahead_reply : reply(responseText(image.error()), ids);
    // The failure is undone in the order placements, then those hanging on them, then the image,
    // as when an image is replaced.
    deleteImagePlacements(job.image_id, screen.pages);
    purgePlacements(false);
    removeImage(job.image_id);
    // Nothing was placed on this store since: graphics commands waited for the job.
    next_internal_placement_id_ = job.ahead_placement_id;
    markChanged();
    return reply(responseText(image.error()), ids);
}

std::optional<KittyGraphicsResponse> ImageStore::transmit(KittyGraphicsCommand& cmd, const ImageScreen& screen,
                                                          CursorMove* cursor) noexcept {
    // With a load open, this command is its next chunk: only its data and whether more follows
    // count, while ids, size and display come from the first chunk.
    if (loading_) {
        if (loading_->frame_params) {
            executing_pages_ = screen.pages;
            auto resp = transmitFrame(cmd);
            executing_pages_ = nullptr;
            return resp;
        }
        auto& p = *loading_;
        // Compared by subtraction, so that two large sizes cannot wrap when added.
        if (cmd.data.size() > kMaxImageData - p.data.size()) {
            log::emit(log::Scope::kitty_gfx, log::Level::warning, "image data too large max_size=", kMaxImageData);
            return reply(responseText(LoadError::InvalidData), p);
        }
        try {
            p.data.insert(p.data.end(), cmd.data.begin(), cmd.data.end());
        } catch (const std::bad_alloc&) {
            return reply(responseText(LoadError::OutOfMemory), p);
        }
        if (cmd.transmission.more_chunks) return std::nullopt;
        // The load is closed before the image is stored, so the next transmission starts afresh
        // even if storing fails.
        PendingImage pending = std::move(p);
        loading_.reset();
        return store(pending, screen, cursor);
    }
    // Sending to an id in use deletes the old image before the new data is looked at, so it is
    // gone even if the new one is refused. Later chunks return above and do not come here.
    if (cmd.transmission.image_id != 0) {
        deleteById(cmd.transmission.image_id, 0, true, screen.pages);
        purgePlacements(true);
    }
    if (readByJob(cmd)) {
        PendingImage header = pendingHeader(cmd.transmission);
        // Copied now, as readLater() moves the command into the job.
        if (cmd.action == KittyGraphicsAction::transmit_and_display) header.display = cmd.display;
        (void)makeRoomBeforeDecoding(header, screen.pages);
        ImageJob job = ImageJob::of(ImageJob::Kind::store, std::move(header), completeLimits());
        if (!readLater(job, cmd)) return reply(responseText(LoadError::OutOfMemory), cmd.transmission);
        if (runOrDefer(job)) return std::nullopt;
        return place(job, screen, cursor);
    }
    auto pending = loadPending(std::move(cmd), load_limits);
    if (!pending) return reply(responseText(pending.error()), cmd.transmission);
    if (cmd.action == KittyGraphicsAction::transmit_and_display) pending->display = cmd.display;
    // Assigned with the first chunk, so the id is already fixed while the others arrive.
    if (pending->image_id == 0) assignId(*pending);
    if (cmd.transmission.more_chunks) {
        loading_ = std::move(*pending);
        return std::nullopt;
    }
    return store(*pending, screen, cursor);
}

std::optional<KittyGraphicsResponse> ImageStore::query(KittyGraphicsCommand& cmd) noexcept {
    if (cmd.transmission.image_id == 0) return KittyGraphicsResponse{"EINVAL: image ID required"};
    // Nothing is kept for a query, so its image is held to the general maximum instead of this
    // store's limit, and no room is made for it.
    const CompleteLimits limits{kMaxImageData, completeLimits().work};
    ImageJob job;
    if (readByJob(cmd)) {
        job = ImageJob::of(ImageJob::Kind::query, pendingHeader(cmd.transmission), limits);
        if (!readLater(job, cmd)) return reply(responseText(LoadError::OutOfMemory), cmd.transmission);
    } else {
        auto pending = loadPending(std::move(cmd), load_limits);
        if (!pending) return reply(responseText(pending.error()), cmd.transmission);
        job = ImageJob::of(ImageJob::Kind::query, std::move(*pending), limits);
    }
    if (runOrDefer(job)) return std::nullopt;
    return answer(job);
}

std::optional<KittyGraphicsResponse> ImageStore::execute(const KittyGraphicsCommand& cmd, const ImageScreen& screen,
                                                         CursorMove* cursor, std::optional<ImageJob>* jobs,
                                                         bool ahead) noexcept {
    // Checked before the copy, which may hold a large payload and would be made for nothing.
    if (limit_ == 0) return std::nullopt;
    std::optional<KittyGraphicsCommand> copy;
    try {
        copy = cmd;
    } catch (const std::bad_alloc&) {
        return settle(
            KittyGraphicsResponse{responseText(LoadError::OutOfMemory), idPair(cmd).first, idPair(cmd).second, 0, 0},
            cmd.quiet);
    }
    return execute(std::move(*copy), screen, cursor, jobs, ahead);
}

std::optional<KittyGraphicsResponse> ImageStore::execute(KittyGraphicsCommand&& cmd, const ImageScreen& screen,
                                                         CursorMove* cursor, std::optional<ImageJob>* jobs,
                                                         bool ahead) noexcept {
    if (limit_ == 0) return std::nullopt;
    // A delete still looking over the placements ends first (its owner resumes it before
    // anything else; this is for one that did not).
    while (!deleteSome(screen, std::numeric_limits<std::size_t>::max())) {}
    // A job not yet handed back keeps its place: this command works at once.
    if (jobs && *jobs) jobs = nullptr;
    ahead_ = ahead;
    // Images a deferred command removes are freed with its job.
    std::vector<KittyImage> released;
    // The standing list is preferred; otherwise a command that may be deferred gathers its images
    // in the local vector, and one that may not frees them on the spot.
    released_ = release_to ? release_to : jobs ? &released : nullptr;
    using A = KittyGraphicsAction;
    // Taken out now, like the ids below, because some of the calls move the command away.
    std::uint8_t quiet = cmd.quiet;
    std::optional<KittyGraphicsResponse> resp;
    const auto [id, number] = idPair(cmd);
    if (id != 0 && number != 0) {
        const std::uint32_t placement = cmd.action == A::delete_   ? cmd.delete_.placement_id
                                        : cmd.action == A::display ? cmd.display.placement_id
                                                                   : cmd.transmission.placement_id;
        resp = KittyGraphicsResponse{"EINVAL: image ID and number are mutually exclusive", id, number, placement, 0};
    } else {
        switch (cmd.action) {
        case A::delete_:
            dropLoading();
            executeDelete(cmd.delete_, screen);
            resp = KittyGraphicsResponse{kOk};
            break;
        case A::transmit:
        case A::transmit_and_display:
        case A::transmit_animation_frame:
            // A chunk that names no quiet level takes over the load's: after a first chunk with 2,
            // one with 0 is handled as 2. A chunk that does name one sets it for those that
            // follow.
            if (loading_) {
                if (quiet != 0) loading_quiet_ = quiet;
                else quiet = loading_quiet_;
            } else {
                loading_quiet_ = quiet;
            }
            // A frame's chunk continuing a plain transmission belongs to it.
            if (cmd.action == A::transmit_animation_frame && !(loading_ && !loading_->frame_params)) {
                // Both pointers belong to the caller and are set only around the call, then
                // cleared, so that nothing uses them after this command.
                executing_pages_ = screen.pages;
                defer_to_ = jobs;
                resp = transmitFrame(cmd);
                defer_to_ = nullptr;
                executing_pages_ = nullptr;
            } else {
                defer_to_ = jobs;
                resp = transmit(cmd, screen, cursor);
                defer_to_ = nullptr;
            }
            break;
        case A::query:
            defer_to_ = jobs;
            resp = query(cmd);
            defer_to_ = nullptr;
            break;
        case A::display: resp = display(cmd.display, screen, cursor); break;
        case A::control_animation: resp = controlAnimation(cmd.animation); break;
        case A::compose_animation:
            executing_pages_ = screen.pages;
            defer_to_ = jobs;
            resp = compose(cmd.compose);
            defer_to_ = nullptr;
            executing_pages_ = nullptr;
            break;
        }
    }
    // Cleared before returning, since it may point to the local vector.
    released_ = nullptr;
    // A place filled before this command was set aside above, so a job found here is this
    // command's own. It takes along the quiet level, by which finish() settles the reply.
    if (jobs && *jobs) {
        (*jobs)->quiet = quiet;
        (*jobs)->released = std::move(released);
        return std::nullopt;
    }
    return settle(resp, quiet);
}

std::optional<KittyGraphicsResponse> ImageStore::finish(ImageJob& job, const ImageScreen& screen,
                                                        CursorMove* cursor) noexcept {
    // Switched off while the job ran: the protocol is silent, as it is for every command then.
    if (limit_ == 0) return std::nullopt;
    // A query stored nothing, so its answer needs neither the pages nor the table.
    if (job.kind == ImageJob::Kind::query) return settle(answer(job), job.quiet);
    // Images removed from here on join those the command already gave the job, and are freed with
    // it.
    released_ = &job.released;
    std::optional<KittyGraphicsResponse> resp;
    if (job.kind == ImageJob::Kind::frame || job.kind == ImageJob::Kind::compose) {
        executing_pages_ = screen.pages;
        if (job.kind == ImageJob::Kind::frame) resp = paintFrame(job);
        else resp = compose(*job.compose, &job);
        executing_pages_ = nullptr;
    } else if (job.ahead) {
        // No cursor is passed on: the display already ran, and moved it if it had to, when the
        // image was placed ahead.
        resp = finishAhead(job, screen);
    } else {
        resp = place(job, screen, cursor);
    }
    released_ = nullptr;
    return settle(resp, job.quiet);
}

}  // namespace quorrel::kitty
