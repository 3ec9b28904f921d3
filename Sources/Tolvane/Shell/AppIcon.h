#pragma once

// The application's icon at launch, drawn from the brand mark.

#include <string>

#include "Tolvane/Platform/ProcessEnvironment.h"

namespace tolvane {

class Preferences;

namespace AppIcon {
// TOLVANE_ICON when it names a known icon, else the user default "appIcon" when known, else "ink".
std::string stored(const Preferences& defaults, const Environment& env);
// Sets the application's window icon; an unknown id changes nothing.
void apply(const std::string& id);
}  // namespace AppIcon

}  // namespace tolvane
