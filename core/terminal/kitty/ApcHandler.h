#pragma once
// Collects one APC string, tells its protocol from its first bytes and turns
// it into a command at the end of the string.

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "terminal/kitty/GlyphProtocol.h"
#include "terminal/kitty/KittyGraphicsCommand.h"

namespace quorrel::kitty {

struct OtherApc {
    std::vector<std::uint8_t> bytes;  // identifier included
    bool truncated = false;
};

using ApcCommand = std::variant<KittyGraphicsCommand, GlyphCommand, OtherApc>;

class ApcHandler {
public:
    struct Options {
        std::uint64_t max_other_bytes = 0;
        std::uint64_t max_kitty_bytes = 68'157'440;
        std::uint64_t max_glyph_bytes = 1'048'576;
        bool kitty = true;
        bool glyph = true;
    };

    ApcHandler() = default;
    explicit ApcHandler(Options options) : options_(options) {}

    void start() noexcept;
    void feed(std::uint8_t byte) noexcept { feedSlice(std::span(&byte, 1)); }
    void feedSlice(std::span<const std::uint8_t> bytes) noexcept;
    // Ends the string; nothing when it carried no usable command.
    std::optional<ApcCommand> end() noexcept;
    void reset() noexcept;

private:
    enum class State : std::uint8_t { inactive, ignore, identify, kitty, glyph, other };
    void identify(std::uint8_t byte) noexcept;
    void appendBounded(std::vector<std::uint8_t>& buf, std::span<const std::uint8_t> bytes, std::uint64_t max) noexcept;

    Options options_;
    State state_ = State::inactive;
    std::uint8_t id_[4]{};
    std::uint8_t id_len_ = 0;
    std::optional<KittyGraphicsCommandReader> reader_;
    std::vector<std::uint8_t> buffer_;  // glyph payload or other string
    bool truncated_ = false;
};

}  // namespace quorrel::kitty
