/*
 * Checks the usage model against tables of inputs: how a window is named from its length, when its
 * percentage counts as current, and how usage records are read from JSON. The percentage table
 * starts from one valid window and changes it case by case, so a failure points at the rule that
 * broke. All times are plain seconds measured against a fixed moment, so the real clock plays no
 * part.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Tolvane/Model/Usage.h"

namespace tolvane {
namespace {

TEST(Usage, WindowLabel) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::optional<double> minutes;
        const char* label;
    };
    // A fraction of a minute is dropped before the unit is chosen: 300.5 becomes 300, which is
    // five whole hours, and 0.5 becomes 0, which has no name. Whole days win over hours and hours
    // over minutes, so 2880 is "2-day" while 90 stays in minutes. Only 10080 reads "Weekly"; 20160
    // is counted in days.
    for (const auto& c : std::initializer_list<Case>{
             {10080, "Weekly"}, {1440, "Daily"},         {2880, "2-day"},   {20160, "14-day"},
             {300, "5-hour"},   {60, "1-hour"},          {90, "90-minute"}, {45, "45-minute"},
             {300.5, "5-hour"}, {90.7, "90-minute"},     {1, "1-minute"},   {0, "Limit"},
             {-60, "Limit"},    {std::nullopt, "Limit"}, {0.5, "Limit"},    {inf, "Limit"},
             {-inf, "Limit"},   {std::nan(""), "Limit"}, {1e300, "Limit"},  {9.3e18, "Limit"},
         }) {
        UsageWindow window;
        window.window_minutes = c.minutes;
        EXPECT_EQ(label(window), c.label) << (c.minutes ? std::to_string(*c.minutes) : "(absent)");
    }
    UsageWindow huge;
    huge.window_minutes = 9.2e18;  // below 2^63: still a count of minutes
    EXPECT_EQ(label(huge), "9200000000000000000-minute");
}

TEST(Usage, CurrentPercent) {
    const double now = 1'767'312'000;
    // Returns a window that passes every check: seen ten minutes ago, with its reset an hour
    // ahead.
    const auto fresh = [&] {
        UsageWindow window;
        window.used_percent = 42;
        window.freshness = "fresh";
        window.observed_at = now - 600;
        window.resets_at = now + 3600;
        return window;
    };
    EXPECT_EQ(currentPercent(fresh(), now), 42);

    struct Case {
        const char* what;
        void (*change)(UsageWindow&, double now);
        std::optional<double> percent;
    };
    // Both age limits are inclusive: 900 s old and 60 s ahead still count, one second more does
    // not. The reset time is the opposite, since a window resetting exactly now is already over. A
    // missing reset time is accepted, a missing freshness is not, and the reported percentage
    // never stands in for an absent used one.
    for (const auto& c : std::initializer_list<Case>{
             {"observed 900 s ago", [](UsageWindow&w, double n) { w.observed_at = n - 900; }, 42},
             {"observed 901 s ago", [](UsageWindow&w, double n) { w.observed_at = n - 901; }, std::nullopt},
             {"observed 60 s ahead", [](UsageWindow&w, double n) { w.observed_at = n + 60; }, 42},
             {"observed 61 s ahead", [](UsageWindow&w, double n) { w.observed_at = n + 61; }, std::nullopt},
             {"not observed", [](UsageWindow&w, double) { w.observed_at.reset(); }, std::nullopt},
             {"resets now", [](UsageWindow&w, double n) { w.resets_at = n; }, std::nullopt},
             {"reset before", [](UsageWindow&w, double n) { w.resets_at = n - 1; }, std::nullopt},
             {"no reset time", [](UsageWindow&w, double) { w.resets_at.reset(); }, 42},
             {"reset passed", [](UsageWindow&w, double) { w.state = "reset_passed"; }, std::nullopt},
             {"other state", [](UsageWindow&w, double) { w.state = "ok"; }, 42},
             {"stale", [](UsageWindow&w, double) { w.freshness = "stale"; }, std::nullopt},
             {"no freshness", [](UsageWindow&w, double) { w.freshness.reset(); }, std::nullopt},
             {"100", [](UsageWindow&w, double) { w.used_percent = 100; }, 100},
             {"100.5", [](UsageWindow&w, double) { w.used_percent = 100.5; }, std::nullopt},
             {"-1", [](UsageWindow&w, double) { w.used_percent = -1; }, std::nullopt},
             {"NaN", [](UsageWindow&w, double) { w.used_percent = std::nan(""); }, std::nullopt},
             {"NaN observed", [](UsageWindow&w, double) { w.observed_at = std::nan(""); }, std::nullopt},
             {"only reported",
              [](UsageWindow&w, double) {
                  w.used_percent.reset();
                  w.reported_used_percent = 80;
              },
              std::nullopt},
         }) {
        // Built anew for each case, so one change cannot leak into the next.
        auto window = fresh();
        c.change(window, now);
        EXPECT_EQ(currentPercent(window, now), c.percent) << c.what;
    }
}

TEST(Usage, RecordsDecodeLeniently) {
    // A value of the wrong type costs only itself: 12.0 is taken as the integer 12, the string
    // "300" leaves window_minutes absent, and the bare 5 among the accounts is dropped while its
    // neighbour stays.
    auto usage = parseJSON<HostUsage>(R"({"tokens": 12.0, "accounts": [{"runtime": "claude",
        "windows": [{"resets_at": 1767312000, "window_minutes": "300"}]}, 5]})")
                     .value();
    EXPECT_EQ(usage.tokens, 12);
    ASSERT_EQ(usage.accounts->size(), 1u);
    const auto& window = usage.accounts->at(0).windows->at(0);
    EXPECT_EQ(window.resets_at, 1767312000.0);
    EXPECT_FALSE(window.window_minutes.has_value());
    EXPECT_FALSE(parseJSON<HostUsage>(R"({"tokens": "12"})")->tokens.has_value());

    auto data = parseJSON<UsageData>(R"({"hosts": [{"id": "mac"}, [], {"id": "gpu"}]})").value();
    EXPECT_EQ(data.hosts->size(), 2u);
}

}  // namespace
}  // namespace tolvane
