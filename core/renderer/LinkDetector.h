#pragma once
// Configured link patterns matched over the viewport text. Patterns run on
// text that programs control, so every search has a backtracking limit and
// every frame a budget of searches; an empty match always advances.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "renderer/FrameSnapshot.h"
#include "renderer/LinkCellSet.h"
#include "renderer/RenderError.h"
#include "renderer/RendererConfig.h"

namespace quorrel {

// A compiled oniguruma pattern (UTF-8).
class LinkPattern {
public:
    static std::expected<std::shared_ptr<LinkPattern>, RenderError> compile(std::string_view pattern);
    ~LinkPattern();
    LinkPattern(const LinkPattern&) = delete;
    LinkPattern& operator=(const LinkPattern&) = delete;

    struct Match {
        std::size_t start = 0;
        std::size_t end = 0;
    };
    // The first match in text[from, end), positions relative to `text`;
    // nothing on no match. A search that exceeds `retryLimit`, or any other
    // of the library's limits, fails with RetryLimit.
    std::expected<std::optional<Match>, RenderError> search(std::string_view text, std::size_t from,
                                                            std::uint64_t retryLimit) const;

private:
    LinkPattern() = default;
    void* regex_ = nullptr;
};

struct LinkLimits {
    std::uint64_t retryLimitPerSearch = 100000;
    std::uint32_t searchesPerFrame = 4096;
};

struct MouseState {
    std::optional<GridPoint> point;  // the cell under the mouse, when over the surface
    std::uint16_t mods = 0;          // shift 1, ctrl 2, alt 4, super 8
};

// Adds the cells of every configured link's matches to `out`. Errors stop
// detection with a warning; cells added so far stay.
void detectLinks(const FrameSnapshot& snapshot, const std::vector<LinkConfig>& links, const MouseState& mouse,
                 LinkCellSet& out, const LinkLimits& limits = {});

// The viewport text and, per byte, the cell it came from.
struct ViewportText {
    std::string bytes;
    std::vector<GridPoint> points;
};
std::expected<ViewportText, RenderError> viewportText(const FrameSnapshot& snapshot);

}  // namespace quorrel
