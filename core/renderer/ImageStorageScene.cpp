/*
 * Copies the kitty images and placements of a terminal's active screen into a scene that is read
 * later without the terminal. Placements go first, walked through the store's hash buckets in
 * bands, with the caller's `between` run after an unfinished band; sizes, viewport and images
 * follow in one go after the last band. `sceneFromImageStorage` is the same walk with no callback.
 * The caller holds the terminal mutex on entry, and `between` has to hold it again when it
 * returns.
 */
#include "renderer/ImageStorageScene.h"

#include <unordered_map>

#include "terminal/screen/Terminal.h"

namespace quorrel {

namespace {

ImageFormat rendererFormat(kitty::ImageFormat f) noexcept {
    switch (f) {
    case kitty::ImageFormat::rgb: return ImageFormat::rgb;
    case kitty::ImageFormat::gray: return ImageFormat::gray;
    case kitty::ImageFormat::gray_alpha: return ImageFormat::gray_alpha;
    case kitty::ImageFormat::rgba:
    case kitty::ImageFormat::png: break;  // stored images are decoded
    }
    return ImageFormat::rgba;
}

// Takes the animation frame now showing. `current` counts from 1, with 0 for the image's own data,
// so current 3 reads frames[2]; a number past the last frame falls back to the image's own data
// and format.
StoredImage storedImage(const kitty::KittyImage& image) {
    StoredImage s;
    s.id = image.image_id;
    s.width = image.width;
    s.height = image.height;
    s.format = rendererFormat(image.format);
    const kitty::Pixels* pixels = &image.data;
    s.generation = image.generation;
    // Frames after the first are kept as rgba at the image's size.
    if (image.animation && image.animation->current != 0 &&
        image.animation->current <= image.animation->frames.size()) {
        pixels = &image.animation->frames[image.animation->current - 1].data;
        s.format = ImageFormat::rgba;
    }
    s.pixels = *pixels;
    s.shared = pixels->share();
    // Widened before multiplying: 70000 x 70000 rgba needs 19600000000 bytes, more than 32 bits
    // hold. An image with a shorter buffer is flagged and still goes into the scene.
    const std::uint64_t needed = std::uint64_t(s.width) * s.height * bytesPerPixel(s.format);
    s.noPixelData = s.pixels.empty() || s.pixels.size() < needed;
    return s;
}

// Each page's first row counted from the top of the list: a pin's row without walking the
// list for every pin (a walk per pin made a copy of many placements quadratic).
using NodeRows = std::unordered_map<const PageNode*, std::uint64_t>;

NodeRows nodeRows(const PageList& pages) {
    NodeRows out;
    std::uint64_t row = 0;
    for (const PageNode* n = pages.first; n != nullptr; n = n->next) {
        // Pages of 100 and 50 rows give 0 and 100, so a pin at y 7 on the second page is row 107.
        out.emplace(n, row);
        row += n->header.size.rows;
    }
    return out;
}

StoredPlacement storedPlacement(const kitty::ImagePlacementKey& key, const kitty::ImagePlacement& p,
                                const NodeRows& rows) {
    StoredPlacement s;
    s.key = key;
    switch (p.kind) {
    case kitty::ImagePlacement::Kind::pin: {
        s.kind = StoredPlacement::Kind::pin;
        // Garbage until the pin proves usable: a missing or stale pin, a page not in the list or a
        // row beyond 32 bits leaves it set, while the fields after the switch are still filled in.
        s.garbage = true;
        if (p.pin == nullptr || p.pin->stale) break;
        const auto first = rows.find(p.pin->node);
        if (first == rows.end() || first->second + p.pin->y > 0xFFFFFFFFull) break;
        s.garbage = false;
        s.row = std::int64_t(first->second + p.pin->y);
        s.column = std::int32_t(p.pin->x);
        break;
    }
    case kitty::ImagePlacement::Kind::virtual_: s.kind = StoredPlacement::Kind::virtual_; break;
    case kitty::ImagePlacement::Kind::parent:
        s.kind = StoredPlacement::Kind::relative;
        s.parent = p.parent;
        s.offsetX = p.parent_x;
        s.offsetY = p.parent_y;
        break;
    }
    s.sourceX = p.source_x;
    s.sourceY = p.source_y;
    s.sourceWidth = p.source_width;
    s.sourceHeight = p.source_height;
    s.cellOffsetX = p.x_offset;
    s.cellOffsetY = p.y_offset;
    s.columns = p.columns;
    s.rows = p.rows;
    s.z = p.z;
    return s;
}

// The terminal's size, the viewport and the images, as they are now.
void copyHeader(PlacementScene& scene, const Terminal& terminal) {
    const Screen& screen = terminal.screen();
    const PageList& pages = screen.pages;
    scene.cols = terminal.cols;
    scene.rows = terminal.rows;
    scene.pixelWidth = terminal.width_px;
    scene.pixelHeight = terminal.height_px;
    // An absolute row like those of the pins; 0 when the viewport's corner has no point on the
    // screen.
    const auto top = pages.pointFromPin(PointTag::screen, pages.getTopLeft(PointTag::viewport));
    scene.viewportTop = top ? std::int64_t(top->y) : 0;
    scene.images.clear();
    for (const auto& [id, image] : screen.kitty_images.store.images()) scene.images.emplace(id, storedImage(image));
}

}  // namespace

PlacementScene sceneFromImageStorage(const Terminal& terminal) {
    PlacementScene scene;
    copyImageStorage(scene, terminal, {});
    return scene;
}

SceneCopy copyImageStorage(PlacementScene& scene, const Terminal& terminal, const std::function<bool()>& between,
                           std::size_t bandWork, const std::atomic<bool>* stop) {
    constexpr int maxRestarts = 4;
    SceneCopy result;
    const Screen* screen = nullptr;
    const kitty::ImageStore::Placements* map = nullptr;
    std::size_t buckets = 0, bucket = 0, work = 0;
    NodeRows rows;
    bool rowsStale = true;  // the page rows are looked up again after the mutex was let go
    for (int restarts = 0;;) {
        // The screen is compared first, so `map` is not touched while null or when another screen
        // is active. A changed bucket count means a rehash, which moves entries between buckets
        // and makes `bucket` meaningless.
        if (screen != &terminal.screen() || map->bucket_count() != buckets) {
            // The first start is not counted; the fifth restart gives up.
            if (screen != nullptr && ++restarts > maxRestarts) {
                result.complete = false;
                return result;
            }
            screen = &terminal.screen();
            map = &screen->kitty_images.store.placements();
            buckets = map->bucket_count();
            bucket = 0;
            scene.placements.clear();
            scene.placements.reserve(map->size());
        }
        if (rowsStale && !map->empty()) {
            rows = nodeRows(screen->pages);
            rowsStale = false;
        }
        // A band of buckets, the empty ones counted as work too.
        for (work = 0; bucket < buckets && work < bandWork; ++bucket, ++work)
            for (auto it = map->begin(bucket); it != map->end(bucket); ++it, ++work)
                if (!screen->kitty_images.store.evictedPlacement(it->first))
                    scene.placements.push_back(storedPlacement(it->first, it->second, rows));
        // Asked before `stop` and `between`, so a walk that ended in this band counts as complete
        // and no pause comes between it and the header.
        if (bucket == buckets) break;
        if (stop && stop->load(std::memory_order_relaxed)) {
            result.complete = false;
            return result;
        }
        if (between && between()) result.paused = rowsStale = true;
    }
    // An incomplete copy returns before this, leaving the scene's old sizes and images beside
    // partial placements.
    copyHeader(scene, terminal);
    return result;
}

}  // namespace quorrel
