#pragma once
// The user's home directory and configuration directory, read from an
// `EnvMap` the caller passes. Nothing here logs.

#include <expected>
#include <initializer_list>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "os/EnvMap.h"
#include "os/Error.h"

namespace quorrel {

namespace os {

inline constexpr std::size_t homeBufferSize = 1024;

// `HOME` when set (even empty), else the account database's home directory.
// The result views `buf`; nothing when no home is known; BufferTooSmall for
// a path over 1024 bytes.
std::expected<std::optional<std::string_view>, Error> homeDir(const EnvMap& env, std::span<char, homeBufferSize> buf);

// Joins path components with single "/" separators; empty components vanish.
std::pmr::string joinPath(std::pmr::memory_resource* mr, std::span<const std::string_view> parts);

}  // namespace os

namespace xdg {

// `XDG_CONFIG_HOME` (when non-empty) or the home's ".config", with `subPath`
// (components such as {"quorrel", "themes"}) appended. Errors: OutOfMemory,
// BufferTooSmall, NoHomeDir.
std::expected<std::pmr::string, Error> configDir(std::pmr::memory_resource* mr, const EnvMap& env,
                                                 std::span<const std::string_view> subPath = {});

}  // namespace xdg

}  // namespace quorrel
