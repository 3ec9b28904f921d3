// tmux control mode from a hostile program: any bytes inside the DCS 1000 p
// string, through the line parser into the viewer and its pane terminals.
#include <memory_resource>
#include <string_view>

#include "FuzzDriver.h"
#include "terminal/parser/DcsHandler.h"
#include "terminal/tmux/TmuxViewer.h"

using namespace quorrel;

namespace {

constexpr std::string_view kDictionary[] = {
    "%begin 1 1 1\n",
    "%end 1 1 1\n",
    "%error 1 1 1\n",
    "%output %0 ",
    "%output %1 \\033[",
    "%session-changed $1 s\n",
    "%layout-change @0 ",
    "%window-add @0\n",
    "b25d,80x24,0,0,0",
    "d67e,80x24,0,0{40x24,0,0,0,39x24,41,0[39x12,41,0,1,39x11,41,13,2]}",
    "$1 @0 80 24 ",
    "3.3a\n",
    "%0;1;2;1;bar;;1;1;0;0;1;1;0;0;1;0;0;0;0;0;0;0;0;2;23;8,16\n",
    "\\134",
    "\\\\",
    "\r\n",
};

void fuzzTmux(std::span<const std::uint8_t> input) {
    const std::uint16_t params[] = {1000};
    DcsHandler dcs;
    dcs.tmux_control_mode = true;
    // main allows inputs of 8192 bytes, twice this limit, so long inputs can run past it.
    dcs.max_bytes = 4096;
    dcs.max_block_bytes = 16384;
    tmux::TmuxViewer viewer(TerminalHandle{}, std::pmr::get_default_resource());
    // Commands that are not tmux notifications are dropped. The pointer refers into c, which lives
    // until next returns.
    auto handle = [&viewer](std::optional<DcsCommand> c) {
        if (!c) return;
        if (auto* n = std::get_if<tmux::Notification>(&*c)) (void)viewer.next(*n);
    };
    // The hook opens the string and must come before any put. Each of the three stages can yield a
    // command, so all pass through handle.
    handle(dcs.hook(std::pmr::get_default_resource(), DcsHook{{}, params, 'p'}));
    for (const std::uint8_t b : input) handle(dcs.put(b));
    // Runs for empty input too, so opening and closing at once is covered.
    handle(dcs.unhook());
}

}  // namespace

int main(int argc, char** argv) { return tolvane_fuzz::run({"tmux", fuzzTmux, kDictionary, 8192}, argc, argv); }
