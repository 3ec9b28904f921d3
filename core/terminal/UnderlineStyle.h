#pragma once
// The underline styles of a cell, as SGR 4:n numbers them.

#include <cstdint>

namespace quorrel {

enum class UnderlineStyle : std::uint8_t { none = 0, single = 1, double_ = 2, curly = 3, dotted = 4, dashed = 5 };

}  // namespace quorrel
