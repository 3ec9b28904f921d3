#pragma once

// Preview mode's process-wide settings: volatile user defaults for theme, appearance and icon
// from the environment, so snapshots never read or write the user's own choices; and the hook
// through which the preview harness takes over once the store has launched.

#include <functional>

#include "Tolvane/Platform/ProcessEnvironment.h"

namespace tolvane {

class TolvaneApp;

namespace PreviewProcess {

// Replaces the standard user defaults with the preview's values.
void prepare(const Environment& env);

// What the start-up task calls after the store's launch; the harness sets it.
using ShowHook = std::function<void(TolvaneApp& app, const Environment& env)>;
void setShowHook(ShowHook hook);
void showIfRequested(TolvaneApp& app, const Environment& env);

}  // namespace PreviewProcess
}  // namespace tolvane
