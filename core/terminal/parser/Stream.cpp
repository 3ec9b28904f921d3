/*
 * Walks the text one character at a time, passing ASCII directly and measuring other sequences
 * with simd::maximalSubpart; empty text is valid.
 */
#include "terminal/parser/Stream.h"

namespace quorrel {

bool isValidUtf8(std::string_view text) noexcept {
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    std::size_t i = 0;
    while (i < text.size()) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const std::size_t m = simd::maximalSubpart(p + i, text.size() - i);
        const std::uint8_t lead = p[i];
        const std::size_t want = lead <= 0xDF ? 2 : lead <= 0xEF ? 3 : 4;
        // A cut-off character fails here: E2 82 at the end gives m = 2, want = 3.
        if (lead < 0xC2 || lead > 0xF4 || m != want) return false;
        i += m;
    }
    return true;
}

}  // namespace quorrel
