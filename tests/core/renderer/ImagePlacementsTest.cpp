// Image placements: layers, the viewport edges, relative chains, virtual
// placements through placeholder cells, and image staging.

#include <gtest/gtest.h>

#include "core/renderer/SnapshotBuilder.h"
#include "renderer/ImagePlacements.h"
#include "renderer/PlaceholderDiacritics.h"

using namespace renderer_test;

namespace {

// A 10 by 5 grid showing one stored 200 × 100 rgba image with id 1. The images member lives
// through repeated collects, so a test can check what a second collect does to entries the first
// one made.
struct SceneFixture {
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(200 * 100 * 4, 9);
    PlacementScene scene;
    FrameSnapshot snapshot = blankSnapshot(10, 5);
    RendererImages images;

    SceneFixture() {
        scene.cols = 10;
        scene.rows = 5;
        scene.pixelWidth = 100;  // cells of 10 × 20
        scene.pixelHeight = 100;
        // Placement rows count from the same origin as this value: row 100 is drawn at y 0 and row
        // 104 on the last line of the grid.
        scene.viewportTop = 100;
        scene.images[1] = StoredImage{1, 200, 100, ImageFormat::rgba, pixels, false, 1};
    }
    // Adds a placement of image 1, two cells wide and two high. The result refers to the entry
    // inside the scene, so finish changing it before the next call adds another.
    StoredPlacement& place(std::uint32_t id, std::int64_t row, std::int32_t column, std::int32_t z = 0) {
        StoredPlacement p;
        p.key = kitty::ImagePlacementKey{1, kitty::PlacementIdKind::internal, id};
        p.row = row;
        p.column = column;
        p.z = z;
        p.columns = 2;
        p.rows = 2;
        scene.placements.push_back(p);
        return scene.placements.back();
    }
    void collect() { collectKittyPlacements(images, scene, snapshot); }
};

Cell placeholderCell() { return Cell::withCodepoint(kittyPlaceholder); }

}  // namespace

TEST(ImagePlacements, ZOrderSplitsTheLayers) {
    SceneFixture f;
    // Sorted by z these become belowBackgroundZ - 1, belowBackgroundZ, -1 and 0. The first alone
    // lies below the background, as the limit itself is outside that layer, so its end is 1. The
    // next two lie below the text, which ends at 3, and z 0 is drawn over it.
    for (std::int32_t z : {0, -1, belowBackgroundZ, belowBackgroundZ - 1}) f.place(std::uint32_t(z & 0xFF), 100, 0, z);
    f.collect();
    ASSERT_EQ(f.images.placements.size(), 4u);
    EXPECT_EQ(f.images.placements.front().z, belowBackgroundZ - 1);
    EXPECT_EQ(f.images.belowBackgroundEnd, 1u);
    EXPECT_EQ(f.images.belowTextEnd, 3u);
    EXPECT_EQ(f.images.map.at(RendererImageKey{1, 0}).state(), RendererImageState::pending);
}

TEST(ImagePlacements, ViewportEdges) {
    struct Case {
        const char* name;
        std::int64_t row;
        std::int32_t column;
        std::optional<std::int32_t> y;
    };
    // The viewport shows rows 100 to 104 and columns 0 to 9, and each placement covers two of
    // both. From row 98 it ends at 99 and is left out, while from row 99 its second half is still
    // visible, so it stays with y -1. An empty y means that no placement is expected.
    const Case cases[] = {
        {"ends on the row above the viewport", 98, 0, std::nullopt},
        {"starts on the last viewport row", 104, 0, 4},
        {"partly above: negative y", 99, 0, -1},
        {"right of the grid", 100, 10, std::nullopt},
        {"left of the grid by its whole width", 100, -2, std::nullopt},
    };
    for (const Case& c : cases) {
        SceneFixture f;
        f.place(1, c.row, c.column);
        f.collect();
        ASSERT_EQ(f.images.placements.size(), c.y ? 1u : 0u) << c.name;
        if (c.y) {
            EXPECT_EQ(f.images.placements[0].y, *c.y) << c.name;
        }
    }
}

TEST(ImagePlacements, RelativeChainsReachAtMostEightLinks) {
    // Eight links plus the root give nine placements. With nine links ten are stored, but the last
    // is too deep, so the count stays at nine.
    for (int links : {8, 9}) {
        SceneFixture f;
        f.place(100, 100, 0);
        for (int i = 1; i <= links; ++i) {
            StoredPlacement& p = f.place(100 + std::uint32_t(i), 0, 0);
            p.kind = StoredPlacement::Kind::relative;
            p.parent = kitty::ImagePlacementKey{1, kitty::PlacementIdKind::internal, 100 + std::uint32_t(i) - 1};
            // Only the first link moves, by one column; the later ones add nothing of their own
            // and take their position from their parent.
            p.offsetX = i == 1 ? 1 : 0;
        }
        f.collect();
        const bool last = std::any_of(f.images.placements.begin(), f.images.placements.end(),
                                      [](const GpuImagePlacement& g) { return g.x == 1; });
        // The root and the relatives up to eight links down; a ninth link is skipped.
        EXPECT_EQ(f.images.placements.size(), 9u) << links;
        EXPECT_TRUE(last) << "the first link's offset carries down the chain";
    }
}

