/*
 * Names a rate-limit window by its length and decides whether its percentage may still be shown.
 * Both give a neutral answer, "Limit" or nothing, when a field they need is missing or out of
 * range.
 */
#include "Tolvane/Model/Usage.h"

#include <cmath>

#include "Tolvane/Model/Unicode.h"

namespace tolvane {

std::string label(const UsageWindow& window) {
    // Below one minute, not finite, or too large for a 64-bit count: no name to derive.
    constexpr double integerLimit = 9223372036854775808.0;  // 2^63
    if (!window.window_minutes) return "Limit";
    const double minutes = *window.window_minutes;
    // The negated comparisons also reject NaN, which compares false with everything, before the
    // cast below.
    if (!(minutes >= 1) || !(minutes < integerLimit)) return "Limit";
    const auto m = static_cast<std::int64_t>(minutes);  // truncates toward zero
    if (m == 10080) return "Weekly";
    if (m == 1440) return "Daily";
    // Days are tried before hours, since whole days are whole hours too: 2880 is "2-day", 300 is
    // "5-hour", 90 is "90-minute".
    if (m % 1440 == 0) return std::to_string(m / 1440) + "-day";
    if (m % 60 == 0) return std::to_string(m / 60) + "-hour";
    return std::to_string(m) + "-minute";
}

std::optional<double> currentPercent(const UsageWindow& window, double now) {
    if (window.state && unicodeEquals(*window.state, "reset_passed")) return std::nullopt;
    if (!window.freshness || !unicodeEquals(*window.freshness, "fresh")) return std::nullopt;
    if (!window.observed_at) return std::nullopt;
    const double observed = *window.observed_at;
    if (!(now - observed <= 900)) return std::nullopt;
    if (!(observed <= now + 60)) return std::nullopt;
    // A reset exactly at `now` already counts as passed.
    if (window.resets_at && !(*window.resets_at > now)) return std::nullopt;
    if (!window.used_percent) return std::nullopt;
    const double used = *window.used_percent;
    if (!std::isfinite(used) || !(used >= 0) || !(used <= 100)) return std::nullopt;
    return used;
}

}  // namespace tolvane
