#include "renderer/RendererImages.h"

#include <algorithm>

namespace quorrel {

void RendererImages::sortIntoLayers() {
    std::stable_sort(placements.begin(), placements.end(),
                     [](const auto& a, const auto& b) { return a.z != b.z ? a.z < b.z : a.image < b.image; });
    const auto firstAtLeast = [&](std::int32_t z) {
        return std::uint32_t(
            std::find_if(placements.begin(), placements.end(), [&](const auto& p) { return p.z >= z; }) -
            placements.begin());
    };
    belowBackgroundEnd = firstAtLeast(belowBackgroundZ);
    belowTextEnd = firstAtLeast(0);
}

}  // namespace quorrel
