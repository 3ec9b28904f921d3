#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tolvane {

// Where the bridge's diagnostic lines ("Tolvane: ...") go.
using LogSink = std::function<void(std::string_view line)>;

namespace SystemLog {

// Writes one line to the system log (syslog, tag "local.tolvane") and to standard error.
void write(std::string_view line);

// The sink that writes to the system log; components take a sink so tests can read their lines.
LogSink sink();

}  // namespace SystemLog
}  // namespace tolvane
