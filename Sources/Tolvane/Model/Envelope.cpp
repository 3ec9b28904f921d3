/*
 * Compares dotted version texts as lists of numbers. Each text is split at its dots, each part is
 * reduced to its leading number, and the first position that differs decides.
 */
#include "Tolvane/Model/Envelope.h"

#include <utf8proc.h>

#include <charconv>
#include <cstdint>

namespace tolvane {

namespace {

// The number of one dotted part: its leading run of numeric characters read as a decimal
// integer; 0 when the run is empty, holds anything but ASCII digits, or overflows.
std::int64_t partNumber(std::string_view part) {
    size_t runEnd = 0;
    bool asciiOnly = true;
    while (runEnd < part.size()) {
        utf8proc_int32_t cp = 0;
        const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(part.data() + runEnd),
                                        static_cast<utf8proc_ssize_t>(part.size() - runEnd), &cp);
        if (n <= 0) break;
        const auto category = utf8proc_category(cp);
        const bool numeric =
            category == UTF8PROC_CATEGORY_ND || category == UTF8PROC_CATEGORY_NL || category == UTF8PROC_CATEGORY_NO;
        if (!numeric) break;
        // The run goes on past digits of other scripts, so that "1²" counts as one unreadable
        // number and gives 0 instead of 1.
        if (cp < '0' || cp > '9') asciiOnly = false;
        runEnd += static_cast<size_t>(n);
    }
    if (runEnd == 0 || !asciiOnly) return 0;
    std::int64_t value = 0;
    // The run stops at the first non-numeric character, so "2rc1" gives 2 and "v2" gives 0.
    auto [ptr, ec] = std::from_chars(part.data(), part.data() + runEnd, value);
    if (ec != std::errc() || ptr != part.data() + runEnd) return 0;
    return value;
}

std::vector<std::int64_t> versionParts(std::string_view text) {
    std::vector<std::int64_t> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t dot = text.find('.', start);
        if (dot == std::string_view::npos) dot = text.size();
        // Empty parts are skipped and do not count as 0: "1..2" gives 1 and 2, and an empty text
        // gives no parts.
        if (dot > start) parts.push_back(partNumber(text.substr(start, dot - start)));
        start = dot + 1;
    }
    return parts;
}

}  // namespace

bool Schema::version(std::string_view tested, std::string_view required) {
    const auto a = versionParts(tested);
    const auto b = versionParts(required);
    const size_t count = std::max(a.size(), b.size());
    for (size_t i = 0; i < count; ++i) {
        // The shorter list is filled up with zeros, so "1.2" satisfies "1.2.0"; since numbers are
        // compared, "1.10" is above "1.9".
        const std::int64_t x = i < a.size() ? a[i] : 0;
        const std::int64_t y = i < b.size() ? b[i] : 0;
        if (x != y) return x > y;
    }
    return true;
}

}  // namespace tolvane
