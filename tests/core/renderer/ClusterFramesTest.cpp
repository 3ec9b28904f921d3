// Clusters printed to a terminal, drawn with real fonts on the GPU and read back cell by
// cell: every mark of a cluster on its base cell, glyphs inside their row, and emoji
// clusters across the cells the terminal gives them.

#include <gtest/gtest.h>

#include <memory_resource>
#include <string>
#include <string_view>

#include "core/renderer/GpuTestSupport.h"
#include "core/renderer/RealGrid.h"
#include "renderer/TerminalFrameSource.h"
#include "terminal/parser/Stream.h"

using namespace renderer_test;

namespace {

constexpr const char* dejaVu = "DejaVu Sans Mono";
constexpr const char* jetBrains = "JetBrains Mono";

// One frame of text, white on black.
struct Drawn {
    FrameRef frame;
    font::GridMetrics m;
    FrameSnapshot snapshot;

    bool lit(std::uint32_t x, std::uint32_t y) const {
        const std::uint8_t* p = frame->at(x, y);
        return std::max({p[0], p[1], p[2]}) > 16;
    }
    // Lit pixels of cell (cx, cy).
    int ink(std::uint32_t cx, std::uint32_t cy) const {
        int n = 0;
        for (std::uint32_t y = cy * m.cellHeight; y < (cy + 1) * m.cellHeight; ++y)
            for (std::uint32_t x = cx * m.cellWidth; x < (cx + 1) * m.cellWidth; ++x) n += lit(x, y);
        return n;
    }
    // Which pixels of cell (cx, cy) are lit, the same whatever row or column it is drawn in.
    std::vector<bool> litCell(std::uint32_t cx, std::uint32_t cy) const {
        std::vector<bool> out;
        for (std::uint32_t y = cy * m.cellHeight; y < (cy + 1) * m.cellHeight; ++y)
            for (std::uint32_t x = cx * m.cellWidth; x < (cx + 1) * m.cellWidth; ++x) out.push_back(lit(x, y));
        return out;
    }
    // The first lit pixel row of cell (cx, cy) from its top; the cell height when none is.
    std::uint32_t inkTop(std::uint32_t cx, std::uint32_t cy) const {
        for (std::uint32_t y = 0; y < m.cellHeight; ++y)
            for (std::uint32_t x = cx * m.cellWidth; x < (cx + 1) * m.cellWidth; ++x)
                if (lit(x, cy * m.cellHeight + y)) return y;
        return m.cellHeight;
    }
    Wide wide(std::uint16_t cx, std::uint16_t cy) const { return snapshot.rowList[cy].cells[cx].wide(); }
};

// A terminal that `bytes` were printed to through the stream, as a program's output is.
struct Printed {
    Terminal t;
    Printed(std::uint16_t cols, std::uint16_t rows, std::string_view bytes) {
        Terminal::Options o;
        o.cols = cols;
        o.rows = rows;
        EXPECT_TRUE(t.init({}, std::pmr::new_delete_resource(), o).has_value());
        Stream<TerminalStreamHandler> stream(std::pmr::new_delete_resource());
        stream.handler.terminal = &t;
        stream.nextSlice({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    }
};

class ClusterFrames : public GpuTest {
protected:
    // Prints `text` (UTF-8, rows split by CR LF) to a terminal that clusters graphemes, as a
    // surface starts it, and draws what it shows.
    Drawn draw(const char* family, std::uint16_t cols, std::uint16_t rows, std::string_view text, float points = 12,
               bool thicken = false) {
        Drawn d;
        RealGrid g(family, points);
        g.config.fontThicken = thicken;
        if (!g.grid) {
            ADD_FAILURE() << "no grid for " << family;
            return d;
        }
        EXPECT_EQ(g.grid->grid().face(font::FontIndex{0})->name(), family);
        Printed printed(cols, rows, "\x1b[?2027h" + std::string(text));
        const void* lastScreen = nullptr;
        TerminalFrameSource::update(d.snapshot, printed.t, lastScreen);
        d.snapshot.foreground = RGB{255, 255, 255};
        d.snapshot.background = RGB{0, 0, 0};
        d.m = g.grid->metrics();
        const std::uint32_t width = cols * d.m.cellWidth, height = rows * d.m.cellHeight;
        g.uniforms.cell_size = {float(d.m.cellWidth), float(d.m.cellHeight)};
        g.uniforms.bg_color = {0, 0, 0, 255};
        setGeometry(g.uniforms, RendererSize{width, height, d.m.cellWidth, d.m.cellHeight, 0, 0, 0, 0}, cols, rows);
        backend->resetAtlasUploads();
        g.build(d.snapshot);
        RendererImages images;
        std::optional<RendererImage> background;
        FrameInputs inputs{&g.uniforms, &g.builder.cells, &images, &background, {}, 0, g.grid.get(), width, height};
        d.frame = drawOnce(inputs);
        EXPECT_TRUE(d.frame);
        return d;
    }
};

TEST_F(ClusterFrames, EveryMarkOfAClusterIsDrawnOnItsBaseCell) {
    // Letters with two marks each (written decomposed, as macOS file names are), a space
    // after each; then words beside their precomposed spelling.
    const std::string marks =
        "e\u0302\u0301 a\u0302\u0301 e\u0302\u0303 a\u0301\u0323 Z\u0335\u0321 q\u0301\u0301 o\u031B\u0300 ";
    const std::string words = "Tie\u0302\u0301ng da\u0302\u0301u Nguye\u0302\u0303n";
    const std::string precomposed = "Ti\u1EBFng d\u1EA5u Nguy\u1EC5n";
    for (const char* family : {dejaVu, jetBrains}) {
        SCOPED_TRACE(family);
        const Drawn d = draw(family, 16, 3, marks + "\r\n" + words + "\r\n" + precomposed);
        if (!d.frame) continue;
        for (std::uint32_t x = 0; x < 14; x += 2) {
            EXPECT_GT(d.ink(x, 0), 0) << "cluster at column " << x;
            EXPECT_EQ(d.ink(x + 1, 0), 0) << "the space after the cluster at column " << x;
        }
        // A cell without marks is drawn alike in both spellings: no mark reached it.
        for (std::uint32_t x = 0; x < 16; ++x) {
            const char c = x < 5 ? "Tieng"[x] : x == 5 || x == 9 ? ' ' : x < 9 ? "dau"[x - 6] : "Nguyen "[x - 10];
            if (c == 'e' || c == 'a') {
                EXPECT_GT(d.ink(x, 1), d.ink(x, 2) / 2) << "the marks stay on their letter at column " << x;
                // Marks the font does not stack are stacked as the precomposed letter's are.
                EXPECT_LE(d.inkTop(x, 1), d.inkTop(x, 2) + 1) << "column " << x;
                continue;
            }
            EXPECT_EQ(d.litCell(x, 1), d.litCell(x, 2)) << "column " << x;
        }
    }
}

TEST_F(ClusterFrames, GlyphsStayInsideTheirRow) {
    // Descenders, an underscore, a bar, accented capitals and a letter with marks under and
    // over it, at sizes whose line box is rounded up or down into the cell (7.2 to 12.6
    // points here are the app's zoom steps at its 72 dpi, where DejaVu's hinter lifts the
    // accents of capitals past the line box at 13.2 pixels), plain and thickened (as the app
    // draws).
    for (const char* family : {dejaVu, jetBrains})
        for (float points : {7.2f, 8.1f, 9.0f, 9.9f, 10.0f, 10.8f, 11.7f, 12.0f, 12.6f, 13.0f, 14.0f, 20.0f})
            for (bool thicken : {false, true}) {
                SCOPED_TRACE(::testing::Message() << family << " " << points << "pt thicken " << thicken);
                const Drawn d = draw(family, 12, 3, "\r\ngjpqy_\u00C9\u00C5\u00C7|a\u0323\u0302", points, thicken);
                if (!d.frame) continue;
                for (std::uint32_t x = 0; x < 12; ++x) {
                    EXPECT_EQ(d.ink(x, 0), 0) << "above, column " << x;
                    EXPECT_EQ(d.ink(x, 2), 0) << "below, column " << x;
                    if (x < 11) {
                        EXPECT_GT(d.ink(x, 1), 0) << "column " << x;
                    }
                }
            }
}

TEST_F(ClusterFrames, EmojiClustersCoverTheCellsTheTerminalGivesThem) {
    // A family (ZWJ sequence), a flag and a heart with VS16, each followed by a space.
    const Drawn d =
        draw(jetBrains, 10, 1, "\U0001F468\u200D\U0001F469\u200D\U0001F466 \U0001F1E9\U0001F1EA \u2764\uFE0F x");
    ASSERT_TRUE(d.frame);
    for (std::uint16_t x : {0, 3, 6}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(d.wide(x, 0), Wide::wide);
        EXPECT_GT(d.ink(x, 0), 0);
        EXPECT_GT(d.ink(x + 1, 0), 0) << "the cluster's second cell";
        EXPECT_EQ(d.ink(x + 2, 0), 0) << "the space after it";
    }
    EXPECT_GT(d.ink(9, 0), 0);
}

// A chain of 20,001 people joined by ZWJ is one cluster: drawn in its two cells of its row,
// the rows around it untouched.
TEST_F(ClusterFrames, AChainOfTwentyThousandPeopleIsDrawnInItsCells) {
    std::string chain = "\U0001F9D1";
    for (int i = 0; i < 20000; ++i) chain += "\u200D\U0001F9D1";
    const Drawn d = draw(jetBrains, 10, 3, "ab\r\n" + chain + " y\r\ncd");
    ASSERT_TRUE(d.frame);
    for (std::uint16_t y = 0; y < 3; ++y)
        for (std::uint16_t x = 0; x < 10; ++x) {
            const bool inked = x < 2 || (y == 1 && x == 3);
            EXPECT_EQ(d.ink(x, y) > 0, inked) << "column " << x << " row " << y;
        }
}

// Chains of people around the 64 code points a cell keeps, after a bar: each is drawn in
// its two cells, the bar before it and the space after it untouched.
TEST_F(ClusterFrames, ChainsOfPeoplePastWhatACellKeepsStayInTheirTwoCells) {
    for (float points : {7.2f, 12.0f, 20.0f}) {
        const Drawn bar = draw(jetBrains, 6, 1, "|", points);
        ASSERT_TRUE(bar.frame);
        for (int people : {2, 32, 33, 71, 1000}) {
            SCOPED_TRACE(::testing::Message() << people << " people at " << points << "pt");
            std::string chain = "\U0001F9D1";
            for (int i = 1; i < people; ++i) chain += "\u200D\U0001F9D1";
            const Drawn d = draw(jetBrains, 6, 1, "|" + chain + " y", points);
            ASSERT_TRUE(d.frame);
            EXPECT_EQ(d.wide(1, 0), Wide::wide);
            EXPECT_EQ(d.litCell(0, 0), bar.litCell(0, 0)) << "the bar";
            EXPECT_GT(d.ink(1, 0), 0);
            EXPECT_GT(d.ink(2, 0), 0);
            EXPECT_EQ(d.ink(3, 0), 0) << "the space";
            EXPECT_GT(d.ink(4, 0), 0);
        }
    }
}

}  // namespace
