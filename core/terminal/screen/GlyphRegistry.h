#pragma once
// The terminal's registry of program-registered glyphs (the glyph protocol
// fills it; the terminal owns it and a full reset empties it).

#include "terminal/kitty/GlyphProtocol.h"

namespace quorrel {

using kitty::GlyphRegistry;

}  // namespace quorrel
