#pragma once
// Themes: a configuration file that lays a base of colours under the user's
// own settings, chosen per light/dark appearance.

#include <expected>
#include <optional>
#include <string>

#include "config/Config.h"

namespace quorrel::config {

// The directories searched for a theme by name: the user's
// ($XDG_CONFIG_HOME or ~/.config)/quorrel/themes, then <resources>/themes.
class ThemeDirIterator {
public:
    std::expected<std::optional<std::string>, ConfigError> next();
    void restart() { index_ = 0; }

private:
    int index_ = 0;
};

// Loads the theme that `theme` selects for the record's appearance under the
// user's settings (replacing the record), and marks a light/dark pair as
// depending on the appearance. Problems become diagnostics; only
// OutOfMemory fails.
Result applyTheme(Config& config);

}  // namespace quorrel::config
