#pragma once
// Routing of finished controls, ESC sequences and CSI sequences into
// StreamActions. It is the single place where their meaning is decided, and
// the same for every handler; anything malformed or unsupported ends here as
// one warning and no action.

#include <cstdint>

#include "terminal/parser/Parser.h"
#include "terminal/parser/StreamAction.h"

namespace quorrel {

// Where the routed actions go: called once per action, in order.
struct ActionSink {
    void* ctx = nullptr;
    void (*fn)(void* ctx, const StreamAction& action) = nullptr;

    void operator()(const StreamAction& a) const { fn(ctx, a); }
};

// A C0 control, or a C1 control met while a sequence is in progress.
void dispatchControl(std::uint8_t byte, ActionSink sink);
void dispatchEsc(const EscCommand& cmd, ActionSink sink);
// A CSI that already passed the stream's common checks (parameter count,
// colon separators).
void dispatchCsi(const CsiCommand& cmd, ActionSink sink);

// CUP or HVP without intermediates and with at most two parameters: its
// cursor_pos action into `out` (1-based; a missing value is 1). Inline so that
// the stream routes the most common sequence without a hop; dispatchCsi
// builds the same action through it.
inline bool cursorPosAction(const CsiCommand& cmd, StreamAction& out) noexcept {
    const std::size_t n = cmd.params.size();
    if ((cmd.final != 'H' && cmd.final != 'f') || !cmd.intermediates.empty() || n > 2) return false;
    out = StreamAction(StreamActionTag::cursor_pos);
    out.cursorPos = {n >= 1 ? cmd.params[0] : std::uint16_t(1), n == 2 ? cmd.params[1] : std::uint16_t(1)};
    return true;
}

// SGR proper: CSI ... m without intermediates or a private marker (with them
// it is another command).
inline bool isSgr(const CsiCommand& cmd) noexcept { return cmd.final == 'm' && cmd.intermediates.empty(); }

}  // namespace quorrel
