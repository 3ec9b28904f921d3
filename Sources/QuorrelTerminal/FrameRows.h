// Which rows of a new terminal frame differ from the frame shown before it, as bands of rows.
#pragma once

#include <QImage>
#include <QRect>
#include <QRegion>

namespace quorrel::view {

namespace FrameRows {

// Runs of changed rows closer than this many pixel rows are painted as one band: a scattered
// change stays a few rectangles rather than one per pixel row.
inline constexpr int mergeGap = 16;

// The rows within `area` (the frames' pixels) where `after` differs from `before`, one rectangle
// of `area`'s columns per run of changed rows. Frames of different sizes or formats differ
// everywhere in `area`.
QRegion changed(const QImage& before, const QImage& after, QRect area, int gap = mergeGap);

}  // namespace FrameRows

}  // namespace quorrel::view
