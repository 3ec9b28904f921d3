#pragma once
// Automatic shell integration: recognises the child's shell from its command
// and makes it load the integration script from the resources directory,
// without touching the user's own shell files.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "os/EnvMap.h"
#include "termio/Command.h"
#include "termio/TermioError.h"

namespace quorrel {

enum class Shell : std::uint8_t { bash = 0, elvish = 1, fish = 2, nushell = 3, zsh = 4 };
std::string_view shellName(Shell shell) noexcept;

// Feature bits of `shell-integration-features`.
namespace shellFeature {
inline constexpr std::uint8_t cursor = 1, sudo = 2, title = 4, sshEnv = 8, sshTerminfo = 16, path = 32;
}

// The value of QUORREL_SHELL_FEATURES, or nothing when no feature is on.
std::optional<std::string> shellFeatureList(std::uint8_t features, std::optional<bool> cursorBlink);

struct ShellIntegration {
    Command command;
    Shell shell;
};

// Sets up integration for `command` under the resources directory. Nothing
// when the shell is not recognised or cannot be set up. `env` may change in
// every case; `processHome` is the process's own HOME (for bash's HISTFILE).
// Rewritten command lines quote each word, so arguments keep their bytes.
std::expected<std::optional<ShellIntegration>, TermioError> setupShellIntegration(
    std::string_view resourcesDir, const Command& command, EnvMap& env, std::optional<Shell> forced,
    std::optional<std::string_view> processHome);

}  // namespace quorrel
