#pragma once
// A configuration copy that owns all of its storage and outlives its source.

#include <expected>

#include "config/Config.h"

namespace quorrel::apprt {

// Rebuilds `source` into a fresh arena from its recorded steps, under the same
// conditional state, and finalizes it.
std::expected<config::Config, config::ConfigError> cloneConfig(const config::Config& source);

}  // namespace quorrel::apprt
