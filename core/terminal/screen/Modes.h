#pragma once
// The packed mode sets of a screen: current, saved and default values.

#include <cstdint>

#include "terminal/Mode.h"

namespace quorrel {

struct ModeState {
    static constexpr std::uint64_t mask = (std::uint64_t{1} << modeCount) - 1;

    std::uint64_t values = defaultModeWord;
    std::uint64_t saved = defaultModeWord;
    std::uint64_t default_ = defaultModeWord;

    static bool get(std::uint64_t set, Mode m) noexcept { return (set >> modeBit(m)) & 1u; }
    bool get(Mode m) const noexcept { return get(values, m); }
    // The same for a mode known when compiling (hot paths).
    template <Mode M>
    bool is() const noexcept {
        constexpr unsigned bit = modeBit(M);
        return (values >> bit) & 1u;
    }
    void set(Mode m, bool value) noexcept {
        const std::uint64_t b = std::uint64_t{1} << modeBit(m);
        values = value ? (values | b) : (values & ~b);
    }
    // XTRESTORE: the saved bit becomes the value, and is returned.
    bool restore(Mode m) noexcept {
        const bool v = get(saved, m);
        set(m, v);
        return v;
    }
    // XTSAVE of one mode.
    void save(Mode m) noexcept {
        const std::uint64_t b = std::uint64_t{1} << modeBit(m);
        saved = (values & b) ? (saved | b) : (saved & ~b);
    }
};

}  // namespace quorrel
