// Link detection over the snapshot text: wrapping, blank cells, hover and
// modifier modes, and patterns that match nothing or backtrack without end.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/renderer/SnapshotBuilder.h"
#include "renderer/LinkDetector.h"
#include "support/core/LogCapture.h"

using namespace renderer_test;

namespace {

// Builds small snapshots by hand, runs the link detector over them and compares the grid points it
// reports, each written as column, row. Text goes in with putText, patterns are compiled through
// link(), and detect() collects the result into a fresh set, so nothing carries over between
// calls. This pattern stops at \x00 as well as at white space, because an unwritten cell reads as
// a NUL byte and a URL would otherwise run on through the blanks after it.
const char* const urlPattern = "https?://[^\\s\\x00]+";

LinkConfig link(const char* pattern, LinkHighlight mode = LinkHighlight::always, std::uint16_t mods = 0) {
    auto p = LinkPattern::compile(pattern);
    EXPECT_TRUE(p.has_value()) << pattern;
    return LinkConfig{p ? *p : nullptr, mode, mods};
}

std::vector<GridPoint> detect(const FrameSnapshot& s, std::vector<LinkConfig> links, MouseState mouse = {},
                              LinkLimits limits = {}) {
    LinkCellSet set;
    detectLinks(s, links, mouse, set, limits);
    return set.points();
}

}  // namespace

TEST(LinkDetector, SoftWrappedUrlsMatchAcrossRowsAndHardBreaksEndThem) {
    auto s = blankSnapshot(10, 3);
    putText(s, 0, 0, "x http://a");
    putText(s, 0, 1, ".io end");
    s.rowList[0].row.setWrap(true);
    putText(s, 0, 2, "http://b");
    auto points = detect(s, {link(urlPattern)});
    // Row 0 columns 2-9, row 1 columns 0-2 (".io"), row 2 columns 0-7.
    EXPECT_EQ(points.size(), 8u + 3u + 8u);
    EXPECT_THAT(points, ::testing::Contains(GridPoint{2, 1}));
    EXPECT_THAT(points, ::testing::Not(::testing::Contains(GridPoint{4, 1})));
    EXPECT_THAT(points, ::testing::Contains(GridPoint{7, 2}));
}

TEST(LinkDetector, BlankCellsAreNulBytesNotSpaces) {
    auto s = blankSnapshot(8, 1);
    putText(s, 0, 0, "a");
    putText(s, 2, 0, "b");
    EXPECT_TRUE(detect(s, {link("a b")}).empty());
    EXPECT_EQ(detect(s, {link("a\\x00b")}).size(), 3u);
}

TEST(LinkDetector, HoverAndModifierModes) {
    auto s = blankSnapshot(12, 1);
    putText(s, 0, 0, "http://x y");
    struct Case {
        const char* name;
        LinkHighlight mode;
        MouseState mouse;
        std::size_t expected;
    };
    // The links below ask for modifier value 8. 8 | 1 gives 9 and must not count as held, so the
    // comparison is exact. The URL fills columns 0 to 7; column 9 holds the y.
    const Case cases[] = {
        {"hover, mouse on the link", LinkHighlight::hover, {GridPoint{3, 0}, 0}, 8},
        {"hover, mouse elsewhere", LinkHighlight::hover, {GridPoint{9, 0}, 0}, 0},
        {"hover, mouse off the surface", LinkHighlight::hover, {std::nullopt, 0}, 0},
        {"modifiers held", LinkHighlight::always_mods, {std::nullopt, 8}, 8},
        {"other modifiers", LinkHighlight::always_mods, {std::nullopt, 8 | 1}, 0},
        {"hover with modifiers", LinkHighlight::hover_mods, {GridPoint{0, 0}, 8}, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detect(s, {link(urlPattern, c.mode, 8)}, c.mouse).size(), c.expected) << c.name;
}

TEST(LinkDetector, TwoLinksOnTheSameCellsCountThemOnce) {
    auto s = blankSnapshot(10, 1);
    putText(s, 0, 0, "http://ab");
    EXPECT_EQ(detect(s, {link(urlPattern), link("http")}).size(), 9u);
}

TEST(LinkDetector, EmptyMatchesAdvanceAndRunawayPatternsStop) {
    testsupport::LogCapture logs;
    auto s = blankSnapshot(40, 1);
    putText(s, 0, 0, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab");
    EXPECT_TRUE(detect(s, {link("x*")}).empty()) << "an empty match at every position still ends";
    // The second link alone would match the b, so getting no points at all means the error in the
    // first link also ends the search for the links after it.
    auto points = detect(s, {link("(a|aa)+$"), link("b")}, {}, LinkLimits{1000, 4096});
    EXPECT_TRUE(points.empty()) << "detection stops at the backtracking limit";
    EXPECT_THAT(logs.stderrLines(),
                ::testing::Contains("warning(generic_renderer): error searching for regex links err=error.RetryLimit"));
    logs.clear();
    // A match here is one cell and costs one search, so a budget of 5 gives 5 cells.
    EXPECT_EQ(detect(s, {link("a")}, {}, LinkLimits{100000, 5}).size(), 5u) << "the frame's search budget";
}

TEST(LinkDetector, InvalidPatternsAreRefused) { EXPECT_FALSE(LinkPattern::compile("(unclosed").has_value()); }
