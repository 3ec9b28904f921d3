#pragma once
// The fixed-wording messages of the parser and the stream. Those the log sink
// already carries (C1 controls, parser colon separators) are forwarded there.

#include <cstdint>
#include <string_view>

#include "os/Log.h"
#include "os/LogSites.h"

namespace quorrel {

struct CsiCommand;

namespace parserLog {

inline void invalidIntermediatesCount() noexcept {
    log::emit(log::Scope::parser, log::Level::warning, "invalid intermediates count");
}

void colonSeparators(const CsiCommand& cmd) noexcept;

}  // namespace parserLog

namespace streamLog {

// Key of the icon warning in the once-only table.
inline constexpr std::uint32_t changeIconOnceKey = 0;

void colonSeparators(const CsiCommand& cmd) noexcept;

inline void ignoringC1(std::uint32_t firstControl) noexcept { log::streamIgnoringC1(firstControl); }

inline void invalidOscShouldNeverHappen() noexcept {
    log::emit(log::Scope::stream, log::Level::warning, "invalid OSC, should never happen");
}

inline void invalidTitle() noexcept {
    log::emit(log::Scope::stream, log::Level::warning, "change title request: invalid utf-8, ignoring request");
}

inline void changeIconIgnored(std::string_view icon) noexcept {
    if (!log::claimOnce(changeIconOnceKey)) return;
    log::emit(log::Scope::stream, log::Level::warning, "OSC 1 (change icon) received and ignored icon=", icon);
}

inline void unknownCursorShape(std::string_view name) noexcept {
    log::emit(log::Scope::stream, log::Level::warning, "unknown cursor shape: ", name);
}

}  // namespace streamLog

}  // namespace quorrel
