#pragma once
// The renderer's images and the placements of the current frame, split into
// three layers: under the cell backgrounds, between backgrounds and text,
// and over the text.

#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "renderer/RendererImage.h"

namespace quorrel {

struct RendererImageKey {
    std::uint32_t id = 0;
    std::uint8_t kind = 0;  // 0 for every graphics-protocol image
    friend bool operator==(const RendererImageKey&, const RendererImageKey&) = default;
};

struct RendererImageKeyHash {
    std::size_t operator()(const RendererImageKey& k) const noexcept {
        return std::hash<std::uint64_t>{}((std::uint64_t(k.id) << 8) | k.kind);
    }
};

struct GpuImagePlacement {
    std::uint32_t image = 0;
    std::uint8_t kind = 0;
    std::int32_t x = 0;  // grid column of the top-left cell (negative: left of the grid)
    std::int32_t y = 0;  // viewport row (negative: above the viewport)
    std::int32_t z = 0;
    std::uint32_t width = 0;  // on screen, pixels
    std::uint32_t height = 0;
    std::uint32_t cellOffsetX = 0;
    std::uint32_t cellOffsetY = 0;
    std::uint32_t sourceX = 0;
    std::uint32_t sourceY = 0;
    std::uint32_t sourceWidth = 0;
    std::uint32_t sourceHeight = 0;
    friend bool operator==(const GpuImagePlacement&, const GpuImagePlacement&) = default;
};

inline constexpr std::int32_t belowBackgroundZ = -1073741824;

// The screen in the coordinates placements are drawn in (the grid's top left at 0, 0).
struct ScreenArea {
    float cellWidth = 0, cellHeight = 0;
    float left = 0, top = 0, right = 0, bottom = 0;
};

struct ScreenNeed {
    ImageRegion visible;
    ImageRegion wanted;
    double scale = 0;
};

struct RendererImages {
    std::unordered_map<RendererImageKey, RendererImage, RendererImageKeyHash> map;
    std::vector<GpuImagePlacement> placements;
    std::uint32_t belowBackgroundEnd = 0;
    std::uint32_t belowTextEnd = 0;
    bool hasVirtual = false;
    // The textures went with the GPU: the next frame takes every image and placement from the
    // terminal again.
    bool restage = false;
    // The renderer's draw mutex: the frame update takes it while placements change.
    std::mutex* guard = nullptr;

    // Sorts by z (then image id) and finds the layer ends.
    void sortIntoLayers();
    // What the screen needs of an image of `width` x `height`: the part its placements show in
    // `area` (`visible`), the same with a quarter of the area around it (`wanted`, so that a
    // scroll seldom needs another part), and the largest scale they show it at (screen pixels
    // per image pixel). None when no placement shows any of it.
    std::optional<ScreenNeed> screenNeed(const RendererImageKey& key, std::uint32_t width, std::uint32_t height,
                                         const ScreenArea& area) const noexcept;
};

}  // namespace quorrel
