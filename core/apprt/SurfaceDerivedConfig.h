#pragma once
// What a surface's renderer, io side and terminal take from the configuration,
// derived once per configuration and owning all of its values.

#include <memory>

#include "config/Config.h"
#include "renderer/RendererConfig.h"
#include "terminal/screen/Terminal.h"
#include "termio/TermioConfig.h"

namespace quorrel::apprt {

// The surface's thread reads font features from its own configuration: the
// renderer's copy belongs to the renderer thread and is replaced there.
std::vector<std::string> deriveFontFeatures(const config::Config& config);
std::shared_ptr<const RendererConfig> deriveRendererConfig(const config::Config& config);
TermioConfig deriveTermioConfig(const config::Config& config, bool dark);
Terminal::Options terminalOptions(const config::Config& config, const TermioConfig& termio);

}  // namespace quorrel::apprt
