// Printing a run of code points.

#include "terminal/screen/Terminal.h"

namespace quorrel {

std::expected<void, Error> Terminal::printSlice(std::span<const std::uint32_t> cps) noexcept {
    for (std::uint32_t c : cps)
        if (auto r = print(c); !r) return r;
    return {};
}

} // namespace quorrel
