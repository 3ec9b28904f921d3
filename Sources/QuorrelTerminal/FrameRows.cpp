/*
 * Compares two frames row by row with memcmp and gathers the differing rows into bands as wide as
 * the area.
 */
#include "QuorrelTerminal/FrameRows.h"

#include <cstring>

namespace quorrel::view::FrameRows {

QRegion changed(const QImage& before, const QImage& after, QRect area, int gap) {
    area &= after.rect();
    if (area.isEmpty()) return {};
    // Past this check both frames have the same row layout, which the shared byte offset at 4
    // bytes per pixel depends on.
    if (before.size() != after.size() || before.format() != after.format() || before.depth() != 32) return area;
    const std::size_t offset = std::size_t(area.x()) * 4;
    const std::size_t bytes = std::size_t(area.width()) * 4;
    QRegion out;
    int runTop = -1;
    int runBottom = -1;  // last changed row of the run
    for (int y = area.top(); y <= area.bottom(); ++y) {
        if (std::memcmp(before.constScanLine(y) + offset, after.constScanLine(y) + offset, bytes) == 0) continue;
        // With gap 16, changed rows 10 and 26 share a band; 10 and 27 give two.
        if (runTop >= 0 && y - runBottom > gap) {
            out += QRect(area.x(), runTop, area.width(), runBottom - runTop + 1);
            runTop = -1;
        }
        if (runTop < 0) runTop = y;
        runBottom = y;
    }
    if (runTop >= 0) out += QRect(area.x(), runTop, area.width(), runBottom - runTop + 1);
    return out;
}

}  // namespace quorrel::view::FrameRows
