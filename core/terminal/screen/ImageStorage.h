#pragma once
// A screen's kitty graphics storage: the stored images (`store`), the byte
// limit, the allowed transmission media, a dirty flag for the renderer and a
// change generation. It holds no placements yet, so the scroll hooks have no
// pins to move.

#include <cstdint>

#include "terminal/kitty/ImageStore.h"
#include "terminal/page/PageList.h"

namespace quorrel {

struct ImageOptions {
    bool file = false;
    bool temporary_file = false;
    bool shared_memory = false;
    friend bool operator==(const ImageOptions&, const ImageOptions&) = default;
};

struct ImageStorage {
    std::uint64_t total_bytes = 0;
    std::uint64_t total_limit = 0;
    ImageOptions image_options;
    bool dirty = false;
    std::uint64_t generation = 0;
    kitty::ImageStore store;

    std::size_t placementCount() const noexcept { return 0; }

    // Records the placement pins a scroll must put back (none are held).
    void adjustForScroll(PinMoveList& /*moves*/, std::int64_t /*delta*/, bool /*region*/) noexcept {}
    // Drops the placements of the active area and the images left unused.
    void deleteAndPrune() noexcept {}
    void setLimit(std::uint64_t limit) noexcept {
        total_limit = limit;
        store.setLimit(limit);
        total_bytes = store.totalBytes();
    }
    void deinit() noexcept { *this = ImageStorage{}; }
};

}  // namespace quorrel
