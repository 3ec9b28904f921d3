#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "Tolvane/Platform/ProcessEnvironment.h"

namespace tolvane {
class Preferences;
}

namespace tolvane::Launcher {

// What the start-up sequence calls; tests put their own in place.
struct Steps {
    std::function<void()> checkResources;  // ends the process when TOLVANE_CHECK_RESOURCES is "1"
    std::function<void()> runTmuxServer;   // never returns
    std::function<void()> preparePreview;
    std::function<std::vector<std::string>()> themeFailures;
    std::function<size_t()> themeCount;
    std::function<int()> runApplication;  // applies theme and icon, runs the event loop
};

// The start-up sequence: resource self-check, tmux host mode, preview preparation, theme audit
// (exit 3 on failures), then the application. Environment switches count only when exactly "1".
int run(const std::vector<std::string>& args, const std::function<Environment()>& env, const Steps& steps,
        std::ostream& out);

// Shows the app icon chosen in the picker (or forced by TOLVANE_ICON) before the first window.
void applyStoredIcon(const Preferences& defaults, const Environment& env);

// The process entry: picks the process mode from the arguments and the environment before
// any window exists. Returns the exit status of the modes that return.
int main(int argc, char** argv);

}  // namespace tolvane::Launcher
