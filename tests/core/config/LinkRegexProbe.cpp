// Runs a pattern through oniguruma the way the renderer will (UTF-8, Ruby
// syntax). Kept apart from the test files: gtest's POSIX regex header and
// oniguruma's both define `struct re_registers`.
#include <oniguruma.h>

#include <optional>
#include <string>
#include <string_view>

namespace quorrel::config::testing {

// The first match of `pattern` in `text`; nothing when the pattern does not
// compile, "" when it does not match.
std::optional<std::string> onigFirstMatch(std::string_view pattern, std::string_view text) {
    static const bool ready = [] {
        OnigEncoding enc = ONIG_ENCODING_UTF8;
        return onig_initialize(&enc, 1) == ONIG_NORMAL;
    }();
    if (!ready) return std::nullopt;
    OnigRegex re = nullptr;
    OnigErrorInfo info{};
    const auto* p = reinterpret_cast<const OnigUChar*>(pattern.data());
    if (onig_new(&re, p, p + pattern.size(), ONIG_OPTION_NONE, ONIG_ENCODING_UTF8, ONIG_SYNTAX_RUBY, &info) !=
        ONIG_NORMAL)
        return std::nullopt;
    OnigRegion* region = onig_region_new();
    const auto* b = reinterpret_cast<const OnigUChar*>(text.data());
    const int at = onig_search(re, b, b + text.size(), b, b + text.size(), region, ONIG_OPTION_NONE);
    std::string out;
    if (at >= 0)
        out = std::string(text.substr(static_cast<std::size_t>(region->beg[0]),
                                      static_cast<std::size_t>(region->end[0] - region->beg[0])));
    onig_region_free(region, 1);
    onig_free(re);
    return out;
}

}  // namespace quorrel::config::testing
