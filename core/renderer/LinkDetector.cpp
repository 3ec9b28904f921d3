/*
 * Finds the cells of the viewport that configured regex links cover. The snapshot is flattened
 * once into UTF-8 with a grid point for each byte, so the byte range of a match translates
 * straight back to cells. `detectLinks` then runs each link whose highlight mode fits the mouse
 * over that text, match after match, and adds the cells to the caller's set. One count of searches
 * is shared by all links of the frame.
 */
#include "renderer/LinkDetector.h"

#include <oniguruma.h>

#include <mutex>
#include <new>

#include "os/Log.h"

namespace quorrel {

namespace {

// Run by each compile; call_once makes one caller initialise the library while others wait for it.
void initOniguruma() {
    static std::once_flag once;
    std::call_once(once, [] {
        OnigEncoding encodings[] = {ONIG_ENCODING_UTF8};
        onig_initialize(encodings, 1);
    });
}

// Modifiers have to match exactly: a link that asks for ctrl is not searched while ctrl and shift
// are held.
bool searched(const LinkConfig& link, const MouseState& mouse) noexcept {
    switch (link.highlight) {
    case LinkHighlight::always: return true;
    case LinkHighlight::hover: return mouse.point.has_value();
    case LinkHighlight::always_mods: return mouse.mods == link.mods;
    case LinkHighlight::hover_mods: return mouse.point.has_value() && mouse.mods == link.mods;
    }
    return false;
}

// Refuses surrogates and values above U+10FFFF, which have no UTF-8 form, before writing anything.
// U+20AC takes the three-byte branch and becomes E2 82 AC.
bool appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
    return true;
}

}  // namespace

std::expected<std::shared_ptr<LinkPattern>, RenderError> LinkPattern::compile(std::string_view pattern) {
    initOniguruma();
    OnigRegex regex = nullptr;
    OnigErrorInfo info;
    const auto* start = reinterpret_cast<const OnigUChar*>(pattern.data());
    const int r = onig_new(&regex, start, start + pattern.size(), ONIG_OPTION_NONE, ONIG_ENCODING_UTF8,
                           ONIG_SYNTAX_DEFAULT, &info);
    if (r != ONIG_NORMAL) return std::unexpected(RenderError::RegexFailed);
    // The constructor is private, so make_shared cannot be used here. From the next line on the
    // destructor frees the regex.
    std::shared_ptr<LinkPattern> p(new LinkPattern());
    p->regex_ = regex;
    return p;
}

LinkPattern::~LinkPattern() {
    if (regex_ != nullptr) onig_free(static_cast<OnigRegex>(regex_));
}

// `from` may not exceed the text's size. The library's offsets count from `from`, so it is added
// back: a match at 3 to 8 in a search from 10 is returned as 13 to 18.
std::expected<std::optional<LinkPattern::Match>, RenderError> LinkPattern::search(std::string_view text,
                                                                                  std::size_t from,
                                                                                  std::uint64_t retryLimit) const {
    auto* regex = static_cast<OnigRegex>(regex_);
    // The remainder is the whole subject, so an anchor at the start matches at `from`.
    const auto* begin = reinterpret_cast<const OnigUChar*>(text.data()) + from;
    const auto* end = reinterpret_cast<const OnigUChar*>(text.data()) + text.size();
    OnigRegion* region = onig_region_new();
    OnigMatchParam* param = onig_new_match_param();
    // Either allocation may fail alone, so the one that succeeded is freed.
    if (region == nullptr || param == nullptr) {
        if (region != nullptr) onig_region_free(region, 1);
        if (param != nullptr) onig_free_match_param(param);
        return std::unexpected(RenderError::OutOfMemory);
    }
    onig_initialize_match_param(param);
    // One limit covers the retries of the whole search, the next those of a match attempt at a
    // single position.
    onig_set_retry_limit_in_search_of_match_param(param, (unsigned long)retryLimit);
    onig_set_retry_limit_in_match_of_match_param(param, (unsigned long)retryLimit);
    const int r = onig_search_with_param(regex, begin, end, begin, end, region, ONIG_OPTION_NONE, param);
    std::expected<std::optional<Match>, RenderError> result = std::optional<Match>{};
    if (r >= 0)
        result = std::optional<Match>(Match{from + std::size_t(region->beg[0]), from + std::size_t(region->end[0])});
    else if (r == ONIGERR_RETRY_LIMIT_IN_MATCH_OVER || r == ONIGERR_RETRY_LIMIT_IN_SEARCH_OVER ||
             r == ONIGERR_MATCH_STACK_LIMIT_OVER || r == ONIGERR_SUBEXP_CALL_LIMIT_IN_SEARCH_OVER)
        result = std::unexpected(RenderError::RetryLimit);
    else if (r != ONIG_MISMATCH) result = std::unexpected(RenderError::RegexFailed);
    onig_region_free(region, 1);
    onig_free_match_param(param);
    return result;
}

