#pragma once
// One-letter modifier masks for tables of key and mouse cases.

#include <cstdint>

#include "input/Key.h"

namespace quorrel::input::mod_shorthands {

inline constexpr std::uint16_t S = InputMods::shift, C = InputMods::ctrl, A = InputMods::alt, U = InputMods::super;

}  // namespace quorrel::input::mod_shorthands
