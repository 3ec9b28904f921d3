#pragma once
// The option grammars of the kitty colour protocol (OSC 21) and the kitty
// text-sizing protocol (OSC 66), and the writers of colour replies shared by
// both stream handlers.

#include <expected>
#include <string>
#include <string_view>

#include "os/Error.h"
#include "terminal/parser/OscCommand.h"

namespace quorrel {

namespace kittyColor {
// The name of a special key ("foreground", ...).
std::string_view specialName(KittyColorKey::Special key) noexcept;
// Reads an OSC 21 payload into `cmd`'s request list. False when the whole
// string is rejected (too many requests).
bool parse(osc::KittyColor& cmd, std::string_view payload) noexcept;
}  // namespace kittyColor

namespace kittyTextSizing {
// Reads an OSC 66 payload ("options;text") into `cmd`. False when rejected.
bool parse(osc::KittyTextSizing& cmd, std::string_view payload) noexcept;
}  // namespace kittyTextSizing

// Reply writers. The writer is a growable string; a failure to grow comes
// back as OutOfMemory and leaves the text partly written.
namespace rgbReport {
// "rgb:rrrr/gggg/bbbb", each channel times 257 in four lower-case digits.
std::expected<void, Error> encode(RGB rgb, std::pmr::string& out) noexcept;
}  // namespace rgbReport

namespace KittyColorReport {
// ";" key "=": the caller writes the value after it.
std::expected<void, Error> writeItem(std::pmr::string& out, KittyColorKey key) noexcept;
}  // namespace KittyColorReport

}  // namespace quorrel
