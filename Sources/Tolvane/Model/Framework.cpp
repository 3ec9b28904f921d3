#include "Tolvane/Model/Framework.h"

#include <oniguruma.h>
#include <utf8proc.h>

#include <map>
#include <memory>
#include <mutex>

#include "Tolvane/Model/Unicode.h"

namespace tolvane {

std::vector<Role> laneRoles(const FrameworkDescribe& framework) {
    std::vector<Role> lanes;
    if (!framework.roles) return lanes;
    for (const auto& role : *framework.roles) {
        if (!role.kind || unicodeEquals(*role.kind, "lane")) lanes.push_back(role);
    }
    return lanes;
}

std::string name(const FrameworkDescribe& framework) {
    if (!framework.identity) return "none";
    const std::string& identity = *framework.identity;
    return identity.substr(0, identity.find('@'));
}

namespace {

// Bounds on one search, in backtracking steps; a search that exceeds them gives up.
constexpr unsigned long retryLimitInMatch = 100'000;
constexpr unsigned long retryLimitInSearch = 1'000'000;

bool isTrimmed(utf8proc_int32_t cp) { return cp == '\t' || utf8proc_category(cp) == UTF8PROC_CATEGORY_ZS; }

// The code point that starts at `i`, with its length; length 0 when the text is not UTF-8 there.
std::pair<utf8proc_int32_t, size_t> codePointAt(std::string_view text, size_t i) {
    utf8proc_int32_t cp = 0;
    const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + i),
                                    static_cast<utf8proc_ssize_t>(text.size() - i), &cp);
    return {cp, n > 0 ? static_cast<size_t>(n) : 0};
}

std::string_view trimmed(std::string_view text) {
    size_t start = 0;
    while (start < text.size()) {
        const auto [cp, n] = codePointAt(text, start);
        if (n == 0 || !isTrimmed(cp)) break;
        start += n;
    }
    // Walk forward to find where the trailing run of trimmed characters begins.
    size_t end = start;
    size_t i = start;
    while (i < text.size()) {
        const auto [cp, n] = codePointAt(text, i);
        if (n == 0) {
            end = ++i;
            continue;
        }
        i += n;
        if (!isTrimmed(cp)) end = i;
    }
    return text.substr(start, end - start);
}

// A compiled pattern, or the fact that it did not compile.
class CompiledPattern {
public:
    explicit CompiledPattern(const std::string& pattern) {
        static std::once_flag initialized;
        std::call_once(initialized, [] {
            OnigEncoding encodings[] = {ONIG_ENCODING_UTF8};
            onig_initialize(encodings, 1);
        });
        OnigErrorInfo error;
        const auto* begin = reinterpret_cast<const OnigUChar*>(pattern.data());
        if (onig_new(&regex_, begin, begin + pattern.size(), ONIG_OPTION_NONE, ONIG_ENCODING_UTF8, ONIG_SYNTAX_JAVA,
                     &error) != ONIG_NORMAL) {
            regex_ = nullptr;
        }
    }
    ~CompiledPattern() {
        if (regex_) onig_free(regex_);
    }
    CompiledPattern(const CompiledPattern&) = delete;
    CompiledPattern& operator=(const CompiledPattern&) = delete;

    bool compiled() const { return regex_ != nullptr; }

    // True when the first match starts at the beginning and covers the whole text.
    bool firstMatchCoversAll(std::string_view text) {
        std::lock_guard lock(mutex_);
        OnigRegion* region = onig_region_new();
        OnigMatchParam* param = onig_new_match_param();
        onig_initialize_match_param(param);
        onig_set_retry_limit_in_match_of_match_param(param, retryLimitInMatch);
        onig_set_retry_limit_in_search_of_match_param(param, retryLimitInSearch);
        const auto* begin = reinterpret_cast<const OnigUChar*>(text.data());
        const auto* end = begin + text.size();
        const int at =
            onig_search_with_param(regex_, begin, end, begin, end, region, ONIG_OPTION_CHECK_VALIDITY_OF_STRING, param);
        // No match, an exhausted budget and text that is not UTF-8 all count as no match.
        const bool covers = at == 0 && region->num_regs > 0 && region->beg[0] == 0 &&
                            static_cast<size_t>(region->end[0]) == text.size();
        onig_free_match_param(param);
        onig_region_free(region, 1);
        return covers;
    }

private:
    OnigRegex regex_ = nullptr;
    std::mutex mutex_;
};

// Compiled patterns are kept per pattern text, so a role's pattern is compiled once.
std::shared_ptr<CompiledPattern> compiledPattern(const std::string& pattern) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<CompiledPattern>> cache;
    constexpr size_t cacheLimit = 256;
    std::lock_guard lock(mutex);
    if (auto it = cache.find(pattern); it != cache.end()) return it->second;
    if (cache.size() >= cacheLimit) cache.clear();
    auto compiled = std::make_shared<CompiledPattern>(pattern);
    cache.emplace(pattern, compiled);
    return compiled;
}

}  // namespace

bool accepts(const Role& role, std::string_view ref) {
    const std::string_view reference = trimmed(ref);
    if (reference.empty()) return false;
    if (!role.ref || !role.ref->pattern) return true;
    const auto pattern = compiledPattern(*role.ref->pattern);
    if (!pattern->compiled()) return true;
    return pattern->firstMatchCoversAll(reference);
}

}  // namespace tolvane
