#pragma once
// Rounds a zoomed length to whole device-independent pixels.

#include <cmath>

namespace tolvane {

inline int px(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace tolvane
