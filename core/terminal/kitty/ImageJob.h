#pragma once
// An image's reading, inflating and decoding taken out of its store, so that
// they can run without the terminal's lock: an 8000x8000 image takes seconds,
// a file may hold hundreds of megabytes. The store finishes the command with
// the result, in the stream's order.

#include <cstdint>
#include <expected>
#include <optional>

#include "terminal/kitty/ImageDecode.h"
#include "terminal/kitty/ImageMedia.h"

namespace quorrel::kitty {

// An animation frame of `width` x `height`: its background, or a copy of
// `base` (RGBA of that size), with `received` painted at the frame's place;
// empty when out of memory or `base` is not of that size.
std::vector<std::uint8_t> newFramePixels(std::uint32_t width, std::uint32_t height, const KittyGraphicsFrame& f,
                                         const KittyImage& received, const Pixels::Buffer* base = nullptr) noexcept;

// Frame `base` (RGBA, `width` wide) with the rectangle of `c` (its size
// given) of frame `from` painted on; empty when out of memory.
std::vector<std::uint8_t> composedPixels(const Pixels::Buffer& base, const Pixels::Buffer& from, std::uint32_t width,
                                         const KittyGraphicsCompose& c) noexcept;

// Paints the rectangle of `c` of `frame` (RGBA, `width` wide) onto itself,
// the two rectangles apart.
void composeInPlace(std::vector<std::uint8_t>& frame, std::uint32_t width, const KittyGraphicsCompose& c) noexcept;

struct ImageJob {
    // A transmission stores (and maybe places) the image; a query only
    // answers; a frame is painted into its stored image; a composition
    // paints a rectangle of one frame onto another.
    enum class Kind : std::uint8_t { store, query, frame, compose };
    Kind kind = Kind::store;
    PendingImage pending;  // the gathered bytes; emptied by a successful run
    // The pending image's header, for the reply and the store once it ran.
    std::uint32_t image_id = 0, image_number = 0, placement_id = 0;
    bool implicit_id = false;
    std::optional<KittyGraphicsDisplay> display;
    std::optional<FrameParams> frame_params;  // a frame's target and how it is painted
    std::uint32_t frame = 0;                  // a frame's number in the reply
    // A frame's size, set where the job paints it whole into `canvas`: a new
    // frame on its background (`base` null), or on a copy of the stored
    // frame it starts from, `base`, shared as it was when the command came:
    // the base frame of a new one, or frame `canvas_frame` painted over.
    std::uint32_t canvas_width = 0, canvas_height = 0;
    std::uint32_t canvas_frame = 0;  // 0: a new frame
    Pixels::Shared base;
    std::vector<std::uint8_t> canvas;
    // A frame's or a composition's image whose own pixels are not RGBA yet:
    // those pixels, shared, their format, and the job's RGBA conversion of
    // them (a composition on them paints that conversion, its `canvas`).
    Pixels::Shared root;
    ImageFormat root_format = ImageFormat::rgba;
    std::vector<std::uint8_t> rgba_root;
    // A composition: its rectangle and the frame it is taken from, shared;
    // `base` is the frame painted onto.
    std::optional<KittyGraphicsCompose> compose;
    Pixels::Shared from;
    std::uint8_t quiet = 0;  // the command's quiet level in force
    CompleteLimits limits;
    std::expected<KittyImage, LoadError> result = std::unexpected(LoadError::OutOfMemory);
    // A transmission naming a file or shared memory: the command, whose
    // data is the name, and the media the store accepts. `run` reads it.
    std::optional<KittyGraphicsCommand> source;
    ImageLoadLimits load_limits;
    // Whether `source` was read: an image sent without an id gets one only then.
    bool read = false;
    // Images the command took out of the store (replaced, evicted): their
    // memory goes back with the job's, without the lock.
    std::vector<KittyImage> released;
    // A transmission whose size was known at the command: its image was
    // stored (stamped `ahead_stored`) and placed then, awaiting the job's
    // pixels, and `ahead_reply` is what the command answers once they came.
    bool ahead = false;
    std::uint64_t ahead_stored = 0;
    std::uint32_t ahead_placement_id = 0;  // the store's next internal placement id before it
    std::optional<KittyGraphicsResponse> ahead_reply;

    static ImageJob of(Kind kind, PendingImage&& pending, const CompleteLimits& limits) noexcept {
        ImageJob job;
        job.kind = kind;
        job.image_id = pending.image_id;
        job.image_number = pending.image_number;
        job.placement_id = pending.placement_id;
        job.implicit_id = pending.implicit_id;
        job.display = pending.display;
        job.frame_params = pending.frame_params;
        job.frame = pending.frame;
        job.limits = limits;
        job.pending = std::move(pending);
        return job;
    }

    // Whether the work is worth letting go of the lock for: anything to
    // read, inflate or decode, raw data or a frame to paint of some size.
    bool heavy() const noexcept {
        constexpr std::uint64_t some = 1u << 16;
        return source || pending.compression || pending.format == ImageFormat::png || pending.data.size() >= some ||
               std::uint64_t(canvas_width) * canvas_height * 4 >= some;
    }

    void run() noexcept {
        if (kind == Kind::compose) {
            if (root) {
                // Frame 1 alone, still as sent: widened, then painted on itself.
                if (auto wide = pixel::toRgba(root_format, *root)) {
                    canvas = std::move(*wide);
                    composeInPlace(canvas, canvas_width, *compose);
                }
            } else if (base && from) {
                canvas = composedPixels(*base, *from, canvas_width, *compose);
            }
            return;
        }
        if (source) {
            auto loaded = loadPending(std::move(*source), load_limits);
            source.reset();
            if (!loaded) {
                result = std::unexpected(loaded.error());
                return;
            }
            pending.data = std::move(loaded->data);
            read = true;
        }
        result = completeImage(pending, kind == Kind::frame, limits);
        if (kind != Kind::frame || !result) return;
        if (root)
            if (auto wide = pixel::toRgba(root_format, *root)) rgba_root = std::move(*wide);
        // Frame 1 is painted on as widened.
        const Pixels::Buffer* start = base && base == root ? (rgba_root.empty() ? nullptr : &rgba_root) : base.get();
        // A frame is painted as RGBA, whole here where it can be. Where
        // widening fails or the frame is too large, it is refused as it is
        // painted.
        if (widenToRgba(*result) && canvas_width != 0 && result->width <= canvas_width &&
            result->height <= canvas_height && (start || !base))
            canvas = newFramePixels(canvas_width, canvas_height, frame_params->frame, *result, start);
    }
    // The job is not run (its terminal closes): a temporary medium is
    // removed all the same.
    void drop() noexcept {
        if (source) dropMedium(*source, load_limits);
        source.reset();
    }
};

}  // namespace quorrel::kitty
