#pragma once
// Payload grammars of the OSC commands that announce things: OSC 9 (with
// its ConEmu forms), OSC 99 kitty notifications, OSC 133 prompt marks,
// OSC 777 notify, OSC 1337 and OSC 3008 context signals.

#include <optional>
#include <string_view>

#include "terminal/parser/OscCommand.h"

namespace quorrel::osc {

struct Rejected {};
// The command for `number`'s payload; `Invalid` for a string that gives no
// command silently.
using Announce =
    std::variant<Rejected, Invalid, DesktopNotification, ConemuProgress, ConemuSleep, ConemuXtermMode, ConemuComment,
                 SemanticPrompt, ConemuMessageBox, ConemuTabTitle, ConemuWaitInput, ConemuGuiMacro, ConemuRunProcess,
                 ConemuOutputEnv, ReportPwd, ClipboardContents, KittyNotification, ContextSignal>;
Announce buildAnnounce(unsigned number, std::string_view payload) noexcept;

}  // namespace quorrel::osc
