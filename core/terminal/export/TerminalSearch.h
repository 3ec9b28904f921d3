#pragma once
// One needle over a whole terminal: a screen search per existing screen
// (primary, alternate), following the switch between them and the
// destruction of a screen, plus a search of the text around the viewport
// whose matches the renderer highlights. Lives on the search thread; every
// `tick` runs with the terminal mutex held.

#include <array>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string>
#include <vector>

#include "os/Log.h"
#include "terminal/export/ScreenSearch.h"
#include "terminal/screen/Terminal.h"

namespace quorrel {

// The screen a search key stands for, as the logs name it.
inline log::Tag searchKeyTag(std::size_t key) noexcept { return log::Tag{key == 0 ? "primary" : "alternate"}; }

class TerminalSearch {
public:
    struct ViewportPage {
        PageNode* node = nullptr;
        std::uint64_t serial = 0;
        friend bool operator==(const ViewportPage&, const ViewportPage&) = default;
    };

    TerminalSearch(const TerminalSearch&) = delete;
    TerminalSearch& operator=(const TerminalSearch&) = delete;
    TerminalSearch(TerminalSearch&&) noexcept = default;
    ~TerminalSearch() = default;

    static std::expected<TerminalSearch, Error> init(std::pmr::memory_resource* alloc,
                                                     std::string_view needle) noexcept;

    // One step; errors are logged, never returned.
    void tick(Terminal& terminal, bool reload) noexcept;
    // Frees everything; pins go back only to screens that are still the terminal's.
    void deinit(Terminal* terminal) noexcept;
    void clearViewportMatches() noexcept { viewport_matches.clear(); }

    ScreenSearch* screenSearch(ScreenKey key) noexcept {
        auto& s = screens[std::size_t(key)];
        return s ? &*s : nullptr;
    }
    std::string_view needle() const noexcept { return needle_; }

    // Fields, in order.
    SlidingWindow viewport;
    std::vector<ViewportPage> viewport_pages;
    bool reload_requested = true;
    std::array<std::optional<ScreenSearch>, 2> screens;
    std::array<Screen*, 2> screen_objects{nullptr, nullptr};
    std::array<std::uint64_t, 2> generations{0, 0};
    std::vector<FlattenedHighlight> viewport_matches;
    ScreenKey active_key = ScreenKey::primary;
    bool viewport_stale = true;

private:
    TerminalSearch(std::pmr::memory_resource* alloc, SlidingWindow&& w) noexcept
        : viewport(std::move(w)), alloc_(alloc) {}
    std::expected<void, Error> updateViewport(Screen& screen) noexcept;

    std::pmr::memory_resource* alloc_ = nullptr;
    std::string needle_;
};

}  // namespace quorrel
