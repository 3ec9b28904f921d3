#include "renderer/ImageStorageScene.h"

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
    const std::uint64_t needed = std::uint64_t(s.width) * s.height * bytesPerPixel(s.format);
    s.noPixelData = s.pixels.empty() || s.pixels.size() < needed;
    return s;
}

StoredPlacement storedPlacement(const kitty::ImagePlacementKey& key, const kitty::ImagePlacement& p,
                                const PageList& pages) {
    StoredPlacement s;
    s.key = key;
    switch (p.kind) {
    case kitty::ImagePlacement::Kind::pin: {
        s.kind = StoredPlacement::Kind::pin;
        const auto point = p.pin && !p.pin->stale ? pages.pointFromPin(PointTag::screen, *p.pin) : std::nullopt;
        s.garbage = !point;
        if (point) {
            s.row = std::int64_t(point->y);
            s.column = std::int32_t(point->x);
        }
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

}  // namespace

PlacementScene sceneFromImageStorage(const Terminal& terminal) {
    const Screen& screen = terminal.screen();
    const PageList& pages = screen.pages;
    PlacementScene scene;
    scene.cols = terminal.cols;
    scene.rows = terminal.rows;
    scene.pixelWidth = terminal.width_px;
    scene.pixelHeight = terminal.height_px;
    const auto top = pages.pointFromPin(PointTag::screen, pages.getTopLeft(PointTag::viewport));
    scene.viewportTop = top ? std::int64_t(top->y) : 0;
    for (const auto& [id, image] : screen.kitty_images.store.images()) scene.images.emplace(id, storedImage(image));
    scene.placements.reserve(screen.kitty_images.store.placements().size());
    for (const auto& [key, placement] : screen.kitty_images.store.placements())
        scene.placements.push_back(storedPlacement(key, placement, pages));
    return scene;
}

}  // namespace quorrel
