#pragma once
// What the exported quorrel_config_* functions do, in C++: records are
// created on the heap and handed to the host as opaque pointers.

#include <cstdint>

#include "config/Config.h"

namespace quorrel::config::api {

// nullptr when memory runs out.
Config* configNew();
void configFree(Config* config);
// Logs and returns the error when the file cannot be loaded.
Result configLoadFile(Config* config, const char* path);
// Logs and returns the error when finalization fails.
Result configFinalize(Config* config);
std::uint32_t diagnosticsCount(const Config* config);
// The formatted line, "" for an index past the end.
const char* diagnostic(const Config* config, std::uint32_t index);

}  // namespace quorrel::config::api
