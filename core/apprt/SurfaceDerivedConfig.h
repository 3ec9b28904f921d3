#pragma once
// What a surface's renderer, io side and terminal take from the configuration,
// derived once per configuration and owning all of its values.

#include <memory>

#include "config/Config.h"
#include "renderer/RendererConfig.h"
#include "terminal/screen/Terminal.h"
#include "termio/TermioConfig.h"

namespace quorrel::apprt {

std::shared_ptr<const RendererConfig> deriveRendererConfig(const config::Config& config);
TermioConfig deriveTermioConfig(const config::Config& config, bool dark);
Terminal::Options terminalOptions(const config::Config& config, const TermioConfig& termio);

}  // namespace quorrel::apprt
