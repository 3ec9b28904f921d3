#pragma once

// Preview mode's process-wide settings: volatile user defaults for theme, appearance and icon
// from the environment, so snapshots never read or write the user's own choices.

#include "Tolvane/Platform/ProcessEnvironment.h"

namespace tolvane::PreviewProcess {

// Replaces the standard user defaults with the preview's values.
void prepare(const Environment& env);

}  // namespace tolvane::PreviewProcess
