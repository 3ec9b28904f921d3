/*
 * Checks the arithmetic and small rules behind a surface: grid and padding sizes, rate limits,
 * clipboard and paste encoding, and native key codes. No app or surface is made; literal inputs go
 * in and results are compared directly. Time is passed in as nanoseconds, so the limiter cases
 * need no waiting, but their calls depend on order because each limiter remembers earlier ones.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "apprt/NativeKeys.h"
#include "apprt/SurfaceGeometry.h"
#include "apprt/SurfaceLimits.h"

namespace quorrel::apprt {
namespace {

TEST(SurfaceGeometry, GridsFollowThePixelsLessPaddingAndNeverVanish) {
    struct Case {
        RendererSize size;
        std::uint16_t columns, rows;
    };
    // The numbers are width, height, cell width, cell height, then the vertical and horizontal
    // padding pairs. 100 / 8 rounds down to 12 columns and 50 / 16 to 3 rows; a zero cell size
    // still gives a 1 by 1 grid.
    const Case cases[] = {
        {{100, 50, 8, 16, 0, 0, 0, 0}, 12, 3},
        {{10, 10, 8, 16, 20, 20, 20, 20}, 1, 1},  // smaller than its padding
        {{805, 610, 10, 20, 0, 0, 0, 0}, 80, 30},
        {{0, 0, 0, 0, 0, 0, 0, 0}, 1, 1},
    };
    for (const auto& c : cases) {
        const GridSize g = gridSize(c.size);
        EXPECT_EQ(g.columns, c.columns);
        EXPECT_EQ(g.rows, c.rows);
    }
}

TEST(SurfaceGeometry, PaddingBalancesEvenlyOrCapsTheTop) {
    RendererSize equal{805, 610, 10, 20, 0, 0, 0, 0};
    // 80 columns leave 5 px and 30 rows leave 10 px; halves round down, so the sides get 2 each
    // and the odd pixel goes to neither.
    balancePadding(equal, {}, 2);
    EXPECT_EQ(equal.paddingLeft, 2u);
    EXPECT_EQ(equal.paddingRight, 2u);
    EXPECT_EQ(equal.paddingTop, 5u);
    EXPECT_EQ(equal.paddingBottom, 5u);

    // 60 pixels left over vertically: the top is capped at (2 + 2 + 10) / 2.
    RendererSize capped{800, 660, 10, 20, 0, 0, 0, 0};
    // The explicit 30 + 30 leaves room for 30 rows. The bottom takes what the capped top gives up:
    // 60 - 7 = 53.
    balancePadding(capped, {30, 30, 2, 2}, 1);
    EXPECT_EQ(capped.paddingTop, 7u);
    EXPECT_EQ(capped.paddingBottom, 53u);

    RendererSize none{800, 660, 10, 20, 0, 0, 0, 0};
    balancePadding(none, {3, 4, 5, 6}, 0);
    EXPECT_EQ(none.paddingTop, 3u);
    EXPECT_EQ(none.paddingLeft, 6u);

    const SurfacePadding p = paddingFromPoints(2, 3, 2.0f, 1.5f);
    EXPECT_EQ(p.left, 4u);
    EXPECT_EQ(p.top, 4u);  // floor(1.5 x 3)
}

TEST(SurfaceGeometry, TheInitialWindowSizeHasAFloorOfTenByFour) {
    InitialSize s;
    EXPECT_FALSE(initialSizeFor(0, 24, {800, 600, 10, 20, 0, 0, 0, 0}, 1, 1, s));
    // 3 by 2 is raised to 10 by 4 before padding is added, giving 107 by 83 px. Above, a zero
    // column count yields no size.
    ASSERT_TRUE(initialSizeFor(3, 2, {800, 600, 10, 20, 1, 2, 3, 4}, 1, 1, s));
    EXPECT_EQ(s.width, 10u * 10 + 3 + 4);
    EXPECT_EQ(s.height, 4u * 20 + 1 + 2);
    // The result is divided by the scale: 80 x 10 px / 2 = 400.
    ASSERT_TRUE(initialSizeFor(80, 24, {800, 600, 10, 20, 0, 0, 0, 0}, 2, 2, s));
    EXPECT_EQ(s.width, 400u);
}

TEST(SurfaceLimits, BellsAndNotificationsAreRateLimited) {
    constexpr std::uint64_t ms = 1'000'000, s = 1'000'000'000;
    BellLimiter bell;
    EXPECT_TRUE(bell.allow(1000 * ms));
    // Refused 50 ms after the bell that was let through, allowed 150 ms after it.
    EXPECT_FALSE(bell.allow(1050 * ms));
    EXPECT_TRUE(bell.allow(1150 * ms));

    NotificationGate gate;
    // Half a second after a delivery even a different text is held back. The same text is a
    // duplicate 2 s later but goes out again after 6 s.
    EXPECT_EQ(gate.check(10 * s, "t", "b"), NotificationVerdict::deliver);
    EXPECT_EQ(gate.check(10 * s + 500 * ms, "other", "b"), NotificationVerdict::rate_limited);
    EXPECT_EQ(gate.check(12 * s, "t", "b"), NotificationVerdict::duplicate);
    EXPECT_EQ(gate.check(16 * s, "t", "b"), NotificationVerdict::deliver);
    // The title and the body hash as one stream.
    EXPECT_EQ(gate.check(18 * s, "tb", ""), NotificationVerdict::duplicate);
}

TEST(SurfaceLimits, Osc52PayloadsAreStandardBase64) {
    struct Case {
        const char* data;
        std::optional<std::string> bytes;
    };
    // Padding may be left out, but a ninth character alone carries 6 bits, too few for a byte, so
    // 4k+1 is refused.
    const Case cases[] = {
        {"aGVsbG8=", "hello"},
        {"aGk=", "hi"},
        {"aGVsbG8", "hello"},  // unpadded 4k+3
        {"aGk", "hi"},
        {"aGVsbG8xMjM0", "hello1234"},
        {"", ""},
        {"aGVsbG8xM", std::nullopt},  // 4k+1
        {"aGk==", std::nullopt},      // padded but not a multiple of 4
        {"a!==", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        EXPECT_EQ(decodeOsc52(c.data), c.bytes);
    }
    EXPECT_EQ(base64Encode("hello"), "aGVsbG8=");
    EXPECT_EQ(base64Encode("hi"), "aGk=");
    EXPECT_EQ(base64Encode("abc"), "YWJj");
}

TEST(SurfaceLimits, InputIsEscapedAndPastesAreChecked) {
    EXPECT_EQ(escapeInput("ls -l\n\t\"a\\b\"\x1b\xff"), "ls -l\\n\\t\\\"a\\\\b\\\"\\x1b\\xff");
    struct Case {
        const char* text;
        bool bracketed, bracketedSafe, safe;
    };
    // A newline is accepted only when the paste is bracketed and bracketed pastes count as safe.
    // The end marker is refused even then, since it would close the bracket early.
    const Case cases[] = {
        {"ls", false, true, true},          {"ls\n", false, true, false},
        {"ls\n", true, true, true},         {"ls\n", true, false, false},
        {"a\x1b[201~b", true, true, false}, {"\x03", false, true, true},  // control bytes are replaced, not refused
    };
    for (const auto& c : cases) EXPECT_EQ(pasteIsSafe(c.text, c.bracketed, c.bracketedSafe), c.safe) << c.text;
    // Unbracketed, a newline becomes a carriage return and the two control bytes become spaces;
    // bracketed, the newline stays.
    EXPECT_EQ(encodePaste("a\nb\x03\x1b", false), "a\rb  ");
    EXPECT_EQ(encodePaste("a\nb", true), "a\nb");
}

TEST(NativeKeys, XkbCodesNameThePhysicalKeys) {
    // XKB codes are the Linux evdev codes plus 8, so A, evdev 30, is 38.
    EXPECT_EQ(keyFromNative(38), input::Key::key_a);
    EXPECT_EQ(keyFromNative(9), input::Key::escape);
    EXPECT_EQ(keyFromNative(111), input::Key::arrow_up);
    EXPECT_EQ(keyFromNative(133), input::Key::meta_left);
    EXPECT_EQ(keyFromNative(0), input::Key::unidentified);
    EXPECT_EQ(keyFromNative(100000), input::Key::unidentified);
}

}  // namespace
}  // namespace quorrel::apprt
