/*
 * Turns the placements copied into a PlacementScene into the list of GPU placements for one frame.
 * Pinned placements and relative ones that lead to a pin are placed straight away. Those rooted at
 * a virtual placement are set aside, because its position is known only after the snapshot's
 * placeholder cells have been scanned. The scan groups cells into runs, emits a placement for each
 * run that shows part of the image, and records a top-left cell per virtual placement, from which
 * the deferred ones are then placed. Both paths stage the image's pixels before listing a
 * placement, and the layers are sorted last.
 */
#include "renderer/ImagePlacements.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "os/Log.h"
#include "renderer/PlaceholderDiacritics.h"
#include "terminal/kitty/ImageStore.h"

namespace quorrel {

namespace {

// Bounds the walk up the parents, so a cycle of relative placements ends too. Eight relative
// placements in a row that lead to a pin still resolve; a ninth makes the placement drop out.
constexpr int maxRelativeDepth = 8;

// Per virtual placement, the top-left-most viewport cell of its visible runs.
using VirtualOrigins = std::unordered_map<kitty::ImagePlacementKey, std::pair<std::uint16_t, std::uint16_t>,
                                          kitty::ImagePlacementKey::Hash>;

void warn(log::Scope scope, const char* what, RenderError err) {
    log::emit(scope, log::Level::warning, what, log::ErrorValue(err));
}

// The scene's placements by key, made when the first relative placement asks: a search of
// the list for every link made many relative placements quadratic.
class PlacementIndex {
public:
    explicit PlacementIndex(const PlacementScene& scene) : scene_(scene) {}
    const StoredPlacement* find(const kitty::ImagePlacementKey& key) {
        // Later calls reuse the map. It holds pointers into the scene's list, so the scene must
        // stay alive and unchanged while the index is used. If a key occurs twice, emplace keeps
        // the first one.
        if (byKey_.empty() && !scene_.placements.empty()) {
            byKey_.reserve(scene_.placements.size());
            for (const auto& p : scene_.placements) byKey_.emplace(p.key, &p);
        }
        const auto it = byKey_.find(key);
        return it == byKey_.end() ? nullptr : it->second;
    }

private:
    const PlacementScene& scene_;
    std::unordered_map<kitty::ImagePlacementKey, const StoredPlacement*, kitty::ImagePlacementKey::Hash> byKey_;
};

// The placement's geometry as the terminal's image storage computes it.
kitty::ImagePlacement geometryOf(const StoredPlacement& p) noexcept {
    kitty::ImagePlacement g;
    g.x_offset = p.cellOffsetX;
    g.y_offset = p.cellOffsetY;
    g.source_x = p.sourceX;
    g.source_y = p.sourceY;
    g.source_width = p.sourceWidth;
    g.source_height = p.sourceHeight;
    g.columns = p.columns;
    g.rows = p.rows;
    return g;
}

kitty::CellSize cellOf(const PlacementScene& scene) noexcept { return {scene.cellWidth(), scene.cellHeight()}; }

// Width and height in cells of a placement of `image`.
std::pair<std::uint32_t, std::uint32_t> cellSize(const StoredPlacement& p, const StoredImage& image,
                                                 const PlacementScene& scene) {
    // With both columns and rows given the grid needs no cell size. Otherwise it is derived from
    // pixels, and without a cell size the answer is {0, 0}, which the caller's pin path skips.
    if (p.columns == 0 || p.rows == 0) {
        if (scene.cellWidth() == 0 || scene.cellHeight() == 0) return {0, 0};
    }
    return kitty::gridSize(geometryOf(p), image.width, image.height, cellOf(scene));
}

// `x` and `y` are viewport cells and may be negative when the placement starts above or left of
// the viewport.
std::expected<void, RenderError> addPlacement(RendererImages& images, const PlacementScene& scene,
                                              const StoredImage& image, const StoredPlacement& p, std::int32_t x,
                                              std::int32_t y) {
    // Staging comes first, so a placement is not listed when its image could not be staged.
    if (auto r = prepareImageUpload(images, image); !r) return r;
    const std::uint32_t cw = scene.cellWidth(), ch = scene.cellHeight();
    const auto [width, height] = kitty::pixelSize(geometryOf(p), image.width, image.height, cellOf(scene));
    // A placement without area is no error: it is left out, though its image stays staged.
    if (width == 0 || height == 0) return {};
    GpuImagePlacement g;
    g.image = image.id;
    g.x = x;
    g.y = y;
    g.z = p.z;
    g.width = width;
    g.height = height;
    // Keeps the offset inside the first cell: with cells 10 pixels wide, an offset of 14 becomes
    // 9. With fewer pixels than columns the cell width is 0 and so is the offset.
    g.cellOffsetX = scene.pixelWidth < scene.cols ? 0 : std::min(p.cellOffsetX, cw ? cw - 1 : 0);
    g.cellOffsetY = scene.pixelHeight < scene.rows ? 0 : std::min(p.cellOffsetY, ch ? ch - 1 : 0);
    // The origin is clamped before the size, so the subtractions below cannot wrap. For an image
    // 100 wide, origin 30 and width 0 (meaning the full width) give min(100, 70) = 70; origin 120
    // becomes 100 and leaves a width of 0.
    g.sourceX = std::min(p.sourceX, image.width);
    g.sourceY = std::min(p.sourceY, image.height);
    g.sourceWidth = std::min(p.sourceWidth ? p.sourceWidth : image.width, image.width - g.sourceX);
    g.sourceHeight = std::min(p.sourceHeight ? p.sourceHeight : image.height, image.height - g.sourceY);
    images.placements.push_back(g);
    return {};
}

// One run of placeholder cells of a row.
struct Run {
    // `x` and `y` are the viewport cell where the run starts, while `row` and `column` are the
    // position of that cell in the placement's own grid. `high` is the top byte of the image id,
    // and `length` counts cells.
    std::uint16_t x = 0, y = 0;
    std::uint32_t imageLow = 0;
    std::optional<std::uint32_t> placementId;
    std::uint32_t row = 0, column = 0;
    std::optional<std::uint32_t> high;
    std::uint32_t length = 0;
};

// Reads a colour as a number: a palette colour gives its index, and rgb (1, 2, 3) gives 0x010203.
// No colour gives 0.
std::uint32_t colorId(const Color& c) noexcept {
    switch (c.tag) {
    case ColorTag::palette: return c.value[0];
    case ColorTag::rgb: return (std::uint32_t(c.value[0]) << 16) | (std::uint32_t(c.value[1]) << 8) | c.value[2];
    case ColorTag::none: break;
    }
    return 0;
}

// A missing mark and an invalid one both come back empty, so the caller treats an invalid mark as
// not stated; only the invalid one is logged.
std::optional<std::uint32_t> diacritic(std::span<const std::uint32_t> extra, std::size_t i, const char* which) {
    if (i >= extra.size()) return std::nullopt;
    auto index = diacriticIndex(extra[i]);
    if (!index) {
        log::emit(log::Scope::kitty_gfx, log::Level::warning, "virtual placement with invalid ", which,
                  " diacritic cp=", log::Hex{extra[i]});
        return std::nullopt;
    }
    return index;
}

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
std::int64_t roundAway(double v) noexcept { return std::int64_t(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

// Fits the image into the placement's grid with its proportions kept, centred, then cuts out the
// part that this run covers. The result is one GPU placement, at most one row high.
void finishRun(RendererImages& images, const PlacementScene& scene, const Run& run, VirtualOrigins& origins) {
    // The colour carries the low 24 bits and the third mark the top byte: high 2 with low 5 gives
    // 0x02000005.
    const std::uint32_t imageId = (run.high.value_or(0) << 24) | run.imageLow;
    const auto it = scene.images.find(imageId);
    if (it == scene.images.end()) {
        log::emit(log::Scope::renderer_image, log::Level::warning,
                  "missing image for virtual placement, ignoring image_id=", imageId);
        return;
    }
    const StoredImage& image = it->second;
    if (image.noPixelData) return;
    const StoredPlacement* p = kitty::ImageStore::findVirtualPlacement(scene.placements, imageId, run.placementId);
    const auto fail = [](RenderError e) {
        warn(log::Scope::renderer_image, "error rendering virtual placement err=", e);
    };
    if (p == nullptr) return fail(RenderError::PlacementMissingPlacement);
    const double cw = scene.cellWidth(), ch = scene.cellHeight();
    // A grid side that is not given is taken from the image, rounded up: 95 pixels over cells 10
    // wide make 10 columns. The division relies on collectVirtualPlacements having returned early
    // for a cell size of 0.
    const std::uint64_t C = p->columns ? p->columns : std::uint64_t(std::ceil(image.width / cw));
    const std::uint64_t R = p->rows ? p->rows : std::uint64_t(std::ceil(image.height / ch));
    if (C >= 65536 || R >= 65536 || C == 0 || R == 0) return fail(RenderError::PlacementGridOutOfBounds);

    const double iw = image.width, ih = image.height;
    const double areaW = double(C) * cw, areaH = double(R) * ch;
    double scale, padX = 0, padY = 0;
    // Compares the proportions without dividing. Padding is kept in source pixels, hence the
    // division by scale. A 200 × 100 image in 4 × 4 cells of 10 × 20 has an area of 40 × 80, so
    // scale is 0.2 and padY is (80 - 20) / 2 / 0.2 = 150.
    if (iw * areaH > ih * areaW) {
        scale = areaW / std::max(iw, 1.0);
        padY = (areaH - scale * ih) / 2 / scale;
    } else {
        scale = areaH / std::max(ih, 1.0);
        padX = (areaW - scale * iw) / 2 / scale;
    }
    const double fullW = iw + 2 * padX, fullH = ih + 2 * padY;
    // One grid cell measured in source pixels, padding included. In the example above fullH is
    // 400, so cellH is 100.
    const double cellW = fullW / double(C), cellH = fullH / double(R);
    const double xs = run.column * cellW, ys = run.row * cellH, runW = run.length * cellW;

    double srcY, offY, srcH, dstH;
    // The row starts in the top padding. Row 1 of the example has ys = 100, so offY is 0.2 * 50 =
    // 10, 50 source rows are visible and dstH is 20 - 10 = 10. Row 0 gets a negative srcH and is
    // dropped below.
    if (ys < padY) {
        srcY = 0;
        offY = scale * (padY - ys);
        const double visible = cellH - (padY - ys);
        srcH = std::min(visible, ih);
        dstH = visible > ih ? scale * ih : ch - offY;
    } else {
        srcY = ys - padY;
        offY = 0;
        // The row reaches past the image's lower edge, so only the rest is drawn. Row 2 of the
        // example has srcY = 50, which leaves srcH = 50 and dstH = 10.
        if (ys + cellH > padY + ih) srcH = ih - srcY, dstH = scale * srcH;
        else srcH = cellH, dstH = ch;
    }
    double srcX, offX, srcW, dstW;
    // The same cut across the columns, but over the whole run instead of a single cell.
    if (xs < padX) {
        srcX = 0;
        offX = scale * (padX - xs);
        const double visible = runW - (padX - xs);
        if (visible > iw) srcW = iw, dstW = scale * iw;
        else srcW = visible, dstW = run.length * cw - offX;
    } else {
        srcX = xs - padX;
        offX = 0;
        if (xs + runW > padX + iw) srcW = iw - srcX, dstW = scale * srcW;
        else srcW = runW, dstW = run.length * cw;
    }
    // Runs that lie wholly in the padding end here. This has to precede the unsigned casts below,
    // where a negative size would turn into a huge one.
    if (srcW <= 0 || srcH <= 0 || roundAway(dstW) <= 0 || roundAway(dstH) <= 0) return;
    if (auto r = prepareImageUpload(images, image); !r) return fail(r.error());
    GpuImagePlacement g;
    g.image = imageId;
    g.x = run.x;
    g.y = run.y;
    g.z = -1;
    g.width = std::uint32_t(roundAway(dstW));
    g.height = std::uint32_t(roundAway(dstH));
    g.cellOffsetX = std::uint32_t(roundAway(offX));
    g.cellOffsetY = std::uint32_t(roundAway(offY));
    g.sourceX = std::uint32_t(roundAway(srcX));
    g.sourceY = std::uint32_t(roundAway(srcY));
    g.sourceWidth = std::uint32_t(roundAway(srcW));
    g.sourceHeight = std::uint32_t(roundAway(srcH));
    images.placements.push_back(g);
    // Only runs that were drawn count towards the origin, so a row that is all padding does not
    // move it. The minimum is taken per axis: runs at (5, 2) and (3, 4) give (3, 2), which need
    // not be a cell of either run.
    auto [o, fresh] = origins.try_emplace(p->key, run.x, run.y);
    if (!fresh) o->second = {std::min(o->second.first, run.x), std::min(o->second.second, run.y)};
}

void collectVirtualPlacements(RendererImages& images, const PlacementScene& scene, const FrameSnapshot& snapshot,
                              VirtualOrigins& origins) {
    // Without a cell size the placeholder grid cannot be laid out.
    if (scene.cellWidth() == 0 || scene.cellHeight() == 0) return;
    for (std::uint16_t y = 0; y < snapshot.rowList.size(); ++y) {
        const SnapshotRow& row = snapshot.rowList[y];
        if (!row.row.kitty_virtual_placeholder()) continue;
        // Declared inside the row loop, so a run never goes on into the next row.
        std::optional<Run> run;
        // Goes one step past the last cell, where nothing is a placeholder, so a run that reaches
        // the row's end is closed by the same branch as the others.
        for (std::uint16_t x = 0; x <= row.cells.size(); ++x) {
            const bool placeholder = x < row.cells.size() && row.cells[x].isPlaceholder();
            if (!placeholder) {
                if (run) finishRun(images, scene, *run, origins);
                run.reset();
                continue;
            }
            // A cell beyond the stored styles counts as uncoloured, which gives image bits 0 and
            // no placement id.
            const Style& style = x < row.styles.size() ? row.styles[x] : Style{};
            const auto extra = row.graphemeAt(x);
            const std::uint32_t low = colorId(style.fg_color) & 0xFFFFFF;
            const std::uint32_t pid = colorId(style.underline_color);
            const auto r = diacritic(extra, 0, "row");
            const auto c = diacritic(extra, 1, "col");
            auto h = diacritic(extra, 2, "high");
            // The value becomes the top byte of a 32-bit id, so it has to fit in 8 bits; a larger
            // one is treated as absent.
            if (h && *h > 255) {
                log::emit(log::Scope::kitty_gfx, log::Level::warning,
                          "virtual placement with invalid high diacritic cp=", log::Hex{extra[2]}, " value=", *h);
                h.reset();
            }
            const std::optional<std::uint32_t> placement = pid ? std::optional(pid) : std::nullopt;
            // A mark that is absent is taken from the run, and one that is present must match what
            // the run expects. After a cell at row 0, column 0, a cell without marks continues as
            // column 1, whereas one that states column 5 starts a new run.
            const bool continues = run && run->imageLow == low && run->placementId == placement &&
                                   (!r || *r == run->row) && (!c || *c == run->column + run->length) &&
                                   (!h || (run->high && *h == *run->high));
            if (continues) {
                ++run->length;
                continue;
            }
            if (run) finishRun(images, scene, *run, origins);
            // Marks the first cell lacks default to row 0 and column 0.
            run = Run{x, y, low, placement, r.value_or(0), c.value_or(0), h, 1};
        }
    }
}

}  // namespace

std::expected<void, RenderError> prepareImageUpload(RendererImages& images, const StoredImage& image) {
    const RendererImageKey key{image.id, 0};
    auto it = images.map.find(key);
    // An unchanged generation means these pixels were already staged, so repeated placements of
    // one image cost only the lookup.
    if (it != images.map.end() && it->second.generation == image.generation) return {};
    // Shared bytes are staged as they are: their conversion and upload are the drawing
    // thread's, a band of rows per frame, so neither the terminal's lock nor a frame waits
    // for a large image.
    PixelData data;
    data.width = image.width;
    data.height = image.height;
    data.format = image.format;
    // `pixels` is a span that owns nothing, so bytes that are not shared must be copied to outlast
    // it.
    if (image.shared) data.shared = image.shared;
    else data.bytes.assign(image.pixels.begin(), image.pixels.end());
    if (!data.whole()) {
        warn(log::Scope::renderer_image, "error preparing image for upload err=", RenderError::ImageConversionError);
        // The entry keeps its old generation, so the next call tries again instead of taking the
        // image as current.
        if (it != images.map.end()) it->second.markForUnload();
        return std::unexpected(RenderError::ImageConversionError);
    }
    if (it == images.map.end()) it = images.map.emplace(key, RendererImage::makePending(std::move(data))).first;
    else it->second.replacePending(std::move(data));
    it->second.generation = image.generation;
    return {};
}

void collectKittyPlacements(RendererImages& images, const PlacementScene& scene, const FrameSnapshot& snapshot) {
    images.placements.clear();
    images.hasVirtual = false;
    for (auto& [key, image] : images.map) {
        const auto it = scene.images.find(key.id);
        if (it == scene.images.end() || it->second.noPixelData) image.markForUnload();
    }
    // Both bounds are absolute rows and inclusive: viewportTop 100 with 24 rows gives 100 to 123.
    const std::int64_t top = scene.viewportTop, bottom = top + scene.rows - 1;
    struct Deferred {
        // `h` and `v` are the summed cell offsets from the root, to be added once the root's
        // origin is known.
        const StoredPlacement* placement;
        kitty::ImagePlacementKey root;
        std::int64_t h, v;
    };
    std::vector<Deferred> deferred;
    PlacementIndex index(scene);
    for (const StoredPlacement& p : scene.placements) {
        std::int64_t h = 0, v = 0;
        const StoredPlacement* anchor = &p;
        if (p.kind == StoredPlacement::Kind::virtual_) {
            images.hasVirtual = true;
            continue;
        }
        if (p.kind == StoredPlacement::Kind::relative) {
            const StoredPlacement* at = &p;
            int depth = 0;
            // Offsets add up along the chain: a placement at (2, 1) from a parent at (3, 0) from a
            // pin in column 4 ends up in column 9, one row below the pin.
            while (at != nullptr && at->kind == StoredPlacement::Kind::relative && depth < maxRelativeDepth) {
                h += at->offsetX;
                v += at->offsetY;
                at = index.find(at->parent);
                ++depth;
            }
            // The chain broke at a missing parent, was too deep or runs in a circle: the placement
            // is left out without a log line.
            if (at == nullptr || at->kind == StoredPlacement::Kind::relative) continue;
            if (at->kind == StoredPlacement::Kind::virtual_) {
                deferred.push_back({&p, at->key, h, v});
                images.hasVirtual = true;
                continue;
            }
            anchor = at;
        }
        // Image and size come from the placement itself; only the position comes from the anchor.
        const auto img = scene.images.find(p.key.image_id);
        if (img == scene.images.end()) {
            log::emit(log::Scope::renderer_image, log::Level::warning,
                      "missing image for placement, ignoring image_id=", p.key.image_id);
            continue;
        }
        if (img->second.noPixelData || anchor->garbage) continue;
        const auto [cols, rows] = cellSize(p, img->second, scene);
        if (scene.pixelWidth < scene.cols || scene.pixelHeight < scene.rows || cols == 0 || rows == 0) continue;
        const std::int64_t row = anchor->row + v;
        // Five rows starting at 95 end just above a viewport top of 100 and are skipped; starting
        // at 96 they are kept and get y = -4.
        if (row > bottom || row + rows <= top) continue;
        const std::int64_t column = anchor->column + h;
        if (column >= scene.cols || column + cols <= 0) continue;
        if (auto r = addPlacement(images, scene, img->second, p, std::int32_t(column), std::int32_t(row - top)); !r)
            warn(log::Scope::renderer_image, "error preparing kitty placement err=", r.error());
    }
    VirtualOrigins origins;
    // Must run before the loop below, which reads the origins it fills.
    if (images.hasVirtual) collectVirtualPlacements(images, scene, snapshot, origins);
    for (const Deferred& d : deferred) {
        const auto origin = origins.find(d.root);
        const auto img = scene.images.find(d.placement->key.image_id);
        // There is no origin when no run of the root was drawn this frame, so whatever hangs from
        // it is hidden as well.
        if (origin == origins.end() || img == scene.images.end() || img->second.noPixelData) continue;
        const auto [cols, rows] = cellSize(*d.placement, img->second, scene);
        // Origins are viewport cells already, so unlike for pins the viewport's top is not
        // subtracted.
        const std::int64_t row = origin->second.second + d.v, column = origin->second.first + d.h;
        if (row >= scene.rows || row + rows < 1 || column >= scene.cols || column + cols < 1) continue;
        if (auto r = addPlacement(images, scene, img->second, *d.placement, std::int32_t(column), std::int32_t(row));
            !r)
            warn(log::Scope::renderer_image, "error preparing kitty placement err=", r.error());
    }
    images.sortIntoLayers();
}

}  // namespace quorrel
