// Animation frames of stored images: adding and painting frames (a=f),
// playback control (a=a), composition (a=c), frame deletion and playback.

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "os/Log.h"
#include "terminal/kitty/ImageStore.h"

namespace quorrel::kitty {

namespace {

// Builds, changes and plays the frames of stored images. transmitFrame gathers the pixels and
// applyFrame puts them in an ImageJob that runs at once or is deferred; paintFrame then looks the
// image up again and installs the result. compose can likewise hand its painting to a job and take
// it back through `done`. Frames are numbered from 1: frame 1 is the image's own pixels and frame
// n is frames[n - 2], whereas `current` counts from 0. Added pixel bytes are counted in
// total_bytes_ through reserveFrameBytes before they are stored. When the displayed frame changes,
// the image takes over the store's generation after markChanged().
constexpr std::string_view kFrameOk = "OK";
constexpr std::uint32_t kDefaultGap = 40;

// Answers with the identity kept in the pending image, so a reply to a later chunk names the image
// the first chunk settled on.
KittyGraphicsResponse frameReply(std::string_view message, const PendingImage& p) noexcept {
    return {message, p.image_id, p.image_number, p.placement_id, p.frame};
}

// A negative gap becomes 0, which marks a frame that advanceAnimations passes over.
std::uint32_t gapValue(std::int32_t gap) noexcept { return gap < 0 ? 0 : std::uint32_t(gap); }

// Source-over of one non-premultiplied RGBA pixel onto another.
void blendPixel(std::uint8_t* dst, const std::uint8_t* src) noexcept {
    // The early returns also protect the division: past them the source alpha is at least 1, so
    // outA is at least 255.
    const std::uint32_t sa = src[3], da = dst[3];
    if (sa == 255 || da == 0) {
        std::memcpy(dst, src, 4);
        return;
    }
    if (sa == 0) return;
    // Source alpha 128 over an opaque pixel gives 128 * 255 + 255 * 127 = 65,025. A channel of 200
    // over 100 then becomes (9,766,500 + 32,512) / 65,025 = 150, and the alpha comes out as 255
    // again.
    const std::uint32_t outA = sa * 255 + da * (255 - sa);  // alpha scaled by 255
    for (int c = 0; c < 3; ++c) {
        const std::uint64_t num = std::uint64_t(src[c]) * sa * 255 + std::uint64_t(dst[c]) * da * (255 - sa);
        dst[c] = std::uint8_t((num + outA / 2) / outA);
    }
    dst[3] = std::uint8_t((outA + 127) / 255);
}

void paintRow(std::uint8_t* dst, const std::uint8_t* src, std::size_t pixels, bool replace) noexcept {
    if (replace) {
        // memcpy needs rows that do not overlap, which matters when a frame is composed onto
        // itself; compose refuses overlapping rectangles for that case.
        std::memcpy(dst, src, pixels * 4);
        return;
    }
    for (std::size_t i = 0; i < pixels; ++i) blendPixel(dst + i * 4, src + i * 4);
}

// Paints a source image onto a frame of dw x dh RGBA pixels at (x, y),
// clipped to the frame.
void blitIntoFrame(std::uint8_t* dst, std::uint32_t dw, std::uint32_t dh, const std::uint8_t* src, std::uint32_t sw,
                   std::uint32_t sh, std::uint32_t x, std::uint32_t y, bool replace) noexcept {
    // Has to precede the subtractions, which would wrap for an origin outside the frame. Inside
    // it, a source 50 wide at x = 80 in a frame 100 wide paints 20 columns.
    if (x >= dw || y >= dh) return;
    const std::uint32_t rows = std::min(sh, dh - y), cols = std::min(sw, dw - x);
    for (std::uint32_t r = 0; r < rows; ++r)
        paintRow(dst + (std::size_t(y + r) * dw + x) * 4, src + std::size_t(r) * sw * 4, cols, replace);
}

// The bytes widenToRgba adds to an image's pixels.
std::uint64_t rgbaGrowth(const KittyImage& image) noexcept {
    if (image.format == ImageFormat::rgba || image.format == ImageFormat::png) return 0;
    const std::uint64_t rgba = std::uint64_t(image.width) * image.height * 4;
    return rgba > image.data.size() ? rgba - image.data.size() : 0;
}

// Widens a stored image's pixels to RGBA, counting the bytes it grows by in
// `total`: room is made with `reserve` first, and whatever the conversion
// really produced is what stays counted. `widened`, when not empty, is the
// conversion already made of these very pixels.
template <class Reserve>
bool widenStored(KittyImage& image, StoredBytes& total, Reserve reserve,
                 std::vector<std::uint8_t>* widened = nullptr) noexcept {
    // Both sizes are taken before the conversion changes the data. `reserve` has to add `grow` to
    // `total` itself, as reserveFrameBytes does, or the corrections below would subtract bytes
    // never counted.
    const std::uint64_t before = image.data.size();
    const std::uint64_t grow = rgbaGrowth(image);
    if (grow > 0 && !reserve(image.image_id, grow)) return false;
    // If the ready-made pixels are missing or cannot be taken over, the image is converted here
    // instead.
    const bool ready = grow > 0 && widened && !widened->empty() && image.data.assign(std::move(*widened));
    if (ready) image.format = ImageFormat::rgba;
    if (!ready && !widenToRgba(image)) {
        total -= grow;
        return false;
    }
    // Takes back the estimate and the old size and adds the real one. A 2 x 2 image of 12 bytes
    // grows by 4: a total of 100 is 104 after reserving, then 104 - 4 - 12 + 16 = 104.
    total = total - grow - before + image.data.size();
    return true;
}

// Null means no such frame or a frame without pixels, so callers need one test for both. With two
// extra frames, 1 to 3 are valid and 0 is not. The pointer must not be kept across adding or
// erasing frames.
Pixels* frameData(KittyImage& image, std::uint32_t n) noexcept {
    if (n == 1) return image.data.empty() ? nullptr : &image.data;
    if (n < 2 || !image.animation || n - 2 >= image.animation->frames.size()) return nullptr;
    auto& data = image.animation->frames[n - 2].data;
    return data.empty() ? nullptr : &data;
}

std::size_t listFrames(const KittyImage& image) noexcept {
    return image.animation ? image.animation->frames.size() : 0;
}

// Paints the rectangle of `c` (its size given) of frame `src` onto frame
// `dst`, both RGBA and `width` pixels wide.
void composeRect(std::uint8_t* dst, const std::uint8_t* src, std::uint32_t width,
                 const KittyGraphicsCompose& c) noexcept {
    // The 64-bit row counter lifts the offsets to 64 bits, so row times width does not wrap in 32
    // bits.
    for (std::uint64_t r = 0; r < c.height; ++r)
        paintRow(dst + ((c.y + r) * width + c.x) * 4, src + ((c.source_y + r) * width + c.source_x) * 4, c.width,
                 c.replace);
}

}  // namespace

// Paints on a copy of `base` and only reads `from`, so both may be the same buffer. An empty
// result means that the copy could not be allocated.
std::vector<std::uint8_t> composedPixels(const Pixels::Buffer& base, const Pixels::Buffer& from, std::uint32_t width,
                                         const KittyGraphicsCompose& c) noexcept {
    std::vector<std::uint8_t> data;
    try {
        data = base;
    } catch (const std::bad_alloc&) {
        return {};
    }
    composeRect(data.data(), from.data(), width, c);
    return data;
}

// Source and destination lie in one buffer, so the rectangles must not overlap: a later row could
// otherwise read pixels already painted.
void composeInPlace(std::vector<std::uint8_t>& frame, std::uint32_t width, const KittyGraphicsCompose& c) noexcept {
    composeRect(frame.data(), frame.data(), width, c);
}

// An empty result means failure: a base whose size is not width * height * 4, or no memory.
// `received` must already be RGBA, since the blit steps four bytes per pixel.
std::vector<std::uint8_t> newFramePixels(std::uint32_t width, std::uint32_t height, const KittyGraphicsFrame& f,
                                         const KittyImage& received, const Pixels::Buffer* base) noexcept {
    const std::size_t bytes = std::size_t(width) * height * 4;
    if (base && base->size() != bytes) return {};
    std::vector<std::uint8_t> data;
    try {
        if (base) data = *base;
        else data.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
        return {};
    }
    // Red is in the top byte: 0xFF000080 is red at about half alpha. Zero needs no fill because
    // the buffer is zeroed already, and a base frame takes the place of the background.
    if (!base && f.background != 0) {
        const std::uint8_t px[4] = {std::uint8_t(f.background >> 24), std::uint8_t(f.background >> 16),
                                    std::uint8_t(f.background >> 8), std::uint8_t(f.background)};
        for (std::size_t i = 0; i < bytes; i += 4) std::memcpy(data.data() + i, px, 4);
    }
    blitIntoFrame(data.data(), width, height, received.data.data(), received.width, received.height, f.x, f.y,
                  f.replace);
    return data;
}

// On success the bytes are already counted, so a caller that then fails to store them must
// subtract them again, as paintFrame does. `imageId` is handed to the eviction as the image to
// spare; pointers to other images may be stale afterwards.
bool ImageStore::reserveFrameBytes(std::uint32_t imageId, std::uint64_t bytes) noexcept {
    // A request above the whole limit fails before anything is evicted for it.
    if (bytes > limit_) return false;
    const std::uint64_t needed = excess(bytes, 0);
    if (needed == 0) {
        total_bytes_ += bytes;
        return true;
    }
    if (needed > limit_) return false;
    log::emit(log::Scope::kitty_gfx, log::Level::info, "evicting images for animation frame, evicting=", needed);
    if (!evictBytes(needed, imageId, executing_pages_)) {
        log::emit(log::Scope::kitty_gfx, log::Level::warning, "failed to evict enough images for animation frame");
        return false;
    }
    total_bytes_ += bytes;
    return true;
}

std::optional<KittyGraphicsResponse> ImageStore::transmitFrame(KittyGraphicsCommand& cmd) noexcept {
    // While a frame is being received, the command is taken as its next chunk: only its data and
    // its more_chunks flag are used, not its ids or frame options.
    if (loading_ && loading_->frame_params) {
        PendingImage& p = *loading_;
        if (cmd.data.size() > kMaxImageData - p.data.size()) {
            log::emit(log::Scope::kitty_gfx, log::Level::warning, "image data too large max_size=", kMaxImageData);
            return frameReply(responseText(LoadError::InvalidData), p);
        }
        try {
            p.data.insert(p.data.end(), cmd.data.begin(), cmd.data.end());
        } catch (const std::bad_alloc&) {
            return frameReply(responseText(LoadError::OutOfMemory), p);
        }
        if (cmd.transmission.more_chunks) return std::nullopt;
        // `p` refers into loading_, so the data is moved out before the reset. Resetting first
        // also ends the transfer whatever applyFrame replies.
        PendingImage pending = std::move(p);
        loading_.reset();
        return applyFrame(pending);
    }
    const auto& t = cmd.transmission;
    KittyGraphicsResponse resp{kFrameOk, t.image_id, t.image_number, t.placement_id, cmd.frame.frame};
    if (t.image_id == 0 && t.image_number == 0) {
        resp.message = "EINVAL: image ID or number required";
        return resp;
    }
    const KittyImage* target = imageByIdOrNumber(t.image_id, t.image_number);
    if (!target) {
        resp.message = "ENOENT: image not found";
        return resp;
    }
    resp.image_id = target->image_id;
    if (readByJob(cmd) && !target->data.empty()) {
        // The file or shared memory is read by the frame's job.
        PendingImage header = pendingHeader(t);
        // Notes which image was meant by its `stored` value. If the id later leads to an image
        // with another value, frameTarget reports it missing instead of painting on it.
        header.frame_params = FrameParams{target->stored, cmd.frame};
        header.image_id = target->image_id;
        header.frame = cmd.frame.frame;
        return applyFrame(header, &cmd);
    }
    auto pending = loadPending(cmd, load_limits);
    if (!pending) {
        resp.message = responseText(pending.error());
        return resp;
    }
    pending->frame_params = FrameParams{target->stored, cmd.frame};
    pending->image_id = target->image_id;
    pending->frame = cmd.frame.frame;
    // The first chunk of several gets no reply; the result is reported once the last one has
    // arrived.
    if (t.more_chunks) {
        loading_ = std::move(*pending);
        return std::nullopt;
    }
    return applyFrame(*pending);
}

// Called when the job is made and again when its result is installed, since the image can be
// removed or replaced in between.
std::expected<KittyImage*, std::string_view> ImageStore::frameTarget(std::uint32_t imageId, std::uint32_t imageNumber,
                                                                     const FrameParams& params) noexcept {
    KittyImage* target = imageByIdOrNumber(imageId, imageNumber);
    if (!target || target->stored != params.target_stored) return std::unexpected("ENOENT: image not found");
    if (target->data.empty()) return std::unexpected("EINVAL: image data incomplete");
    return target;
}

std::optional<KittyGraphicsResponse> ImageStore::applyFrame(PendingImage& pending,
                                                            KittyGraphicsCommand* source) noexcept {
    const auto target = frameTarget(pending.image_id, pending.image_number, *pending.frame_params);
    if (!target) return frameReply(target.error(), pending);
    KittyImage& t = **target;
    const KittyGraphicsFrame& f = pending.frame_params->frame;
    // A number past the last frame appends instead of failing: with two extra frames, 1 to 3
    // repaint, and 4 and 40 both add a fourth frame.
    const bool isNew = f.frame == 0 || f.frame > listFrames(t) + 1;
    // The frame the new pixels start from: none (a plain background), the
    // base frame of a new one, or the frame painted over.
    const std::uint32_t from = isNew ? f.base_frame : f.frame;
    const Pixels* start = from == 0 ? nullptr : frameData(t, from);
    // `pending` is moved away here and `f` refers into it, so isNew and `from` are worked out
    // before and `f` is not used afterwards.
    ImageJob job = ImageJob::of(ImageJob::Kind::frame, std::move(pending), completeLimits());
    if (source && !readLater(job, *source)) return frameReply(responseText(LoadError::OutOfMemory), job.pending);
    // Frames are RGBA: the job widens the image's own pixels where they are not.
    if (rgbaGrowth(t) > 0) {
        // The shared handle also lets paintFrame tell later whether the image still holds these
        // very pixels.
        job.root = t.data.share();
        job.root_format = t.format;
    }
    // The job paints the frame whole, on a copy of the frame it starts from.
    if (from == 0 || start) {
        // Left unset when the named base frame does not exist; paintFrame then finds it missing
        // and reports the error.
        job.canvas_width = t.width;
        job.canvas_height = t.height;
        job.canvas_frame = isNew ? 0 : from;
        if (start) job.base = start->share();
    }
    if (runOrDefer(job)) return std::nullopt;
    return paintFrame(job);
}

bool ImageStore::paintedByJob(const ImageJob& job, const KittyImage& target, std::uint32_t frame, const Pixels* source,
                              bool rootKept) const noexcept {
    // Size, dimensions and frame number must still agree with the store, because frames added or
    // deleted meanwhile change what a number refers to. On a mismatch paintFrame paints again from
    // the received pixels.
    const std::uint64_t bytes = std::uint64_t(target.width) * target.height * 4;
    if (job.canvas.size() != bytes || job.canvas_width != target.width || job.canvas_height != target.height ||
        job.canvas_frame != frame)
        return false;
    // Painted on the very pixels the store still holds (frame 1 as the job
    // widened it, when it did), or on none as asked.
    if (!source) return !job.base;
    // Here the job painted on its own widened frame 1. The store's pixels have been widened too by
    // now and no longer share job.base, so `rootKept`, noted before the widening, answers in place
    // of a comparison.
    if (job.base && job.base == job.root) return source == &target.data && rootKept;
    return source->isShared(job.base);
}

void ImageStore::release(Pixels&& pixels) noexcept {
    // Wraps the pixels in an otherwise empty image so that they go through the overload that
    // releases whole images.
    KittyImage gone;
    gone.data = std::move(pixels);
    release(std::move(gone));
}

// Installs the result of a frame job. The job's canvas is adopted if paintedByJob accepts it;
// otherwise the frame is painted here from job.result, so both ways have to give the same pixels.
KittyGraphicsResponse ImageStore::paintFrame(ImageJob& job) noexcept {
    KittyGraphicsResponse resp{kFrameOk, job.image_id, job.image_number, job.placement_id, job.frame};
    // A copy, so that `f` stays valid while parts of the job are moved out below.
    const FrameParams params = *job.frame_params;
    const KittyGraphicsFrame& f = params.frame;
    // Looked up again: the store may have changed while the job ran.
    const auto found = frameTarget(job.image_id, job.image_number, params);
    if (!found) {
        resp.message = found.error();
        return resp;
    }
    KittyImage* target = *found;
    auto& received = job.result;
    if (!received) {
        resp.message = responseText(received.error());
        return resp;
    }
    // Only the size is checked; pixels that an offset pushes over the edge are clipped by
    // blitIntoFrame.
    if (received->width > target->width || received->height > target->height) {
        resp.message = "EINVAL: frame dimensions exceed image";
        return resp;
    }
    // The image's own pixels as the job widened them, if it did and they are still these.
    const bool rootKept = job.root && target->data.isShared(job.root);
    Pixels before = target->data;
    if (!widenToRgba(*received) ||
        !widenStored(
            *target, total_bytes_, [this](std::uint32_t id, std::uint64_t n) { return reserveFrameBytes(id, n); },
            rootKept ? &job.rgba_root : nullptr)) {
        resp.message = responseText(LoadError::OutOfMemory);
        return resp;
    }
    // Let go of here, so that frame 1 is written to without a copy.
    if (!target->data.isShared(before.share())) release(std::move(before));
    before = Pixels();
    if (!target->animation) target->animation.emplace();
    KittyAnimation& anim = *target->animation;
    const std::uint64_t count = anim.frames.size();
    // Decided afresh, as the number of frames may differ from when applyFrame made the job.
    const bool isNew = f.frame == 0 || f.frame > count + 1;
    if (isNew) {
        // A gap of 0 in the command means unset and gives 40; a negative one gives 0.
        const std::uint32_t gap = f.gap > 0 ? std::uint32_t(f.gap) : f.gap == 0 ? kDefaultGap : 0;
        // Tested before the reservation, so a wrong base frame evicts nothing.
        if (f.base_frame != 0 && !frameData(*target, f.base_frame)) {
            resp.message = "EINVAL: base frame not found";
            return resp;
        }
        const std::uint64_t bytes = std::uint64_t(target->width) * target->height * 4;
        const std::uint32_t id = target->image_id;
        if (!reserveFrameBytes(id, bytes)) {
            resp.message = "ENOSPC: animation frame storage full";
            return resp;
        }
        target = &images_.at(id);  // eviction never takes the protected image
        // Fetched after the reservation and last used before push_back, which can move the frames
        // and leave this pointer dangling.
        const Pixels* base = f.base_frame != 0 ? frameData(*target, f.base_frame) : nullptr;
        AnimationFrame frame;
        frame.gap = gap;
        try {
            if (paintedByJob(job, *target, 0, base, rootKept)) frame.data = Pixels(std::move(job.canvas));
            else
                frame.data = Pixels(
                    newFramePixels(target->width, target->height, f, *received, base ? &base->bytes() : nullptr));
            // newFramePixels reports failure as an empty vector; throwing sends it down the same
            // path as a failed push_back, where the reserved bytes are given back.
            if (frame.data.empty()) throw std::bad_alloc();
            target->animation->frames.push_back(std::move(frame));
        } catch (const std::bad_alloc&) {
            total_bytes_ -= bytes;
            resp.message = responseText(LoadError::OutOfMemory);
            return resp;
        }
        // The image's own generation stays as it is, since an appended frame is not the one on
        // display.
        markChanged();
        return resp;
    }
    // Past the branch above, f.frame lies between 1 and count + 1, so the index is valid.
    // Repainting replaces pixels of equal size, so total_bytes_ does not change.
    Pixels& pixels = f.frame == 1 ? target->data : anim.frames[f.frame - 2].data;
    Pixels painted;
    const bool byJob = paintedByJob(job, *target, f.frame, &pixels, rootKept) && painted.assign(std::move(job.canvas));
    Pixels::Buffer* dst = byJob ? nullptr : pixels.writable();
    if (!byJob && !dst) {
        resp.message = responseText(LoadError::OutOfMemory);
        return resp;
    }
    // Set only once no failure can follow, so a refused command leaves the old gap. Zero means
    // keep it.
    if (f.gap != 0) {
        if (f.frame == 1) anim.root_gap = gapValue(f.gap);
        else anim.frames[f.frame - 2].gap = gapValue(f.gap);
    }
    if (byJob) release(std::exchange(pixels, std::move(painted)));
    else
        blitIntoFrame(dst->data(), target->width, target->height, received->data.data(), received->width,
                      received->height, f.x, f.y, f.replace);
    markChanged();
    // Repainting the displayed frame also restarts its gap: with frame_start cleared, the next
    // advanceAnimations counts from its own time.
    if (anim.current == f.frame - 1) {
        anim.frame_start.reset();
        target->generation = generation;
    }
    return resp;
}

// Gap, current frame, state and loops are applied independently. A frame number out of range is
// ignored, not reported, and the command still answers OK.
KittyGraphicsResponse ImageStore::controlAnimation(const KittyGraphicsAnimation& a) noexcept {
    if (a.image_id == 0 && a.image_number == 0) return {"EINVAL: image ID or number required"};
    KittyImage* image = imageByIdOrNumber(a.image_id, a.image_number);
    if (!image) return {"ENOENT: image not found", a.image_id, a.image_number, a.placement_id, 0};
    if (!image->animation) image->animation.emplace();
    KittyAnimation& anim = *image->animation;
    const std::uint64_t last = anim.frames.size() + 1;
    if (a.frame != 0 && a.frame <= last && a.gap != 0) {
        if (a.frame == 1) anim.root_gap = gapValue(a.gap);
        else anim.frames[a.frame - 2].gap = gapValue(a.gap);
        markChanged();
    }
    // Naming the frame already shown changes nothing, so its timing is not restarted.
    if (a.current_frame != 0 && a.current_frame <= last && a.current_frame - 1 != anim.current) {
        anim.current = a.current_frame - 1;
        anim.frame_start.reset();
        markChanged();
        image->generation = generation;
    }
    if (a.state >= 1 && a.state <= 3) {
        // 1 to 3 map to the enumerator values 0 to 2, so this depends on the order of
        // AnimationState. Other values leave the state alone.
        const auto next = AnimationState(a.state - 1);
        // Drops the start time from before the stop; otherwise the time spent stopped would count
        // towards the frame's gap.
        if (anim.state == AnimationState::stopped && next != AnimationState::stopped) anim.frame_start.reset();
        anim.state = next;
        anim.loops_done = 0;
        markChanged();
    }
    if (a.loops != 0) {
        // Stored one lower, and a stored 0 means no limit: 1 repeats without end, while 3 allows
        // two runs.
        anim.max_loops = a.loops - 1;
        markChanged();
    }
    return {kFrameOk};
}

// `done` is a finished job for this command, or null. The checks are repeated with it because the
// image may have changed while the job ran. No value is returned when the painting has been handed
// to a job.
std::optional<KittyGraphicsResponse> ImageStore::compose(const KittyGraphicsCompose& c, ImageJob* done) noexcept {
    KittyGraphicsResponse resp{kFrameOk, c.image_id, c.image_number, c.placement_id, 0};
    if (c.image_id == 0 && c.image_number == 0) {
        resp.message = "EINVAL: image ID or number required";
        return resp;
    }
    KittyImage* image = imageByIdOrNumber(c.image_id, c.image_number);
    if (!image) {
        resp.message = "ENOENT: image not found";
        return resp;
    }
    resp.image_id = image->image_id;
    if (image->data.empty()) {
        resp.message = "EINVAL: image data incomplete";
        return resp;
    }
    if (!frameData(*image, c.source_frame)) {
        resp.message = "ENOENT: source frame not found";
        return resp;
    }
    if (!frameData(*image, c.destination_frame)) {
        resp.message = "ENOENT: destination frame not found";
        return resp;
    }
    const std::uint64_t w = c.width ? c.width : image->width, h = c.height ? c.height : image->height;
    // In 64 bits: a 32-bit x + width could wrap and pass the bounds check.
    if (c.x + w > image->width || c.y + h > image->height) {
        resp.message = "EINVAL: destination rectangle out of bounds";
        return resp;
    }
    if (c.source_x + w > image->width || c.source_y + h > image->height) {
        resp.message = "EINVAL: source rectangle out of bounds";
        return resp;
    }
    const auto dist = [](std::uint32_t a, std::uint32_t b) { return a > b ? a - b : b - a; };
    // Rectangles of equal size overlap when they are closer than their size on both axes. At 10 x
    // 10, x = 0 and x = 10 may touch, while 0 and 9 are refused if the rows are also less than 10
    // apart.
    if (c.source_frame == c.destination_frame && dist(c.source_x, c.x) < w && dist(c.source_y, c.y) < h) {
        resp.message = "EINVAL: source and destination rectangles overlap";
        return resp;
    }
    // composeRect needs the real size, so a width or height of 0 is replaced by the image's. The
    // casts lose nothing, as both values were bounded by the image above.
    KittyGraphicsCompose rect = c;
    rect.width = std::uint32_t(w);
    rect.height = std::uint32_t(h);
    // Left to a job painting on shared copies: the frames, or frame 1 as sent.
    const auto defer = [&](Pixels::Shared base, Pixels::Shared from, Pixels::Shared root) {
        ImageJob job;
        job.kind = ImageJob::Kind::compose;
        job.compose = rect;
        job.canvas_width = image->width;
        job.canvas_height = image->height;
        job.base = std::move(base);
        job.from = std::move(from);
        job.root = std::move(root);
        job.root_format = image->format;
        *defer_to_ = std::move(job);
    };
    const std::uint64_t growth = rgbaGrowth(*image);
    // Frame 1 alone and not RGBA yet: the job widens it and paints on that.
    if (growth > 0 && listFrames(*image) == 0 && !done && defer_to_ &&
        std::max(growth, w * h * 4) >= kComposeJobBytes) {
        // With a single frame, source and destination are both frame 1, so the root alone is
        // enough for the job.
        defer(nullptr, nullptr, image->data.share());
        return std::nullopt;
    }
    // The job's widened and painted frame 1, if it is still made of these pixels.
    const bool widenedByJob = growth > 0 && done && done->root && image->data.isShared(done->root) &&
                              done->canvas.size() == std::uint64_t(image->width) * image->height * 4;
    // A second handle on the old pixels, so that they can be passed to release() after being
    // replaced.
    Pixels before = widenedByJob ? image->data : Pixels();
    if (!widenStored(
            *image, total_bytes_, [this](std::uint32_t id, std::uint64_t n) { return reserveFrameBytes(id, n); },
            widenedByJob ? &done->canvas : nullptr)) {
        resp.message = responseText(LoadError::OutOfMemory);
        return resp;
    }
    Pixels& dstPixels = *frameData(*image, c.destination_frame);
    const Pixels& src = *frameData(*image, c.source_frame);
    Pixels painted;
    const std::uint64_t bytes = std::uint64_t(image->width) * image->height * 4;
    if (widenedByJob) {
        release(std::move(before));
    } else if (done && done->canvas.size() == bytes && dstPixels.isShared(done->base) && src.isShared(done->from) &&
               painted.assign(std::move(done->canvas))) {
        // Painted by the job on a copy of the very frames the store still holds.
        release(std::exchange(dstPixels, std::move(painted)));
    } else if (!done && defer_to_ && w * h * 4 >= kComposeJobBytes) {
        // Requires that there is no finished job: a result that no longer fits is painted below
        // instead of being deferred again.
        defer(dstPixels.share(), src.share(), nullptr);
        return std::nullopt;
    } else {
        // Called before src.data() is read, so that when one frame is both source and destination
        // the two pointers refer to the same buffer.
        Pixels::Buffer* dst = dstPixels.writable();
        if (!dst) {
            resp.message = responseText(LoadError::OutOfMemory);
            return resp;
        }
        composeRect(dst->data(), src.data(), image->width, rect);
    }
    markChanged();
    // Without an animation, frame 1 is the one on display.
    const bool displayed =
        image->animation ? c.destination_frame - 1 == image->animation->current : c.destination_frame == 1;
    if (displayed) image->generation = generation;
    return resp;
}

void ImageStore::deleteFrames(const KittyGraphicsDelete& d, PageList* pages) noexcept {
    if (d.image_id == 0 && d.image_number == 0) {
        log::emit(log::Scope::kitty_gfx, log::Level::warning, "delete animation frames requires image id or number");
        return;
    }
    KittyImage* image = imageByIdOrNumber(d.image_id, d.image_number);
    if (!image) {
        log::emit(log::Scope::kitty_gfx, log::Level::warning,
                  "delete animation frames for unknown image id=", d.image_id, " number=", d.image_number);
        return;
    }
    if (listFrames(*image) == 0) {
        // With no extra frames there is no single frame to take away: the whole image goes, and
        // only if deleting data was asked for.
        if (!d.delete_data) return;
        // Copied because removeImage takes the image that `image` points to out of the store.
        const std::uint32_t id = image->image_id;
        deleteImagePlacements(id, pages);
        removeImage(id);
        return;
    }
    KittyAnimation& anim = *image->animation;
    const std::size_t n = anim.frames.size();
    std::size_t k = 0;
    if (d.frame <= 1) {
        // The first extra frame becomes frame 1 and brings its gap along. Only the old pixels are
        // subtracted, since the promoted ones were counted already and merely move.
        total_bytes_ -= image->data.size();
        release(std::exchange(image->data, std::move(anim.frames.front().data)));
        anim.root_gap = anim.frames.front().gap;
        anim.frames.erase(anim.frames.begin());
    } else {
        // A number past the end means the last frame: with n = 2, a request for 9 gives min(9, 3)
        // - 2 = 1, the second extra frame.
        k = std::min<std::size_t>(d.frame, n + 1) - 2;
        total_bytes_ -= anim.frames[k].data.size();
        release(std::move(anim.frames[k].data));
        anim.frames.erase(anim.frames.begin() + std::ptrdiff_t(k));
    }
    markChanged();
    bool refresh = false;
    if (anim.current > anim.frames.size()) {
        anim.current = std::uint32_t(anim.frames.size());
        refresh = true;
    } else if (anim.current == k) {
        refresh = true;
    } else if (anim.current > k) {
        --anim.current;
    }
    if (refresh) {
        anim.frame_start.reset();
        image->generation = generation;
    }
}

// Moves each playing image on by at most one shown frame. The result is the earliest time at which
// a current frame's gap ends, or nothing if no image is playing.
std::optional<std::uint64_t> ImageStore::advanceAnimations(std::uint64_t nowMs) noexcept {
    std::optional<std::uint64_t> due;
    for (auto& [id, image] : images_) {
        if (!image.animation || image.animation->frames.empty() || image.placement_count == 0 || image.data.empty())
            continue;
        KittyAnimation& a = *image.animation;
        if (a.state == AnimationState::stopped) continue;
        // Summed in 64 bits. A total of 0 means that no frame has a gap, so the search below would
        // have nothing to stop on.
        std::uint64_t total = a.root_gap;
        for (const auto& f : a.frames) total += f.gap;
        if (total == 0 || (a.max_loops != 0 && a.loops_done >= a.max_loops)) continue;
        const auto gapOf = [&](std::uint32_t i) { return i == 0 ? a.root_gap : a.frames[i - 1].gap; };
        // Starts the clock on the first call after a reset. The minimum covers a time that has
        // gone backwards: the start is pulled back to now, so the frame waits no longer than its
        // gap.
        a.frame_start = a.frame_start ? std::min(*a.frame_start, nowMs) : nowMs;
        if (*a.frame_start + gapOf(a.current) <= nowMs) {
            const std::uint32_t count = std::uint32_t(a.frames.size() + 1);
            std::uint32_t i = a.current;
            std::optional<std::uint32_t> found;
            // One full round at most, which ends at the current frame again if it is the only one
            // with a gap.
            for (std::uint32_t step = 0; step < count; ++step) {
                const std::uint32_t next = (i + 1) % count;
                // True only when the index wraps to 0. While loading, playback stays on the
                // current frame at that point and counts no loop, so frames that arrive later can
                // follow.
                if (next <= i) {
                    if (a.state == AnimationState::loading) break;
                    ++a.loops_done;
                    // With max_loops = 2, the first wrap makes loops_done 1 and goes on; the
                    // second makes it 2 and stops, leaving `current` as it was. Later calls skip
                    // the image above.
                    if (a.max_loops != 0 && a.loops_done > a.max_loops - 1) break;
                }
                i = next;
                if (gapOf(i) != 0) {
                    found = i;
                    break;
                }
            }
            if (found) {
                a.current = *found;
                // Counted from now and not from when the frame was due, so a late call does not
                // race through the frames it missed.
                a.frame_start = nowMs;
                markChanged();
                image.generation = generation;
            }
        }
        const std::uint64_t at = *a.frame_start + gapOf(a.current);
        if (!due || at < *due) due = at;
    }
    return due;
}

}  // namespace quorrel::kitty
