#pragma once
// The part of the configuration the io side reads, derived once per
// configuration change and handed to the io thread whole.

#include <cstdint>
#include <optional>
#include <string>

#include "terminal/Rgb.h"
#include "terminal/screen/Palette.h"
#include "terminal/screen/Screen.h"

namespace quorrel {

enum class OscColorReportFormat : std::uint8_t { none = 0, bits8 = 1, bits16 = 2 };
enum class ClipboardWritePolicy : std::uint8_t { allow = 0, deny = 1, ask = 2 };
enum class ColorScheme : std::uint8_t { light = 0, dark = 1 };

struct TermioConfig {
    std::uint64_t imageStorageLimit = 320'000'000;
    std::uint64_t clipboardWriteLimitBytes = 67'108'864;
    std::string enquiryResponse;
    PaletteTable palette = builtinPalette();
    CursorStyle cursorStyle = CursorStyle::block;
    std::optional<bool> cursorBlink;
    std::optional<RGB> cursorColor;
    RGB foreground{0xff, 0xff, 0xff};
    RGB background{0x28, 0x2c, 0x34};
    OscColorReportFormat oscColorReportFormat = OscColorReportFormat::bits16;
    ClipboardWritePolicy clipboardWrite = ClipboardWritePolicy::ask;
    ColorScheme colorScheme = ColorScheme::dark;
};

}  // namespace quorrel
