#pragma once
// What the device-report, window-operation and keyboard sequences carry to a
// handler, and the reply encoders both handlers share (mode, size and title
// reports).

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "os/Error.h"

namespace quorrel {

enum class DeviceAttributeRequest : std::uint8_t { primary = 0, secondary = 1, tertiary = 2 };

// Bits 0-14 the request number, bit 15 the private (CSI ? ... n) form.
namespace deviceStatus {
inline constexpr std::uint16_t operatingStatus = 5;
inline constexpr std::uint16_t cursorPosition = 6;
inline constexpr std::uint16_t colorScheme = 0x8000 | 996;
inline constexpr std::uint16_t visibility = 0x8000 | 998;
}  // namespace deviceStatus

enum class SizeReportRequest : std::uint8_t { csi_14_t = 0, csi_16_t = 1, csi_18_t = 2, csi_21_t = 3 };
enum class SizeReportStyle : std::uint8_t { mode_2048 = 0, csi_14_t = 1, csi_16_t = 2, csi_18_t = 3 };

struct SizeReport {
    std::uint32_t cell_width = 0;
    std::uint32_t cell_height = 0;
    std::uint16_t rows = 0;
    std::uint16_t columns = 0;
};

enum class KittyKeyboardSetMode : std::uint8_t { set = 1, or_ = 2, not_ = 3 };

enum class ModifyKeyFormat : std::uint8_t {
    legacy = 0,
    cursor_keys = 1,
    function_keys = 2,
    other_keys_none = 3,
    other_keys_numeric = 4,
};

enum class MouseShiftCapture : std::uint8_t { unset = 0, false_ = 1, true_ = 2 };

enum class CursorStyleRequest : std::uint8_t {
    default_ = 0,
    blinking_block = 1,
    steady_block = 2,
    blinking_underline = 3,
    steady_underline = 4,
    blinking_bar = 5,
    steady_bar = 6,
};

// A fixed-capacity byte sink for replies: fails with NoSpaceLeft instead of
// writing past its end, so a reply is either whole or not sent.
class ReplyBuffer {
public:
    explicit ReplyBuffer(std::span<char> storage) noexcept : buf_(storage) {}

    std::expected<void, Error> write(std::string_view bytes) noexcept;
    std::expected<void, Error> writeUnsigned(std::uint64_t v) noexcept;
    std::string_view view() const noexcept { return {buf_.data(), len_}; }
    std::size_t size() const noexcept { return len_; }
    // Puts a NUL after the bytes (not counted); false when there is no room.
    bool terminate() noexcept;

private:
    std::span<char> buf_;
    std::size_t len_ = 0;
};

namespace modeReport {
// DECRPM: ESC [ (?) number ; value $ y, the number as given (without the
// ANSI bit). At most 12 bytes.
std::expected<void, Error> encode(std::uint16_t number, bool ansi, std::uint8_t value, ReplyBuffer& out) noexcept;
}  // namespace modeReport

namespace sizeReport {
std::expected<void, Error> encode(ReplyBuffer& out, SizeReportStyle style, const SizeReport& size) noexcept;
}  // namespace sizeReport

namespace titleReport {
std::expected<void, Error> encode(ReplyBuffer& out, std::string_view title) noexcept;
}  // namespace titleReport

}  // namespace quorrel