TEST(ImagePlacements, VirtualPlacementsFitTheImageIntoTheirCells) {
    SceneFixture f;
    StoredPlacement& v = f.place(0, 0, 0, 5);
    v.kind = StoredPlacement::Kind::virtual_;
    // Four by four cells of 10 × 20 pixels make the 40 × 80 area that the image is fitted into.
    v.columns = 4;
    v.rows = 4;
    auto& rows = f.snapshot.rowList;
    // Only the upper two of the placement's four rows get placeholder cells, so the lower half of
    // the area is never shown.
    for (std::uint16_t y = 0; y < 2; ++y) {
        rows[y].row.setKittyVirtualPlaceholder(true);
        for (std::uint16_t x = 0; x < 4; ++x) {
            rows[y].cells[x] = placeholderCell();
            // The foreground palette index carries the image id, here 1. The first diacritic then
            // gives the cell's row within the placement and the second its column.
            rows[y].styles[x].fg_color = Color::palette(1);
            const std::uint32_t diacritics[] = {placeholderDiacritics[y], placeholderDiacritics[x]};
            rows[y].setGrapheme(x, diacritics, 10);
        }
    }
    f.collect();
    // Area 40 × 80: the image is scaled by 0.2 to 40 × 20 with 30 pixels of pad
    // above; placeholder row 0 shows nothing, row 1 the top half of the image.
    ASSERT_EQ(f.images.placements.size(), 1u);
    // The four cells of a row are joined into one placement 40 pixels wide. Row 1 covers pixels 20
    // to 40 of the area and the image starts at 30, hence an offset of 10 and a height of 10,
    // which at scale 0.2 is 50 source rows.
    const GpuImagePlacement& g = f.images.placements[0];
    EXPECT_EQ(g.y, 1);
    // The placement asked for z 5, but the placeholders' image is put at -1, under the text.
    EXPECT_EQ(g.z, -1);
    EXPECT_EQ(g.cellOffsetY, 10u);
    EXPECT_EQ(g.sourceY, 0u);
    EXPECT_EQ(g.sourceHeight, 50u);
    EXPECT_EQ(g.sourceWidth, 200u);
    EXPECT_EQ(g.width, 40u);
    EXPECT_EQ(g.height, 10u);
}

TEST(ImagePlacements, VirtualPlacementsNeedACellSize) {
    SceneFixture f;
    // Without a pixel size the cells have no size either, and with columns and rows at 0 the
    // placement gives no extent of its own.
    f.scene.pixelWidth = f.scene.pixelHeight = 0;
    StoredPlacement& v = f.place(0, 0, 0);
    v.kind = StoredPlacement::Kind::virtual_;
    v.columns = v.rows = 0;
    f.snapshot.rowList[0].row.setKittyVirtualPlaceholder(true);
    f.snapshot.rowList[0].cells[0] = placeholderCell();
    f.snapshot.rowList[0].styles[0].fg_color = Color::palette(1);
    f.collect();
    EXPECT_TRUE(f.images.placements.empty());
    // The flag reports that a virtual placement exists, even when none of it can be drawn.
    EXPECT_TRUE(f.images.hasVirtual);
}

TEST(ImagePlacements, StagingSkipsUnchangedImagesAndUnloadsBadOnes) {
    SceneFixture f;
    f.place(1, 100, 0);
    f.collect();
    auto& image = f.images.map.at(RendererImageKey{1, 0});
    // A detached texture stands for the upload, so the image becomes ready without a GPU.
    ASSERT_TRUE(image.upload([](const PixelData& p) { return GpuTexture::detached(p.width, p.height); }));
    f.collect();
    EXPECT_EQ(image.state(), RendererImageState::ready) << "same generation: nothing copied";
    // The new generation marks the pixels as changed. As rgb the image needs 200 × 100 × 3 = 60000
    // bytes and gets ten, so the texture it already has is marked for unloading.
    f.scene.images[1].generation = 2;
    f.scene.images[1].format = ImageFormat::rgb;
    f.scene.images[1].pixels = std::span<const std::uint8_t>(f.pixels).first(10);  // too short for rgb
    f.collect();
    EXPECT_EQ(image.state(), RendererImageState::unloadReady);
    // The placement stays in the scene, but with its image gone it yields nothing to draw.
    f.scene.images.erase(1);
    f.collect();
    EXPECT_TRUE(f.images.placements.empty());
}

TEST(ImagePlacements, DrawnSizeFollowsTheImageUnlessColumnsAndRowsAreGiven) {
    struct Case {
        std::uint32_t columns, rows;
        std::uint32_t width, height;
    };
    // The image is 200 × 100; cells are 10 × 20.
    const Case cases[] = {
        {0, 0, 200, 100},  // its own size, not stretched to whole cells
        {2, 2, 20, 40},    // the cells given
        {4, 0, 40, 20},    // columns only: the height keeps the aspect ratio
    };
    // Two columns and two rows give 2 × 10 by 2 × 20 pixels, whatever the image's shape. Four
    // columns alone give a width of 40, and the height follows as 40 × 100 / 200 = 20.
    for (const Case& c : cases) {
        SceneFixture f;
        StoredPlacement& p = f.place(1, 100, 0);
        p.columns = c.columns;
        p.rows = c.rows;
        f.collect();
        ASSERT_EQ(f.images.placements.size(), 1u) << c.columns << "x" << c.rows;
        EXPECT_EQ(f.images.placements[0].width, c.width) << c.columns << "x" << c.rows;
        EXPECT_EQ(f.images.placements[0].height, c.height) << c.columns << "x" << c.rows;
    }
}
