/*
 * Sends one line to syslog and then to standard error, opening syslog once on first use.
 */
#include "Tolvane/Platform/SystemLog.h"

#include <syslog.h>

#include <cstdio>
#include <mutex>

namespace tolvane::SystemLog {

void write(std::string_view line) {
    static std::once_flag opened;
    std::call_once(opened, [] { ::openlog("local.tolvane", LOG_PID, LOG_USER); });
    // A string_view need not end in a null byte, which %s relies on.
    const std::string text(line);
    ::syslog(LOG_NOTICE, "%s", text.c_str());
    static std::mutex stderrLock;
    std::lock_guard guard(stderrLock);
    std::fprintf(stderr, "%s\n", text.c_str());
}

LogSink sink() {
    return [](std::string_view line) { write(line); };
}

}  // namespace tolvane::SystemLog
