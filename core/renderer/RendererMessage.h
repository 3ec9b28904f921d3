#pragma once
// A message for a surface's renderer thread: a tag and, for some tags, a
// payload of fixed size. Messages are copied by value into the queue; boxed
// payloads (configuration, search results) pass their ownership to the
// renderer thread, which frees them once applied.

#include <cstdint>
#include <memory>
#include <vector>

namespace quorrel {

enum class RendererMessageTag : std::uint8_t {
    crash = 0,               // none
    focus_changed = 1,       // flag: focused
    visibility_changed = 2,  // flag: visible
    cursor_blink_reset = 3,  // none
    font_grid_changed = 4,   // grid
    size_changed = 5,        // size
    config_changed = 6,      // config
    viewport_matches = 7,    // matches
    selected_match = 8,      // matches (at most one)
    reserved = 9,            // none; ignored
    display_changed = 10,    // displayId
};

// The pixel geometry of a surface.
struct RendererSize {
    std::uint32_t screenWidth = 0;
    std::uint32_t screenHeight = 0;
    std::uint32_t cellWidth = 0;
    std::uint32_t cellHeight = 0;
    std::uint32_t paddingTop = 0;
    std::uint32_t paddingBottom = 0;
    std::uint32_t paddingRight = 0;
    std::uint32_t paddingLeft = 0;
    friend bool operator==(const RendererSize&, const RendererSize&) = default;
};

// One page chunk a search match covers.
struct SearchHighlightChunk {
    const void* node = nullptr;
    std::uint64_t serial = 0;
    std::uint32_t firstRow = 0;
    std::uint32_t endRow = 0;  // exclusive
};

// One search match as the search thread reports it.
struct SearchHighlight {
    std::vector<SearchHighlightChunk> chunks;
    std::uint16_t firstColumn = 0;
    std::uint16_t lastColumn = 0;
};

class GlyphGrid;
struct RendererConfig;

// The boxes of `config_changed`: the thread's own setting and the renderer's.
struct ConfigChange {
    bool scrollbackCompression = true;
    std::shared_ptr<const RendererConfig> renderer;
};

struct RendererMessage {
    RendererMessageTag tag = RendererMessageTag::reserved;
    bool flag = false;
    RendererSize size{};
    std::uint32_t displayId = 0;
    std::shared_ptr<GlyphGrid> grid;
    std::shared_ptr<const ConfigChange> config;
    std::shared_ptr<const std::vector<SearchHighlight>> matches;
};

}  // namespace quorrel
