#pragma once
// The renderer's plain view of a screen's kitty image storage: images with
// the pixels of their current animation frame, placements with their pins
// turned into absolute rows. Made under the terminal mutex; the copy holds
// nothing of the terminal's (the pixels are shared), so it is read without it.

#include <atomic>
#include <functional>

#include "renderer/ImagePlacements.h"

namespace quorrel {

class Terminal;

PlacementScene sceneFromImageStorage(const Terminal& terminal);

// How a copy made in bands went.
struct SceneCopy {
    bool complete = true;  // false: the store was rebuilt under it again and again; `scene` is partial
    bool paused = false;   // the mutex was let go at least once
};

// The same copy, `bandWork` placements (and buckets) at a time: `between` runs after each band
// and answers true when it let the terminal mutex go and took it back. The copy then goes on
// where it was (rows of pages changed meanwhile are found again); a store whose table was
// rebuilt, or another active screen, starts it over. Placements the terminal changed during a
// pause may show as they were before it: the caller collects again. Once `stop` is set the copy
// ends between bands, incomplete.
SceneCopy copyImageStorage(PlacementScene& scene, const Terminal& terminal, const std::function<bool()>& between,
                           std::size_t bandWork = 4096, const std::atomic<bool>* stop = nullptr);

}  // namespace quorrel
