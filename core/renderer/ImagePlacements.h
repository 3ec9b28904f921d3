#pragma once
// Kitty graphics placements turned into GPU image placements: cell-anchored,
// relative (anchored at another placement) and virtual ones drawn through
// placeholder cells. The image storage is read through a plain description
// of its images and placements.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "renderer/BlockVector.h"
#include "renderer/FrameSnapshot.h"
#include "renderer/RendererImages.h"
#include "terminal/kitty/ImagePlacement.h"

namespace quorrel {

struct StoredImage {
    std::uint32_t id = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    ImageFormat format = ImageFormat::rgba;
    std::span<const std::uint8_t> pixels;  // the current frame's
    bool noPixelData = false;
    std::uint64_t generation = 0;
    // The same bytes shared with the store, when it shares them: staged without a copy.
    std::shared_ptr<const std::vector<std::uint8_t>> shared;
};

struct StoredPlacement {
    enum class Kind : std::uint8_t { pin, virtual_, relative };
    kitty::ImagePlacementKey key;
    Kind kind = Kind::pin;
    std::int64_t row = 0;  // pin: absolute row from the first row of the page list
    std::int32_t column = 0;
    bool garbage = false;                   // the pin's page was removed
    kitty::ImagePlacementKey parent;        // relative
    std::int32_t offsetX = 0, offsetY = 0;  // relative, in cells
    std::uint32_t sourceX = 0, sourceY = 0, sourceWidth = 0, sourceHeight = 0;
    std::uint32_t cellOffsetX = 0, cellOffsetY = 0;
    std::uint32_t columns = 0, rows = 0;
    std::int32_t z = 0;
};

// What the storage's lookups ask of a copied placement.
inline const kitty::ImagePlacementKey& placementKey(const StoredPlacement& p) noexcept { return p.key; }
inline bool isVirtualPlacement(const StoredPlacement& p) noexcept { return p.kind == StoredPlacement::Kind::virtual_; }

struct PlacementScene {
    std::map<std::uint32_t, StoredImage> images;
    // Copied under the terminal mutex while the stream may place more: growing never moves them.
    BlockVector<StoredPlacement> placements;
    std::int64_t viewportTop = 0;  // absolute row of the viewport's first row
    std::uint16_t cols = 0, rows = 0;
    std::uint32_t pixelWidth = 0, pixelHeight = 0;

    std::uint32_t cellWidth() const noexcept { return cols ? pixelWidth / cols : 0; }
    std::uint32_t cellHeight() const noexcept { return rows ? pixelHeight / rows : 0; }
};

// Rebuilds the placement list and layers; problems are logged per placement.
void collectKittyPlacements(RendererImages& images, const PlacementScene& scene, const FrameSnapshot& snapshot);

// The renderer's copy of an image's pixels, skipped when its generation is unchanged.
std::expected<void, RenderError> prepareImageUpload(RendererImages& images, const StoredImage& image);

}  // namespace quorrel
