#pragma once
// Links under the pointer: the configured patterns matched over the line
// around a cell, mapped back to the cells they cover.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>

#include "config/Values.h"
#include "renderer/LinkDetector.h"
#include "renderer/RenderError.h"
#include "terminal/screen/Screen.h"
#include "terminal/screen/Selection.h"

namespace quorrel::apprt {

// What a link leads to: the text of its cells, or the OSC 8 hyperlink of the
// cell at its start.
enum class LinkKind : std::uint8_t { text = 0, hyperlink = 1 };

struct SurfaceLink {
    Selection selection;  // untracked pins, never rectangular
    LinkKind kind = LinkKind::text;
};

struct CompiledLink {
    std::shared_ptr<LinkPattern> pattern;
    config::LinkHighlight highlight;
    config::LinkAction action = config::LinkAction::open;
};

// The first configured link whose match covers `pin`, searched in the
// soft-wrapped line around it. With `honourMods`, a link that wants modifiers
// is searched only while exactly those are held. A search that hits its
// backtracking limit moves on to the next link; other pattern errors end the
// lookup. The caller holds the terminal mutex.
std::expected<std::optional<SurfaceLink>, RenderError> patternLinkAt(const Screen& screen, const Pin& pin,
                                                                     std::span<const CompiledLink> links,
                                                                     std::uint16_t mods, bool honourMods);

}  // namespace quorrel::apprt
