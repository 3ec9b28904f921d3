#pragma once
// Key encoding: turns one key event into the bytes the child program expects,
// by the kitty keyboard protocol when the active screen has any of its flags
// set, else by the legacy xterm encodings. Pure functions of the event, the
// options and constant tables.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "input/KeyEvent.h"

namespace quorrel {
class Terminal;
}

namespace quorrel::input {

enum class EncodeError : std::uint8_t { WriteFailed };
constexpr std::string_view errorName(EncodeError) noexcept { return "WriteFailed"; }

using EncodeResult = std::expected<void, EncodeError>;

// Where encoders write: a fixed buffer that fails once full, or a growing
// string. A failure is sticky; the encoding that saw it reports `WriteFailed`
// and the caller starts again with more room.
class KeyWriter {
public:
    explicit KeyWriter(std::span<char> buffer) noexcept : fixed_(buffer) {}
    explicit KeyWriter(std::string& out) noexcept : growing_(&out) {}

    bool write(std::string_view bytes) noexcept;
    bool put(char c) noexcept { return write(std::string_view(&c, 1)); }
    bool writeDecimal(std::uint64_t value) noexcept;
    bool writeSigned(std::int64_t value) noexcept;

    bool failed() const noexcept { return failed_; }
    std::size_t size() const noexcept { return growing_ ? growing_->size() - start_ : used_; }
    // What was written so far (the fixed buffer's prefix or the string's tail).
    std::string_view bytes() const noexcept;
    EncodeResult result() const noexcept {
        if (failed_) return std::unexpected(EncodeError::WriteFailed);
        return {};
    }

private:
    std::span<char> fixed_{};
    std::size_t used_ = 0;
    std::string* growing_ = nullptr;
    std::size_t start_ = growing_ ? growing_->size() : 0;
    bool failed_ = false;
};

// Whether a held option key counts as alt.
enum class OptionAsAlt : std::uint32_t { false_ = 0, true_ = 1, left = 2, right = 3 };

// True when alt is held in `mods` and counts as alt under `option`; which
// option key is held is told by the right-alt side bit.
bool altCountsAsAlt(OptionAsAlt option, InputMods mods) noexcept;

struct KittyKeyboardFlags {
    static constexpr std::uint8_t disambiguate = 1;
    static constexpr std::uint8_t report_events = 2;
    static constexpr std::uint8_t report_alternates = 4;
    static constexpr std::uint8_t report_all = 8;
    static constexpr std::uint8_t report_associated_text = 16;
    std::uint8_t bits = 0;
};

struct KeyEncoderOptions {
    OptionAsAlt option_as_alt = OptionAsAlt::false_;
    bool cursor_keys = false;                 // DEC 1
    bool keypad_keys = false;                 // DEC 66
    bool backarrow_sends_bs = false;          // DEC 67
    bool ignore_keypad_with_numlock = false;  // DEC 1035
    bool alt_esc_prefix = false;              // DEC 1036
    bool modify_other_keys_2 = false;         // CSI > 4 ; 2 m
    KittyKeyboardFlags kitty_flags{};         // 5 bits of the active screen's stack
};

// The options of a terminal's current modes (read under the terminal lock);
// `option_as_alt` is the caller's resolved value.
KeyEncoderOptions keyEncoderOptions(const Terminal& terminal, OptionAsAlt optionAsAlt) noexcept;

// One row of the kitty functional-key table.
struct KittyFunctionalKey {
    Key key;
    std::uint32_t code;
    char final;
    bool modifier;
};
std::span<const KittyFunctionalKey> kittyFunctionalKeys() noexcept;

namespace KeyEncoder {

// The entry: kitty encoding when any kitty flag is set, legacy otherwise.
EncodeResult encode(KeyWriter& writer, const KeyEvent& event, const KeyEncoderOptions& options) noexcept;
EncodeResult encodeLegacy(KeyWriter& writer, const KeyEvent& event, const KeyEncoderOptions& options) noexcept;

// ":" and the codepoint in decimal.
EncodeResult writeTextCodepoint(KeyWriter& writer, std::uint32_t codepoint) noexcept;
// "\x1b[27;" parameter ";" codepoint "~"
EncodeResult writeModifyOtherKeys(KeyWriter& writer, unsigned parameter, std::uint32_t codepoint) noexcept;
// "\x1b[" codepoint ";" parameter "u"
EncodeResult writeCsiU(KeyWriter& writer, std::uint32_t codepoint, unsigned parameter) noexcept;
// ESC-prefixed text when alt is effective, mode 1036 is set and alt counts as
// alt; the value says whether anything was written.
std::expected<bool, EncodeError> writeAltPrefixed(KeyWriter& writer, const KeyEvent& event, InputMods effectiveMods,
                                                  InputMods mods, OptionAsAlt optionAsAlt, bool altEscPrefix) noexcept;

// The first attempt's buffer size; longer output is encoded again with more room.
inline constexpr std::size_t firstBufferSize = 38;

// Encodes into a 38-byte buffer first and, when that is too small, again into
// a buffer of max(2 x text length, 76) bytes; the bytes for the child, empty
// when the event sends nothing.
std::string encodeToBytes(const KeyEvent& event, const KeyEncoderOptions& options);

}  // namespace KeyEncoder

// The xterm modifier parameter: 1 + shift 1, alt 2, ctrl 4, super 8.
unsigned xtermModifierParameter(InputMods mods) noexcept;

}  // namespace quorrel::input
