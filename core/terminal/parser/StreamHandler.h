#pragma once
// What a stream asks of its handler: one operation per action, and the
// optional hooks through which a handler takes raw commands instead.

#include <concepts>
#include <cstdint>
#include <span>

#include "terminal/parser/Parser.h"
#include "terminal/parser/StreamAction.h"

namespace quorrel {

template <class H>
concept StreamHandler = requires(H& h, const StreamAction& action) {
    h.vt(action);
};

// Without these the stream routes controls, ESC and CSI sequences into
// actions itself (StreamDispatch.h).
template <class H>
concept ExecutesControls = requires(H& h, std::uint8_t byte) {
    h.vtExecute(byte);
};
template <class H>
concept DispatchesEsc = requires(H& h, const EscCommand& cmd) {
    h.vtEscDispatch(cmd);
};
template <class H>
concept DispatchesCsi = requires(H& h, const CsiCommand& cmd) {
    h.vtCsiDispatch(cmd);
};

// Takes runs of printable code points straight, instead of print_slice
// actions through `vt`.
template <class H>
concept TakesPrintSlices = requires(H& h, std::span<const std::uint32_t> cps) {
    h.printSlice(cps);
};

// Takes runs known to be printable ASCII (0x20-0x7E) apart from other
// print slices, so that it need not look at the code points again.
template <class H>
concept TakesAsciiSlices = requires(H& h, std::span<const std::uint32_t> cps) {
    h.printAscii(cps);
};

// Takes CUP (CSI row ; col H, and f) straight, with the 1-based parameters
// as sent (0 where one was left out), instead of a cursor_pos action.
template <class H>
concept TakesCursorPos = requires(H& h, std::uint16_t row, std::uint16_t col) {
    h.cursorPos(row, col);
};

// Takes the parameters of a whole SGR (CSI ... m without intermediates)
// straight, instead of one set_attribute action per attribute.
template <class H>
concept TakesSgr = requires(H& h, std::span<const std::uint16_t> params, std::uint32_t separators) {
    h.setAttributes(params, separators);
};

// Takes APC payload a run at a time instead of one apc_put action per byte.
template <class H>
concept TakesApcSlices = requires(H& h, std::span<const std::uint8_t> run) {
    h.apcPutSlice(run);
};

// Takes DCS data a run at a time instead of one dcs_put action per byte;
// returns the bytes taken, which end early after one that completed a
// command (a tmux notification), so a caller can pause between commands.
template <class H>
concept TakesDcsSlices = requires(H& h, std::span<const std::uint8_t> run) {
    { h.dcsPutSlice(run) } -> std::same_as<std::size_t>;
};

// Receives OSC 72 (kitty drag and drop); other handlers never see it.
template <class H>
concept AcceptsKittyDragDrop = requires {
    { H::acceptsKittyDragDrop } -> std::convertible_to<bool>;
    requires H::acceptsKittyDragDrop;
};

}  // namespace quorrel
