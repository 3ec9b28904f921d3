#pragma once
// The renderer's plain view of a screen's kitty image storage: images with
// the pixels of their current animation frame, placements with their pins
// turned into absolute rows. Valid while the terminal mutex is held.

#include "renderer/ImagePlacements.h"

namespace quorrel {

class Terminal;

PlacementScene sceneFromImageStorage(const Terminal& terminal);

}  // namespace quorrel
