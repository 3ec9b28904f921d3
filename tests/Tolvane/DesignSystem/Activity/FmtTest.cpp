/*
 * Pins the exact text that Fmt produces for ages, token counts, clock times and identifiers,
 * mostly through tables of input and expected output. Missing or unusable numbers come back as an
 * empty string or "unknown".
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <cmath>
#include <limits>

#include "Tolvane/DesignSystem/Activity/Fmt.h"

namespace tolvane {

TEST(Fmt, Elapsed) {
    const double now = 1'000'000;
    const std::pair<double, const char*> cases[] = {
        {0, "0s"},       {59.9, "59s"},   {60, "1m"},         {3599, "59m"}, {3600, "1h"},
        {3660, "1h 1m"}, {7500, "2h 5m"}, {86399, "23h 59m"}, {86400, "1d"}, {-30, "0s"},
    };
    // The table holds ages, so x is subtracted from now. Fractions are cut off, 59.9 giving "59s",
    // and -30 is a start in the future that counts as zero.
    for (auto [x, text] : cases) EXPECT_EQ(Fmt::elapsed(now - x, now), text) << x;
    // No start time gives nothing, whereas one that cannot be used gives "unknown".
    EXPECT_EQ(Fmt::elapsed(std::nullopt, now), "");
    EXPECT_EQ(Fmt::elapsed(-std::numeric_limits<double>::infinity(), now), "unknown");
    EXPECT_EQ(Fmt::elapsed(std::nan(""), now), "unknown");
    EXPECT_EQ(Fmt::elapsed(-1e19, now), "unknown");
}

TEST(Fmt, Tokens) {
    // Thousands are rounded, so 1499 is "1K" and 1500 "2K". From a million up, M appears only for
    // exact multiples of 100,000: 1,100,000 is "1.1M" but 1,250,000 stays "1250K".
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0"},
        {-5, "-5"},
        {999, "999"},
        {1000, "1K"},
        {1499, "1K"},
        {1500, "2K"},
        {999'500, "1000K"},
        {1'100'000, "1.1M"},
        {2'000'000, "2M"},
        {2'050'000, "2050K"},
        {1'250'000, "1250K"},
        {1'000'001, "1000K"},
        {2'500'000, "2.5M"},
    };
    for (auto [n, text] : cases) EXPECT_EQ(Fmt::tokens(n), text) << n;
    EXPECT_EQ(Fmt::tokens(std::numeric_limits<std::int64_t>::max()), "9223372036854776K");
}

TEST(Fmt, Clock) {
    const double t = 1'700'000'000;
    // The expected text is computed in local time too, so the test holds in any time zone.
    EXPECT_EQ(Fmt::clock(t),
              QDateTime::fromSecsSinceEpoch(1'700'000'000).toLocalTime().toString("HH:mm").toStdString());
    EXPECT_EQ(Fmt::clock(t).size(), 5u);
    for (std::optional<double> bad : {std::optional<double>(), std::optional(std::nan("")),
                                      std::optional(253'402'300'800.0), std::optional(-253'402'300'800.0)})
        EXPECT_EQ(Fmt::clock(bad), "");
}

TEST(Fmt, Humanize) {
    // The part after the last dot is used, with separators turned into spaces, the ends trimmed
    // and the first letter raised, even outside ASCII. If nothing is left, as with "..." or "_",
    // the input comes back unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"tmux.missing", "Missing"},
        {"host_unreachable", "Host unreachable"},
        {"tmux.version-check", "Version check"},
        {"a..b", "B"},
        {"...", "..."},
        {"_", "_"},
        {"", ""},
        {"x.\tready_", "Ready"},
        {"\u00e9tat", "\u00c9tat"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(Fmt::humanize(in), out) << in;
}

TEST(Fmt, Clean) {
    EXPECT_EQ(Fmt::clean("enabled: True, legacy: None, tmux (3, 4)"), "enabled: yes, legacy: \u2014, tmux 3.4");
    // Only whole words are replaced, and a pair becomes a version only with a space after its
    // comma.
    EXPECT_EQ(Fmt::clean("False or Trueish, NoneSuch (3,4)"), "no or Trueish, NoneSuch (3,4)");
    EXPECT_EQ(Fmt::clean("(10, 22) and (1, 2)"), "10.22 and 1.2");
}

}  // namespace tolvane
