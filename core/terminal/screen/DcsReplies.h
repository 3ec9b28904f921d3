#pragma once
// The answers to DECRQSS (one setting's current value) and XTGETTCAP (terminfo
// capabilities of xterm-quorrel), built in fixed buffers.

#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "os/Error.h"
#include "terminal/parser/DcsHandler.h"

namespace quorrel {

class Terminal;

namespace decrqss {
inline constexpr std::size_t replyCapacity = 256;
// ESC P 1 $ r content ESC \ (ESC P 0 $ r ESC \ when there is no content),
// followed by a NUL that the returned view does not count.
std::expected<std::string_view, Error> encodeResponse(DecrqssSetting setting, const Terminal& terminal,
                                                      std::span<char, replyCapacity> buffer) noexcept;
}  // namespace decrqss

namespace xtgettcap {
inline constexpr std::size_t replyCapacity = 512;
// The reply for one upper-case hex capability name, NUL-terminated, or
// nothing for an unknown name. With `terminalName` given, TN is answered
// with it when it is 1 to 128 bytes long and not at all otherwise.
std::optional<std::string_view> answer(std::string_view key, std::span<char, replyCapacity> buffer,
                                       std::optional<std::string_view> terminalName = std::nullopt) noexcept;
// The names the capability table holds, in its order; the function and modified cursor keys
// follow a rule instead and are not among them.
std::span<const std::string_view> tableNames() noexcept;
}  // namespace xtgettcap

}  // namespace quorrel
