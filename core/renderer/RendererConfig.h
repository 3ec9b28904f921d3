#pragma once
// The renderer's view of the surface's configuration.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "terminal/Rgb.h"

namespace quorrel {

class LinkPattern;

// A configured colour: an explicit RGB value or one of the cell's own colours.
struct ColorChoice {
    enum class Tag : std::uint8_t { rgb = 0, cell_foreground = 1, cell_background = 2 };
    Tag tag = Tag::rgb;
    RGB rgb{};
    friend bool operator==(const ColorChoice&, const ColorChoice&) = default;
};

struct BoldColor {
    RGB rgb{};
    bool bright = false;  // "bright": bold palette colours only, no bold colour
    friend bool operator==(const BoldColor&, const BoldColor&) = default;
};

enum class LinkHighlight : std::uint8_t { always = 0, hover = 1, always_mods = 2, hover_mods = 3 };

struct LinkConfig {
    std::shared_ptr<const LinkPattern> pattern;
    LinkHighlight highlight = LinkHighlight::always;
    std::uint16_t mods = 0;
};

// The background image file and the setting it came from; a reload compares
// them by identity, not by text.
struct BackgroundImagePath {
    std::shared_ptr<const std::string> path;
    bool optional = false;
};

struct RendererConfig {
    std::vector<std::string> fontFeatures;
    double minimumContrast = 1;
    bool windowVsync = true;
    bool displayP3 = false;
    std::uint8_t alphaBlending = 0;  // 0 native, 1 linear, 2 linear-corrected
    RGB background{0x28, 0x2C, 0x34};
    double backgroundOpacity = 1;
    std::uint8_t backgroundBlur = 0;  // 1 glass regular, 2 glass clear, 0 any other value
    std::optional<BackgroundImagePath> backgroundImage;
    float backgroundImageOpacity = 1;
    std::uint8_t backgroundImagePosition = 4;  // index 0-8, rows of three from the top left
    std::uint8_t backgroundImageFit = 0;       // contain, cover, stretch, none
    bool backgroundImageRepeat = false;
    bool scrollToBottomOnOutput = false;
    std::vector<LinkConfig> links;
    std::optional<BoldColor> boldColor;
    std::optional<ColorChoice> cursorColor;
    std::optional<ColorChoice> cursorText;
    double cursorOpacity = 1;
    std::optional<ColorChoice> selectionForeground;
    std::optional<ColorChoice> selectionBackground;
    ColorChoice searchForeground{ColorChoice::Tag::rgb, RGB{0, 0, 0}};
    ColorChoice searchBackground{ColorChoice::Tag::rgb, RGB{0xFF, 0xE0, 0x82}};
    ColorChoice searchSelectedForeground{ColorChoice::Tag::rgb, RGB{0, 0, 0}};
    ColorChoice searchSelectedBackground{ColorChoice::Tag::rgb, RGB{0xF2, 0xA5, 0x7E}};
    bool backgroundOpacityCells = false;
    std::uint8_t faintOpacity = 128;      // faint-opacity × 255, rounded up
    std::uint8_t windowPaddingColor = 0;  // 0 background, 1 extend, 2 extend-always
    bool shapingBreakAtCursor = true;
    bool fontThicken = false;
    std::uint8_t fontThickenStrength = 255;
};

}  // namespace quorrel
