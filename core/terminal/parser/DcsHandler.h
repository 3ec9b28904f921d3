#pragma once
// Collects the data of a device-control string (DECRQSS, XTGETTCAP, tmux
// control mode) and turns it into commands for the stream handler.

#include <cstdint>
#include <memory_resource>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "terminal/parser/Parser.h"
#include "terminal/parser/TmuxControl.h"

namespace quorrel {

enum class DecrqssSetting : std::uint8_t { none = 0, sgr = 1, decscusr = 2, decstbm = 3, decslrm = 4 };

// An XTGETTCAP request: ";"-separated hex names, upper-cased, read one by one.
struct XtgettcapRequest {
    std::pmr::vector<std::uint8_t> data;
    std::size_t position = 0;

    // The next name, or nothing once the request is used up.
    std::optional<std::string_view> next() noexcept;
};

using DcsCommand = std::variant<XtgettcapRequest, DecrqssSetting, tmux::Notification>;

class DcsHandler {
public:
    // Untrusted request data is never buffered beyond this.
    static constexpr std::uint64_t defaultMaxBytes = 1'048'576;
    std::uint64_t max_bytes = defaultMaxBytes;
    // A tmux reply block (a pane's captured history) may be larger than a line.
    std::uint64_t max_block_bytes = 64ull << 20;
    // tmux control mode (DCS 1000 p) is followed only where a viewer can take
    // it: the io session's handler turns it on, pane terminals leave it off.
    bool tmux_control_mode = false;

    // Each returns a command once one is complete: the tmux `enter` at the
    // hook, notifications while control mode runs, requests at the end.
    std::optional<DcsCommand> hook(std::pmr::memory_resource* alloc, const DcsHook& hook) noexcept;
    std::optional<DcsCommand> put(std::uint8_t byte) noexcept;
    // A run of data bytes: those taken, all of them or up to the one that
    // completed `command`.
    std::size_t putSlice(std::span<const std::uint8_t> bytes, std::optional<DcsCommand>& command) noexcept;
    std::optional<DcsCommand> unhook() noexcept;

private:
    struct Inactive {};
    struct Ignore {};
    struct Decrqss {
        std::uint8_t bytes[2] = {0, 0};
        std::uint8_t count = 0;
    };
    std::variant<Inactive, Ignore, XtgettcapRequest, Decrqss, tmux::ControlParser> state_;

    void fail() noexcept;
};

}  // namespace quorrel
