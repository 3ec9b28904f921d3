#pragma once
// The process-wide values the core captures at initialisation and the
// configuration reads when it finalizes a record. Tests replace them.

#include <sys/types.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/EnvMap.h"
#include "os/Passwd.h"

namespace quorrel {

struct GlobalState {
    // "KEY=value" entries, in the order of the process environment.
    std::vector<std::string> env;
    // The argument vector handed to initialisation (the host passes none).
    std::vector<std::string> args;
    // Where the core's resources (themes ...) are, when known.
    std::optional<std::string> resourcesDir;
    // The desktop's double-click interval in seconds, when the host told us.
    std::optional<double> doubleClickInterval;

    pid_t (*parentPid)() = &::getppid;
    passwd::Lookup passwdLookup = &::getpwuid_r;

    // The value of the first entry whose key is exactly `key`.
    std::optional<std::string_view> getEnv(std::string_view key) const;
    EnvMap envMap() const;

    // Captures the process environment; `resourcesDir` from QUORREL_RESOURCES_DIR.
    static GlobalState fromProcess(std::vector<std::string> args = {});
};

GlobalState& globalState();

}  // namespace quorrel
