#pragma once
// The renderer's images and the placements of the current frame, split into
// three layers: under the cell backgrounds, between backgrounds and text,
// and over the text.

#include <cstdint>
#include <mutex>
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

struct RendererImages {
    std::unordered_map<RendererImageKey, RendererImage, RendererImageKeyHash> map;
    std::vector<GpuImagePlacement> placements;
    std::uint32_t belowBackgroundEnd = 0;
    std::uint32_t belowTextEnd = 0;
    bool hasVirtual = false;
    // The renderer's draw mutex: the frame update takes it while placements change.
    std::mutex* guard = nullptr;

    // Sorts by z (then image id) and finds the layer ends.
    void sortIntoLayers();
};

}  // namespace quorrel