std::expected<ViewportText, RenderError> viewportText(const FrameSnapshot& snapshot) {
    ViewportText t;
    try {
        for (std::uint32_t y = 0; y < snapshot.rowList.size(); ++y) {
            const SnapshotRow& row = snapshot.rowList[y];
            for (std::size_t x = 0; x < row.cells.size(); ++x) {
                const Cell c = row.cells[x];
                // A cell without a codepoint becomes a NUL byte, so each cell has at least one
                // byte and text on both sides of it does not run together.
                const bool text =
                    c.content_tag() == ContentTag::codepoint || c.content_tag() == ContentTag::codepoint_grapheme;
                if (!appendUtf8(t.bytes, text ? c.codepoint() : 0))
                    return std::unexpected(RenderError::CodepointTooLarge);
                for (std::uint32_t extra : row.graphemeAt(x))
                    if (!appendUtf8(t.bytes, extra)) return std::unexpected(RenderError::CodepointTooLarge);
                // Gives the bytes just appended this cell's point: a three-byte character at x 5
                // adds three equal points. `points` and `bytes` have the same length after each
                // cell.
                t.points.resize(t.bytes.size(), GridPoint{std::uint16_t(x), y});
            }
            // A wrapped row gets no newline, so a match can run on into the next row. The
            // newline's own point lies one column past the row's last cell.
            if (!row.row.wrap()) {
                t.bytes.push_back('\n');
                t.points.push_back(GridPoint{std::uint16_t(row.cells.size()), y});
            }
        }
    } catch (const std::bad_alloc&) {
        return std::unexpected(RenderError::OutOfMemory);
    }
    return t;
}

void detectLinks(const FrameSnapshot& snapshot, const std::vector<LinkConfig>& links, const MouseState& mouse,
                 LinkCellSet& out, const LinkLimits& limits) {
    // Asked before the text is built, so a frame with no link to search skips that work.
    bool any = false;
    for (const LinkConfig& link : links) any = any || (link.pattern && searched(link, mouse));
    if (!any) return;
    auto text = viewportText(snapshot);
    const auto fail = [](RenderError e) {
        log::emit(log::Scope::generic_renderer, log::Level::warning,
                  "error searching for regex links err=", log::ErrorValue(e));
    };
    if (!text) return fail(text.error());
    if (text->bytes.empty()) return;
    std::uint32_t searches = 0;
    for (const LinkConfig& link : links) {
        if (!link.pattern || !searched(link, mouse)) continue;
        const bool hover = link.highlight == LinkHighlight::hover || link.highlight == LinkHighlight::hover_mods;
        std::size_t start = 0;
        while (start < text->bytes.size()) {
            // Counts across links: with a limit of 4096 the search after the 4096th ends
            // detection.
            if (searches++ == limits.searchesPerFrame) return fail(RenderError::RetryLimit);
            auto m = link.pattern->search(text->bytes, start, limits.retryLimitPerSearch);
            if (!m) return fail(m.error());
            if (!*m) break;
            const auto [s, e] = **m;
            bool add = !hover;
            // In the hover modes a match is taken whole or not at all, depending on whether one of
            // its bytes belongs to the cell under the mouse. Repeated points of multi-byte
            // characters are dropped by `out`.
            for (std::size_t i = s; hover && i < e; ++i) add = add || (mouse.point && text->points[i] == *mouse.point);
            if (add)
                for (std::size_t i = s; i < e; ++i) out.add(text->points[i]);
            // An empty match moves on by one byte so the search always advances.
            start = e > start ? e : start + 1;
        }
    }
}

}  // namespace quorrel
