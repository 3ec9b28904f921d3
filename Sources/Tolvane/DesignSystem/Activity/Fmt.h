// Small text formatters for elapsed times, token counts, clock times and backend words.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::Fmt {

// "42s", "5m", "2h", "2h 5m", "3d"; empty without a start; "unknown" for an interval that is
// not finite or too large; a start in the future counts as 0s.
std::string elapsed(std::optional<double> since, double now);
// Since a start, until the current time.
std::string elapsed(std::optional<double> since);

// "999", "1K", "1000K", "1.2M", "2M".
std::string tokens(std::int64_t count);

// "HH:mm" in the local time zone; empty for a missing or out-of-range time.
std::string clock(std::optional<double> time);

// A backend identifier as words: "tmux.version-check" gives "Version check".
std::string humanize(std::string_view identifier);

// A backend message in plain words: True, False and None, and version pairs such as (3, 4).
std::string clean(std::string_view message);

}  // namespace tolvane::Fmt
