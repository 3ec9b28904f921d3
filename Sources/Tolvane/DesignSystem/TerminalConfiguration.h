// The terminal's typed settings, as the terminal view library defines them.
#pragma once

#include "QuorrelTerminal/TerminalConfiguration.h"

namespace tolvane {

using quorrel::view::TerminalConfiguration;

}  // namespace tolvane
