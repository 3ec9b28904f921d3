#pragma once
// A screen's kitty graphics storage: the stored images and placements
// (`store`), the byte limit, the allowed transmission media, a dirty flag for
// the renderer and a change generation.

#include <cstdint>
#include <optional>
#include <string>

#include "terminal/kitty/ImageStore.h"
#include "terminal/page/PageList.h"

namespace quorrel {

// Transmission media besides the direct one; all off unless the embedder
// turns them on, since any program printing to the terminal can name files.
struct ImageOptions {
    bool file = false;
    bool temporary_file = false;
    bool shared_memory = false;
    std::string temporary_dir;  // accepted besides /tmp and /dev/shm
    friend bool operator==(const ImageOptions&, const ImageOptions&) = default;
};

struct ImageStorage {
    std::uint64_t total_bytes = 0;
    std::uint64_t total_limit = 0;
    ImageOptions image_options;
    bool dirty = false;
    std::uint64_t generation = 0;
    kitty::ImageStore store;

    std::size_t placementCount() const noexcept { return store.placements().size(); }

    // Records the placement pins a region scroll must put back; with `carried`, the orphans
    // it leaves among many placements go over holds (see `Terminal::carries_deletes`).
    void adjustForScroll(PinMoveList& moves, std::int64_t shift, bool regionOnly, const kitty::ImageScreen& screen,
                         bool carried = false) noexcept {
        store.carry_deletes = carried;
        store.adjustForScroll(moves, shift, regionOnly, screen);
        store.carry_deletes = false;
        sync();
    }
    // Drops the placements of rows gone (an erased scrollback): with `carried`, many go over holds.
    void prune(PageList* pages, bool carried = false) noexcept {
        store.carry_deletes = carried;
        if (!store.carryPrune(pages)) store.pruneGarbagePlacements(pages);
        store.carry_deletes = false;
        sync();
    }
    // Drops the placements of the active area and the images left unused;
    // with `released`, the images go there to be freed.
    // With `carried`, many placements are looked over a share at a time (see
    // `Terminal::carries_deletes`).
    void deleteAndPrune(const kitty::ImageScreen& screen, std::vector<kitty::KittyImage>* released = nullptr,
                        bool carried = false) noexcept {
        const kitty::ReleasingTo releasing(store, released);
        store.carry_deletes = carried;
        store.deleteAndPrune(screen);
        store.carry_deletes = false;
        sync();
    }
    void setLimit(std::uint64_t limit, PageList* pages = nullptr) noexcept {
        total_limit = limit;
        store.setLimit(limit, pages);
        sync();
    }
    // The media settings as the store reads them.
    void applyOptions() noexcept {
        store.load_limits = {image_options.file, image_options.temporary_file, image_options.shared_memory,
                             image_options.temporary_dir};
    }
    // Copies what the store changed into the fields the renderer reads.
    void sync() noexcept {
        total_bytes = store.totalBytes();
        if (store.dirty) dirty = true;
        store.dirty = false;
        generation = store.generation;
    }
    // Frees everything; with the page list the placements' pins go back too. With `carried`,
    // many placements are kept aside in `retired` and go over holds (see
    // `Terminal::carries_deletes`): the store is empty at once.
    void deinit(PageList* pages = nullptr, bool carried = false) noexcept {
        if (retired) {
            while (!retired->clearSome(pages, kitty::ImageStore::kDeleteShare)) {}
            retired.reset();
        }
        if (carried && pages && store.placements().size() > kitty::ImageStore::kDeleteShare) {
            kitty::ImageStore old = std::move(store);
            *this = ImageStorage{};
            retired.emplace(std::move(old));
            return;
        }
        store.releasePins(pages);
        *this = ImageStorage{};
    }
    std::optional<kitty::ImageStore> retired;
};

}  // namespace quorrel
