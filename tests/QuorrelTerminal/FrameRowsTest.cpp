// Which rows of a new frame the view paints again: runs of rows whose pixels differ.
#include <gtest/gtest.h>

#include <QImage>
#include <QRegion>
#include <vector>

#include "QuorrelTerminal/FrameRows.h"

namespace quorrel::view {
namespace {

// Frames of one size start out with identical pixels, so the pixels a case sets are its sole
// differences.
QImage frameRowsImage(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(0xff101010);
    return image;
}

TEST(FrameRows, OnlyRowsThatDifferAreBands) {
    struct Case {
        const char* name;
        std::vector<QPoint> changedPixels;
        QRect area;
        std::vector<QRect> bands;
    };
    const QRect all(0, 0, 40, 200);
    // A band spans the width of the area, however few pixels changed: pixel (39, 7) gives the
    // rectangle 0, 7, 40, 1. Joined bands include the equal rows between them: rows 10 and 10 +
    // `mergeGap` give a height of 17, so this case also fixes the gap at 16.
    const std::vector<Case> cases{
        {"nothing differs", {}, all, {}},
        {"one pixel", {{39, 7}}, all, {{0, 7, 40, 1}}},
        {"top and bottom apart", {{3, 0}, {3, 199}}, all, {{0, 0, 40, 1}, {0, 199, 40, 1}}},
        {"rows a gap apart join", {{0, 10}, {0, 10 + FrameRows::mergeGap}}, all, {{0, 10, 40, 17}}},
        {"a change outside the area is not looked at", {{5, 50}, {30, 60}}, QRect(0, 40, 20, 40), {{0, 50, 20, 1}}},
        {"the area is clipped to the frame", {{1, 199}}, QRect(0, 190, 90, 90), {{0, 199, 40, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage before = frameRowsImage(40, 200);
        QImage after = before.copy();
        for (const QPoint& p : c.changedPixels) after.setPixel(p, 0xffe0e0e0);
        QRegion expected;
        for (const QRect& r : c.bands) expected += r;
        const QRegion got = FrameRows::changed(before, after, c.area);
        EXPECT_EQ(got, expected);
        // Checks that bands far apart stay separate rectangles: rows 0 and 199 must give two.
        EXPECT_EQ(got.rectCount(), int(c.bands.size()));
    }
}

TEST(FrameRows, FramesThatCannotBeComparedDifferEverywhere) {
    const QImage before = frameRowsImage(40, 200);
    const QRect area(0, 20, 40, 30);
    // Another width, another pixel format and a null image leave no rows to match up, so the whole
    // area asked for comes back, not the whole frame.
    EXPECT_EQ(FrameRows::changed(frameRowsImage(41, 200), before, area), QRegion(area));
    EXPECT_EQ(FrameRows::changed(before.convertToFormat(QImage::Format_RGB888), before, area), QRegion(area));
    EXPECT_EQ(FrameRows::changed(QImage(), before, area), QRegion(area));
}

}  // namespace
}  // namespace quorrel::view
