#pragma once

namespace tolvane::Launcher {

// The process entry: picks the process mode from the arguments and the environment before
// any window exists. Returns the exit status of the modes that return.
int main(int argc, char** argv);

}  // namespace tolvane::Launcher
