// Where the app-icon variant files are: one lookup for the icon picker and the resource check.
#pragma once

#include <filesystem>
#include <optional>

#include "Tolvane/Platform/ProcessEnvironment.h"

namespace tolvane {

namespace AppIconAssets {

// TOLVANE_APP_ICONS when not empty (unchecked); otherwise the first existing folder of: the
// resources folder's "icons" and "AppIcons", then from the executable's folder up through six
// ancestors, each folder's "resources/AppIcons", "Resources/AppIcons" and
// "app/Resources/AppIcons".
std::optional<std::filesystem::path> directory(const Environment& env);
// The same from a given executable folder and resources folder.
std::optional<std::filesystem::path> directory(const Environment& env, const std::filesystem::path& executableFolder,
                                               const std::filesystem::path& resources);

}  // namespace AppIconAssets

}  // namespace tolvane
