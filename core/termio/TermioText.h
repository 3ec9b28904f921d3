#pragma once
// Text the io side prints into the terminal itself: error screens and exit
// notes. The caller holds the renderer-state mutex.

#include <expected>
#include <string_view>

#include "terminal/screen/Terminal.h"
#include "termio/TermioError.h"

namespace quorrel {

// Prints UTF-8 text at the cursor; a newline is CR, index, and a second CR in
// linefeed mode. Text that is not valid UTF-8 prints nothing (InvalidUtf8).
std::expected<void, TermioError> printErrorText(Terminal& terminal, std::string_view text) noexcept;

// The error screen's text for a failed start or loop.
std::string errorScreenText(TermioError err);

}  // namespace quorrel
