#pragma once
// Layout strings for the tmux tests: two written by tmux 3.3a, and a checksum
// for hand-made ones.

#include <cstdio>
#include <string>
#include <string_view>

#include "terminal/tmux/TmuxLayout.h"

namespace quorrel::tmux::testing {

// One pane; a pane beside two stacked ones.
inline constexpr std::string_view singleLayout = "b25d,80x24,0,0,0";
inline constexpr std::string_view nestedLayout = "d67e,80x24,0,0{40x24,0,0,0,39x24,41,0[39x12,41,0,1,39x11,41,13,2]}";

inline std::string withChecksum(std::string_view body) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04x,", layoutChecksum(body));
    return buf + std::string(body);
}

}  // namespace quorrel::tmux::testing
